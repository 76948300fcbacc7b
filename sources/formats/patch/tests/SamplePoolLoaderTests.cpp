/*
 * Writes small WAV, compressed and SND files into a temporary folder, loads them into zones
 * through the shared sample pool, and checks what stays in memory and what the readers return.
 * Compressed and SND content comes from integers kept in the fixture, so these must be generated
 * before any decoded frame can be compared. Some tests load with LoadZoneSample, others send the
 * pool a request of their own to choose streaming and preload. The rest cover damaged files, the
 * question put to the user, and samples found again after a patch or zone is read back.
 */
#include "formats/patch/SamplePoolLoader.h"

#include "TempFolder.h"
#include "engine/core/BEngine.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BZone.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BSampleBlockCache.h"
#include "formats/codec/BCompressedSampleWriter.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BFile.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/PatchSaver.h"
#include "engine/patch/SampleFileReader.h"
#include "engine/patch/SampleFileWriter.h"
#include "gp/MemoryStream.h"
#include "gp/MessageBox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Zones belong in the test body, not in this fixture: locals are destroyed before TearDown runs,
// while a zone held as a member would still keep its sample when the pool is checked for being
// empty.
class SamplePoolFiles : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        InstallSamplePoolLoader();
        // The settings object is shared by the whole process, so the old value is kept here and
        // put back in TearDown.
        savedBackground = BAppSettings::Get().loadSamplesInBackground;
        // The tests look at resident data right after a load call returns, so loading must not be
        // left to the background.
        BAppSettings::Get().loadSamplesInBackground = false;
    }
    void TearDown() override
    {
        EXPECT_EQ(BSamplePool::Get().GetItemCount(), 0);
        // The handlers installed by the tests capture locals by reference and must not outlive the
        // test.
        OV::GP::setMessageBoxHandler({});
        BAppSettings::Get().loadSamplesInBackground = savedBackground;
        BSamplePool::SetFileAccess(nullptr);
        EngineTest::TearDown();
    }

    // A stereo 16-bit WAV of `frames` frames with one loop.
    BPath WriteWav(const char* name, int64_t frames)
    {
        // Two channels interleaved: frame n takes values 2n and 2n + 1. These values do not go
        // into `source`, so ExpectFramesEqualSource has nothing to compare a file from here with.
        std::vector<float> samples(static_cast<size_t>(frames * 2));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(i % 200) / 400.0f;
        BLoopArray loops;
        loops.SetLoopCount(1);
        loops.GetLoop(0)->mode = BLoop::kModeUntilEnd;
        // The loop covers frames 10 to 109, so a caller should ask for at least 110 frames; the
        // shortest file written here has 500.
        loops.GetLoop(0)->start = 10;
        loops.GetLoop(0)->length = 100;
        const BPath path = BPath::FromFileSystemPath(folder.path() / name);
        BFile file;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do
        // not compile in a function that returns a path. After a failure the remaining steps still
        // run.
        EXPECT_EQ(file.Open(path, true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
        EXPECT_EQ(WriteWavFile(file, samples.data(), 2, frames, 44100, 2, 64, &loops), 0);
        file.Close();
        return path;
    }

    // A compressed file of `channels` x `frames` 16-bit samples; the values
    // mix smooth runs (packed records) with jumps (raw records).
    BPath WriteCompressed(const char* name, int32_t channels, int64_t frames)
    {
        // Must come first: the pointers gathered below point into `source`. The samples stay there
        // for later comparison until the next call replaces them.
        MakeSource(channels, frames);
        std::vector<const int32_t*> data;
        for (const auto& channel : source)
            data.push_back(channel.data());
        BCompressedSampleWriter writer;
        EXPECT_EQ(writer.PrepareFromInts(channels, frames, 48000, 16, false, data.data()), 0);
        const BPath path = BPath::FromFileSystemPath(folder.path() / name);
        BFile file;
        EXPECT_EQ(file.Open(path, true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
        EXPECT_EQ(writer.Write(file), 0);
        return path;
    }

    // Outside frames 600 to 1099 the value climbs by 3 per frame from -900; inside, it jumps by
    // 7919 and wraps within the 16-bit range. On channel 0, frame 600 gives 4751400 % 65536 -
    // 32768 = 40 and frame 601 gives 7959. The ramp has no wrap, so it fits 16 bits only up to
    // about 11200 frames; the longest source here, 10000 frames, peaks at 29097.
    void MakeSource(int32_t channels, int64_t frames)
    {
        source.assign(size_t(channels), std::vector<int32_t>(size_t(frames)));
        for (int32_t c = 0; c < channels; ++c)
            for (int64_t f = 0; f < frames; ++f)
                source[size_t(c)][size_t(f)] =
                    f >= 600 && f < 1100 ? int32_t((f * 7919 + c * 131) % 65536) - 32768 : int32_t(f * 3 - 900 + c * 50);
    }

    // Dividing a 16-bit value by a power of two is exact in a float, which is why the tests can
    // compare with equality instead of a tolerance. The lowest value, -32768, becomes -1.0.
    float Expected(int32_t c, int64_t f) const { return float(source[size_t(c)][size_t(f)]) / 32768.0f; }

    // Every frame through the offline reader equals the source.
    void ExpectFramesEqualSource(BSample& sample)
    {
        const auto channels = int32_t(source.size());
        const auto frames = int64_t(source[0].size());
        // The fill value 9 lies outside the range of -1 to 1, so a frame the reader never wrote
        // cannot pass as correct.
        std::vector<std::vector<float>> got(size_t(channels), std::vector<float>(size_t(frames), 9.0f));
        std::vector<float*> out;
        for (auto& g : got)
            out.push_back(g.data());
        // A failed ASSERT leaves only this helper; the calling test carries on with its next
        // statement.
        ASSERT_TRUE(sample.ReadFrames(0, frames, 0, channels, out.data()));
        for (int32_t c = 0; c < channels; ++c)
            for (int64_t f = 0; f < frames; ++f)
                ASSERT_EQ(got[size_t(c)][size_t(f)], Expected(c, f)) << "channel " << c << " frame " << f;
    }

    testing_support::TempFolder folder;
    bool savedBackground = true;
    // Indexed by channel, then frame; 16-bit values held in 32-bit integers.
    std::vector<std::vector<int32_t>> source;
};

// Stands in for a render thread's area: with one the reader takes a voice's
// path, which reads resident memory only.
BRenderThreadArea* RenderThread()
{
    // Only the address matters: it is static, so it is non-null and the same at every call. There
    // is no real area behind it, so it serves only where the pointer is tested and not followed.
    static int area;
    return reinterpret_cast<BRenderThreadArea*>(&area);
}

TEST_F(SamplePoolFiles, CompressedSampleLoadsResidentAndPlaysThroughTheBlockReader)
{
    constexpr int64_t kFrames = 1300; // three blocks, the last one partial
    const BPath path = WriteCompressed("cello.qcw", 2, kFrames);
    BZone zone;
    ASSERT_EQ(LoadZoneSample(nullptr, nullptr, zone, path, false, true, nullptr, nullptr, true), 0);
    ASSERT_TRUE(zone.HasSample());
    BSamplePoolItem& sample = *zone.GetSample();
    EXPECT_EQ(sample.sampleType, BSample::kFileCompressed);
    EXPECT_EQ(sample.info.formatCode, 5);
    EXPECT_EQ(sample.info.frameCount, kFrames);
    EXPECT_EQ(sample.info.sampleRate, 48000);
    ASSERT_NE(sample.info.GetBlockOffsets(), nullptr);
    EXPECT_NE(sample.flags & BSample::kFlagDataResident, 0u);
    // Memory holds the stored, still compressed bytes, so the size matches the data length in the
    // file and not the frame count. With one item in the pool, the pool's total is the same
    // number.
    EXPECT_EQ(sample.audioMemory.GetSize(), uint64_t(sample.info.dataLength));
    EXPECT_EQ(BSamplePool::Get().GetMemoryTotal(), uint64_t(sample.info.dataLength));

    // Once loaded the file is not needed any more.
    std::filesystem::remove(path.ToFileSystemPath());
    ExpectFramesEqualSource(sample);

    // One buffer per slot and channel, at index slot * 2 + channel, so slot 1, channel 0 is buffer
    // 2. The cache gets raw pointers, so the vectors must keep their storage while it is in use.
    // The fill value 7 is no valid sample and exposes frames left unwritten.
    std::vector<float> buffers[4];
    BSampleBlockCache cache;
    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < 2; ++c) {
            buffers[s * 2 + c].assign(BSampleBlockCache::kBlockFrames, 7.0f);
            cache.SetBuffer(s, c, buffers[s * 2 + c].data());
        }
    for (int32_t block = 0; block < 3; ++block) {
        // The slot is switched before the read, so neighbouring blocks land in different buffers,
        // and the result is then looked up in the slot just selected.
        cache.currentSlot = 1 - cache.currentSlot;
        // The position asked for is the sixth frame of the block, yet the whole block is expected
        // from its first frame. Block 2 is asked for at frame 1029 and returns frames 1024 to
        // 1535, where 1300 onwards lie past the end and must be zero.
        ASSERT_TRUE(sample.ReadBlock(RenderThread(), block * 512 + 5, cache));
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t j = 0; j < 512; ++j) {
                const int64_t f = int64_t(block) * 512 + j;
                const float want = f < kFrames ? Expected(c, f) : 0.0f;
                ASSERT_EQ(cache.GetBuffer(cache.currentSlot, c)[j], want) << "channel " << c << " frame " << f;
            }
    }
    EXPECT_EQ(sample.blockReadFailures.load(), 0u);
}

TEST_F(SamplePoolFiles, StreamedCompressedSampleKeepsOnlyItsWindowResident)
{
    constexpr int64_t kFrames = 5000; // ten blocks
    const BPath path = WriteCompressed("choir.qcw", 1, kFrames);
    BSampleRequest request;
    request.SetDefaults();
    request.streaming = 1;
    request.preloadSize = 2048; // stored bytes, fewer than the file holds
    BZone zone;
    // Starts at a value other than 0, so the check below passes only if the call stored a status.
    int32_t status = -1;
    ASSERT_TRUE(BSamplePool::Get().AcquireSample(&zone, path, &request, false, nullptr, &status));
    ASSERT_EQ(status, 0);
    BSamplePoolItem& sample = *zone.GetSample();
    const int32_t* table = sample.info.GetBlockOffsets();
    ASSERT_NE(table, nullptr);
    // The window holds the blocks from the first on whose stored sizes reach
    // the read-ahead.
    int32_t blocks = 0;
    // Adds whole blocks until their stored size reaches 2048 bytes. If each took 600 bytes, the
    // sums 600, 1200, 1800 and 2400 would give four blocks. The loop has no other bound and relies
    // on the file holding more than the preload.
    while (table[blocks] - table[0] < 2048)
        ++blocks;
    // At least one block must lie outside the window, or the null check on the block after it
    // would prove nothing.
    ASSERT_LT(blocks, 10);
    EXPECT_EQ(sample.residentStart, 0);
    EXPECT_EQ(sample.residentBlocks, blocks);
    // The offsets are subtracted as unsigned 32-bit numbers. The entry after the last resident
    // block marks where its data ends.
    EXPECT_EQ(sample.audioMemory.GetSize(), uint64_t(uint32_t(table[blocks]) - uint32_t(table[0])));
    EXPECT_NE(sample.GetBlockData(blocks - 1, 1), nullptr);
    EXPECT_EQ(sample.GetBlockData(blocks, 1), nullptr);
    // The offline reader fetches the rest from the file.
    ExpectFramesEqualSource(sample);
    BSamplePool::Get().ReleaseZone(zone);
}

// A streamed request whose preload begins deep in the file (an audition from
// there) gets an item of its own, resident from that frame; the same start
// shares it, and a request held in memory ignores the start.
TEST_F(SamplePoolFiles, AStreamedPreloadFromAStartFrameIsResidentThereAndSharedByThatStartOnly)
{
    constexpr int64_t kFrames = 10000; // twenty blocks
    constexpr int64_t kStart = 6000;
    // Both files are written before the first pass starts, so `source` already belongs to the
    // compressed one; this test checks residency and compares no frames.
    for (const BPath& path : {WriteWav("harp.wav", kFrames), WriteCompressed("harp.qcw", 1, kFrames)}) {
        SCOPED_TRACE(path.ToString());
        // Returns the address of the request passed in, so each call gets its own element of `r`,
        // which lives until the pass ends.
        const auto request = [](int32_t streaming, int64_t start, BSampleRequest& r) {
            r.SetDefaults();
            r.streaming = streaming;
            r.preloadSize = streaming != 0 ? 2048 : 0;
            r.preloadStart = start;
            return &r;
        };
        BZone fromStart, deep, deepToo, whole;
        BSampleRequest r[4];
        ASSERT_TRUE(BSamplePool::Get().AcquireSample(&fromStart, path, request(1, 0, r[0]), false, nullptr, nullptr));
        ASSERT_TRUE(BSamplePool::Get().AcquireSample(&deep, path, request(1, kStart, r[1]), false, nullptr, nullptr));
        ASSERT_TRUE(BSamplePool::Get().AcquireSample(&deepToo, path, request(1, kStart, r[2]), false, nullptr, nullptr));
        ASSERT_TRUE(BSamplePool::Get().AcquireSample(&whole, path, request(0, kStart, r[3]), false, nullptr, nullptr));
        EXPECT_NE(deep.GetSample(), fromStart.GetSample());
        EXPECT_EQ(deepToo.GetSample(), deep.GetSample());
        // Four zones make three items: the stream from frame 0, the stream from frame 6000 shared
        // by two zones, and the copy held in memory.
        EXPECT_EQ(BSamplePool::Get().CountItems(path), 3);
        EXPECT_EQ(whole.GetSample()->info.readAheadSize, 0);
        EXPECT_EQ(whole.GetSample()->preloadStart, 0);

        BSamplePoolItem& sample = *deep.GetSample();
        constexpr int32_t kBlock = BSampleBlockCache::kBlockFrames;
        EXPECT_EQ(fromStart.GetSample()->residentStart, 0);
        // Frame 6000 lies in block 11, which starts at 5632. The two bounds on the start allow
        // block 10 or 11 only, and the bound on the end, beyond frame 6512, means block 12 must be
        // resident as well.
        EXPECT_LE(sample.residentStart * kBlock, kStart);
        EXPECT_GT(sample.residentStart * kBlock, kStart - 2 * kBlock);
        EXPECT_GT((sample.residentStart + sample.residentBlocks) * kBlock, kStart + kBlock);
        EXPECT_NE(sample.GetBlockData(int32_t(kStart / kBlock), 1), nullptr);
        EXPECT_EQ(sample.GetBlockData(0, 1), nullptr);
        for (BZone* zone : {&fromStart, &deep, &deepToo, &whole})
            BSamplePool::Get().ReleaseZone(*zone);
    }
}

TEST_F(SamplePoolFiles, DamagedCompressedFilesGiveTheirStatusAndNoSample)
{
    const BPath good = WriteCompressed("good.qcw", 2, 1300);
    std::ifstream in(good.ToFileSystemPath(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::string wrongMagic = bytes;
    wrongMagic[0] = 'X';
    std::string badTable = bytes;
    // The table begins at byte 120 with four bytes per entry, so entry 1 occupies bytes 124 to
    // 127. Setting its lowest byte to FF and its highest to 7F gives a huge offset that is still
    // positive as a signed number.
    badTable[120 + 4 * 1] = char(0xFF); // second table entry far beyond the records
    badTable[120 + 4 * 1 + 3] = char(0x7F);
    // Only the wrong first byte is expected to give status 5. Files that are too short, or whose
    // table or records do not fit, give 2.
    const struct {
        const char* name;
        std::string content;
        int32_t status;
    } cases[] = {
        {"short.qcw", bytes.substr(0, 60), 2},
        {"magic.qcw", wrongMagic, 5},
        {"table.qcw", badTable, 2},
        {"cut.qcw", bytes.substr(0, bytes.size() - 100), 2}, // records end early
        {"empty.qcw", std::string(), 2},
    };
    std::vector<std::string> asked;
    // Answering yes means going on without the sample, so the load reports a failed sample and not
    // an abort by the user.
    OV::GP::setMessageBoxHandler([&](std::string_view text, int32_t, int32_t, int32_t, const char*) {
        asked.emplace_back(text);
        return int32_t(OV::GP::kButtonYes);
    });
    for (const auto& c : cases) {
        const std::filesystem::path file = folder.path() / c.name;
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before the load opens the file.
        std::ofstream(file, std::ios::binary) << c.content;
        BZone zone;
        EXPECT_EQ(LoadZoneSample(nullptr, nullptr, zone, BPath::FromFileSystemPath(file), false, true, nullptr, nullptr,
                                 true),
                  BEngine::kZoneSampleFailed)
            << c.name;
        // The question names the status.
        std::string expected = GetSampleLoadStatusMessage(c.status);
        // The message carries a %s where the file name belongs. Without one, find would return
        // npos and replace would throw, failing the test.
        expected.replace(expected.find("%s"), 2, c.name);
        // Must stop here when nothing was asked, as back() on an empty vector is undefined.
        ASSERT_FALSE(asked.empty()) << c.name;
        EXPECT_EQ(asked.back(), expected) << c.name;
        EXPECT_FALSE(zone.HasSample()) << c.name;
        EXPECT_EQ(BSamplePool::Get().GetItemCount(), 0) << c.name;
    }
    // The list grows over all cases, so five entries at the end mean exactly one question per
    // file.
    EXPECT_EQ(asked.size(), std::size(cases));
}

TEST_F(SamplePoolFiles, CompressedSaveLoadsBackAndPlaysItsSamples)
{
    constexpr int64_t kFrames = 1300;
    MakeSource(1, kFrames);
    std::vector<float> mono(static_cast<size_t>(kFrames));
    // The WAV gets the floats of the integer source, so the final comparison covers the whole way:
    // to 16-bit WAV, into the compressed file and back, without the loss of a single step.
    for (int64_t f = 0; f < kFrames; ++f)
        mono[size_t(f)] = Expected(0, f);
    const BPath wav = BPath::FromFileSystemPath(folder.path() / "src.wav");
    {
        // Kept in a block of its own so that the file object is gone before the load opens the
        // same path.
        BFile file;
        ASSERT_EQ(file.Open(wav, true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
        ASSERT_EQ(WriteWavFile(file, mono.data(), 1, kFrames, 44100, 2), 0);
    }

    BInstrument engine(nullptr);
    BProgram* program = engine.GetRack()->CreateProgram(0);
    const int32_t zoneIndex = program->AddZone(program->AddGroup());
    ASSERT_EQ(LoadZoneSample(nullptr, nullptr, *program->GetZone(zoneIndex), wav, false, true, nullptr, nullptr, true), 0);
    PatchSaverSettings settings;
    settings.engine = &engine;
    settings.containerIndex = 0;
    settings.programIndex = 0;
    settings.sampleMode = 1;
    settings.compressSamples = true;
    settings.target = BPath::FromFileSystemPath(folder.path() / "kit.qzi");
    settings.headerTime = 0x5F000000;
    std::string error;
    ASSERT_EQ(SavePatch(settings, &error), PatchSaver::kSaved) << error;

    // Loads into slot 1 of the same engine while slot 0 still holds the WAV, so the path check
    // below shows that the new zone uses the saved file and not the original.
    ASSERT_EQ(LoadPatch(&engine, 1, -1, settings.target, true, false, false, false, false, nullptr), kLoadOk);
    BProgram* loaded = engine.GetRack()->GetProgram(1);
    ASSERT_NE(loaded, nullptr);
    BZone* zone = loaded->GetZone(0);
    ASSERT_NE(zone, nullptr);
    ASSERT_TRUE(zone->HasSample());
    BSamplePoolItem& sample = *zone->GetSample();
    // The folder takes its name from the patch, "kit" plus " Samples", and the sample keeps its
    // own name with a new extension.
    EXPECT_EQ(sample.path, BPath::FromFileSystemPath(folder.path() / "kit Samples" / "src.qcw"));
    EXPECT_EQ(sample.sampleType, BSample::kFileCompressed);
    EXPECT_NE(sample.flags & BSample::kFlagDataResident, 0u);
    ExpectFramesEqualSource(sample);
}

TEST_F(SamplePoolFiles, TwoZonesOnOneWavShareItsDataUntilBothAreGone)
{
    const BPath path = WriteWav("violin.wav", 3000);
    {
        BZone first, second;
        ASSERT_EQ(LoadZoneSample(nullptr, nullptr, first, path, false, true, nullptr, nullptr, true), 0);
        ASSERT_EQ(LoadZoneSample(nullptr, nullptr, second, path, false, true, nullptr, nullptr, true), 0);
        ASSERT_TRUE(first.HasSample());
        EXPECT_EQ(first.GetSample(), second.GetSample());
        EXPECT_EQ(BSamplePool::Get().GetItemCount(), 1);

        const BSampleInfo& info = first.GetSample()->info;
        EXPECT_EQ(info.frameCount, 3000);
        EXPECT_EQ(info.channelCount, 2);
        EXPECT_EQ(info.sampleRate, 44100);
        EXPECT_EQ(first.GetSample()->sampleType, BSample::kFileWav);
        EXPECT_EQ(first.GetSample()->audioMemory.GetSize(), 3000u * 4u);
        // 3000 frames of two 16-bit channels take 12000 bytes. The total counts them once although
        // two zones use them.
        EXPECT_EQ(BSamplePool::Get().GetMemoryTotal(), 3000u * 4u);
    }
    // Both zones were destroyed with the block above, and the second one to go takes the item and
    // its memory out of the pool.
    EXPECT_EQ(BSamplePool::Get().GetItemCount(), 0);
    EXPECT_EQ(BSamplePool::Get().GetMemoryTotal(), 0u);
}

// SND files carry no signature: the name tells what they are.
TEST_F(SamplePoolFiles, SndSampleLoadsThroughThePoolAndPlays)
{
    constexpr int64_t kFrames = 1200;
    MakeSource(2, kFrames);
    // Header: variant, tune, channels - 1, then first frame, loop end, last
    // frame and loop length (little-endian), and loop on.
    std::string bytes(42, '\0');
    // Writes the lowest byte first: 1000 is 0x3E8 and becomes E8 03 00 00 at bytes 26 to 29.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = char(v >> (8 * i));
    };
    bytes[21] = 1;
    put32(22, 0);
    put32(26, 1000);
    put32(30, uint32_t(kFrames));
    put32(34, 400);
    bytes[38] = 1;
    for (int64_t f = 0; f < kFrames; ++f)
        for (int32_t c = 0; c < 2; ++c) {
            // The cast keeps the two's complement bits, so -900 becomes 0xFC7C and is stored as 7C
            // FC. Samples are interleaved, both channels of a frame before the next frame.
            const auto v = uint16_t(source[size_t(c)][size_t(f)]);
            bytes += char(v & 0xFF);
            bytes += char(v >> 8);
        }
    folder.write("drum.snd", bytes);

    BZone zone;
    ASSERT_EQ(LoadZoneSample(nullptr, nullptr, zone, BPath::FromFileSystemPath(folder.path() / "drum.snd"), false, true, nullptr, nullptr, true), 0);
    ASSERT_TRUE(zone.HasSample());
    BSamplePoolItem& sample = *zone.GetSample();
    EXPECT_EQ(sample.sampleType, BSample::kFileSnd);
    EXPECT_EQ(sample.info.formatCode, 2);
    EXPECT_EQ(sample.info.sampleRate, 44100);
    EXPECT_EQ(sample.info.channelCount, 2);
    EXPECT_EQ(sample.info.frameCount, kFrames);
    // The samples start right after the 42 header bytes built above.
    EXPECT_EQ(sample.info.dataOffset, 42);
    EXPECT_NE(sample.flags & BSample::kFlagDataResident, 0u);
    EXPECT_EQ(sample.audioMemory.GetSize(), uint64_t(kFrames * 4));
    ExpectFramesEqualSource(sample);
}

TEST_F(SamplePoolFiles, ZoneReadFromAStreamLoadsItsSampleFromDisk)
{
    const BPath path = WriteWav("flute.wav", 500);
    BZone zone;
    ASSERT_EQ(LoadZoneSample(nullptr, nullptr, zone, path, false, true, nullptr, nullptr, true), 0);
    zone.lowKey = 40;
    zone.highKey = 52;

    auto writer = PatchStreamContext::ForWriting(nullptr, BPath(), 0, 0, PatchStreamContext::kPathUnchanged);
    OV::GP::MemoryStream out;
    ASSERT_TRUE(out.open(OV::GP::kModeUpdate, 1024, 1.5f));
    SER::WriteChunk(out, zone, writer.get());
    // The references follow the zone chunk in the stream, but the reading side asks for them
    // first, so that call has to leave the stream where the zone chunk can still be read.
    writer->WriteFileReferences(out);
    // Copies only up to the write position; the memory behind the stream can be larger than what
    // was written.
    const std::vector<uint8_t> bytes(out.memory().data(), out.memory().data() + out.memory().position());

    auto reader = PatchStreamContext::ForReading(nullptr, BPath(), 0, 0, 0x050500FF);
    OV::GP::MemoryStream in;
    ASSERT_TRUE(in.openConstBuffer(bytes.data(), bytes.size()));
    ASSERT_TRUE(reader->ReadFileReferences(in));
    // Only one zone uses the sample until the copy joins it.
    zone.DetachSample();
    BZone back;
    SER::ReadChunk(in, back, reader.get());
    ASSERT_TRUE(back.HasSample());
    EXPECT_TRUE(back.GetSample()->path == path);
    EXPECT_EQ(back.GetSample()->info.frameCount, 500);
    EXPECT_EQ(back.lowKey, 40);
    EXPECT_EQ(back.highKey, 52);
}

TEST_F(SamplePoolFiles, FilesThatAreNotSamplesAskWhetherToGoOn)
{
    const std::filesystem::path fake = folder.path() / "notes.wav";
    std::ofstream(fake) << "this is not a sample file at all";
    const BPath path = BPath::FromFileSystemPath(fake);

    std::vector<std::string> asked;
    // The handler captures this by reference, so changing it later changes the reply without
    // installing a new handler.
    int32_t answer = OV::GP::kButtonYes;
    OV::GP::setMessageBoxHandler([&](std::string_view text, int32_t buttons, int32_t, int32_t, const char*) {
        EXPECT_EQ(buttons, OV::GP::kButtonsYesNo);
        asked.emplace_back(text);
        return answer;
    });

    BZone zone;
    EXPECT_EQ(LoadZoneSample(nullptr, nullptr, zone, path, false, true, nullptr, nullptr, true),
              BEngine::kZoneSampleFailed);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "ERROR: could not load sample (unsupported format)\n\n" + path.GetFileName().ToString() +
                            "\n\nContinue loading?");
    EXPECT_FALSE(zone.HasSample());

    // Same file and same question, but a no must come back as an abort by the user, which a caller
    // can tell apart from a sample that merely failed.
    answer = OV::GP::kButtonNo;
    EXPECT_EQ(LoadZoneSample(nullptr, nullptr, zone, path, false, true, nullptr, nullptr, true),
              BEngine::kZoneSampleUserAbort);

    // A file that is gone cannot be opened: no question, no sample.
    const BPath gone = BPath::FromFileSystemPath(folder.path() / "gone.wav");
    // Drops the two questions asked so far, so that the check below sees only what the missing
    // file causes.
    asked.clear();
    EXPECT_EQ(LoadZoneSample(nullptr, nullptr, zone, gone, false, true, nullptr, nullptr, true),
              BEngine::kZoneSampleNone);
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(zone.HasSample());
}

} // namespace
