// A sample's data from load to destruction: frame deletion, the stream
// segments of a streamed sample, the background load queue a destroyed sample
// leaves, and the overview the displays draw.

#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BSampleBackgroundLoad.h"
#include "engine/patch/BStreamPage.h"
#include "engine/processing/DFDStream.h"
#include "PatchTestPools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using SampleLifetime = WithSamplePools;

// 16-bit stereo, frame f holding (f, -f) in the plain data.
void FillCountingFrames(BSample& sample, int32_t frames)
{
    // A frame takes 4 bytes, two channels of 2 bytes each, so 10 frames give a dataLength of 40.
    sample.info.formatCode = 2;
    sample.info.channelCount = 2;
    sample.info.frameCount = frames;
    sample.info.sampleRate = 44100;
    sample.info.dataLength = int64_t(frames) * 4;
    // ASSERT_EQ needs a function that returns void, and a failure leaves only this helper, not the
    // test that called it.
    ASSERT_EQ(sample.audioMemory.Allocate(uint32_t(frames * 4)), 0);
    auto* data = static_cast<int16_t*>(sample.audioMemory.GetData());
    for (int32_t f = 0; f < frames; ++f) {
        data[2 * f] = int16_t(f);
        data[2 * f + 1] = int16_t(-f);
    }
    // The data counts as present only with this flag; DeleteFrames refuses a sample without it,
    // even when the memory is filled.
    sample.flags |= BSample::kFlagDataResident;
}

// Reads as many frames as info.frameCount says, so after a cut it sees just what is left. It also
// checks that the second channel is still the negative of the first, which fails if a cut moves
// the data by anything but whole frames.
std::vector<int16_t> FirstChannel(const BSample& sample)
{
    std::vector<int16_t> values;
    const auto* data = static_cast<const int16_t*>(sample.audioMemory.GetData());
    for (int64_t f = 0; f < sample.info.frameCount; ++f) {
        values.push_back(data[2 * f]);
        EXPECT_EQ(data[2 * f + 1], -data[2 * f]) << "frame " << f;
    }
    return values;
}

