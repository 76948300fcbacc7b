// The speaker cabinet's rate setup, delay-line carving and parameter ramp:
// tap lengths and line sizes at the common rates, lines per channel pair,
// refused rates, and a ramp that lasts its ticks or settles at once.

#include "engine/effects/rotary/CabinetRateSetup.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace cabinet_rate_setup_test {

TEST(CabinetRateSetup, TapsLinesAndCoefficientsFollowTheRate)
{
    struct Row {
        float rate;
        int32_t lineLength;
        int32_t rampTicks;
        // Taps 0..7, from x = 0.015 sr growing by 1.17 in single precision.
        std::array<int32_t, 8> taps;
    };
    for (const Row& row : {Row{44100.0f, 2048, 69, {661, 773, 905, 1059, 1239, 1450, 1696, 1985}},
                           Row{48000.0f, 4096, 75, {720, 842, 985, 1153, 1349, 1578, 1846, 2160}},
                           Row{96000.0f, 8192, 150, {1440, 1684, 1971, 2306, 2698, 3157, 3693, 4321}}}) {
        SCOPED_TRACE(row.rate);
        CabinetRateCoefficients c;
        ASSERT_TRUE(ComputeCabinetRateCoefficients(row.rate, c));
        EXPECT_EQ(c.lineLength, row.lineLength);
        EXPECT_EQ(c.lineMask, row.lineLength - 1);
        EXPECT_EQ(c.rampTicks, row.rampTicks);
        EXPECT_FLOAT_EQ(c.stepFactor, 1.0f / float(32 * row.rampTicks));
        for (size_t k = 0; k < 8; ++k)
            EXPECT_EQ(k % 2 == 0 ? c.evenTaps[k / 2] : c.oddTaps[k / 2], row.taps[k]) << "tap " << k;
        // The longest tap fits its line.
        EXPECT_LT(c.oddTaps[3], c.lineLength);
        if (row.rate == 44100.0f) {
            EXPECT_NEAR(c.lowCoefficient[0], 0.03727f, 2e-5f);
            EXPECT_NEAR(c.highCoefficient[3], 0.15796f, 2e-5f);
        }
    }
}

TEST(CabinetRateSetup, RatesBelowItsAssumptionKeepTheOldSetup)
{
    CabinetRateCoefficients c;
    ASSERT_TRUE(ComputeCabinetRateCoefficients(44100.0f, c));
    for (const float bad : {0.0f, -44100.0f, 319.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()}) {
        EXPECT_FALSE(ComputeCabinetRateCoefficients(bad, c)) << bad;
        EXPECT_EQ(c.lineLength, 2048);
        EXPECT_EQ(c.rampTicks, 69);
    }
    ASSERT_TRUE(ComputeCabinetRateCoefficients(320.0f, c));
    EXPECT_EQ(c.rampTicks, 1);
    ASSERT_TRUE(ComputeCabinetRateCoefficients(384000.0f, c));
    EXPECT_GT(c.lineLength, c.oddTaps[3]);
}

TEST(CabinetDelayLines, PairsGetAdjacentLinesAndReleaseLeavesNoPointers)
{
    CabinetDelayLines lines;
    ASSERT_TRUE(lines.Allocate(3, 2048));
    EXPECT_EQ(lines.ChannelCount(), 4);
    for (int32_t ch = 0; ch < 4; ++ch) {
        ASSERT_NE(lines.Line(ch), nullptr);
        if (ch > 0) {
            EXPECT_EQ(lines.Line(ch) - lines.Line(ch - 1), 2048);
        }
    }
    lines.Line(3)[2047] = 1.0f;
    lines.Clear();
    EXPECT_EQ(lines.Line(3)[2047], 0.0f);
    EXPECT_EQ(lines.Line(4), nullptr);
    EXPECT_EQ(lines.Line(-1), nullptr);
    // Room for every channel up front, so a render never reallocates.
    ASSERT_TRUE(lines.Allocate(17, 4096));
    EXPECT_EQ(lines.ChannelCount(), CabinetDelayLines::kMaxChannels);
    lines.Release();
    EXPECT_FALSE(lines.HasLines());
    for (int32_t ch = 0; ch < CabinetDelayLines::kMaxChannels; ++ch)
        EXPECT_EQ(lines.Line(ch), nullptr);
    EXPECT_TRUE(lines.Allocate(0, 2048));
    EXPECT_FALSE(lines.HasLines());
}

TEST(CabinetParameterRamp, ARampLastsItsTicksOrSettlesAtOnce)
{
    CabinetRateCoefficients rate;
    ASSERT_TRUE(ComputeCabinetRateCoefficients(44100.0f, rate));
    CabinetParameterRamp ramp;
    ramp.SetTarget(0, 1.0f);
    ramp.SetTarget(5, -0.5f);
    ASSERT_EQ(ramp.Start(rate), 69);
    int32_t frames = 0;
    while (ramp.Running()) {
        for (int32_t i = 0; i < 32; ++i, ++frames)
            ramp.Step();
        if (frames < 69 * 32) {
            EXPECT_LT(ramp.Current(0), 1.0f);
        }
        ramp.ControlTick();
    }
    EXPECT_EQ(frames, 69 * 32);
    EXPECT_EQ(ramp.Current(0), 1.0f);
    EXPECT_EQ(ramp.Current(5), -0.5f);
    // A move of no lane by more than sqrt(1e-25) per frame settles every lane.
    ramp.SetTarget(1, 1e-12f);
    EXPECT_EQ(ramp.Start(rate), 1);
    EXPECT_EQ(ramp.Current(1), 1e-12f);
    // One lane that moves keeps the whole ramp running.
    ramp.SetTarget(1, 1e-6f);
    EXPECT_EQ(ramp.Start(rate), 69);
    ramp.SetTarget(2, std::numeric_limits<float>::quiet_NaN());
    ramp.Start(rate);
    EXPECT_EQ(ramp.Current(2), 0.0f);
}

} // namespace cabinet_rate_setup_test
