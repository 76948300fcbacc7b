// A voice's play end and its current loop clamped to the sample, forwards and
// backwards, for loops that reach outside the sample or samples too short to loop.

#include "engine/patch/BLoop.h"
#include "engine/patch/BSample.h"
#include "engine/renderdata/BVoice.h"
#include "engine/renderdata/LoopBounds.h"

#include <gtest/gtest.h>

namespace {

struct VoiceLoopBoundsTest : ::testing::Test {
    BSample sample{BPath(), BSample::kFileWav};
    BLoop loops[8];
    BVoice voice;

    void Set(int64_t frames, int32_t start, int32_t length, int32_t direction = 1)
    {
        sample.info.frameCount = frames;
        loops[0].liveStart = start;
        loops[0].liveLength = length;
        voice.sample = &sample;
        voice.loops = loops;
        voice.loopIndex = 0;
        voice.direction = direction;
    }
};

TEST_F(VoiceLoopBoundsTest, ForwardLoopIsClampedToTheSample)
{
    struct Case {
        int64_t frames;
        int32_t start, length;
        int32_t wantStart, wantEnd;
    } cases[] = {
        {1000, 100, 200, 100, 300},
        // Before the sample: starts at 0, the length is kept.
        {1000, -5, 100, 0, 100},
        // Before the sample and longer than it: ends at the sample's end, not 1003.
        {1000, -5, 1003, 0, 1000},
        {1000, 500, 700, 500, 1000},
        // Too short or negative: 4 frames.
        {1000, 10, 2, 10, 14},
        {1000, 10, -7, 10, 14},
        // The last start with room for 4 frames, and past it.
        {1000, 996, 100, 996, 1000},
        {1000, 997, 100, 996, 1000},
        {1000, 999, 100, 996, 1000},
        {1000, 5000, 1, 996, 1000},
        // Samples under 4 frames: the loop covers what there is.
        {3, 2, 1, 0, 3},
        {0, 0, 10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " " << c.start << " " << c.length);
        Set(c.frames, c.start, c.length);
        EXPECT_EQ(voice.GetLoopStart(), c.wantStart);
        EXPECT_EQ(voice.GetLoopEnd(), c.wantEnd);
        int32_t start = -1, end = -1;
        EXPECT_EQ(voice.GetLoopRegionBounds(start, end), c.wantEnd);
        EXPECT_EQ(start, c.wantStart);
        EXPECT_EQ(end, c.wantEnd);
    }
}

TEST_F(VoiceLoopBoundsTest, BackwardLoopIsMirrored)
{
    struct Case {
        int64_t frames;
        int32_t start, length;
        int32_t wantStart, wantEnd, wantResult;
    } cases[] = {
        {1000, 100, 200, 700, 900, 997},
        // A start before the sample mirrors to the sample's end.
        {1000, -5, 100, 900, 1000, 997},
        {1000, -5, 1003, 0, 1000, 997},
        {2, 0, 4, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " " << c.start << " " << c.length);
        Set(c.frames, c.start, c.length, -1);
        int32_t start = -1, end = -1;
        EXPECT_EQ(voice.GetLoopRegionBounds(start, end), c.wantResult);
        EXPECT_EQ(start, c.wantStart);
        EXPECT_EQ(end, c.wantEnd);
    }
}

TEST_F(VoiceLoopBoundsTest, NoLoopGivesZeroBounds)
{
    Set(1000, 100, 200);
    voice.loopIndex = 8;
    int32_t start = -1, end = -1;
    EXPECT_EQ(voice.GetLoopRegionBounds(start, end), 0);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(voice.GetLoopEnd(), 0);
    voice.loopIndex = -1;
    EXPECT_EQ(voice.GetLoopStart(), 0);
    voice.loopIndex = 0;
    voice.sample = nullptr;
    EXPECT_EQ(voice.GetLoopEnd(), 0);
    EXPECT_EQ(voice.GetPlayEnd(), 0);
}

// The sampler's blocks take the region as it comes for a sample of 4 frames
// or more: it must lie inside the sample and hold 4 frames, whatever the
// loop's stored start and length.
TEST(LoopRegion, StaysInsideAndFourFramesLongInEitherDirection)
{
    const int32_t lengths[] = {4, 5, 7, 64, 1000};
    const int32_t values[] = {INT32_MIN, -1003, -5, -1, 0, 1, 2, 3, 4, 5, 63, 500, 996, 997, 999, 1000, 5000, INT32_MAX};
    for (const int32_t length : lengths)
        for (const int32_t start : values)
            for (const int32_t span : values)
                for (const int32_t direction : {1, -1}) {
                    BLoop loop;
                    loop.liveStart = start;
                    loop.liveLength = span;
                    int32_t s = -1, e = -1;
                    voice_playback::LoopRegionIn(loop, length, direction, s, e);
                    SCOPED_TRACE(testing::Message() << length << " " << start << " " << span << " " << direction);
                    EXPECT_GE(s, 0);
                    EXPECT_LE(e, length);
                    EXPECT_GE(e - s, 4);
                }
}

TEST_F(VoiceLoopBoundsTest, PlayEndFollowsTheDirection)
{
    Set(1000, 0, 0);
    voice.sampleStart = 120;
    voice.endOffset = -250;
    EXPECT_EQ(voice.GetPlayEnd(), 750);
    voice.direction = -1;
    EXPECT_EQ(voice.GetPlayEnd(), 880);
    // Offsets from a damaged zone stay inside the sample.
    voice.sampleStart = 5000;
    EXPECT_EQ(voice.GetPlayEnd(), 0);
    voice.direction = 1;
    voice.endOffset = 30;
    EXPECT_EQ(voice.GetPlayEnd(), 1000);
}

} // namespace
