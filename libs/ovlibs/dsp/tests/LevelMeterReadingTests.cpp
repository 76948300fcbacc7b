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

} // namespace level_meter_reading_tests
