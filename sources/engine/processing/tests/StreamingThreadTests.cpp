/*
 * Checks how sample frames get from disk to a voice: direct reads by frame range, the arithmetic
 * of preload sizes, and pages of blocks loaded on request. Every sample's content comes from one
 * formula, so a frame read by whatever route can be compared exactly with what was written. In the
 * streaming tests a look-ahead cache takes page references for a voice, the request stack carries
 * them to a thread or to a direct serve call, and a second cache then plays the blocks. The
 * request stack, its serve hook and the last-read sample are shared by the whole process, so the
 * fixtures clear them around each test.
 */
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BSampleBlockCache.h"
#include "engine/patch/BStreamPage.h"
#include "engine/processing/BStreamingThread.h"
#include "engine/processing/DFDStream.h"
#include "formats/codec/BCompressedSampleWriter.h"
#include "formats/files/BFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kBlockN = 512;
// Five full blocks and a partial one of 100 frames, 2660 in all, so that reads also meet a last
// block that is not full.
constexpr int64_t kFrames = 5 * kBlockN + 100;
// Length of the text written ahead of the audio, without its terminating zero; it must match the
// string in WritePlainFile.
constexpr int kPrefix = 20;

// 16-bit stereo, exact in float.
float Value(int c, int64_t f)
{
    // Channel 0 is a smooth sine, channel 1 a jump of 7919 per frame wrapped into the 16-bit
    // range: frame 0 gives -32768, frame 1 gives -24849. Channels swapped or frames shifted by one
    // therefore show up as wrong values.
    const int32_t v = c == 0 ? int32_t(20000 * std::sin(0.003 * double(f))) : int32_t((f * 7919) % 65536) - 32768;
    return float(v) * 0x1p-15f;
}

struct PatternSource : BCompressedSampleSource {
    int32_t GetChannelCount() const override { return 2; }
    int64_t GetFrameCount() const override { return kFrames; }
    int32_t GetSampleRate() const override { return 44100; }
    int32_t GetBitDepth() const override { return 16; }
    bool IsFloat() const override { return false; }
    // One channel per call, with the output counted from the first requested frame: frame first
    // lands in out[0].
    bool ReadFrames(int64_t first, int64_t end, int32_t c, float* out) const override
    {
        for (int64_t f = first; f < end; ++f)
            out[f - first] = Value(c, f);
        return true;
    }
};

