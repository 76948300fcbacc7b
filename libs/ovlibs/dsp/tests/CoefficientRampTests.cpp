#include "dsp/CoefficientRamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// One control period as an owner runs it: the tick, then 32 processing steps.
template <std::size_t N>
void runRampPeriod(CoefficientRamp<N>& ramp, int32_t stepsPerSample = 1)
{
    ramp.tick();
    for (int32_t i = 0; i < CoefficientRamp<N>::kTickFrames * stepsPerSample; ++i)
        ramp.advance();
}

TEST(CoefficientRampTest, TimingFollowsSampleRate)
{
    struct Case {
        float sampleRate;
        int32_t stepsPerSample, ticks;
    };
    const Case cases[] = {
        {44100.0f, 1, 28}, {48000.0f, 1, 30}, {96000.0f, 1, 60}, {44100.0f, 4, 28},
        {192000.0f, 4, 120}, {800.0f, 1, 1}, {100.0f, 1, 1}, {std::nanf(""), 1, 1},
    };
    for (const Case& c : cases) {
        CoefficientRamp<4> ramp;
        ramp.setTiming(c.sampleRate, c.stepsPerSample);
        EXPECT_EQ(ramp.rampTicks, c.ticks) << c.sampleRate;
        EXPECT_EQ(ramp.stepFactor, 1.0f / float(c.ticks * 32 * c.stepsPerSample)) << c.sampleRate;
    }
}

// All lane counts behave alike: a ramp over 30 periods at 48 kHz, then one
// period that makes the values exact, then Idle.
template <typename Ramp>
void checkFullRamp(int32_t stepsPerSample)
{
    Ramp ramp;
    ramp.setTiming(48000.0f, stepsPerSample);
    const std::size_t last = Ramp::kLanes - 1;
    ramp.target[0] = 1.0f;
    ramp.target[last] = -0.3f;
    ramp.request();
    EXPECT_EQ(ramp.state, Ramp::Requested);

    runRampPeriod(ramp, stepsPerSample);
    EXPECT_EQ(ramp.state, Ramp::Started);
    EXPECT_TRUE(ramp.ramping);
    EXPECT_TRUE(ramp.isLaneRamping(0));
    EXPECT_TRUE(ramp.isLaneRamping(last));
    EXPECT_FALSE(ramp.isLaneRamping(1));
    EXPECT_NEAR(ramp.current[0], 1.0f / 30.0f, 1e-6f);
    for (int period = 2; period <= 30; ++period) {
        runRampPeriod(ramp, stepsPerSample);
        ASSERT_EQ(ramp.state, Ramp::Running) << period;
    }
    EXPECT_NEAR(ramp.current[0], 1.0f, 1e-4f);
    EXPECT_NEAR(ramp.current[last], -0.3f, 1e-4f);

    runRampPeriod(ramp, stepsPerSample);
    EXPECT_EQ(ramp.state, Ramp::Finished);
    EXPECT_FALSE(ramp.ramping);
    EXPECT_FALSE(ramp.isLaneRamping(0));
    EXPECT_EQ(ramp.current[0], 1.0f);
    EXPECT_EQ(ramp.current[last], -0.3f);
    runRampPeriod(ramp, stepsPerSample);
    EXPECT_EQ(ramp.state, Ramp::Idle);
    EXPECT_EQ(ramp.current[0], 1.0f);
}

TEST(CoefficientRampTest, RampArrivesAfterRampTicksForEveryLaneCount)
{
    checkFullRamp<CoefficientRamp<4>>(1);
    checkFullRamp<CoefficientRamp<8>>(1);
    checkFullRamp<CoefficientRamp<16>>(4);
    checkFullRamp<CoefficientRamp<24>>(4);
    checkFullRamp<CoefficientRamp<28>>(4);
}

