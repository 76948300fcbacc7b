/*
 * Checks the timer manager's rounding, order, removal and catching up without real waiting. Timers
 * bundles a manager with a clock moved by hand and a bridge that writes down each start and stop
 * of the system timer. A pass moves the clock and calls runTimers, which sends due ticks to the
 * recorders, and these append to one shared list, so the order across targets can be compared.
 * Recorders reach the manager without being handed it, so a Timers object has to exist before a
 * timer is started.
 */
#include "uia/EventTimer.h"

#include "uia/EventTarget.h"

#include "SteppedTimers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace event_timer_test {

using OV::UIA::EventTarget;
using OV::UIA::EventTimer;
using OV::UIA::EventTimerManager;
using OV::UIA::TimerEventRecord;
using testing_support::SteppedClock;

// The tests only compare the timer pointer and never follow it, since the timer may be gone by the
// time the list is read.
struct Tick {
    std::string target;
    EventTimer* timer;
    uint32_t period;
};

class TickRecorder : public EventTarget {
public:
    TickRecorder(std::string name, std::vector<Tick>& ticks) : name_(std::move(name)), ticks_(ticks) {}
    bool onEvent(int32_t event, void* record, intptr_t /*extra*/) override
    {
        if (event != kTimerEvent)
            return false;
        const auto* tick = static_cast<const TimerEventRecord*>(record);
        // Recorded before the handler runs, so a tick is in the list even if its handler kills the
        // timer. The fields are copied out, and the record itself is not kept.
        ticks_.push_back({name_, tick->timer, tick->period});
        if (onTick)
            onTick(tick->timer);
        return true;
    }
    std::function<void(EventTimer*)> onTick;

private:
    std::string name_;
    std::vector<Tick>& ticks_;
};

// The system timer's starts and stops, as the manager asks for them.
class RecordingBridge : public OV::UIA::AbstractEventTimerManagerOsBridge {
public:
    explicit RecordingBridge(std::vector<std::string>& calls) : calls_(calls) {}
    void startOsTimer(uint32_t periodMs) override { calls_.push_back("start " + std::to_string(periodMs)); }
    void stopOsTimer() override { calls_.push_back("stop"); }

private:
    std::vector<std::string>& calls_;
};

struct Timers {
    Timers() : manager(clock, std::make_unique<RecordingBridge>(bridgeCalls)) {}
    // A pass one base period after the last.
    void pass()
    {
        // Asks the manager for the period, so that a pass still fits after setBasePeriod.
        clock.advanceMs(manager.getBasePeriod());
        manager.runTimers();
    }
    std::vector<std::string> targets() const
    {
        std::vector<std::string> names;
        for (const Tick& tick : ticks)
            names.push_back(tick.target);
        return names;
    }

    std::vector<std::string> bridgeCalls;
    std::vector<Tick> ticks;
    SteppedClock clock;
    // Declared last because it is given the clock and a bridge that writes to bridgeCalls: it is
    // built after both and destroyed before them.
    EventTimerManager manager;
};

// An interval goes up to the next multiple only if it lies more than half a base period above the
// lower one. With base 40, 60 is not above 40 + 20 and stays at 40, while 61 becomes 80; likewise
// 100 gives 80 and 101 gives 120. Intervals of 0 and 1 are raised to one full period.
TEST(EventTimer, IntervalsRoundToTheNearestBasePeriodAndNeverBelowIt)
{
    struct Case {
        uint32_t interval;
        uint32_t period;
    };
    // Base 40: half a period (20) rounds down.
    for (const Case c : {Case{0, 40}, Case{1, 40}, Case{40, 40}, Case{60, 40}, Case{61, 80}, Case{100, 80},
                         Case{101, 120}, Case{1000, 1000}}) {
        Timers timers;
        TickRecorder target("t", timers.ticks);
        EventTimer* timer = target.startTimer(c.interval);
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->period, c.period) << c.interval;
    }
    // Another base period applies only while no timer exists.
    Timers timers;
    TickRecorder target("t", timers.ticks);
    // A base period of 0 is ignored and the 40 stays.
    timers.manager.setBasePeriod(0);
    EXPECT_EQ(timers.manager.getBasePeriod(), 40u);
    timers.manager.setBasePeriod(25);
    EXPECT_EQ(target.startTimer(60)->period, 50u); // 50 + 12 < 60 is false: down to 50
    // The timer started just above still exists, so this change is refused and 25 stays.
    timers.manager.setBasePeriod(10);
    EXPECT_EQ(timers.manager.getBasePeriod(), 25u);
}

