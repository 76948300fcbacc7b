// The named timers of usage data, on a tracker whose clock the test moves.

#include "usagedata/BUsageData.h"
#include "usagedata/UsageTimeTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace usage_timer_tests {

// The tracker takes its clock as a plain function, which cannot carry state, so the time lives in
// a global that the tests move.
int64_t gNowNs = 0;
int64_t fakeClock() { return gNowNs; }

// Nanoseconds in a second, the unit of the clock.
constexpr int64_t kSecond = 1'000'000'000;

// One step of a case: open or close a key (any action value), or move the clock.
struct Step {
    // Decides which fields count: kTrack uses the key and the action, kWait only the nanoseconds.
    enum Kind { kTrack, kWait } kind;
    std::string key;
    int action = 0;
    int64_t ns = 0;
};

// Action 1 opens a timer and 0 closes it; other values are written out as a Step by hand.
Step openKey(const std::string& key) { return {Step::kTrack, key, 1, 0}; }
Step closeKey(const std::string& key) { return {Step::kTrack, key, 0, 0}; }
// Turns seconds into clock units: 2.5 becomes 2500000000.
Step advance(double seconds) { return {Step::kWait, "", 0, static_cast<int64_t>(seconds * kSecond)}; }

// The steps and the complete state expected after them. A case starts with no timers, so both
// lists name everything the steps may leave behind.
struct TimerCase {
    const char* what;
    std::vector<Step> steps;
    std::map<std::string, uint64_t> totals;
    std::vector<std::string> running;
};

TEST(UsageTimers, OpenAndCloseAddWholeSecondsPerPeriod)
{
    // In the nested cases the timer opens at 0 and again at 2.5, and is closed at 3.5 and 4.5. The
    // first close only undoes the inner open, so no total exists yet; the second adds 4.5 seconds
    // cut to 4. Truncation is per period: twice 1.6 seconds gives 1 + 1 = 2, not 3.
    const std::vector<TimerCase> cases = {
        {"close without open", {closeKey("Panel:Master")}, {}, {}},
        {"nested: second close adds from the first open",
         {openKey("Panel:Master"), advance(2.5), openKey("Panel:Master"), advance(1), closeKey("Panel:Master")},
         {},
         {"Panel:Master"}},
        {"nested, closed twice",
         {openKey("Panel:Master"), advance(2.5), openKey("Panel:Master"), advance(1), closeKey("Panel:Master"), advance(1),
          closeKey("Panel:Master")},
         {{"Panel:Master", 4}},
         {}},
        {"each period truncated by itself",
         {openKey("Panel:Edit"), advance(1.6), closeKey("Panel:Edit"), openKey("Panel:Edit"), advance(1.6), closeKey("Panel:Edit")},
         {{"Panel:Edit", 2}},
         {}},
        {"under a second still creates the total",
         {openKey("Content:7"), advance(0.9), closeKey("Content:7")},
         {{"Content:7", 0}},
         {}},
        {"action 2 does nothing",
         {{Step::kTrack, "Panel:Keyboard", 2, 0}, advance(3), closeKey("Panel:Keyboard")},
         {},
         {}},
        {"a close too many does nothing",
         {openKey("Panel:Outputs"), advance(1), closeKey("Panel:Outputs"), advance(5), closeKey("Panel:Outputs")},
         {{"Panel:Outputs", 1}},
         {}},
    };
    for (const TimerCase& c : cases) {
        gNowNs = 1000 * kSecond;
        // A new tracker for each case, so no open timer or total carries over from the one before.
        UsageTimeTracker tracker(&fakeClock);
        for (const Step& step : c.steps) {
            if (step.kind == Step::kWait)
                gNowNs += step.ns;
            else
                tracker.trackTime(step.key, step.action);
        }
        // Whole maps are compared, so a total of 0 and a missing total are different results: 0.9
        // seconds must leave an entry.
        EXPECT_EQ(tracker.accumulatedSeconds(), c.totals) << c.what;
        EXPECT_EQ(tracker.runningTimerNames(), c.running) << c.what;
    }
}

