#include "dsp/BLevelMeter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(LevelMeterFeed, SkipsTheLatencyFramesAndHoldsTheLoudestPeak)
{
    BLevelMeter meter;
    // The 0.9 lies in the two late frames of the previous period.
    const std::vector<float> block = {0.9f, -0.9f, 0.25f, -0.5f, 0.125f};
    meter.Feed(block.data(), 5, 2, 2.0f);
    EXPECT_EQ(meter.idle, 0);
    EXPECT_FLOAT_EQ(meter.peaks[0], 1.0f);
    EXPECT_FLOAT_EQ(meter.peakHold, 1.0f);
    EXPECT_EQ(meter.writeIndex, 1);

    // A quieter period keeps the hold until the display has taken it.
    const std::vector<float> quiet = {0.1f, 0.1f};
    meter.Feed(quiet.data(), 2, 0, 1.0f);
    EXPECT_FLOAT_EQ(meter.peakHold, 1.0f);
    meter.holdTaken = 1;
    meter.Feed(quiet.data(), 2, 0, 1.0f);
    EXPECT_FLOAT_EQ(meter.peakHold, 0.1f);
    EXPECT_EQ(meter.holdTaken, 0);

    // A latency past the block still reads its last frame; the ring wraps at 32.
    meter.Feed(block.data(), 5, 99, 1.0f);
    EXPECT_FLOAT_EQ(meter.peaks[3], 0.125f);
    for (int i = 4; i < 33; ++i)
        meter.Feed(quiet.data(), 2, 0, 1.0f);
    EXPECT_EQ(meter.writeIndex, 1);

    // Nothing to read changes nothing.
    const BLevelMeter before = meter;
    meter.Feed(nullptr, 5, 0, 1.0f);
    meter.Feed(block.data(), 0, 0, 1.0f);
    EXPECT_EQ(meter.writeIndex, before.writeIndex);
    EXPECT_EQ(meter.peakHold, before.peakHold);
}

} // namespace
