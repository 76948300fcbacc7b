#include "platform/HostClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Scripts turn counter ticks into microseconds with the stated frequency:
// the ticks must be the monotonic clock's at exactly that rate.
TEST(HostClock, CounterRunsAtItsFrequencyOnTheMonotonicClock)
{
    using namespace std::chrono;
    const auto toNanoseconds = [](int64_t ticks) {
        return ticks / platform::kPerformanceFrequency * 1000000000
               + ticks % platform::kPerformanceFrequency * 1000000000 / platform::kPerformanceFrequency;
    };
    // steady_clock reads CLOCK_MONOTONIC too: a counter read between two of
    // its reads lies between them.
    const auto steadyNow = [] {
        return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
    };
    const int64_t steadyBefore = steadyNow();
    const int64_t ticks = platform::performanceCounter();
    const int64_t steadyAfter = steadyNow();
    EXPECT_LE(steadyBefore, toNanoseconds(ticks));
    EXPECT_LE(toNanoseconds(ticks), steadyAfter);

    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_GE(toNanoseconds(platform::performanceCounter() - ticks), 20000000);
}

TEST(HostClock, MicrosecondsAreTheCounterScaled)
{
    const int64_t ticks = platform::performanceCounter();
    const uint64_t us = platform::currentTimeUs();
    const int64_t ticksLater = platform::performanceCounter();
    EXPECT_GE(int64_t(us), ticks / (platform::kPerformanceFrequency / 1000000));
    EXPECT_LE(int64_t(us), ticksLater / (platform::kPerformanceFrequency / 1000000));
}

} // namespace
