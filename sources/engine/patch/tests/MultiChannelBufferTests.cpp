#include "engine/memory/BHeapArray.h"
#include "engine/patch/BMultiChannelProcessBuffer.h"
#include "PatchTestPools.h"

#include <gtest/gtest.h>

#include <algorithm>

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
    EXPECT_EQ(delay.readPosition, 0);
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
    EXPECT_GE(EngineUsed(), usedBefore + 1024 * sizeof(float));

    float* const first = buffer.samples;
    first[5] = 1.0f;
    const uint64_t usedAfterFirst = EngineUsed();
    buffer.SetFrameCount(1024);
    EXPECT_EQ(buffer.samples, first);
    EXPECT_EQ(first[5], 1.0f);
    EXPECT_EQ(EngineUsed(), usedAfterFirst);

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
    EXPECT_EQ(buffer.GetSampleCount(), 0);
}

TEST_F(MultiChannelBuffer, DelayBufferIgnoresFrameCount)
{
    BMultiChannelDelayBuffer delay;
    delay.SetChannelCount(1);
    delay.SetFrameCount(1024);
    EXPECT_EQ(delay.frames, 0);
    EXPECT_EQ(delay.samples, nullptr);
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
        ASSERT_EQ(perThread.Reallocate(static_cast<uint32_t>(8 * perThread.GetElementSize())), 0);
        EXPECT_EQ(perThread.GetCount(), 8);
        EXPECT_EQ(perThread[0].samples, first);
        EXPECT_EQ(perThread[7].samples, nullptr);
    }
    EXPECT_EQ(EngineUsed(), usedBefore);
}

TEST(MultiChannelBufferWithoutPools, StaysEmpty)
{
    ReleaseSampleMemory();
    BMultiChannelProcessBuffer buffer;
    buffer.SetChannelCount(1);
    buffer.SetFrameCount(1024);
    EXPECT_EQ(buffer.samples, nullptr);
    EXPECT_EQ(buffer.frames, 1024);
}

} // namespace