// How the first tick after a request treats its lanes: the state it leaves,
// lane 0's value and increment after one period.
TEST(CoefficientRampTest, RequestCases)
{
    using Ramp = CoefficientRamp<8>;
    struct Case {
        const char* name;
        float from, first, second; // second: a further write before the tick; NaN: none
        int32_t stateAfter;
        float valueAfter;
        bool laneRamping;
    };
    const float none = std::numeric_limits<float>::quiet_NaN();
    // With 30 ticks a step is 1/960 of the distance: differences below about
    // 960 * sqrt(1e-15) = 3.04e-5 are taken over at once.
    const Case cases[] = {
        {"same value: no ramp", 0.5f, 0.5f, none, Ramp::Finished, 0.5f, false},
        {"negligible difference settles", 0.5f, 0.50002f, none, Ramp::Finished, 0.50002f, false},
        {"just enough difference ramps", 0.5f, 0.50004f, none, Ramp::Started, 0.5f + 0.00004f / 30.0f, true},
        {"two requests make one ramp to the last", 0.0f, 9.0f, 3.0f, Ramp::Started, 0.1f, true},
        {"NaN target settles", 0.5f, none, none, Ramp::Finished, none, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ramp ramp;
        ramp.setTiming(48000.0f, 1);
        ramp.current[0] = ramp.target[0] = c.from;
        ramp.target[0] = c.first;
        ramp.request();
        if (!std::isnan(c.second)) {
            ramp.target[0] = c.second;
            ramp.request();
        }
        runRampPeriod(ramp);
        EXPECT_EQ(ramp.state, c.stateAfter);
        EXPECT_EQ(ramp.isLaneRamping(0), c.laneRamping);
        if (std::isnan(c.valueAfter))
            EXPECT_TRUE(std::isnan(ramp.current[0]));
        else
            EXPECT_NEAR(ramp.current[0], c.valueAfter, 1e-6f);
        runRampPeriod(ramp);
        EXPECT_EQ(ramp.state, c.laneRamping ? Ramp::Running : Ramp::Idle);
    }
}

TEST(CoefficientRampTest, RequestDuringRampRestartsFullLengthFromCurrent)
{
    CoefficientRamp<4> ramp;
    ramp.rampTicks = 4;
    ramp.stepFactor = 1.0f / 128.0f;
    ramp.target = {4.0f, 8.0f, 0.0f, 0.0f};
    ramp.request();
    runRampPeriod(ramp);
    runRampPeriod(ramp);
    ASSERT_FLOAT_EQ(ramp.current[0], 2.0f);
    ASSERT_FLOAT_EQ(ramp.current[1], 4.0f);

    ramp.target[0] = 0.0f;
    ramp.request();
    for (int period = 0; period < 4; ++period) {
        runRampPeriod(ramp);
        EXPECT_NE(ramp.state, CoefficientRamp<4>::Finished) << period;
    }
    // Lane 1 was not written again: it covers its remaining 4 over the new full length.
    EXPECT_NEAR(ramp.current[0], 0.0f, 1e-5f);
    EXPECT_NEAR(ramp.current[1], 8.0f, 1e-5f);
    runRampPeriod(ramp);
    EXPECT_EQ(ramp.state, CoefficientRamp<4>::Finished);
    EXPECT_EQ(ramp.current[1], 8.0f);
}

TEST(CoefficientRampTest, OneTickRampAndSnap)
{
    CoefficientRamp<4> ramp;
    ramp.setTiming(800.0f, 1);
    ASSERT_EQ(ramp.rampTicks, 1);
    ramp.target[2] = 2.0f;
    ramp.request();
    runRampPeriod(ramp);
    EXPECT_EQ(ramp.state, CoefficientRamp<4>::Started);
    EXPECT_FLOAT_EQ(ramp.current[2], 2.0f);
    runRampPeriod(ramp);
    EXPECT_EQ(ramp.state, CoefficientRamp<4>::Finished);
    EXPECT_EQ(ramp.current[2], 2.0f);

    ramp.setTiming(48000.0f, 1);
    ramp.target = {1.0f, -1.0f, 0.25f, 7.0f};
    ramp.snapToTarget();
    runRampPeriod(ramp);
    EXPECT_EQ(ramp.state, CoefficientRamp<4>::Finished);
    for (std::size_t lane = 0; lane < 4; ++lane) {
        EXPECT_FALSE(ramp.isLaneRamping(lane));
        EXPECT_EQ(ramp.current[lane], ramp.target[lane]);
    }
}

// Between ramps every tick is idle; the countdown must rest at 0 instead of
// running toward overflow (and a false "ramp finished" a wrap later).
TEST(CoefficientRampTest, IdleTicksLeaveCountdownAtZero)
{
    CoefficientRamp<4> ramp;
    ramp.setTiming(44100.0f, 1);
    ramp.target[0] = 1.0f;
    ramp.request();
    for (int period = 0; period < 29; ++period)
        runRampPeriod(ramp);
    ASSERT_EQ(ramp.state, CoefficientRamp<4>::Finished);
    for (int period = 0; period < 1000; ++period) {
        runRampPeriod(ramp);
        ASSERT_EQ(ramp.state, CoefficientRamp<4>::Idle);
    }
    EXPECT_EQ(ramp.ticksLeft, 0);

    // A ramp after the long idle runs its full length again.
    ramp.target[0] = 0.0f;
    ramp.request();
    runRampPeriod(ramp);
    EXPECT_EQ(ramp.ticksLeft, 28);
}

} // namespace
