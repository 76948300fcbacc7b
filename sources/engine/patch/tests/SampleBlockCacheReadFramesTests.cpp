// The voice walk asks the memory for the frames a voice's coming read
// touches: they must cover what a 4-point read at the voice's step reaches,
// and never name a frame outside the two cached blocks.

#include "engine/patch/BSampleBlockCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

TEST(SampleBlockCacheReadFrames, CoverTheReadAndStayInsideTheBlocks)
{
    constexpr int32_t kBlock = BSampleBlockCache::kBlockFrames;
    struct Neighbour {
        const char* name;
        int32_t firstFrame;
        uint8_t reversed;
        bool follows;
    };
    // Slot 0 holds frames 512 to 1023; slot 1 the next block or something else.
    const Neighbour neighbours[] = {{"next block", 2 * kBlock, 0, true},
                                    {"block before", 0, 0, false},
                                    {"far block", 9 * kBlock, 0, false},
                                    {"next block backwards", 2 * kBlock, 1, false},
                                    {"empty", -1, 0, false}};
    const double ratios[] = {0.0, 0.25, 1.0, 1.7999, 7.99, 300.0};
    const int32_t outputs[] = {-3, 1, 17, 64, 441, 512, 100000};
    for (const Neighbour& neighbour : neighbours) {
        BSampleBlockCache cache;
        cache.slotFirstFrame[0] = kBlock;
        cache.slotFirstFrame[1] = neighbour.firstFrame;
        cache.slotReversed[1] = neighbour.reversed;
        for (double ratio : ratios) {
            // 0: no held reach, the read assumed one frame a frame.
            cache.held.step = int64_t(std::llround(ratio * 4294967296.0));
            const double step = ratio > 0.0 && ratio < 8.0 ? ratio : 1.0;
            for (int32_t count : outputs) {
                for (int32_t frame = kBlock; frame < 2 * kBlock; ++frame) {
                    int32_t slot = -1, first = -1, last = -1, following = -1;
                    ASSERT_TRUE(cache.ForwardReadFrames(frame, count, slot, first, last, following));
                    const auto where = [&] {
                        return std::string(neighbour.name) + ", ratio " + std::to_string(ratio) + ", " +
                               std::to_string(count) + " outputs from frame " + std::to_string(frame);
                    };
                    ASSERT_EQ(slot, 0) << where();
                    ASSERT_EQ(first, frame - kBlock) << where();
                    ASSERT_LE(first, last) << where();
                    ASSERT_LT(last, kBlock) << where();
                    ASSERT_GE(following, 0) << where();
                    ASSERT_LE(following, kBlock) << where();
                    if (!neighbour.follows) {
                        ASSERT_EQ(following, 0) << where();
                    }
                    // The read starts a frame before the position (frame + 1)
                    // and its last window ends two frames past the last
                    // output's position, the fraction at its largest.
                    const int32_t n = std::clamp(count, 0, 2 * kBlock);
                    if (n == 0)
                        continue;
                    const auto reach = int64_t(std::floor(0.999999 + double(n - 1) * step)) + frame + 3;
                    if (reach < 2 * kBlock) {
                        ASSERT_GE(last + kBlock, reach) << where();
                    } else {
                        ASSERT_EQ(last, kBlock - 1) << where();
                    }
                    if (neighbour.follows && reach >= 2 * kBlock) {
                        ASSERT_GE(int64_t(following) - 1 + 2 * kBlock, std::min<int64_t>(reach, 3 * kBlock - 1))
                            << where();
                    }
                }
            }
        }
    }
}

TEST(SampleBlockCacheReadFrames, AFrameNoSlotHoldsNamesNone)
{
    BSampleBlockCache cache;
    cache.slotFirstFrame[0] = 512;
    cache.slotFirstFrame[1] = -1;
    int32_t slot = 0, first = 0, last = 0, following = 0;
    for (int32_t frame : {-1, 0, 511, 1024, 5000})
        EXPECT_FALSE(cache.ForwardReadFrames(frame, 64, slot, first, last, following)) << frame;
    // A block stored for backward play serves no forward read.
    cache.slotFirstFrame[1] = 0;
    cache.slotReversed[1] = 1;
    EXPECT_FALSE(cache.ForwardReadFrames(100, 64, slot, first, last, following));
}