// The second argument of startTimer is the priority, and higher values go first. Timers of equal
// priority tick in the order they were started, so "first" comes before "second". The 80 ms timer
// is not due in the first pass at 40 ms; in the second it follows "urgent", which has the same
// priority but started earlier.
TEST(EventTimer, TicksComeByPeriodHighestPriorityFirstWithTheirRecord)
{
    Timers timers;
    TickRecorder first("first", timers.ticks), urgent("urgent", timers.ticks), second("second", timers.ticks),
        slow("slow", timers.ticks);
    EventTimer* firstTimer = first.startTimer(40, 0);
    urgent.startTimer(40, 5);
    second.startTimer(40, 0);
    EventTimer* slowTimer = slow.startTimer(80, 5);

    timers.pass();
    EXPECT_EQ(timers.targets(), (std::vector<std::string>{"urgent", "first", "second"}));
    EXPECT_EQ(timers.ticks[1].timer, firstTimer);
    EXPECT_EQ(timers.ticks[1].period, 40u);
    timers.ticks.clear();
    timers.pass();
    EXPECT_EQ(timers.targets(), (std::vector<std::string>{"urgent", "slow", "first", "second"}));
    EXPECT_EQ(timers.ticks[1].timer, slowTimer);
    EXPECT_EQ(timers.ticks[1].period, 80u);
}

TEST(EventTimer, TheSystemTimerRunsExactlyWhileTimersExist)
{
    Timers timers;
    TickRecorder a("a", timers.ticks), b("b", timers.ticks);
    EventTimer* timerA = a.startTimer(40);
    EventTimer* timerB = b.startTimer(40);
    // The second timer causes no second start; only going from no timers to one does.
    EXPECT_EQ(timers.bridgeCalls, std::vector<std::string>{"start 40"});

    // Null, another target's handle and a handle killed before do nothing.
    a.killTimer(nullptr);
    a.killTimer(timerB);
    a.killTimer(timerA);
    a.killTimer(timerA);
    EXPECT_EQ(timers.manager.timerCount(), 1u);
    EXPECT_EQ(timers.bridgeCalls, std::vector<std::string>{"start 40"});

    b.killTimer(timerB);
    EXPECT_EQ(timers.bridgeCalls, (std::vector<std::string>{"start 40", "stop"}));
    timers.pass();
    EXPECT_TRUE(timers.ticks.empty());
    b.startTimer(40);
    EXPECT_EQ(timers.bridgeCalls, (std::vector<std::string>{"start 40", "stop", "start 40"}));
}

TEST(EventTimer, HandlersKillTimersInsideTheirTick)
{
    Timers timers;
    TickRecorder self("self", timers.ticks), killer("killer", timers.ticks), victim("victim", timers.ticks);
    EventTimer* victimTimer = nullptr;
    self.onTick = [&](EventTimer* timer) {
        // A kill from inside the timer's own tick only marks it, because the pass is still using
        // it.
        self.killTimer(timer);
        // Still valid until the pass has moved past it.
        EXPECT_TRUE(timer->removePending);
        EXPECT_EQ(timer->target, &self);
    };
    // Captured by reference, as victimTimer is set only further down, before the pass.
    killer.onTick = [&](EventTimer* /*timer*/) { victim.killTimer(victimTimer); };
    // The priorities fix the order: the killer has to tick before the victim for the kill to come
    // in time.
    self.startTimer(40, 2);
    killer.startTimer(40, 1);
    victimTimer = victim.startTimer(40, 0);

    timers.pass();
    // The victim's timer went before its turn; the own timer after its tick.
    EXPECT_EQ(timers.targets(), (std::vector<std::string>{"self", "killer"}));
    EXPECT_EQ(timers.manager.timerCount(), 1u);
    timers.ticks.clear();
    timers.pass();
    EXPECT_EQ(timers.targets(), std::vector<std::string>{"killer"});
}

TEST(EventTimer, ATargetDestroyedWithARunningTimerGetsNoMoreTicks)
{
    Timers timers;
    auto gone = std::make_unique<TickRecorder>("gone", timers.ticks);
    TickRecorder stays("stays", timers.ticks);
    gone->startTimer(40);
    stays.startTimer(40);
    // Nothing kills the timer by hand; destroying the target has to be enough.
    gone.reset();
    timers.pass();
    EXPECT_EQ(timers.targets(), std::vector<std::string>{"stays"});
}

TEST(EventTimer, LatePassesRunOnceTwoBasePeriodsWentBy)
{
    Timers timers;
    TickRecorder target("t", timers.ticks);
    target.startTimer(40);
    // No pass yet: the first check runs one.
    timers.manager.runTimersIfLate();
    // The clock has not moved, yet the timer ticks: the pass itself counts as a period, not the
    // time gone by.
    EXPECT_EQ(timers.ticks.size(), 1u);
    // Exactly two base periods, 2 x 40 = 80 ms, are not yet late; the 81st millisecond is.
    timers.clock.advanceMs(80);
    timers.manager.runTimersIfLate();
    EXPECT_EQ(timers.ticks.size(), 1u);
    timers.clock.advanceMs(1);
    timers.manager.runTimersIfLate();
    // The late check runs a single pass, so the 81 ms bring one tick and not two.
    EXPECT_EQ(timers.ticks.size(), 2u);
}

} // namespace event_timer_test
