/*
 * Checks how blocks of 512 frames travel from a sample's storage into a voice's two-slot cache,
 * and how a voice holds and gives back the pages of a streamed sample. The first fixture builds a
 * known stereo signal, stores it as plain or compressed data in memory or in a file, and compares
 * what ReadBlock leaves in the cache with the source for equality. The second uses a page table
 * without audio and watches reference counts and the shared request stack while look-ahead and
 * playback positions move.
 */
#include "TempFolder.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BLoopWindow.h"
#include "engine/patch/BSampleBlockCache.h"
#include "engine/renderdata/BSampleReaders.h"
#include "engine/renderdata/BSincTable.h"
#include "engine/patch/BStreamPage.h"
#include "engine/units/BRenderThreadArea.h"
#include "formats/codec/BCompressedSampleWriter.h"
#include "formats/files/BFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Frames in one cache block. It must match the block length ReadBlock works in, because the block
// numbers, buffer indices and padding positions expected below are computed from it.
constexpr int kN = 512;

// A 16-bit stereo signal, exact in float.
std::vector<std::vector<float>> MakeStereoPattern(int64_t frames)
{
    // Both channels hold whole 16-bit steps scaled by 2^-15, so 16-bit storage gives back the same
    // float and the tests can compare with equality. The second channel advances by 7919 and wraps
    // at 65536, so neighbouring frames differ widely and an index off by one shows: frame 9 gives
    // 71271 % 65536 - 32768 = -27033.
    std::vector<std::vector<float>> ch(2, std::vector<float>(size_t(frames)));
    for (int64_t f = 0; f < frames; ++f) {
        ch[0][size_t(f)] = float(int32_t(20000 * std::sin(0.003 * double(f)))) * 0x1p-15f;
        ch[1][size_t(f)] = float(int32_t((f * 7919) % 65536) - 32768) * 0x1p-15f;
    }
    return ch;
}

// Feeds the encoder from the per-channel float vectors. It borrows them through ch, so the signal
// must outlive the source, and ch and frames must be set before use since neither has an initial
// value.
struct VectorSource : BCompressedSampleSource {
    const std::vector<std::vector<float>>* ch;
    int64_t frames;
    int32_t GetChannelCount() const override { return int32_t(ch->size()); }
    int64_t GetFrameCount() const override { return frames; }
    int32_t GetSampleRate() const override { return 44100; }
    int32_t GetBitDepth() const override { return 16; }
    bool IsFloat() const override { return false; }
    bool ReadFrames(int64_t first, int64_t end, int32_t c, float* out) const override
    {
        // The range is half-open and must lie within the channel's frames; the factor 4 is the
        // size of a float.
        std::memcpy(out, (*ch)[size_t(c)].data() + first, size_t(end - first) * 4);
        return true;
    }
};

class SampleBlockReader : public EngineTest {
protected:
    // Five full blocks and a sixth of 100 frames, 2660 in all, so reading the whole signal also
    // crosses a partly filled block. Backwards, that short block comes first.
    static constexpr int64_t kFrames = 5 * kN + 100;

    void SetUp() override
    {
        EngineTest::SetUp();
        signal = MakeStereoPattern(kFrames);
        // 7.0 lies outside the signal's range of -1 to just under 1, so a buffer that was never
        // written can be told from both audio and silence.
        for (auto& b : buffers)
            b.assign(kN, 7.0f);
        for (int s = 0; s < 2; ++s)
            for (int c = 0; c < 2; ++c)
                cache.SetBuffer(s, c, buffers[s * 2 + c].data());
        voice.direction = 1;
        cache.voice = &voice;
    }

    // Plain 16-bit interleaved data resident in memory.
    void MakePlain(BSample& sample)
    {
        // Two channels of two bytes make 4 bytes a frame, 10640 in all. Scaling by 32768 undoes
        // the signal's 2^-15 exactly, and the resident flag is set once the data is in place.
        sample.info.formatCode = 2;
        sample.info.channelCount = 2;
        sample.info.frameCount = kFrames;
        ASSERT_EQ(sample.audioMemory.Allocate(uint32_t(kFrames * 4)), 0);
        auto* p = static_cast<int16_t*>(sample.audioMemory.GetData());
        for (int64_t f = 0; f < kFrames; ++f)
            for (int c = 0; c < 2; ++c)
                p[f * 2 + c] = int16_t(signal[size_t(c)][size_t(f)] * 32768.0f);
        sample.flags |= BSample::kFlagDataResident;
    }