TEST_F(SampleLifetime, DeleteFramesCutsAValidRangeAndRefusesEverythingElseUnchanged)
{
    // The range is first up to, but not including, first + count. 8 + 2 = 10 just reaches the end
    // and is cut; 8 + 3 = 11 is refused. A start of 11 is refused even with no frames to cut. In
    // the last row 1 + INT64_MAX does not fit in 64 bits, so the bound can't be tested by a plain
    // sum.
    struct Case {
        const char* name;
        int64_t first, count;
        int32_t result;
        std::vector<int16_t> left;
    } cases[] = {
        {"middle", 3, 4, 0, {0, 1, 2, 7, 8, 9}},
        {"head", 0, 2, 0, {2, 3, 4, 5, 6, 7, 8, 9}},
        {"tail up to the end", 8, 2, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"no frames", 5, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"past the end", 8, 3, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"start past the end", 11, 0, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"negative start", -1, 2, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"negative count", 4, -2, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"count overflowing", 1, INT64_MAX, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BSample sample(BPath(), BSample::kFileWav);
        FillCountingFrames(sample, 10);
        EXPECT_EQ(sample.DeleteFrames(c.first, c.count), c.result);
        // Frame count and byte length must shrink together: cutting 4 of 10 frames leaves 6 frames
        // and 24 bytes.
        EXPECT_EQ(sample.info.frameCount, int64_t(c.left.size()));
        EXPECT_EQ(sample.info.dataLength, int64_t(c.left.size()) * 4);
        EXPECT_EQ(FirstChannel(sample), c.left);
    }

    // Only plain data held wholly in memory can be cut.
    BSample streamed(BPath(), BSample::kFileWav);
    FillCountingFrames(streamed, 10);
    // A read-ahead size other than zero is enough to make the cut refuse the sample, although its
    // data is resident here.
    streamed.info.readAheadSize = 6144;
    BSample compressed(BPath(), BSample::kFileCompressed);
    FillCountingFrames(compressed, 10);
    compressed.info.formatCode = 5;
    BSample absent(BPath(), BSample::kFileWav);
    FillCountingFrames(absent, 10);
    // Only the flag goes; the memory stays allocated, so FirstChannel can still read it below and
    // show that nothing moved.
    absent.flags &= ~BSample::kFlagDataResident;
    for (BSample* sample : {&streamed, &compressed, &absent}) {
        EXPECT_EQ(sample->DeleteFrames(2, 3), -1);
        EXPECT_EQ(sample->info.frameCount, 10);
        EXPECT_EQ(FirstChannel(*sample), (std::vector<int16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    }
}

// A plain copy of one stream page's range, counted in blocks of 512 frames. The defaulted
// comparison lets whole vectors be compared in one expectation.
struct Segment {
    int32_t first, count;
    bool pinned;
    bool operator==(const Segment&) const = default;
};

std::vector<Segment> SegmentsOf(const BSample& sample)
{
    std::vector<Segment> out;
    for (int32_t i = 0; i < sample.streamPageCount; ++i)
        out.push_back({sample.streamPages[i].firstBlock, sample.streamPages[i].blockCount,
                       sample.streamPages[i].pinned != 0});
    return out;
}

TEST_F(SampleLifetime, StreamSegmentsSurroundThePreloadInRunsThatFitTheSize)
{
    // One block is 2048 bytes. 7 * 512 + 100 frames fill 7 blocks and part of another, so that
    // sample has 8. With the preload at block 5 and runs of two, the 5 blocks before it split as 1
    // + 2 + 2: the short run comes first and the last one ends at the preload. A limit of 100
    // bytes still gives one block per run.
    constexpr int64_t kBlockBytes = 512 * 4; // 16-bit stereo
    struct Case {
        const char* name;
        int64_t frames;
        int32_t residentStart, residentBlocks;
        int64_t maxBytes;
        std::vector<Segment> segments;
        // The pinned preload is one run whatever the size limit, so it can be the largest: 3
        // blocks where the limit allows 2.
        int32_t largest;
    } cases[] = {
        {"preload at the start", 7 * 512 + 100, 0, 2, 2 * kBlockBytes,
         {{0, 2, true}, {2, 2, false}, {4, 2, false}, {6, 2, false}}, 2},
        {"preload inside", 10 * 512, 5, 3, 2 * kBlockBytes,
         {{0, 1, false}, {1, 2, false}, {3, 2, false}, {5, 3, true}, {8, 2, false}}, 3},
        {"smaller than a block", 3 * 512, 0, 1, 100, {{0, 1, true}, {1, 1, false}, {2, 1, false}}, 1},
        {"preload of the whole sample", 2 * 512, 0, 2, kBlockBytes, {{0, 2, true}}, 2},
        {"no preload", 3 * 512, 0, 0, 4 * kBlockBytes, {{0, 3, false}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BSample sample(BPath(), BSample::kFileWav);
        sample.info.formatCode = 2;
        sample.info.channelCount = 2;
        sample.info.frameCount = c.frames;
        sample.residentStart = c.residentStart;
        sample.residentBlocks = c.residentBlocks;
        ASSERT_TRUE(sample.BuildStreamSegments(c.maxBytes));
        EXPECT_EQ(SegmentsOf(sample), c.segments);
        EXPECT_EQ(sample.streamPageMaxBlocks, c.largest);
        // Each page points back to its sample, so a page can be traced to its owner without the
        // table.
        for (int32_t i = 0; i < sample.streamPageCount; ++i)
            EXPECT_EQ(sample.streamPages[i].sample, &sample);
        // Built again, the old table goes.
        ASSERT_TRUE(sample.BuildStreamSegments(c.maxBytes));
        // The second build must replace the table; appending would double the list.
        EXPECT_EQ(SegmentsOf(sample), c.segments);
    }
}

TEST_F(SampleLifetime, FindStreamSegmentTriesTheHintFirstAndClampsTheFrame)
{
    BSample sample(BPath(), BSample::kFileWav);
    sample.info.formatCode = 2;
    sample.info.channelCount = 2;
    sample.info.frameCount = 10 * 512;
    sample.residentStart = 5;
    sample.residentBlocks = 3;
    ASSERT_TRUE(sample.BuildStreamSegments(2 * 512 * 4));
    // Segments: {0,1} {1,2} {3,2} {5,3} {8,2}.
    int16_t hint = -1;
    // Frame 1543 lies in block 3, which segment 2 covers with blocks 3 and 4. The hint of -1 names
    // no segment, and the call writes the found index back to it.
    EXPECT_EQ(sample.FindStreamSegment(3 * 512 + 7, hint), 2);
    EXPECT_EQ(hint, 2);
    // Frame 2048 is in block 4, still segment 2, so the hint from the call before already fits.
    EXPECT_EQ(sample.FindStreamSegment(4 * 512, hint), 2);
    // A hint naming another segment is only tried, never trusted.
    hint = 4;
    EXPECT_EQ(sample.FindStreamSegment(0, hint), 0);
    EXPECT_EQ(hint, 0);
    // Beyond the sample: its last block; before it: its first.
    EXPECT_EQ(sample.FindStreamSegment(1 << 30, hint), 4);
    EXPECT_EQ(sample.FindStreamSegment(-5, hint), 0);
    // There are five segments, so 17 must be checked against the count before it is used as an
    // index. Block 6 lies in {5,3}, segment 3.
    hint = 17;
    EXPECT_EQ(sample.FindStreamSegment(6 * 512, hint), 3);

    BSample none(BPath(), BSample::kFileWav);
    none.info.frameCount = 100;
    hint = 2;
    // Without a built table there is nothing to find; the hint is reset too, so the old 2 does not
    // linger.
    EXPECT_EQ(none.FindStreamSegment(10, hint), -1);
    EXPECT_EQ(hint, -1);
}

// Samples queued for the background loader by voices: destroying one takes
// back its own entries only.
TEST_F(SampleLifetime, DestroyWithdrawsOnlyItsOwnQueuedLoad)
{
    BSampleLoadStack& stack = GetSampleLoadStack();
    // The stack is shared, so entries left by earlier code would turn up among the pops below.
    while (stack.Pop() != nullptr) {
    }
    // The samples are made with new because the test ends each one at a chosen moment: b by
    // Destroy, a and c by delete.
    auto* a = new BSample(BPath(), BSample::kFileWav);
    auto* b = new BSample(BPath(), BSample::kFileWav);
    auto* c = new BSample(BPath(), BSample::kFileWav);
    for (BSample* s : {a, b, c}) {
        s->pendingLoads = 1;
        ASSERT_TRUE(stack.Push(s));
    }
    // Queued twice, as after a load that was asked for again.
    ASSERT_TRUE(stack.Push(b));
    // b has two entries but a pendingLoads of 1, so the withdrawal has to take out each entry that
    // names b, not just one per counted load.
    b->Destroy();
    std::vector<BSample*> left;
    while (BSample* s = stack.Pop())
        left.push_back(s);
    // The stack hands out the newest entry first. Pushed as a, b, c, b and with both b entries
    // gone, it gives c and then a.
    EXPECT_EQ(left, (std::vector<BSample*>{c, a}));
    EXPECT_TRUE(stack.IsEmpty());
    // a was popped above, so no entry names it any more.
    delete a;
    // A sample that goes by its destructor alone takes its entry back too.
    ASSERT_TRUE(stack.Push(c));
    delete c;
    EXPECT_EQ(stack.Pop(), nullptr);
}

TEST_F(SampleLifetime, DetachingTheLastZoneDestroysTheSampleUnlessUpdatesAreSuspended)
{
    BSamplePool& pool = BSamplePool::Get();
    BSampleRequest request;
    request.SetDefaults();
    // The request carries the sample's details itself; the test writes no file at this path.
    request.detailsKnown = 1;
    request.info.valid = 1;
    request.info.formatCode = 2;
    request.info.channelCount = 2;
    request.info.frameCount = 1000;
    const BPath path = BPath::FromFileSystemPath("/samples/deferred.wav");
    BSampleLoadStack& stack = GetSampleLoadStack();
    while (stack.Pop() != nullptr) {
    }

    // Both rounds use the same path, so the first must end with updates resumed and the item gone,
    // or the second would start with an item already in the pool.
    for (const bool suspended : {true, false}) {
        SCOPED_TRACE(suspended ? "suspended" : "not suspended");
        BZone zone;
        // An unrelated entry in the queue, which must survive the withdrawal in both rounds.
        BSample other(BPath(), BSample::kFileWav);
        ASSERT_TRUE(pool.AcquireSample(&zone, path, &request, true, nullptr, nullptr));
        BSamplePoolItem* item = zone.GetSample();
        ASSERT_NE(item, nullptr);
        item->pendingLoads = 1;
        ASSERT_TRUE(stack.Push(item));
        ASSERT_TRUE(stack.Push(&other));
        // Read after the acquire, so that a later rise can come only from the detach.
        const uint64_t changes = pool.GetChangeCounter();
        if (suspended)
            pool.SuspendUpdates(true);
        zone.DetachSample();
        EXPECT_EQ(zone.GetSample(), nullptr);
        // While updates are suspended the item stays in the pool, though no zone uses it any more.
        EXPECT_EQ(pool.CountItems(path), suspended ? 1 : 0);
        if (!suspended) {
            EXPECT_GT(pool.GetChangeCounter(), changes);
            EXPECT_EQ(stack.Pop(), &other);
            EXPECT_EQ(stack.Pop(), nullptr);
        } else {
            // The item was not destroyed, so its entry is still queued under the one pushed after
            // it. It is popped before updates resume, because resuming destroys the item and the
            // pointer must not be used after that.
            EXPECT_EQ(stack.Pop(), &other);
            EXPECT_EQ(stack.Pop(), item);
            pool.SuspendUpdates(false);
            EXPECT_EQ(pool.CountItems(path), 0);
        }
    }
}

TEST_F(SampleLifetime, OverviewHoldsAMinMaxPairPerPeakOf128Frames)
{
    // 200 frames: 200 / 128 + 0.5 rounds to 2, plus one for the part peak,
    // which holds no frames at all.
    struct Case {
        // The count is frames / 128 + 0.5 cut to a whole number, plus one if frames are left over.
        // 300 gives 2.84, so 2 + 1 = 3; 256 gives 2.5 and no remainder, so 2; 64 gives exactly 1,
        // plus one for the part, so 2.
        int32_t frames;
        int32_t peaks;
    } cases[] = {{300, 3}, {200, 3}, {256, 2}, {64, 2}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        BSample sample(BPath(), BSample::kFileWav);
        // At least one frame is allocated so that the case of 0 frames still has a buffer; the
        // next line sets the real count.
        FillCountingFrames(sample, std::max(c.frames, 1));
        sample.info.frameCount = c.frames;
        sample.info.valid = 1;
        BSampleOverview overview;
        sample.BuildOverview(overview, true);
        EXPECT_EQ(overview.format, 16);
        EXPECT_EQ(overview.framesPerPeak, 128);
        EXPECT_EQ(overview.channelCount, 2);
        EXPECT_EQ(overview.sampleRate, 44100.0f);
        ASSERT_EQ(overview.peakCount, c.peaks);
        // Each peak takes four values: minimum and maximum of the left channel, then the same for
        // the right.
        ASSERT_EQ(overview.pairs.size(), size_t(c.peaks) * 4);
        for (int32_t k = 0; k < c.peaks; ++k) {
            const int32_t first = k * 128;
            // The last peak may be short: with 300 frames, peak 2 covers frames 256 to 299.
            const int32_t last = std::min(first + 128, c.frames) - 1;
            const int16_t* left = &overview.pairs[size_t(k) * 4];
            const int16_t* right = left + 2;
            // A peak without frames keeps its starting values, a minimum above its maximum. For
            // 200 frames that is peak 2, which would begin at frame 256.
            if (last < first) {
                EXPECT_EQ(left[0], 32767);
                EXPECT_EQ(left[1], -32768);
                continue;
            }
            // Frame f holds f / 32768 left: times 32767, truncated.
            EXPECT_EQ(left[0], int16_t(float(first) / 32768.0f * 32767.0f)) << "peak " << k;
            // The left channel rises, so its maximum is the last frame: 127 / 32768 * 32767 is
            // just under 127 and is cut to 126.
            EXPECT_EQ(left[1], int16_t(float(last) / 32768.0f * 32767.0f)) << "peak " << k;
            // The right channel falls, so the ends swap: the minimum comes from the last frame and
            // the maximum from the first. Truncation goes towards zero, so -127 gives -126.
            EXPECT_EQ(right[0], int16_t(float(-last) / 32768.0f * 32767.0f)) << "peak " << k;
            EXPECT_EQ(right[1], int16_t(float(-first) / 32768.0f * 32767.0f)) << "peak " << k;
        }
    }
}

// ComputeStartPosition answers in two places: it returns a size in bytes, negative for reverse
// play, and stores the starting frame in the stream's startPosition. Each case therefore checks
// both.
TEST(DFDStreamStartPosition, ReverseStartsAtTheEndOffsetAndAHeldSampleGivesTheModulationRange)
{
    DFDStream reverse;
    reverse.fromDisk = true;
    reverse.reverse = true;
    reverse.sampleEndOffset = 3000;
    // Mono 16 bits, no start modulation: 61440 bytes ahead, counted from the end.
    EXPECT_EQ(DFDStream::ComputeStartPosition(reverse, 16, 1, 100000), -61440);
    EXPECT_EQ(reverse.startPosition, 3000);

    // No range given: the length of a sample held in memory stands for it.
    DFDStream held;
    held.fromDisk = true;
    held.sampleStart = 500;
    // A range of -1 means none was given, so the 200 held frames are used and the start moves back
    // from 500 to 300. The size 62240 is raised to 67584, which is 11 * 6144.
    held.startModRange = -1;
    held.heldSampleFrames = 200;
    // q = 300, m = 2 * 200 * 2 + 61440 = 62240, rounded up to 67584.
    EXPECT_EQ(DFDStream::ComputeStartPosition(held, 16, 1, 100000), 67584);
    EXPECT_EQ(held.startPosition, 300);

    // A range before the start: q < 0 shortens the base by what lies before 0.
    DFDStream early;
    early.fromDisk = true;
    early.sampleStart = 100;
    // The range reaches 200 frames before the sample, so startPosition stops at 0 and those
    // frames, 4 bytes each, come off the size. 124480 is raised to 129024, which is 21 * 6144.
    early.startModRange = 300;
    // q = -200, m = 4 * 300 * 2 + 122880 - 4 * 200 = 124480 -> 129024.
    EXPECT_EQ(DFDStream::ComputeStartPosition(early, 16, 2, 100000), 129024);
    EXPECT_EQ(early.startPosition, 0);

    // A negative held length: the start and the base preload, unrounded.
    DFDStream odd;
    odd.fromDisk = true;
    odd.preloadSize = 1000;
    odd.sampleStart = 40;
    odd.startModRange = -1;
    // With neither a range nor a usable held length, no range is taken off the start, so it stays
    // at 40. The size is the preload of 1000 times two channels, and valid is still set.
    odd.heldSampleFrames = -1;
    EXPECT_EQ(DFDStream::ComputeStartPosition(odd, 16, 2, 100000), 2000);
    EXPECT_EQ(odd.startPosition, 40);
    EXPECT_EQ(odd.valid, 1);
}

} // namespace
