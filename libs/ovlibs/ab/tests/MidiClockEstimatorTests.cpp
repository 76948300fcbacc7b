#include "ab/MidiClockEstimator.h"
#include "gp/LogChannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using OV::AB::MidiClockEstimator;

constexpr int64_t kSteadyInterval = 20833; // 120 BPM, whole microseconds

std::string printedFloat(float value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%f", double(value));
    return text;
}

float tempoOfInterval(int64_t us) { return float(2500000.0 / double(us)); }

// Collects the clock channel's lines while it lives.
class ClockLog {
public:
    ClockLog()
    {
        OV::GP::setLogChannelSelection(1, {"HAF.MIDI.Clock"});
        testing::internal::CaptureStderr();
    }
    ~ClockLog() { text(); }
    const std::string& text()
    {
        if (!taken_) {
            text_ = testing::internal::GetCapturedStderr();
            OV::GP::setLogChannelSelection(0, {});
            taken_ = true;
        }
        return text_;
    }

private:
    bool taken_ = false;
    std::string text_;
};

// Clocks at a steady interval from `time` on; returns the time of the next.
int64_t feedSteady(MidiClockEstimator& estimator, int64_t time, int64_t interval, int clocks)
{
    for (int i = 0; i < clocks; ++i, time += interval) estimator.addClock(time, 0);
    return time;
}

TEST(MidiClockEstimator, ASteadyClockFillsTheWindowAndReportsItsJitterOncePer96Clocks)
{
    MidiClockEstimator estimator(100.0f);
    int64_t time = 5000000;
    {
        ClockLog log;
        time = feedSteady(estimator, time, kSteadyInterval, 96);
        EXPECT_EQ(log.text(), "");
    }
    EXPECT_EQ(estimator.getWindowLength(), 95u);
    EXPECT_EQ(estimator.getMeanInterval(), double(kSteadyInterval));

    ClockLog more;
    feedSteady(estimator, time, kSteadyInterval, 3 * 96);
    EXPECT_EQ(estimator.getWindowLength(), 96u);
    EXPECT_EQ(estimator.getMeanInterval(), double(kSteadyInterval));
    EXPECT_EQ(estimator.getTempo(), tempoOfInterval(kSteadyInterval));
    EXPECT_LT(estimator.getDeviation(), 0.01);
    const std::string line = "HAF.MIDI.Clock: Midi Clock Jitter 0.000000 ms [20833 - 20833 - 20833] +/- 0 @ " +
                             printedFloat(tempoOfInterval(kSteadyInterval)) + " bpm\n";
    EXPECT_EQ(more.text(), line + line + line);
}

struct TempoChangeCase {
    const char* name;
    int64_t before;
    int64_t after;
};

// Six intervals that stay shorter (or longer) than the mean are a tempo
// change: the window starts again from them, all at the new tempo, with its
// extremes taken from them alone.
TEST(MidiClockEstimator, ASustainedTempoChangeRestartsTheWindowAtTheNewTempo)
{
    const int64_t at130 = 19231;
    const TempoChangeCase cases[] = {{"120 to 130 BPM", kSteadyInterval, at130},
                                     {"130 to 120 BPM", at130, kSteadyInterval}};
    for (const TempoChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        MidiClockEstimator estimator(120.0f);
        // The first of the new intervals follows the last steady clock.
        int64_t time = feedSteady(estimator, 0, c.before, 200) - c.before + c.after;
        {
            ClockLog fiveShorter;
            time = feedSteady(estimator, time, c.after, 5);
            EXPECT_EQ(fiveShorter.text(), "");
        }
        EXPECT_EQ(estimator.getWindowLength(), 96u);
        ClockLog log;
        estimator.addClock(time, 0);
        EXPECT_EQ(estimator.getWindowLength(), 6u);
        EXPECT_EQ(estimator.getMeanInterval(), double(c.after));
        EXPECT_EQ(estimator.getTempo(), tempoOfInterval(c.after));
        EXPECT_EQ(estimator.getMinimumInterval(), uint32_t(c.after));
        EXPECT_EQ(estimator.getMaximumInterval(), uint32_t(c.after));
        EXPECT_EQ(log.text(), "HAF.MIDI.Clock: Tempo change to " + printedFloat(tempoOfInterval(c.after)) +
                                  " detected!\n");
        // The window grows again from the six.
        feedSteady(estimator, time + c.after, c.after, 10);
        EXPECT_EQ(estimator.getWindowLength(), 16u);
        EXPECT_EQ(estimator.getMinimumInterval(), uint32_t(c.after));
    }
}

struct GridCase {
    const char* name;
    // Offset of clock k (after a steady start) from the steady grid.
    int64_t (*offset)(int k);
    bool moves;
};