    // Written by the encoder to a file, its header read into the sample and,
    // when `resident`, its records loaded into memory.
    void MakeCompressed(BSample& sample, bool resident)
    {
        const auto path = folder.path() / "s.qcw";
        {
            // The inner scope ends the writing BFile before the same path is opened for reading.
            BFile file;
            ASSERT_EQ(file.Open(BPath::FromFileSystemPath(path), true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
            const char prefix[21] = "some container bytes";
            // These 20 bytes give the compressed data a non-zero offset in the file, so a reader
            // that counted positions from the start of the file would land in the wrong place.
            file.Write(prefix, 20);
            VectorSource source;
            source.ch = &signal;
            source.frames = kFrames;
            BCompressedSampleWriter writer;
            ASSERT_EQ(writer.Prepare(source), 0);
            ASSERT_EQ(writer.Write(file), 0);
        }
        sample.path = BPath::FromFileSystemPath(path);
        BFile file;
        ASSERT_EQ(file.Open(sample.path, false, false, BFileBase::kAnyType, nullptr, nullptr), 0);
        file.Seek(20, kFileSeekBegin);
        BLoopArray loops;
        ASSERT_EQ(sample.info.ReadCompressedInfo(file, &loops), 0);
        EXPECT_EQ(sample.info.formatCode, 5);
        EXPECT_EQ(sample.info.dataOffset, 20);
        if (resident) {
            ASSERT_EQ(sample.audioMemory.Allocate(uint32_t(sample.info.dataLength)), 0);
            // The records begin blockDataOffset past the start of the compressed data, which
            // itself lies 20 bytes into the file, so both offsets are added. The memory therefore
            // starts with the first record, not with the header.
            file.Seek(sample.info.dataOffset + sample.info.blockDataOffset, kFileSeekBegin);
            ASSERT_EQ(file.Read(sample.audioMemory.GetData(), uint64_t(sample.info.dataLength)),
                      uint64_t(sample.info.dataLength));
            sample.flags |= BSample::kFlagDataResident;
        }
    }

    // One frame of one channel through the cache, as the playback kernels read it.
    bool Frame(BSample& sample, BRenderThreadArea* area, int32_t frame, int32_t c, float& value)
    {
        // A frame found in neither slot replaces the slot that is not current, so the block used
        // just before stays available. The flip must come before ReadBlock, which fills the
        // current slot.
        int32_t slot = cache.FindSlot(frame);
        if (slot < 0) {
            cache.currentSlot = 1 - cache.currentSlot;
            if (!sample.ReadBlock(area, frame, cache)) return false;
            slot = cache.currentSlot;
        }
        // Backwards, the play position counts from the sample's end and the block lies mirrored in
        // its buffer. Play frame 0 is stored frame 2659; with the slot's first frame at 2560 that
        // is index 99, mirrored to 511 - 99 = 412.
        const bool reversed = voice.direction < 0;
        const int32_t stored = reversed ? int32_t(kFrames - frame - 1) : frame;
        int32_t index = stored - cache.slotFirstFrame[slot];
        if (reversed) index = kN - 1 - index;
        value = cache.GetBuffer(slot, c)[index];
        return true;
    }

    // Every frame forwards, then backwards, equals the source.
    void ExpectReadsBothWays(BSample& sample, BRenderThreadArea* area)
    {
        voice.sample = &sample;
        // The cache is not emptied between the two passes, so a slot filled forwards must not
        // serve the backward pass, which expects the mirrored layout.
        for (int direction : {1, -1}) {
            voice.direction = direction;
            for (int32_t f = 0; f < kFrames; ++f) {
                const int64_t source = direction > 0 ? f : kFrames - f - 1;
                for (int c = 0; c < 2; ++c) {
                    float v = 0;
                    ASSERT_TRUE(Frame(sample, area, f, c, v)) << "frame " << f;
                    ASSERT_EQ(v, signal[size_t(c)][size_t(source)]) << "direction " << direction << " frame " << f;
                }
            }
        }
    }

    testing_support::TempFolder folder;
    std::vector<std::vector<float>> signal;
    std::vector<float> buffers[4];
    BSampleBlockCache cache;
    BVoiceSampleState voice;
};

TEST_F(SampleBlockReader, ResidentPlainSample)
{
    BSample sample(BPath(), BSample::kFileWav);
    MakePlain(sample);
    ExpectReadsBothWays(sample, StandInRenderThread());
}

TEST_F(SampleBlockReader, ResidentCompressedSample)
{
    BSample sample(BPath(), BSample::kFileCompressed);
    MakeCompressed(sample, true);
    ExpectReadsBothWays(sample, StandInRenderThread());
    EXPECT_EQ(sample.blockReadFailures.load(), 0u);
}

TEST_F(SampleBlockReader, CompressedSampleOfflineFromItsFile)
{
    BSample sample(BPath(), BSample::kFileCompressed);
    MakeCompressed(sample, false);
    // A null area stands for an offline reader, which may fetch the records from the file; none of
    // them were loaded into memory here.
    ExpectReadsBothWays(sample, nullptr);
    // A render thread never reads the file.
    cache.Reset();
    cache.SetBuffer(0, 0, buffers[0].data());
    cache.SetBuffer(0, 1, buffers[1].data());
    EXPECT_FALSE(sample.ReadBlock(StandInRenderThread(), 0, cache));
}

TEST_F(SampleBlockReader, OfflineReaderSeesTheFileAsItIsNow)
{
    // Plain 16-bit stereo frames, every value the same; the file is replaced
    // (written beside it and renamed over it, as savers do) or rewritten in place.
    const auto path = folder.path() / "s.raw";
    const auto writeFrames = [&](int16_t value, const std::filesystem::path& to) {
        const std::vector<int16_t> data(size_t(kFrames) * 2, value);
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before the rename or read that follows.
        std::ofstream(to, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size() * sizeof(int16_t)));
    };
    BSample sample(BPath::FromFileSystemPath(path), BSample::kFileWav);
    sample.info.formatCode = 2;
    sample.info.channelCount = 2;
    sample.info.frameCount = kFrames;
    voice.sample = &sample;
    EXPECT_EQ(sample.GetBlockOffset(3), 6144); // 3 blocks of 512 stereo 16-bit frames
    struct Step {
        int16_t value;
        bool inPlace;
    };
    // One sample object serves all the steps, so contents kept from an earlier step would show up
    // as that step's value. On POSIX systems a handle opened before a rename would also still lead
    // to the old file.
    for (const Step step : {Step{1000, false}, Step{-2000, false}, Step{3000, true}, Step{-4000, false}}) {
        SCOPED_TRACE(step.value);
        if (step.inPlace) {
            writeFrames(step.value, path);
        } else {
            writeFrames(step.value, folder.path() / "next.raw");
            std::filesystem::rename(folder.path() / "next.raw", path);
        }
        // Without the reset, block 1 could still be in a slot from the previous step and Frame
        // would return it without reading the file.
        cache.Reset();
        for (int s = 0; s < 2; ++s)
            for (int c = 0; c < 2; ++c)
                cache.SetBuffer(s, c, buffers[s * 2 + c].data());
        float v = 0;
        ASSERT_TRUE(Frame(sample, nullptr, kN + 3, 1, v));
        EXPECT_EQ(v, float(step.value) * 0x1p-15f);
    }
}

TEST_F(SampleBlockReader, HeaderReadsRacingOnOneRecordInstallOneFilledTable)
{
    BSample reference(BPath(), BSample::kFileCompressed);
    MakeCompressed(reference, false);
    // One offset per block and a closing one for the end of the data: 2660 frames make 6 blocks
    // and 7 entries, the first 0 and the last dataLength.
    const int64_t entries = (kFrames + kN - 1) / kN + 1;
    const int32_t* read = reference.info.GetBlockOffsets();
    const std::vector<int32_t> expected(read, read + entries);
    EXPECT_EQ(expected.front(), 0);
    EXPECT_EQ(expected.back(), reference.info.dataLength);

    // Read while the reference's own table exists. The reference lives to the end of the test, so
    // its memory is in both readings and cancels out.
    const uint64_t usedBefore = EngineUsed();
    constexpr int kThreads = 8;
    for (int round = 0; round < 20; ++round) {
        // A new record each round, so the threads race to install the first table every time.
        BSampleInfo info;
        std::latch start(kThreads);
        std::vector<const int32_t*> seen(kThreads, nullptr);
        std::vector<std::vector<int32_t>> contents(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                BFile file;
                const bool opened =
                    file.Open(reference.path, false, false, BFileBase::kAnyType, nullptr, nullptr) == 0;
                if (opened)
                    file.Seek(20, kFileSeekBegin);
                // A thread counts down the latch even when its open failed; returning earlier
                // would leave the others waiting for ever.
                start.arrive_and_wait();
                if (!opened || info.ReadCompressedInfo(file, nullptr) != 0)
                    return;
                seen[size_t(t)] = info.GetBlockOffsets();
                // Copied at once, while other threads may still be reading the header, so a table
                // made visible before it was filled would be caught.
                contents[size_t(t)].assign(seen[size_t(t)], seen[size_t(t)] + entries);
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        for (int t = 0; t < kThreads; ++t) {
            ASSERT_NE(seen[size_t(t)], nullptr) << "round " << round << " thread " << t;
            EXPECT_EQ(seen[size_t(t)], seen[0]) << "round " << round << " thread " << t;
            EXPECT_EQ(contents[size_t(t)], expected) << "round " << round << " thread " << t;
        }
    }
    // The losers' copies and the installed tables all went back to the pool.
    EXPECT_EQ(EngineUsed(), usedBefore);
}

TEST_F(SampleBlockReader, StreamedSampleFromPreloadAndLoadedPages)
{
    BSample sample(BPath(), BSample::kFileWav);
    MakePlain(sample);
    // Only block 0 and 1 stay resident; block 2.. arrive through the block pointers.
    BSample full(BPath(), BSample::kFileWav);
    MakePlain(full);
    const auto* fullBytes = static_cast<const uint8_t*>(full.audioMemory.GetData());
    // Two blocks of 512 frames at 4 bytes, 4096 bytes, count as resident. The memory still holds
    // the whole signal; it is residentBlocks that makes later blocks depend on the block pointers,
    // which start out null.
    sample.info.readAheadSize = 2 * kN * 4;
    sample.residentStart = 0;
    sample.residentBlocks = 2;
    std::vector<std::atomic<const uint8_t*>> pointers(6);
    sample.streamBlocks = pointers.data();

    voice.sample = &sample;
    // Frame 700 is in block 1 and goes to slot 1; frame 1100 is in block 2 and is aimed at slot 0.
    // The failed read must leave both slot records as they were, or the cache would claim a block
    // it does not hold.
    cache.currentSlot = 1;
    EXPECT_TRUE(sample.ReadBlock(StandInRenderThread(), 700, cache));
    cache.currentSlot = 1 - cache.currentSlot;
    const int32_t before[2] = {cache.slotBlock[0], cache.slotBlock[1]};
    EXPECT_FALSE(sample.ReadBlock(StandInRenderThread(), 1100, cache)) << "block 2 is not loaded yet";
    EXPECT_EQ(cache.slotBlock[0], before[0]);
    EXPECT_EQ(cache.slotBlock[1], before[1]);

    // Pointers are indexed by the block's number in the sample, so entries 0 and 1 stay null.
    // Block 2 starts at byte 2 * 512 * 4 = 4096 of the full copy.
    for (int b = 2; b < 6; ++b)
        pointers[size_t(b)].store(fullBytes + b * kN * 4);
    cache.Reset();
    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < 2; ++c)
            cache.SetBuffer(s, c, buffers[s * 2 + c].data());
    cache.voice = &voice;
    ExpectReadsBothWays(sample, StandInRenderThread());
    // The pointer array is declared after the sample and so is destroyed before it; the sample
    // must not keep its address.
    sample.streamBlocks = nullptr;
}

TEST_F(SampleBlockReader, DamagedCompressedBlockGivesSilenceNotStaleAudio)
{
    BSample sample(BPath(), BSample::kFileCompressed);
    MakeCompressed(sample, true);
    voice.sample = &sample;
    // Break the magic of block 1's first record.
    auto* data = static_cast<uint8_t*>(sample.audioMemory.GetData());
    // One damaged record silences both channels of the block. ReadBlock still returns true, so
    // playback goes on, and blockReadFailures records the loss.
    data[sample.GetBlockOffset(1)] ^= 0xFF;
    cache.currentSlot = 0;
    ASSERT_TRUE(sample.ReadBlock(StandInRenderThread(), kN + 3, cache));
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < kN; ++k)
            ASSERT_EQ(cache.GetBuffer(0, c)[k], 0.0f);
    EXPECT_EQ(sample.blockReadFailures.load(), 1u);
    // The next block decodes as before.
    cache.currentSlot = 1;
    ASSERT_TRUE(sample.ReadBlock(StandInRenderThread(), 2 * kN, cache));
    EXPECT_EQ(cache.GetBuffer(1, 1)[5], signal[1][2 * kN + 5]);
}

