/*
 * Checks that a thread can name itself and be read by name from inside or outside, and that an
 * event lets one wait through per set. Results written on a second thread are read only after a
 * join or an event has ordered the two threads, so plain strings and counters need no lock.
 */
#include "platform/Event.h"
#include "platform/ThreadName.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(ThreadName, NamesTheCallingThreadAndCutsLongNames)
{
    std::string seen;
    std::string seenLong;
    std::thread worker([&] {
        platform::setCurrentThreadName("AuxProcess #15");
        seen = platform::getCurrentThreadName();
        platform::setCurrentThreadName("a name that is far too long");
        seenLong = platform::getCurrentThreadName();
    });
    worker.join();
    EXPECT_EQ(seen, "AuxProcess #15");
    // The first 15 characters remain, trailing space included: Linux keeps a name in 16 bytes with
    // its terminating null. "AuxProcess #15" has 14 and fits whole.
    EXPECT_EQ(seenLong, "a name that is ");
}

TEST(ThreadName, ReadsTheNameOfAnotherThread)
{
    platform::Event named;
    platform::Event release;
    std::thread worker([&] {
        platform::setCurrentThreadName("Disk");
        named.set();
        release.wait();
    });
    // The worker is named by now, and it stays blocked on the other event so that it is still
    // alive when its name is read.
    named.wait();
    EXPECT_EQ(platform::getThreadName(worker), "Disk");
    release.set();
    worker.join();
    // A joined handle refers to no thread, and the answer is an empty name.
    EXPECT_EQ(platform::getThreadName(worker), "");
}

TEST(Event, ResetsAfterOneWaitAndKeepsASetUntilWaited)
{
    platform::Event event;
    EXPECT_FALSE(event.tryWait());
    event.set();
    event.set(); // a second set before the wait is not counted
    EXPECT_TRUE(event.tryWait());
    EXPECT_FALSE(event.tryWait());
    EXPECT_FALSE(event.waitFor(std::chrono::milliseconds(0)));

    platform::Event initially(true);
    EXPECT_TRUE(initially.waitFor(std::chrono::milliseconds(0)));
}

TEST(Event, WakesAWaitingThread)
{
    platform::Event event;
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        event.wait();
        woke = true;
    });
    // This may run before the waiter reaches its wait; the set is kept, so both orders end the
    // same way.
    event.set();
    waiter.join();
    EXPECT_TRUE(woke);
}

// Two threads hand a token back and forth: a lost wake-up would hang the test,
// a spurious one would let a count run ahead.
TEST(Event, PingPongLosesNoWakeUp)
{
    platform::Event ping;
    platform::Event pong;
    constexpr int kRounds = 20000;
    int pongCount = 0;
    std::thread partner([&] {
        for (int i = 0; i < kRounds; ++i) {
            ping.wait();
            ++pongCount;
            pong.set();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        ping.set();
        ASSERT_TRUE(pong.waitFor(std::chrono::seconds(10)));
        // The partner writes the plain count before it sets pong and not again until the next
        // ping, so this read cannot race.
        EXPECT_EQ(pongCount, i + 1);
    }
    partner.join();
}

TEST(Event, TimedWaitRunsOutWithoutASet)
{
    platform::Event event;
    EXPECT_FALSE(event.waitFor(std::chrono::milliseconds(5)));
    event.set();
    EXPECT_TRUE(event.waitFor(std::chrono::seconds(1)));
}

} // namespace
