/*
 * Checks multi-channel sample storage and the delay ring built on it. Setting a frame or channel
 * count sizes one block that holds the channels one after another, and the tests compare engine
 * memory use before and after. The ring takes its length from a delay instead: writes add frames
 * ahead of the read position, reads hand them out, clear them and move on. The ring keeps position
 * and validFrames between calls, so the numbers expected in the ring tests depend on the calls
 * made before them.
 */
#include "memory/BHeapArray.h"
#include "engine/patch/BMultiChannelProcessBuffer.h"
#include "PatchTestPools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using MultiChannelBuffer = WithSamplePools;

bool AllZero(const float* samples, int64_t count)
{
    return std::all_of(samples, samples + count, [](float v) { return v == 0.0f; });
}

TEST_F(MultiChannelBuffer, NewBufferIsEmpty)
{
    const BMultiChannelProcessBuffer buffer;
    EXPECT_EQ(buffer.samples, nullptr);
    EXPECT_EQ(buffer.frames, 0);
    EXPECT_EQ(buffer.channels, 0);
    EXPECT_EQ(buffer.validFrames, 0);
    EXPECT_EQ(buffer.GetChannel(0), nullptr);
    const BMultiChannelDelayBuffer delay;
    EXPECT_EQ(delay.position, 0);
}

TEST_F(MultiChannelBuffer, FrameCountAllocatesOnlyWhenTheSizeChanges)
{
    const uint64_t usedBefore = EngineUsed();
    BMultiChannelProcessBuffer buffer;
    buffer.SetChannelCount(1);
    EXPECT_EQ(buffer.samples, nullptr); // no frames yet

    buffer.SetFrameCount(1024);
    ASSERT_NE(buffer.samples, nullptr);
    EXPECT_EQ(buffer.GetSampleCount(), 1024);
    EXPECT_TRUE(AllZero(buffer.samples, 1024));
    // A lower bound is enough here: 1024 floats are 4096 bytes, and whatever the pool adds on top
    // does not matter.
    EXPECT_GE(EngineUsed(), usedBefore + 1024 * sizeof(float));

    float* const first = buffer.samples;
    first[5] = 1.0f;
    const uint64_t usedAfterFirst = EngineUsed();
    // Setting the same size again must keep both the pointer and the contents; the marker in
    // first[5] would vanish if the block were cleared or taken anew.
    buffer.SetFrameCount(1024);
    EXPECT_EQ(buffer.samples, first);
    EXPECT_EQ(first[5], 1.0f);
    EXPECT_EQ(EngineUsed(), usedAfterFirst);

    // 1024 frames times 2 channels make 2048 samples. The marker is gone too, since a change of
    // shape starts from zeros and carries no old audio over.
    buffer.SetChannelCount(2);
    ASSERT_NE(buffer.samples, nullptr);
    EXPECT_EQ(buffer.GetSampleCount(), 2048);
    EXPECT_TRUE(AllZero(buffer.samples, 2048));
    buffer.SetFrameCount(0);
    EXPECT_EQ(buffer.samples, nullptr);
    EXPECT_EQ(buffer.frames, 0);
    EXPECT_EQ(EngineUsed(), usedBefore);
}

TEST_F(MultiChannelBuffer, ChannelRowsFollowEachOther)
{
    BMultiChannelProcessBuffer buffer;
    buffer.SetFrameCount(256);
    buffer.SetChannelCount(3);
    ASSERT_TRUE(buffer.HasStorage());
    EXPECT_EQ(buffer.GetChannel(0), buffer.samples);
    // Row c starts at c * frames, so channel 2 begins at 2 * 256 = 512. Filling it below must
    // leave samples 0 to 511 untouched.
    EXPECT_EQ(buffer.GetChannel(2), buffer.samples + 512);
    EXPECT_EQ(buffer.GetChannel(3), nullptr);
    EXPECT_EQ(buffer.GetChannel(-1), nullptr);
    std::fill(buffer.GetChannel(2), buffer.GetChannel(2) + 256, 0.25f);
    EXPECT_TRUE(AllZero(buffer.samples, 512));
}