TEST(UsageTimers, PanelAndContentKeys)
{
    gNowNs = 0;
    UsageTimeTracker tracker(&fakeClock);
    // Panels 0 to 4 each have a name of their own; the two calls after the loop must add no timer.
    for (int panel = 0; panel <= 4; ++panel)
        tracker.trackPanelTime(panel, 1);
    tracker.trackPanelTime(5, 1);  // no such panel
    tracker.trackPanelTime(-1, 1); // nor this one
    // Content keys take any number, 0 included. The largest one is written unsigned, as 4294967295
    // and not as -1.
    tracker.trackContentTime(0, 1);
    tracker.trackContentTime(static_cast<uint32_t>(-1), 1);
    // The names come back sorted as text, not in the order in which the timers were opened.
    EXPECT_EQ(tracker.runningTimerNames(),
              (std::vector<std::string>{"Content:0", "Content:4294967295", "Panel:Edit", "Panel:Keyboard",
                                        "Panel:Master", "Panel:Outputs", "Panel:Quickload"}));
}

TEST(UsageTimers, TheLargestSlotCountIsKept)
{
    UsageTimeTracker tracker(&fakeClock);
    // Each update returns the maximum that holds after it, so a smaller count gets the old one
    // back.
    EXPECT_EQ(tracker.updateMaxProductCount(3), 3u);
    EXPECT_EQ(tracker.updateMaxProductCount(2), 3u);
    EXPECT_EQ(tracker.getMaxProductCount(), 3u);
    // Read as a signed number this would be -1 and lose against 3.
    EXPECT_EQ(tracker.updateMaxProductCount(UINT64_MAX), UINT64_MAX); // compared unsigned
}

// Two threads open and close their own keys on one tracker, as the UI and a
// loading thread do.
TEST(UsageTimers, TwoThreadsTrackAtOnce)
{
    // Built without the fake clock, whose global is not protected against use from two threads.
    UsageTimeTracker tracker;
    // Both threads also open and close "Panel:Master", so their periods on that key can overlap
    // and nest across threads. Every open has its close, so nothing may be left running at the
    // end.
    const auto run = [&tracker](const std::string& key) {
        for (int i = 0; i < 2000; ++i) {
            tracker.trackTime(key, 1);
            tracker.trackTime("Panel:Master", 1);
            tracker.trackTime("Panel:Master", 0);
            tracker.trackTime(key, 0);
        }
    };
    std::thread ui(run, "Panel:Edit");
    std::thread loader(run, "Content:12");
    // Both threads must be finished before the state is read.
    ui.join();
    loader.join();
    EXPECT_TRUE(tracker.runningTimerNames().empty());
    const auto totals = tracker.accumulatedSeconds();
    // One total for each thread's own key and one for the shared key. The seconds are not checked,
    // as they depend on scheduling.
    EXPECT_EQ(totals.size(), 3u);
    EXPECT_EQ(totals.count("Panel:Master"), 1u);
}

// At exit every timer still running reaches its total, and stays running.
TEST(UsageTimers, TheExitFlushAddsWhatIsStillOpen)
{
    // finishUsageData takes no tracker, so the test has to use the process-wide one.
    UsageTimeTracker& tracker = UsageTimeTracker::instance();
    const std::string key = "Content:3141592";
    tracker.trackTime(key, 1);
    BUsageData::finishUsageData();
    // Only the presence of the total is checked: a period this short adds 0 seconds but still
    // creates the entry.
    EXPECT_EQ(tracker.accumulatedSeconds().count(key), 1u);
    const auto running = tracker.runningTimerNames();
    EXPECT_NE(std::find(running.begin(), running.end(), key), running.end());
    // The tracker outlives the test, so the timer is closed here rather than left open for
    // whatever runs next.
    tracker.trackTime(key, 0);
}

} // namespace usage_timer_tests