TEST_F(SampleBlockReader, LastBlockPaddingAndFade)
{
    BSample sample(BPath(), BSample::kFileWav);
    MakePlain(sample);
    voice.sample = &sample;
    cache.currentSlot = 0;
    ASSERT_TRUE(sample.ReadBlock(StandInRenderThread(), 5 * kN, cache));
    // Block 5 starts at frame 2560, so index 99 is the last frame, 2659. What follows must be
    // written as zeros instead of keeping the 7.0 from SetUp.
    EXPECT_EQ(cache.GetBuffer(0, 1)[99], signal[1][5 * kN + 99]);
    EXPECT_EQ(cache.GetBuffer(0, 1)[100], 0.0f);

    // Fade-out from 1000 to 1512: the block at 1024 ramps down, the one at 1536 is silent.
    cache.fadeStart = 1000;
    cache.fadeEnd = 1512;
    ASSERT_TRUE(sample.ReadBlock(StandInRenderThread(), 1024, cache));
    // Frame 1024 is 24 frames into a fade of 512, so its gain is 1 - 24 / 512 = 0.953125.
    const float g0 = float(24) * (-1.0f / 512.0f) + 1.0f;
    EXPECT_EQ(cache.GetBuffer(0, 0)[0], signal[0][1024] * g0);
    ASSERT_TRUE(sample.ReadBlock(StandInRenderThread(), 1536, cache));
    EXPECT_EQ(cache.GetBuffer(0, 0)[10], 0.0f);
}