TEST_F(MultiChannelBuffer, NegativeCountsTakeNoStorage)
{
    BMultiChannelProcessBuffer buffer;
    buffer.SetChannelCount(-2);
    buffer.SetFrameCount(-1024);
    EXPECT_EQ(buffer.samples, nullptr);
    EXPECT_EQ(buffer.frames, -1024);
    // Multiplying the raw counts would give -2 * -1024 = 2048, a plausible size, so the sign of
    // the counts has to be looked at and not just that of the product.
    EXPECT_EQ(buffer.GetSampleCount(), 0);
}

TEST_F(MultiChannelBuffer, DelayBufferIgnoresFrameCount)
{
    BMultiChannelDelayBuffer delay;
    delay.SetChannelCount(1);
    delay.SetFrameCount(1024);
    EXPECT_EQ(delay.frames, 0);
    EXPECT_EQ(delay.samples, nullptr);
    // The call through the base type must reach the delay buffer's own version. Otherwise code
    // that knows only the base could give the ring a length unrelated to its delay.
    BMultiChannelProcessBuffer& asBase = delay;
    asBase.SetFrameCount(1024);
    EXPECT_EQ(delay.frames, 0);
}

TEST_F(MultiChannelBuffer, ArraysOfBuffersGiveEverythingBack)
{
    const uint64_t usedBefore = EngineUsed();
    {
        BHeapArray<BMultiChannelProcessBuffer> perThread;
        perThread.SetAllocator(GetGlobalEnginePool());
        ASSERT_EQ(perThread.Resize(4), 0);
        for (int32_t t = 0; t < perThread.GetCount(); ++t) {
            perThread[t].SetChannelCount(2);
            perThread[t].SetFrameCount(1024);
            EXPECT_TRUE(perThread[t].HasStorage());
        }
        // Growing moves the buffers with their storage.
        float* const first = perThread[0].samples;
        // Reallocate takes bytes, not elements: room for 8 buffers turns the count from 4 into 8,
        // and the added ones start without storage.
        ASSERT_EQ(perThread.Reallocate(static_cast<uint32_t>(8 * perThread.GetElementSize())), 0);
        EXPECT_EQ(perThread.GetCount(), 8);
        EXPECT_EQ(perThread[0].samples, first);
        EXPECT_EQ(perThread[7].samples, nullptr);
    }
    // The inner scope ends the array's life first, so this covers the sample blocks of the buffers
    // as well as the array's own memory.
    EXPECT_EQ(EngineUsed(), usedBefore);
}

TEST_F(MultiChannelBuffer, RingLengthIsTheDelayPlusOneBlockInSixteens)
{
    struct Case {
        int32_t delay, length;
    };
    // A negative delay counts as 0: no ring rather than a negative length.
    for (const Case& c : {Case{-5, 0}, Case{0, 0}, Case{1, 1040}, Case{16, 1040}, Case{17, 1056}, Case{100, 1136}, Case{112, 1136}, Case{113, 1152},
                          Case{1024, 2048}, Case{INT32_MAX, INT32_MAX / 16 * 16}}) {
        // The length is delay + 1024, rounded up to a multiple of 16: 100 gives 1124 and then
        // 1136, while 112 gives exactly 1136. INT32_MAX must stop at the largest multiple of 16
        // instead of overflowing.
        EXPECT_EQ(BMultiChannelDelayBuffer::LengthFor(c.delay), c.length) << c.delay;
        BMultiChannelDelayBuffer ring;
        ring.SetChannelCount(2);
        // The INT32_MAX case is checked through LengthFor alone; two channels of that length would
        // take about 16 GiB.
        ring.SetLatency(c.delay < 2000 ? c.delay : 0);
        EXPECT_GE(ring.frames, 0);
        EXPECT_FALSE(ring.NeedsResize(2, c.delay < 2000 ? c.delay : 0));
    }
    BMultiChannelDelayBuffer ring;
    ring.SetChannelCount(2);
    ring.SetLatency(1024);
    ASSERT_TRUE(ring.IsUsable());
    EXPECT_EQ(ring.GetSampleCount(), 2 * 2048);
    // A delay of 1020 gives 2044, rounded up to the present 2048, so the ring can stay. 1050 gives
    // 2074, rounded to 2080, which no longer fits.
    EXPECT_FALSE(ring.NeedsResize(2, 1020));
    EXPECT_TRUE(ring.NeedsResize(2, 1050));
    // The same number of samples in another shape still needs a new ring.
    EXPECT_TRUE(ring.NeedsResize(4, 0));
    // One channel of 3072 + 1024 = 4096 frames has as many samples as two of 2048, so comparing
    // sample counts would miss the change.
    EXPECT_TRUE(ring.NeedsResize(1, 3072));
    ring.SetLatency(-1);
    EXPECT_EQ(ring.frames, 0);
    EXPECT_FALSE(ring.HasStorage());
}