// Jitter below the threshold never moves the grid: every clock's phase error
// is its own offset from the steady grid. A step beyond the threshold that
// lasts six clocks is followed: the clock after those six is on the grid again.
TEST(MidiClockEstimator, TheGridIgnoresJitterAndFollowsALastingStep)
{
    const GridCase cases[] = {
        {"+-300 us in runs of six", [](int k) -> int64_t { return (k / 6) % 2 == 0 ? 300 : -300; }, false},
        {"+-300 us alternating", [](int k) -> int64_t { return k % 2 == 0 ? 300 : -300; }, false},
        {"a step of 700 us", [](int) -> int64_t { return 700; }, true},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        MidiClockEstimator estimator(120.0f);
        const int64_t start = feedSteady(estimator, 0, kSteadyInterval, 97);
        int64_t worst = 0;
        for (int k = 0; k < 600; ++k) {
            estimator.addClock(start + k * kSteadyInterval + c.offset(k), 0);
            const int64_t error = estimator.newest().phaseError;
            if (c.moves && k == 6) {
                EXPECT_LT(std::abs(error), 60) << "six late clocks move the grid to the clock";
                break;
            }
            if (!c.moves || k < 6) worst = std::max(worst, std::abs(error - c.offset(k)));
        }
        // The mean's rounding alone, while the jittered clocks enter the window.
        EXPECT_LE(worst, c.moves ? 40 : 30);
    }
}

struct UntimedClockCase {
    const char* name;
    std::vector<int64_t> stamps;
};

// Clocks whose stamps measure no time (the same stamp, one before its
// predecessor, a burst after a stall) never divide by a zero interval and
// never turn the estimate into an infinite, NaN or absurd tempo.
TEST(MidiClockEstimator, ClocksWithoutTimeBetweenThemKeepTheTempoFinite)
{
    std::vector<int64_t> stall;
    for (int k = 0; k < 48; ++k) stall.push_back(3000000);
    const UntimedClockCase cases[] = {
        {"two clocks in one frame", {1000000, 1000000}},
        {"an earlier stamp", {1000000, 999000}},
        {"a burst after a stall", stall},
    };
    for (const UntimedClockCase& c : cases) {
        SCOPED_TRACE(c.name);
        MidiClockEstimator estimator(120.0f);
        for (int64_t stamp : c.stamps) {
            estimator.addClock(stamp, 0);
            EXPECT_EQ(estimator.getTempo(), 120.0f);
        }
        EXPECT_EQ(estimator.getWindowLength(), 0u);
        // The first measured interval sets the tempo.
        int64_t time = estimator.newest().arrival + kSteadyInterval;
        for (int k = 0; k < 30; ++k, time += kSteadyInterval) {
            estimator.addClock(time, 0);
            EXPECT_EQ(estimator.getTempo(), tempoOfInterval(kSteadyInterval));
            EXPECT_TRUE(std::isfinite(estimator.getDeviation()));
        }
    }

    // Delayed clocks handed over together, after the drift detector had
    // counted one shorter interval or none: the long interval before them
    // carries their time, and the burst is no tempo change.
    for (int early = 0; early <= 1; ++early) {
        for (int burst = 2; burst <= 12; ++burst) {
            SCOPED_TRACE(testing::Message() << burst << " clocks in a burst, early " << early);
            MidiClockEstimator estimator(120.0f);
            int64_t time = feedSteady(estimator, 0, kSteadyInterval, 100) - early * 100;
            estimator.addClock(time, 0);
            const int64_t handedOver = time + burst * kSteadyInterval;
            for (int k = 0; k < burst; ++k) estimator.addClock(handedOver, 0);
            for (int k = 1; k <= 30; ++k) {
                estimator.addClock(handedOver + k * kSteadyInterval, 0);
                ASSERT_NEAR(estimator.getTempo(), 120.0, 1.0) << k;
            }
        }
    }

    // A window of nothing but clocks sent in one instant has no tempo to
    // take: the estimate stays finite.
    MidiClockEstimator estimator(120.0f);
    const int64_t instant = feedSteady(estimator, 0, kSteadyInterval, 100);
    for (int k = 0; k < 100; ++k) estimator.addClock(instant, 0);
    EXPECT_EQ(estimator.getMeanInterval(), 0.0);
    EXPECT_TRUE(std::isfinite(estimator.getTempo()));
    EXPECT_GT(estimator.getTempo(), 0.0f);
}

// The silence before a clock resumes after a pause is no interval: the
// window begins again at the clock and the estimate stays until the next.
TEST(MidiClockEstimator, AClockAfterAPauseTakesNoTempoFromThePause)
{
    MidiClockEstimator estimator(120.0f);
    int64_t time = feedSteady(estimator, 0, kSteadyInterval, 200);
    time += 10000000;
    estimator.addClock(time, 17);
    EXPECT_EQ(estimator.getTempo(), tempoOfInterval(kSteadyInterval));
    EXPECT_EQ(estimator.getWindowLength(), 0u);
    EXPECT_EQ(estimator.newest().sampleOffset, 17u);
    EXPECT_EQ(estimator.newest().phaseError, 0);
    const int64_t at90 = 27778;
    feedSteady(estimator, time + at90, at90, 3);
    EXPECT_EQ(estimator.getTempo(), tempoOfInterval(at90));
    EXPECT_EQ(estimator.getWindowLength(), 3u);
    // Half a second is still a clock interval (5 BPM).
    feedSteady(estimator, time + 3 * at90 + 500000, 500000, 1);
    EXPECT_EQ(estimator.getWindowLength(), 4u);
}

} // namespace