// Plain 24-bit stereo, little-endian as a WAV holds it: every frame converts,
// also those of a last block that is no multiple of four long.
TEST_F(SampleBlockReader, Resident24BitSampleConvertsEveryFrame)
{
    // 1031 frames: two full blocks and one of 7, which leaves three frames after a group of four.
    constexpr int64_t kShortFrames = 2 * kN + 7;
    BSample sample(BPath(), BSample::kFileWav);
    sample.info.formatCode = 3;
    sample.info.channelCount = 2;
    sample.info.frameCount = kShortFrames;
    ASSERT_EQ(sample.audioMemory.Allocate(uint32_t(kShortFrames * 6)), 0);
    auto* bytes = static_cast<uint8_t*>(sample.audioMemory.GetData());
    std::vector<int32_t> values[2];
    for (int64_t f = 0; f < kShortFrames; ++f) {
        for (int c = 0; c < 2; ++c) {
            // The unsigned product wraps and the mask keeps 24 bits, which scatters the values.
            // Frame 0 is then set to the lowest and highest value for the checks at the end.
            uint32_t v = (uint32_t(f) * 2654435761u + uint32_t(c) * 40503u) & 0xFFFFFFu;
            if (f == 0) v = c == 0 ? 0x800000u : 0x7FFFFFu;
            uint8_t* p = bytes + (f * 2 + c) * 3;
            p[0] = uint8_t(v);
            p[1] = uint8_t(v >> 8);
            p[2] = uint8_t(v >> 16);
            // Sign extension by hand: with bit 23 set, 2^24 is taken off, so 0x800000 becomes
            // 8388608 - 16777216 = -8388608.
            values[c].push_back((v & 0x800000u) != 0 ? int32_t(v) - 0x1000000 : int32_t(v));
        }
    }
    sample.flags |= BSample::kFlagDataResident;
    voice.sample = &sample;
    for (int32_t block = 0; block < 3; ++block) {
        cache.currentSlot = 0;
        ASSERT_TRUE(sample.ReadBlock(StandInRenderThread(), block * kN, cache));
        for (int c = 0; c < 2; ++c) {
            for (int32_t k = 0; k < kN; ++k) {
                const int64_t f = int64_t(block) * kN + k;
                const float expected = f < kShortFrames ? float(values[c][size_t(f)]) / 8388608.0f : 0.0f;
                ASSERT_EQ(cache.GetBuffer(0, c)[k], expected) << "frame " << f << " channel " << c;
            }
        }
    }
    // Slot 0 holds block 2 after the loop, so block 0 is read again. Dividing by 2^23 gives
    // exactly -1 at the bottom but just under 1 at the top.
    cache.currentSlot = 0;
    ASSERT_TRUE(sample.ReadBlock(StandInRenderThread(), 0, cache));
    EXPECT_EQ(cache.GetBuffer(0, 0)[0], -1.0f);
    EXPECT_EQ(cache.GetBuffer(0, 1)[0], 8388607.0f / 8388608.0f);
}