class SampleStreaming : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Empties the stack without serving it: a request left by an earlier test would point to a
        // page that no longer exists and would upset the pending counts.
        GetStreamRequestStack().TakeAll();
        BSample::SetLastRead(nullptr);
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so neither the stack nor the last-read
        // pointer keeps an address inside them.
        GetStreamRequestStack().serveNow.store(nullptr);
        GetStreamRequestStack().TakeAll();
        BSample::SetLastRead(nullptr);
        EngineTest::TearDown();
    }

    // Interleaved 16-bit frames behind a few foreign bytes, as in a container.
    BPath WritePlainFile()
    {
        const auto path = folder.path() / "s.raw";
        std::vector<int16_t> data(size_t(kFrames) * 2);
        // Multiplying by 32768 undoes the scale in Value exactly, so the file holds the original
        // integers and no rounding enters the comparisons.
        for (int64_t f = 0; f < kFrames; ++f)
            for (int c = 0; c < 2; ++c)
                data[size_t(f * 2 + c)] = int16_t(Value(c, f) * 32768.0f);
        BFile file;
        EXPECT_EQ(file.Open(BPath::FromFileSystemPath(path), true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
        const char prefix[kPrefix + 1] = "some container bytes";
        file.Write(prefix, kPrefix);
        file.Write(data.data(), data.size() * 2);
        return BPath::FromFileSystemPath(path);
    }

    void DescribePlain(BSample& sample)
    {
        sample.info.formatCode = 2;
        sample.info.channelCount = 2;
        sample.info.frameCount = kFrames;
        // The audio starts after the foreign bytes; a reader that ignored the offset would be 20
        // bytes, or five frames, out.
        sample.info.dataOffset = kPrefix;
        // Four bytes a frame, two channels of 16 bits: 10640 bytes for the 2660 frames.
        sample.info.dataLength = kFrames * 4;
        sample.info.valid = 1;
    }

    // Copies the first bytes of the audio into memory, from frame 0 on. The sample's path must
    // already name the written file, and the resident flag is set only once the read has delivered
    // every byte.
    void MakeResident(BSample& sample, int64_t bytes)
    {
        ASSERT_EQ(sample.audioMemory.Allocate(uint32_t(bytes)), 0);
        BFile file;
        ASSERT_EQ(file.Open(sample.path, false, false, BFileBase::kAnyType, nullptr, nullptr), 0);
        file.Seek(kPrefix, kFileSeekBegin);
        ASSERT_EQ(file.Read(sample.audioMemory.GetData(), uint64_t(bytes)), uint64_t(bytes));
        sample.flags |= BSample::kFlagDataResident;
    }

    testing_support::TempFolder folder;
};

// ---- offline frame reading ----

TEST_F(SampleStreaming, ReadFramesTable)
{
    BSample resident(BPath(), BSample::kFileWav);
    // The whole file is put in memory here, while the next sample has the same content but no
    // resident data and has to go to the file.
    resident.path = WritePlainFile();
    DescribePlain(resident);
    MakeResident(resident, kFrames * 4);

    BSample fromFile(WritePlainFile(), BSample::kFileWav);
    DescribePlain(fromFile);

    BSample compressed(BPath(), BSample::kFileCompressed);
    {
        const auto path = folder.path() / "s.qcw";
        BFile file;
        ASSERT_EQ(file.Open(BPath::FromFileSystemPath(path), true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
        PatternSource source;
        BCompressedSampleWriter writer;
        ASSERT_EQ(writer.Prepare(source), 0);
        ASSERT_EQ(writer.Write(file), 0);
        compressed.path = BPath::FromFileSystemPath(path);
        // Its information is read on first use.
    }

    // Frames run from first up to but not including end, channels likewise from c0 to c1. An empty
    // frame range succeeds, whereas an empty channel range is refused.
    struct Case {
        const char* name;
        BSample* sample;
        int64_t first, end;
        int32_t c0, c1;
        bool backwards;
        bool ok;
    } cases[] = {
        {"resident forwards", &resident, 0, kFrames, 0, 2, false, true},
        {"resident backwards", &resident, 0, kFrames, 0, 2, true, true},
        {"file forwards, second channel", &fromFile, 500, 1600, 1, 2, false, true},
        {"compressed forwards", &compressed, 0, kFrames, 0, 2, false, true},
        {"compressed backwards", &compressed, 1000, kFrames, 0, 2, true, true},
        {"empty range", &resident, 7, 7, 0, 2, false, true},
        {"past the end", &resident, kFrames - 1, kFrames + 1, 0, 2, false, false},
        {"negative start", &resident, -1, 5, 0, 2, false, false},
        {"channel past the last", &resident, 0, 5, 1, 3, false, false},
        {"no channel", &resident, 0, 5, 1, 1, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The 9.0 lies outside the range of Value, so a frame that was never written cannot pass
        // for a correct one.
        std::vector<float> a(size_t(std::max<int64_t>(k.end - k.first, 0)), 9.0f), b(a.size(), 9.0f);
        float* out[2] = {a.data(), b.data()};
        bool ok = true;
        if (!k.backwards) {
            ok = k.sample->ReadFrames(k.first, k.end, k.c0, k.c1, out);
        } else {
            // Backwards means one call per frame from the last to the first, so each block is
            // entered at its end; the first failure ends the loop.
            for (int64_t f = k.end - 1; f >= k.first && ok; --f) {
                float* one[2] = {&a[size_t(f - k.first)], &b[size_t(f - k.first)]};
                ok = k.sample->ReadFrames(f, f + 1, k.c0, k.c1, one);
            }
        }
        EXPECT_EQ(ok, k.ok);
        if (!k.ok) continue;
        // The output is indexed from the first requested channel: with c0 = 1, channel 1 is in
        // out[0].
        for (int64_t f = k.first; f < k.end; ++f)
            for (int32_t c = k.c0; c < k.c1; ++c)
                ASSERT_EQ(out[c - k.c0][f - k.first], Value(c, f)) << "frame " << f << " channel " << c;
    }
}

TEST_F(SampleStreaming, ReadFramesStopsAtUnreadableBlock)
{
    BSample gone(BPath::FromFileSystemPath(folder.path() / "missing.raw"), BSample::kFileWav);
    DescribePlain(gone);
    float a[4] = {9, 9, 9, 9};
    float* out[1] = {a};
    // The failing frame is written as silence and the read ends there, so the second frame keeps
    // its 9.
    EXPECT_FALSE(gone.ReadFrames(0, 4, 0, 1, out));
    EXPECT_EQ(a[0], 0.0f);
    EXPECT_EQ(a[1], 9.0f);
}

// ---- read-ahead ----

TEST(DFDStreamStart, PreloadSizes)
{
    DFDStream s;
    s.fromDisk = true;
    // Two channels at 16 bits take 122880 bytes, twice the 61440 that one channel takes in the
    // cases below.
    EXPECT_EQ(DFDStream::ComputeStartPosition(s, 16, 2, 100000), 122880);
    EXPECT_EQ(s.startPosition, 0);
    EXPECT_EQ(s.valid, 1);

    // A start modulation range below the start is preloaded too, in whole units.
    s.sampleStart = 1000;
    s.startModRange = 100;
    // The range adds 600 bytes before rounding, and the start moves down from 1000 to 900, the
    // lowest frame that modulation can reach.
    EXPECT_EQ(DFDStream::ComputeStartPosition(s, 24, 1, 100000), DFDStream::RoundUp(3 * 100 * 2 + 61440));
    EXPECT_EQ(s.startPosition, 900);

    s.reverse = true;
    s.sampleEndOffset = 0;
    s.startModRange = 0;
    // A reversed stream reports its size as a negative number.
    EXPECT_EQ(DFDStream::ComputeStartPosition(s, 16, 1, 100000), -61440);

    DFDStream memory;
    EXPECT_EQ(DFDStream::ComputeStartPosition(memory, 16, 2, 1000), 0);

    BSampleInfo info;
    info.readAheadSize = 0;
    EXPECT_EQ(DFDStream::ComputeStartPosition(info, 16, 2, 1000), 0);
    info.readAheadSize = 6145;
    // One byte over 6144 takes a second whole unit, 12288. Below zero the size grows away from
    // zero and keeps its sign: -100 becomes -6144.
    EXPECT_EQ(DFDStream::ComputeStartPosition(info, 16, 2, 1000), 12288);
    info.readAheadSize = -100;
    EXPECT_EQ(DFDStream::ComputeStartPosition(info, 16, 2, 1000), -6144);
}

// ---- streaming ----

class StreamedSample : public SampleStreaming {
protected:
    void SetUp() override
    {
        SampleStreaming::SetUp();
        sample.path = WritePlainFile();
        DescribePlain(sample);
        // Blocks 0 and 1 stay resident; the rest come in pages of two blocks.
        sample.info.readAheadSize = 2 * kBlockN * 4;
        sample.residentStart = 0;
        sample.residentBlocks = 2;
        MakeResident(sample, 2 * kBlockN * 4);
        sample.streamBlocks = blocks;
        // Pages 0, 1 and 2 cover blocks 0-1, 2-3 and 4-5; the last block of page 2 has only 100
        // frames.
        for (int i = 0; i < 3; ++i) {
            pages[i].sample = &sample;
            pages[i].firstBlock = 2 * i;
            pages[i].blockCount = 2;
        }
        // Page 0 covers the resident preload, so it is pinned and stays out of the requests that
        // the tests count.
        pages[0].pinned = 1;
        sample.streamPages = pages;
        sample.streamPageCount = 3;
        voice.sample = &sample;
        for (int s = 0; s < 2; ++s)
            for (int c = 0; c < 2; ++c)
                play.SetBuffer(s, c, buffers[s * 2 + c]);
        // Both caches share one engine and one voice, so releasing the voice's references also
        // lets go of those the look-ahead took.
        play.engine = look.engine = &engine;
        play.voice = look.voice = &voice;
        look.trackingOnly = 1;
    }
    void TearDown() override
    {
        // The pages are unloaded while the sample can still find them. The pointers are then
        // cleared because the sample, declared first, is destroyed after the arrays they lead to.
        UnloadStreamPages(sample);
        sample.streamPages = nullptr;
        sample.streamPageCount = 0;
        sample.streamBlocks = nullptr;
        SampleStreaming::TearDown();
    }

    // The look-ahead running over the whole sample: references every page.
    void LookAhead()
    {
        // One step per block, six in all, swapping the two slots each time. ReadBlock must succeed
        // even for blocks not yet loaded, since this cache only tracks.
        for (int32_t f = 0; f < kFrames; f += kBlockN) {
            look.range[0] = f;
            look.currentSlot = 1 - look.currentSlot;
            ASSERT_TRUE(sample.ReadBlock(StandInRenderThread(), f, look));
        }
    }
    // Looks only at the page's first block in the table.
    bool Loaded(int page) const { return blocks[pages[page].firstBlock].load() != nullptr; }

    // Plays the sample through the voice cache; false at the first missing block.
    bool PlayAndCompare()
    {
        for (int32_t f = 0; f < kFrames; ++f) {
            int32_t slot = play.FindSlot(f);
            if (slot < 0) {
                // The slots alternate, so the block read before stays in the other one.
                play.currentSlot = 1 - play.currentSlot;
                if (!sample.ReadBlock(StandInRenderThread(), f, play)) return false;
                slot = play.currentSlot;
            }
            for (int c = 0; c < 2; ++c) {
                const float got = play.GetBuffer(slot, c)[f - play.slotFirstFrame[slot]];
                EXPECT_EQ(got, Value(c, f)) << "frame " << f;
                // Stops at the first wrong value, which would otherwise be reported for thousands
                // of frames.
                if (got != Value(c, f)) return false;
            }
        }
        return true;
    }

    BSample sample{BPath(), BSample::kFileWav};
    std::atomic<const uint8_t*> blocks[6] = {};
    BStreamPage pages[3];
    BStreamingControl engine;
    BVoiceSampleState voice;
    BSampleBlockCache play;
    BSampleBlockCache look;
    float buffers[4][kBlockN] = {};
};

TEST_F(StreamedSample, NothingBeyondThePreloadWithoutStreaming)
{
    // The preload ends at frame 1023; frame 1024 belongs to page 1, and here no thread or hook is
    // there to serve it.
    EXPECT_FALSE(PlayAndCompare());
}

TEST_F(StreamedSample, ThreadLoadsReferencedPagesAndDropsReleasedOnes)
{
    BStreamingThread thread;
    thread.Start();
    LookAhead();
    // The look-ahead entered each page twice, once per block, yet the voice counts as a single
    // reference.
    EXPECT_EQ(pages[1].refCount.load(), 1);
    EXPECT_EQ(pages[2].refCount.load(), 1);
    // The thread serves on its own time: wait for it without a clock in the assertion.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(Loaded(1) && Loaded(2)) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_TRUE(Loaded(1) && Loaded(2));
    EXPECT_TRUE(PlayAndCompare());

    ReleaseAllVoicePageRefs(engine, voice);
    const auto until2 = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((Loaded(1) || Loaded(2)) && std::chrono::steady_clock::now() < until2)
        std::this_thread::yield();
    EXPECT_FALSE(Loaded(1) || Loaded(2));
    EXPECT_EQ(pages[1].data, nullptr);
    thread.Stop();
    // At least one serving for each of the two pages; the count is read after the thread has
    // stopped.
    EXPECT_GE(thread.ServedCount(), 2);
}

TEST_F(StreamedSample, SynchronousServing)
{
    // The hook and the engine's switch must both be set before the look-ahead, because requests
    // are served inside the calls that take the references.
    GetStreamRequestStack().serveNow.store(&ServeStreamRequestsNow);
    engine.synchronousStreaming = 1;
    LookAhead();
    // Served on this thread as the references were taken.
    EXPECT_TRUE(Loaded(1) && Loaded(2));
    EXPECT_EQ(GetPendingStreamRequestCount(), 0);
    EXPECT_TRUE(PlayAndCompare());
    ReleaseAllVoicePageRefs(engine, voice);
    EXPECT_FALSE(Loaded(1) || Loaded(2));
    EXPECT_EQ(pages[0].data, nullptr); // the preload is never streamed
}

// The bytes of the pages in memory follow every load and drop; the peak keeps
// the most until a reset answers it and starts it again from 0.
TEST_F(StreamedSample, PagesInMemoryCountTheirBytesAndTheirPeak)
{
    // Pages 1 and 2 at 4096 bytes each, 8192 together.
    constexpr int64_t kTwoPages = 2 * (2 * kBlockN * 4);
    GetStreamRequestStack().serveNow.store(&ServeStreamRequestsNow);
    engine.synchronousStreaming = 1;
    GetPeakStreamedBytes(true);
    // The byte count is shared by the process, so the test measures from its value at this point
    // instead of assuming 0.
    const int64_t before = GetStreamedBytes();
    LookAhead();
    ASSERT_TRUE(Loaded(1) && Loaded(2));
    EXPECT_EQ(GetStreamedBytes(), before + kTwoPages);
    EXPECT_EQ(GetPeakStreamedBytes(false), before + kTwoPages);
    ReleaseAllVoicePageRefs(engine, voice);
    ASSERT_FALSE(Loaded(1) || Loaded(2));
    EXPECT_EQ(GetStreamedBytes(), before);
    EXPECT_EQ(GetPeakStreamedBytes(false), before + kTwoPages) << "the peak stays";
    EXPECT_EQ(GetPeakStreamedBytes(true), before + kTwoPages) << "a reset answers it";
    EXPECT_EQ(GetPeakStreamedBytes(false), 0) << "and starts it again";
    LookAhead();
    ASSERT_TRUE(Loaded(1) && Loaded(2));
    EXPECT_EQ(GetPeakStreamedBytes(false), before + kTwoPages);
    // The voice still holds its references here: unloading a sample's pages does not wait for them
    // to be released.
    UnloadStreamPages(sample);
    EXPECT_EQ(GetStreamedBytes(), before) << "a dropped sample takes its pages along";
}

TEST_F(StreamedSample, ServeNowServesOnlyTheNamedSample)
{
    BSample other(BPath(), BSample::kFileWav);
    BStreamPage foreign;
    foreign.sample = &other;
    foreign.refCount = 0;
    // Nobody references this page, but its request still takes a place in the stack and has to be
    // served to leave it.
    foreign.Request(false);
    LookAhead(); // requests pages 1 and 2, served by nobody yet
    EXPECT_EQ(GetPendingStreamRequestCount(), 3);
    ServeStreamRequestsNow(&sample);
    EXPECT_TRUE(Loaded(1) && Loaded(2));
    EXPECT_EQ(GetPendingStreamRequestCount(), 1);
    // Null serves requests of any sample. This also gets the local page off the shared stack
    // before it goes out of scope.
    ServeStreamRequestsNow(nullptr);
    EXPECT_EQ(GetPendingStreamRequestCount(), 0);
    EXPECT_EQ(foreign.queued.load(), 0);
}

TEST_F(StreamedSample, MissingFileLeavesPageUnloaded)
{
    // The path changes after the preload was read, so only the streamed pages meet the missing
    // file.
    sample.path = BPath::FromFileSystemPath(folder.path() / "gone.raw");
    LookAhead();
    ServeStreamRequestsNow(nullptr);
    EXPECT_FALSE(Loaded(1));
    EXPECT_EQ(pages[1].data, nullptr);
}

TEST(StreamingThreadLife, StartsAndStopsCleanly)
{
    BStreamingThread thread;
    EXPECT_FALSE(thread.IsRunning());
    thread.Stop(); // not started: nothing to do
    thread.Start();
    EXPECT_TRUE(thread.IsRunning());
    GetStreamRequestStack().WakeEvent().set(); // a wake with nothing to serve
    thread.Stop();
    EXPECT_FALSE(thread.IsRunning());
    thread.Start(); // and again
    thread.Stop();
    EXPECT_EQ(thread.ServedCount(), 0);
    // There is no fixture here to tidy up, so the test clears the shared hook itself.
    GetStreamRequestStack().serveNow.store(nullptr);
}

} // namespace
