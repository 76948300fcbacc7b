/*
 * Drives the event queue by hand and checks the spin lock under two competing threads. The queue
 * tests pass made-up times to runDueTimers, so no test sleeps, and they call dispatchPosted
 * themselves to see what was waiting. They share the one EventQueue instance, so a timer or event
 * left behind by one test would show up in the counts of the next.
 */
#include "uia/EventTarget.h"
#include "uia/SpinLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = OV::UIA::EventQueue::Clock;
using OV::UIA::EventQueue;
using OV::UIA::EventTarget;

class Recorder : public EventTarget {
public:
    bool onEvent(int32_t event) override
    {
        events.push_back(event);
        if (onTick)
            onTick();
        return true;
    }
    std::vector<int32_t> events;
    std::function<void()> onTick;
};

TEST(EventQueue, TimersFireWhenDueAndStopWhenKilled)
{
    EventQueue& queue = EventQueue::instance();
    Recorder target;
    const auto id = target.startTimer(40);
    ASSERT_NE(id, 0u);
    // Read after the timer was started, so 41 ms past this point is more than its 40 ms interval.
    const Clock::time_point start = Clock::now();

    queue.runDueTimers(start);
    EXPECT_TRUE(target.events.empty()); // not due before an interval has passed
    queue.runDueTimers(start + std::chrono::milliseconds(41));
    queue.runDueTimers(start + std::chrono::milliseconds(41)); // due again only an interval later
    EXPECT_EQ(target.events, std::vector<int32_t>{EventTarget::kTimerEvent});
    // A timer that fell far behind fires once, not once per missed interval.
    queue.runDueTimers(start + std::chrono::seconds(10));
    // Ten seconds hold about 250 intervals of 40 ms, yet the count goes only from 1 to 2.
    EXPECT_EQ(target.events.size(), 2u);

    target.killTimer(id);
    queue.runDueTimers(start + std::chrono::seconds(20));
    EXPECT_EQ(target.events.size(), 2u);
    // An interval of 0 starts nothing and gives 0, the id that no running timer has.
    EXPECT_EQ(target.startTimer(0), 0u);
}

TEST(EventQueue, TargetDestroyedByAnotherHandlerIsNotCalled)
{
    EventQueue& queue = EventQueue::instance();
    auto victim = std::make_unique<Recorder>();
    Recorder killer;
    killer.startTimer(10);
    victim->startTimer(10);
    // Both timers are due in the same pass, so the victim is deleted while runDueTimers is still
    // at work.
    killer.onTick = [&] { victim.reset(); };

    queue.runDueTimers(Clock::now() + std::chrono::milliseconds(20));
    EXPECT_EQ(killer.events.size(), 1u);
    EXPECT_EQ(victim, nullptr);
    // Only the killer's timer is left; the victim's went with its target.
    EXPECT_EQ(queue.GetTimerCount(), 1u);
}

TEST(EventQueue, PostedEventsArriveOnTheDispatchingThreadOnly)
{
    EventQueue& queue = EventQueue::instance();
    Recorder target;
    auto gone = std::make_unique<Recorder>();
    std::thread poster([&] {
        target.postEvent(7);
        gone->postEvent(8);
    });
    poster.join();
    EXPECT_TRUE(target.events.empty());
    gone.reset(); // its event is dropped with it
    // Two events were posted, but only the one with a living target is delivered and counted.
    EXPECT_EQ(queue.dispatchPosted(), 1u);
    EXPECT_EQ(target.events, std::vector<int32_t>{7});
    EXPECT_EQ(queue.dispatchPosted(), 0u);
}

TEST(SpinLock, ExcludesAndHandsOver)
{
    std::atomic<int32_t> word{0};
    EXPECT_TRUE(OV::UIA::spinLockTryAcquire(word));
    EXPECT_FALSE(OV::UIA::spinLockTryAcquire(word));
    OV::UIA::spinLockRelease(word);

    // Both acquire forms against each other: the unguarded counter stays exact.
    int counter = 0;
    // The counter is a plain int, so two increments that overlapped could lose one and leave less
    // than 2 x 20000 = 40000.
    auto work = [&](OV::UIA::SpinGuard::Mode mode) {
        for (int i = 0; i < 20000; ++i) {
            OV::UIA::SpinGuard guard(word, mode);
            ++counter;
        }
    };
    std::thread spinner(work, OV::UIA::SpinGuard::kSpinOnly);
    std::thread sleeper(work, OV::UIA::SpinGuard::kMaySleep);
    spinner.join();
    sleeper.join();
    EXPECT_EQ(counter, 40000);
    EXPECT_EQ(word.load(), 0);
}

} // namespace