TEST_F(SampleBlockReader, TrackingOnlyMovesSlotsWithoutReading)
{
    BSample sample(BPath(), BSample::kFileWav);
    voice.sample = &sample;
    sample.info.formatCode = 2;
    sample.info.channelCount = 2;
    sample.info.frameCount = kFrames; // no data at all
    cache.trackingOnly = 1;
    // Frame 1300 lies in block 2, frames 1024 to 1535. With trackingOnly set the slot takes that
    // number and no audio is touched, so the absent data is no failure and the buffer keeps its
    // 7.0.
    EXPECT_TRUE(sample.ReadBlock(StandInRenderThread(), 1300, cache));
    EXPECT_EQ(cache.slotBlock[0], 2);
    EXPECT_EQ(cache.GetBuffer(0, 0)[0], 7.0f);
    // A position before the sample's start is accepted as well and leaves -1 as the slot's block.
    EXPECT_TRUE(sample.ReadBlock(StandInRenderThread(), -600, cache));
    EXPECT_EQ(cache.slotBlock[0], -1);
}

// ---- stream pages ----

class StreamPages : public EngineTest {
protected:
    // Each page covers one block, so frame i * 512 is the start of page i. There are more pages
    // than the 16 a voice can hold.
    static constexpr int kPages = 20;

