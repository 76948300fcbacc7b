/*
 * Checks an event that, once set, lets waiters through until it is reset. One test takes a single
 * thread through the clear, set and reset states; the other has one set release several threads,
 * some in wait and some in waitFor.
 */
#include "platform/ManualResetEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(ManualResetEvent, StaysSetUntilResetAndTimesOutWhileClear)
{
    platform::ManualResetEvent event;
    EXPECT_FALSE(event.isSet());
    EXPECT_FALSE(event.waitFor(0ns));
    EXPECT_FALSE(event.waitFor(5ms));

    event.set();
    event.wait(); // a wait does not consume the signal, unlike the auto-reset event
    EXPECT_TRUE(event.waitFor(0ns));
    EXPECT_TRUE(event.isSet());

    event.reset();
    EXPECT_FALSE(event.isSet());
    EXPECT_FALSE(event.waitFor(1ms));

    platform::ManualResetEvent initially(true);
    EXPECT_TRUE(initially.waitFor(0ns));
}

TEST(ManualResetEvent, OneSetReleasesEveryWaiter)
{
    platform::ManualResetEvent event;
    constexpr int kWaiters = 6;
    std::atomic<int> released{0};
    std::atomic<int> timedReleased{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&, i] {
            // Even numbers wait without a limit and odd ones with a timeout, three of each. A
            // timed wait that runs out is not counted, so it shows as a total below 3.
            if (i % 2 == 0) {
                event.wait();
                ++released;
            } else if (event.waitFor(60s)) {
                ++timedReleased;
            }
        });
    }
    std::this_thread::sleep_for(20ms); // most waiters are asleep in the kernel by now
    // This holds however far the threads have got, since nothing has set the event yet. A thread
    // that comes late finds it set and passes at once.
    EXPECT_EQ(released + timedReleased, 0);
    event.set();
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(released, kWaiters / 2);
    EXPECT_EQ(timedReleased, kWaiters / 2);
}

} // namespace