// Two channels of a ring: what a write at `delay` puts where a read finds it.
struct RingFixture {
    explicit RingFixture(int32_t delay)
    {
        ring.SetChannelCount(2);
        ring.SetLatency(delay);
    }
    void Write(float left, float right, int32_t delay, int32_t count, bool copy = false)
    {
        std::vector<float> l(count, left), r(count, right);
        const float* rows[2] = {l.data(), r.data()};
        ring.Write(rows, delay, count, copy);
    }
    // Frames read: left channel only.
    std::vector<float> Read(int32_t count)
    {
        // Prefilled with -1 so that a frame ReadOut fails to write shows up; silent frames must
        // come back as 0.
        std::vector<float> l(count, -1.0f), r(count, -1.0f);
        float* rows[2] = {l.data(), r.data()};
        ring.ReadOut(rows, count);
        return l;
    }
    BMultiChannelDelayBuffer ring;
};

TEST_F(MultiChannelBuffer, RingWritesArriveTheirDelayLaterAcrossTheWrap)
{
    RingFixture f(100); // length 1136
    // Walk the read position close to the end so the next block wraps.
    for (int32_t i = 0; i < 10; ++i)
        f.Read(100);
    // Reading moves the position even when nothing is pending, here by 10 * 100 frames.
    EXPECT_EQ(f.ring.position, 1000);
    EXPECT_EQ(f.ring.validFrames, 0);
    // Starts at 1000 + 100 = 1100, so 36 frames fit before the end at 1136 and 28 go to the front.
    f.Write(1.0f, 2.0f, 100, 64);
    f.Write(0.5f, 0.0f, 130, 64); // adds where they overlap
    // validFrames reaches to the end of the furthest write, 130 + 64 = 194, counted from the read
    // position.
    EXPECT_EQ(f.ring.validFrames, 194);
    std::vector<float> first = f.Read(150);
    // 1000 + 150 = 1150 wraps to 14, and 194 - 150 = 44 frames remain pending.
    EXPECT_EQ(f.ring.position, 14);
    EXPECT_EQ(f.ring.validFrames, 44);
    EXPECT_EQ(first[99], 0.0f);
    EXPECT_EQ(first[100], 1.0f);
    EXPECT_EQ(first[129], 1.0f);
    EXPECT_EQ(first[130], 1.5f);
    EXPECT_EQ(first[149], 1.5f);
    std::vector<float> rest = f.Read(50);
    // Index 13 is frame 163 of the original count, the last one of the first write; from 164 to
    // 193 only the second write sounds.
    EXPECT_EQ(rest[13], 1.5f);
    EXPECT_EQ(rest[14], 0.5f);
    EXPECT_EQ(rest[43], 0.5f);
    EXPECT_EQ(rest[44], 0.0f);
    EXPECT_EQ(f.ring.validFrames, 0);
    // What was read is gone from the ring.
    EXPECT_TRUE(AllZero(f.ring.samples, f.ring.GetSampleCount()));

    // A copy replaces; a delay beyond the ring is held inside it, never past the reader.
    f.Write(1.0f, 1.0f, 0, 4);
    f.Write(3.0f, 3.0f, 0, 2, true);
    EXPECT_EQ(f.Read(4), (std::vector<float>{3.0f, 3.0f, 1.0f, 1.0f}));
    f.Write(1.0f, 1.0f, 5000, 16);
    EXPECT_EQ(f.ring.validFrames, f.ring.frames);
    f.Write(1.0f, 1.0f, -7, 2);
    EXPECT_EQ(f.Read(2), (std::vector<float>{1.0f, 1.0f}));
}