    void SetUp() override
    {
        EngineTest::SetUp();
        sample.info.formatCode = 2;
        sample.info.channelCount = 1;
        sample.info.frameCount = kPages * kN;
        sample.info.readAheadSize = 6144;
        for (int i = 0; i < kPages; ++i) {
            pages[i].sample = &sample;
            pages[i].firstBlock = i;
            pages[i].blockCount = 1;
        }
        sample.streamPages = pages;
        sample.streamPageCount = kPages;
        // Published after the page table is filled in, since voices may use the table from then
        // on.
        sample.MarkDataResident();
        voice.sample = &sample;
        cache.voice = &voice;
        cache.engine = &engine;
        // The request stack is not owned by the fixture, so requests left on it earlier would be
        // counted by the tests.
        GetStreamRequestStack().TakeAll();
    }
    void TearDown() override
    {
        // Requests still on the stack point at this fixture's pages, which are about to go. The
        // pages are also destroyed before the sample, hence the cleared pointer.
        GetStreamRequestStack().TakeAll();
        sample.streamPages = nullptr;
        EngineTest::TearDown();
    }
    // The look-ahead moving into `frame`.
    void LookAheadTo(int32_t frame)
    {
        // range[0] is the look-ahead's position and range[1] that of playback; trackingOnly tells
        // UpdateVoicePageRefs which of them moved. The look-ahead takes pages, and playback gives
        // back those it has left.
        cache.trackingOnly = 1;
        cache.range[0] = frame;
        UpdateVoicePageRefs(engine, voice, cache);
    }
    void PlaybackTo(int32_t frame)
    {
        cache.trackingOnly = 0;
        cache.range[1] = frame;
        UpdateVoicePageRefs(engine, voice, cache);
    }
    int RequestsPending()
    {
        int n = 0;
        // Counting empties the stack, so a second call returns 0 unless new requests came in
        // between. Clearing queued marks a page as off the stack, ready to be requested again.
        for (BStreamPage* p = GetStreamRequestStack().TakeAll(); p; p = p->next) {
            p->queued = 0;
            ++n;
        }
        return n;
    }

