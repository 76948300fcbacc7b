/*
 * Steps a Timer by hand through SteppedTimers and checks that it calls back once per period, that
 * destroying it takes it out of the manager so later periods stay silent, and that a tick from
 * elsewhere is accepted without a callback.
 */
#include "engine/core/Timer.h"

#include "SteppedTimers.h"
#include "uia/EventTimer.h"

#include <gtest/gtest.h>

#include <memory>

TEST(TimerTest, CallsBackEveryPeriodUntilDestroyed)
{
    testing_support::SteppedTimers timers;
    int calls = 0;
    auto timer = std::make_unique<Timer>(120, [&] { ++calls; });
    EXPECT_EQ(timers.manager().timerCount(), 1u);
    timers.passPeriodOf(120);
    EXPECT_EQ(calls, 1);
    timers.passPeriodOf(120);
    timers.passPeriodOf(120);
    EXPECT_EQ(calls, 3);

    timer.reset();
    EXPECT_EQ(timers.manager().timerCount(), 0u);
    timers.passPeriodOf(120);
    EXPECT_EQ(calls, 3);
}

TEST(TimerTest, IgnoresTicksOfAnotherTimer)
{
    testing_support::SteppedTimers timers;
    int calls = 0;
    Timer timer(40, [&] { ++calls; });
    OV::UIA::EventTimer other;
    // The record carries the same period of 40, so the timer must tell ticks apart by their
    // sender.
    OV::UIA::TimerEventRecord foreign{&other, 40};
    EXPECT_TRUE(timer.handleEvent(OV::UIA::EventTarget::kTimerEvent, &foreign));
    EXPECT_TRUE(timer.handleEvent(OV::UIA::EventTarget::kTimerEvent, nullptr));
    EXPECT_EQ(calls, 0);
}