TEST_F(MultiChannelBuffer, AReadAcrossTheRingsEndTakesTwoRunsAndClearsThem)
{
    RingFixture f(100); // length 1136
    for (int32_t i = 0; i < 10; ++i)
        f.Read(100);
    ASSERT_EQ(f.ring.position, 1000);
    // Frames 1000..1135 and 0..163 are marked by their own index.
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < f.ring.frames; ++i)
            f.ring.GetChannel(c)[i] = float(i);
    // The samples were set directly and not through Write, so the pending count has to be set by
    // hand. Of these 300 frames 136 lie before the ring's end and 164 after the wrap.
    f.ring.validFrames = 300;
    std::vector<float> read = f.Read(300);
    EXPECT_EQ(read[0], 1000.0f);
    EXPECT_EQ(read[135], 1135.0f);
    EXPECT_EQ(read[136], 0.0f);
    EXPECT_EQ(read[299], 163.0f);
    EXPECT_EQ(f.ring.position, 164);
    EXPECT_EQ(f.ring.validFrames, 0);
    // Read returns the left channel only, so the right one is checked in the ring itself. Both
    // runs are cleared, and frame 164, the first one not read, keeps its mark.
    EXPECT_EQ(f.ring.GetChannel(1)[1135], 0.0f);
    EXPECT_EQ(f.ring.GetChannel(1)[163], 0.0f);
    EXPECT_EQ(f.ring.GetChannel(1)[164], 164.0f);
}

TEST_F(MultiChannelBuffer, MergingFoldsAnotherThreadsRingIntoThisOne)
{
    RingFixture mine(64), theirs(64);
    mine.Write(1.0f, 1.0f, 10, 20);
    theirs.Write(0.25f, 0.5f, 20, 20);
    // The first 32 frames are taken: 1.0 lies at 10 to 29 and 0.25 at 20 to 39, so they overlap
    // from 20 to 29 and 8 frames stay behind in the other ring.
    mine.ring.MergeFrom(theirs.ring, 32);
    // Only the block about to be read moves over; the rest waits in its ring.
    EXPECT_EQ(mine.ring.validFrames, 32);
    EXPECT_EQ(theirs.ring.validFrames, 8);
    EXPECT_EQ(theirs.ring.position, 32);
    std::vector<float> block = mine.Read(32);
    EXPECT_EQ(block[15], 1.0f);
    EXPECT_EQ(block[25], 1.25f);
    EXPECT_EQ(block[31], 0.25f);
    EXPECT_EQ(theirs.ring.GetChannel(1)[25], 0.0f);
    EXPECT_EQ(theirs.ring.GetChannel(1)[35], 0.5f);
    mine.ring.MergeFrom(theirs.ring, 32);
    // The remaining 8 frames, 32 to 39 in the other ring, arrive as 0 to 7 of this block.
    EXPECT_EQ(mine.Read(32)[7], 0.25f);
    EXPECT_EQ(theirs.ring.validFrames, 0);
    // Nothing pending there: only its position keeps step.
    mine.ring.MergeFrom(theirs.ring, 32);
    EXPECT_EQ(theirs.ring.position, 96);
    EXPECT_EQ(mine.ring.validFrames, 0);
}

TEST(MultiChannelBufferWithoutPools, StaysEmpty)
{
    // A plain TEST without the pool fixture, so the buffer has no pool to allocate from.
    ReleaseSampleMemory();
    BMultiChannelProcessBuffer buffer;
    buffer.SetChannelCount(1);
    buffer.SetFrameCount(1024);
    EXPECT_EQ(buffer.samples, nullptr);
    // The count is kept although no storage came, so frames alone does not tell whether samples
    // may be used.
    EXPECT_EQ(buffer.frames, 1024);
}

} // namespace