    BSample sample{BPath(), BSample::kFileWav};
    BStreamPage pages[kPages];
    BStreamingControl engine;
    BVoiceSampleState voice;
    BSampleBlockCache cache;
};

TEST_F(StreamPages, SeventeenPagesAreAllReleased)
{
    for (int i = 0; i < 17; ++i)
        LookAheadTo(i * kN);
    // All 17 moves count as acquisitions although at most 16 references may be held: a page the
    // voice has no room to record must not gain a reference, or it would never be given back.
    EXPECT_EQ(voice.pageAcquisitions, 17);
    int held = 0;
    for (const BStreamPage& p : pages)
        held += p.refCount.load();
    EXPECT_LE(held, 16) << "nothing is held that the voice could not give back";
    EXPECT_EQ(RequestsPending(), held);

    ReleaseAllVoicePageRefs(engine, voice);
    for (const BStreamPage& p : pages)
        EXPECT_EQ(p.refCount.load(), 0);
    EXPECT_EQ(engine.pageCountUnderflow.load(), 0);
    EXPECT_EQ(RequestsPending(), held) << "every page returned to 0 is requested for release";
}

TEST_F(StreamPages, PlaybackGivesBackOnlyPagesItLeft)
{
    LookAheadTo(0);
    LookAheadTo(kN);
    LookAheadTo(2 * kN);
    EXPECT_EQ(pages[1].refCount.load(), 1);
    EXPECT_GT(pages[1].leadMs, 0.0) << "lead from the length of the page being played";
    EXPECT_EQ(pages[0].leadMs, 0.0);
    // Drops the look-ahead's requests, so the count below shows what playback alone causes.
    RequestsPending();
    // Puts playback's last seen position in page 0, so the move to frame 512 counts as leaving
    // that page. Page 1, now playing, stays held.
    cache.rangeSeen[1] = 0;
    PlaybackTo(kN);
    EXPECT_EQ(pages[0].refCount.load(), 0);
    EXPECT_EQ(pages[1].refCount.load(), 1);
    EXPECT_EQ(RequestsPending(), 1);
    // Inside one page nothing changes; a retired voice neither takes nor gives.
    PlaybackTo(kN + 10);
    EXPECT_EQ(pages[1].refCount.load(), 1);
    voice.retired = 1;
    // Frame 1536 is in page 3, so a voice that was not retired would have left page 1 here.
    PlaybackTo(3 * kN);
    EXPECT_EQ(pages[1].refCount.load(), 1);
}

// A voice that started before its sample's data was there reads no table
// the loader may still be building: it takes its first page once the data
// is published.
TEST_F(StreamPages, NoPageIsTakenBeforeTheDataIsPublished)
{
    sample.WithdrawDataResident();
    LookAheadTo(0);
    LookAheadTo(kN);
    EXPECT_EQ(pages[0].refCount.load(), 0);
    EXPECT_EQ(pages[1].refCount.load(), 0);
    EXPECT_EQ(voice.pageAcquisitions, 0);
    EXPECT_EQ(RequestsPending(), 0);
    sample.MarkDataResident();
    // Pages 0 and 1, passed while the data was withdrawn, are not caught up on: the first page
    // taken is the one the look-ahead has now reached.
    LookAheadTo(2 * kN);
    EXPECT_EQ(pages[2].refCount.load(), 1);
    EXPECT_EQ(voice.pageAcquisitions, 1);
    EXPECT_EQ(RequestsPending(), 1);
}

