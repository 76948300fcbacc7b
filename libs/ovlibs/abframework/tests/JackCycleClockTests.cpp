#include "abframework/JackCycleClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

struct LatenessCase {
    const char* name;
    // Microseconds the wake-up of a cycle comes late.
    std::function<uint64_t(int cycle, std::mt19937& random)> late;
};

// Cycles of 256 frames at 48 kHz (with a sample clock 50 ppm fast) whose
// wake-ups come late, over the frame counter's wrap: the smoothed starts stay
// near the true ones, and from one cycle to the next close to the period.
TEST(JackCycleClock, SmoothsWakeUpsThatComeLateByMilliseconds)
{
    const LatenessCase cases[] = {
        {"up to 3 ms at random", [](int, std::mt19937& random) { return uint64_t(random() % 3001); }},
        {"20 ms for ten cycles in every hundred",
         [](int cycle, std::mt19937& random) { return uint64_t(cycle % 100 < 10 ? 20000 : random() % 300); }},
    };
    for (const LatenessCase& c : cases) {
        SCOPED_TRACE(c.name);
        OV::HAF::JackCycleClock clock;
        std::mt19937 random(7);
        const double microsecondsPerFrame = 1e6 / 48000.0 * (1.0 - 50e-6);
        uint32_t frame = 0xFFFFFFFFu - 256 * 1000;
        const uint64_t base = 5000000;
        double worst = 0.0;
        double worstStep = 0.0;
        double worstSpan = 0.0;
        std::vector<uint64_t> starts;
        for (int cycle = 0; cycle < 2000; ++cycle, frame += 256) {
            const double truth = double(base) + double(cycle) * 256 * microsecondsPerFrame;
            starts.push_back(clock.cycleStart(frame, uint64_t(truth) + c.late(cycle, random), 48000));
            if (cycle < int(OV::HAF::JackCycleClock::kCycles))
                continue;
            worst = std::max(worst, std::fabs(double(starts.back()) - truth));
            worstStep = std::max(worstStep, std::fabs(double(starts.back() - starts[starts.size() - 2]) -
                                                      256 * microsecondsPerFrame));
            // A second and a bit: two beats of MIDI clock at 110 BPM.
            const double span = 200 * 256 * microsecondsPerFrame;
            worstSpan = std::max(worstSpan, std::fabs(double(starts.back() - starts[starts.size() - 201]) - span) / span);
        }
        // A tenth of what the raw times scatter by, smooth from cycle to
        // cycle, and over a second in step with the frames to a few parts in
        // ten thousand (a few hundredths of a BPM).
        EXPECT_LT(worst, 400.0);
        EXPECT_LT(worstStep, 10.0);
        EXPECT_LT(worstSpan, 3e-4);
    }
}

TEST(JackCycleClock, FirstCyclesTakeTheServersTime)
{
    OV::HAF::JackCycleClock clock;
    EXPECT_EQ(clock.cycleStart(100, 777, 48000), 777u);
    EXPECT_EQ(clock.cycleStart(356, 5111, 48000), 5111u) << "a line through two points is those points";
    EXPECT_EQ(clock.cycleStart(612, 999, 0), 999u) << "no rate to go by";
}

} // namespace
