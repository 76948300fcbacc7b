// What the display reads of a level meter the audio side has fed.

#include "dsp/BLevelMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace level_meter_reading_tests {

float scaleOf(float level) { return std::log2(level) / 9.0f + 1.0f; }

TEST(LevelMeterReading, AHeldPeakFallsByAHundredthAReadingToSilence)
{
    BLevelMeter meter;
    const std::vector<float> block = {0.25f, -1.0f, 0.5f};
    meter.Feed(block.data(), 3, 0, 1.0f);
    EXPECT_FLOAT_EQ(meter.ReadLevel(), 1.0f); // the posted peak
    std::vector<float> readings;
    for (int i = 0; i < 120; ++i)
        readings.push_back(meter.ReadLevel());
    // The level shown last, then 0.99, 0.98 ... on the log scale.
    for (int i = 0; i < 99; ++i)
        EXPECT_NEAR(readings[i], scaleOf(1.0f - 0.01f * i), 1e-3f) << "reading " << i;
    EXPECT_NEAR(readings[1], 0.9985f, 1e-4f); // "about 0.998", as the bits approximate it
    EXPECT_NEAR(readings[2], 0.9970f, 1e-4f);
    // 0.01 is above 2^-9; the next level, about 0, is below it.
    EXPECT_GT(readings[99], 0.2f);
    for (int i = 100; i < 120; ++i)
        EXPECT_EQ(readings[i], 0.0f) << "reading " << i;
}

TEST(LevelMeterReading, ReadingsOfPostedPeaks)
{
    struct Case {
        float peak;
        float reading;
    };
    const Case cases[] = {
        {0.5f, 1.0f - 1.0f / 9.0f}, // one octave down: about 0.889
        {0.25f, 1.0f - 2.0f / 9.0f},
        {0.001953125f, 0.0f}, // 2^-9, the floor
        {0.0019f, 0.0f},
        {4.0f, 1.0f}, // above full scale reads as full scale
        {0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        BLevelMeter meter;
        const float block[] = {c.peak};
        meter.Feed(block, 1, 0, 1.0f);
        EXPECT_NEAR(meter.ReadLevel(), c.reading, 1e-6f) << c.peak;
    }
    BLevelMeter meter;
    const float half[] = {0.5f};
    meter.Feed(half, 1, 0, 1.0f);
    meter.ReadLevel();
    // A peak fed after a reading is the next reading, louder or not.
    const float quiet[] = {0.125f};
    meter.Feed(quiet, 1, 0, 1.0f);
    EXPECT_NEAR(meter.ReadLevel(), 1.0f - 3.0f / 9.0f, 1e-6f);
}

// The peak a collection takes into the hold lies one period back for blocks
// up to 2047 frames and blockLength / 1024 periods back for longer ones.
TEST(LevelMeterReading, AccumulateHoldsThePeakTheBlockLengthPlacesBehind)
{
    struct Case {
        int32_t blockLength;
        float held;
    };
    const Case cases[] = {
        {0, 0.125f}, {1, 0.125f}, {441, 0.125f}, {1023, 0.125f}, {2047, 0.125f},
        {2048, 0.25f}, {3071, 0.25f}, {4096, 0.5f}, {-64, 0.125f},
    };
    for (const Case& c : cases) {
        BLevelMeter meter;
        meter.writeIndex = 1;
        meter.peaks[0] = 0.125f;  // one back
        meter.peaks[31] = 0.25f;  // two back, across the ring's end
        meter.peaks[29] = 0.5f;   // four back
        const float quiet[] = {0.01f, -0.02f, 0.015f};
        meter.Accumulate(quiet, 3, c.blockLength, 1.0f, false);
        EXPECT_EQ(meter.peakHold, c.held) << c.blockLength;
        EXPECT_EQ(meter.idle, 0);
        // Only the samples counted enter the current entry, whatever the block length.
        EXPECT_EQ(meter.peaks[1], 0.02f) << c.blockLength;
        EXPECT_EQ(meter.writeIndex, 1) << c.blockLength;
        EXPECT_NEAR(meter.ReadLevel(), scaleOf(c.held), 1e-2f) << c.blockLength;
    }
}

TEST(LevelMeterReading, AccumulateRaisesTheEntryUntilThePeriodAdvances)
{
    BLevelMeter meter;
    meter.writeIndex = 31;
    const float first[] = {0.25f, -0.5f};
    const float second[] = {0.125f, 0.375f, -0.0625f};
    meter.Accumulate(first, 2, 2, 2.0f, false);
    meter.Accumulate(second, 3, 3, 2.0f, false);
    EXPECT_EQ(meter.peaks[31], 1.0f); // the louder of the two collections, times gain
    EXPECT_EQ(meter.peakHold, 0.0f);  // nothing completed behind it yet
    meter.peaks[0] = 0.75f;           // what the ring's wrap is to clear
    meter.Accumulate(second, 3, 3, 1.0f, true);
    EXPECT_EQ(meter.writeIndex, 0);
    EXPECT_EQ(meter.peaks[0], 0.0f);
    EXPECT_EQ(meter.peaks[31], 1.0f);

    // The finished period enters the hold; a later quieter one leaves it.
    meter.holdTaken = 1;
    meter.Accumulate(nullptr, 0, 64, 1.0f, true);
    EXPECT_EQ(meter.peakHold, 1.0f);
    EXPECT_EQ(meter.holdTaken, 0);
    meter.Accumulate(second, 3, 64, 1.0f, false);
    EXPECT_EQ(meter.peakHold, 1.0f);
    EXPECT_EQ(meter.peaks[1], 0.375f);
}

} // namespace level_meter_reading_tests
