#include "abframework/JackCycleClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Cycles of 256 frames at 48 kHz (with a sample clock 50 ppm fast), their
// wake-ups late by up to 3 ms: the smoothed starts stay near the true ones,
// and over the frame counter's wrap too.
TEST(JackCycleClock, SmoothsWakeUpsThatJitterByMilliseconds)
{
    OV::HAF::JackCycleClock clock;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> late(0, 3000);
    const double microsecondsPerFrame = 1e6 / 48000.0 * (1.0 - 50e-6);
    uint32_t frame = 0xFFFFFFFFu - 256 * 1000;
    const uint64_t base = 5000000;
    double worst = 0.0;
    double worstStep = 0.0;
    uint64_t previous = 0;
    for (int cycle = 0; cycle < 2000; ++cycle, frame += 256) {
        const double truth = double(base) + double(cycle) * 256 * microsecondsPerFrame;
        const uint64_t smoothed = clock.cycleStart(frame, uint64_t(truth) + uint64_t(late(random)));
        if (cycle >= int(OV::HAF::JackCycleClock::kCycles)) {
            worst = std::max(worst, std::fabs(double(smoothed) - truth - 1500.0));
            worstStep = std::max(worstStep, std::fabs(double(smoothed - previous) - 256 * microsecondsPerFrame));
        }
        previous = smoothed;
    }
    // Half the lateness on average, give or take a few hundred microseconds
    // (where the raw times are off by up to 3 ms) ...
    EXPECT_LT(worst, 700.0);
    // ... and from one cycle to the next close to the period itself.
    EXPECT_LT(worstStep, 60.0);
}

TEST(JackCycleClock, FirstCyclesTakeTheServersTime)
{
    OV::HAF::JackCycleClock clock;
    EXPECT_EQ(clock.cycleStart(100, 777), 777u);
    EXPECT_EQ(clock.cycleStart(356, 6110), 6110u) << "a line through two points is those points";
}

} // namespace