TEST_F(StreamPages, PinnedPagesAreNeverCounted)
{
    // For a pinned page the voice's acquisition counter still moves, while the page's own count
    // and the request stack stay untouched.
    pages[0].pinned = 1;
    LookAheadTo(0);
    EXPECT_EQ(pages[0].refCount.load(), 0);
    EXPECT_EQ(voice.pageAcquisitions, 1);
    EXPECT_EQ(RequestsPending(), 0);
}

TEST_F(StreamPages, ReaderReportsNewBlocksOfStreamedSamples)
{
    std::vector<float> buffer(kN, 0.0f);
    cache.SetBuffer(0, 0, buffer.data());
    // Both slots can share one buffer because a tracking read writes no audio.
    cache.SetBuffer(1, 0, buffer.data());
    cache.trackingOnly = 1;
    cache.range[0] = 3 * kN;
    // Nothing here calls UpdateVoicePageRefs directly; page 3 is taken because ReadBlock passes
    // the move on.
    ASSERT_TRUE(sample.ReadBlock(nullptr, 3 * kN, cache));
    EXPECT_EQ(pages[3].refCount.load(), 1);
    ReleaseAllVoicePageRefs(engine, voice);
    EXPECT_EQ(pages[3].refCount.load(), 0);
}

// The look-ahead of a whole note, as the silent copy of a voice runs it: every
// page the note passes through is taken, forwards and backwards, at unity and
// at pitches whose steps cross block ends, through both interpolators. The
// sample's length is no multiple of a block, so backwards the blocks do not
// start on multiples of 512 in playing order (one frame past a multiple, the
// steps at ratio 3 would land beyond a whole block).
TEST_F(StreamPages, LookAheadOfAWholeNoteTakesEveryPage)
{
    constexpr int kBlocks = 12; // fewer pages than a voice can record
    auto area = std::make_unique<BRenderThreadArea>();
    // 6044 frames leave a last block of 412. 5633 is eleven blocks and one frame, so backwards the
    // first block played holds a single frame and a step of 3 leaves it at once.
    struct Case {
        int32_t direction;
        float ratio;
        int32_t quality;
        int32_t length;
    } cases[] = {{1, 1.0f, 0, kBlocks * kN - 100},  {-1, 1.0f, 0, kBlocks * kN - 100},
                 {1, 1.5f, 0, kBlocks * kN - 100},  {-1, 1.5f, 0, kBlocks * kN - 100},
                 {1, 1.5f, 2, kBlocks * kN - 100},  {-1, 1.5f, 2, kBlocks * kN - 100},
                 {-1, 3.0f, 0, kBlocks * kN - 511}, {-1, 3.0f, 1, kBlocks * kN - 511}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << " ratio " << c.ratio << " quality "
                                        << c.quality << " length " << c.length);
        sample.info.frameCount = c.length;
        cache.Reset();
        cache.voice = &voice;
        cache.engine = &engine;
        cache.trackingOnly = 1;
        cache.fadeIn = 1;
        // Cleared in place, so cache.voice stays valid while the page records and counters of the
        // previous case are gone.
        voice = BVoiceSampleState{};
        voice.sample = &sample;
        voice.direction = c.direction;
        BResamplePosition position;
        // More output frames than any of these ratios needs, so the run ends at the sample's end
        // and not on this limit.
        int32_t remaining = 4 * c.length;
        ASSERT_TRUE(sample.SkipFramesSilent(*area, BSincTable::Get(c.quality, true), BSincTable::Get(c.quality, false),
                                            cache, c.ratio, remaining, position, c.length, BLoopWindow{}));
        EXPECT_GE(position.index, c.length);
        // Exactly one reference each: 0 would mean the note skipped a page, 2 that it took one
        // twice.
        for (int i = 0; i < kBlocks; ++i)
            EXPECT_EQ(pages[i].refCount.load(), 1) << "page " << i;
        ReleaseAllVoicePageRefs(engine, voice);
        RequestsPending();
    }
}
} // namespace
