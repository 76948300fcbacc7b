/*
 * Checks that waiting for several events is all or nothing: auto-reset events are consumed
 * together once every one is set, and a wait that times out leaves them as they were. A second
 * thread then supplies the last missing set.
 */
#include "platform/WaitableEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using platform::WaitableEvent;
using AllWait = platform::WaitResult;

TEST(WaitableEvent, AWaitForAllEndsOnlyWhenEveryEventIsSetAndConsumesTheAutoResetOnes)
{
    WaitableEvent early(WaitableEvent::Reset::Auto, false);
    WaitableEvent late(WaitableEvent::Reset::Auto, false);
    WaitableEvent run(WaitableEvent::Reset::Manual, true);
    WaitableEvent* events[] = {&early, &late, &run};

    early.set();
    EXPECT_EQ(platform::waitForAll(events, 3, 0), AllWait::Timeout);
    EXPECT_TRUE(early.isSet()) << "an event set early waits for the slowest";
    late.set();
    EXPECT_EQ(platform::waitForAll(events, 3, 0), AllWait::AllSignalled);
    EXPECT_FALSE(early.isSet());
    EXPECT_FALSE(late.isSet());
    EXPECT_TRUE(run.isSet()) << "a manual-reset event stays set";

    early.set();
    late.set();
    // The manual-reset event counts too: unset, it holds the wait back although both others are
    // set.
    run.reset();
    EXPECT_EQ(platform::waitForAll(events, 3, 1), AllWait::Timeout);
    EXPECT_TRUE(early.isSet());

    WaitableEvent* missing[] = {&early, nullptr};
    // A null entry or an empty list is reported as a failure, not as a timeout or as success.
    EXPECT_EQ(platform::waitForAll(missing, 2, 0), AllWait::Failed);
    EXPECT_EQ(platform::waitForAll(events, 0, 0), AllWait::Failed);
}

TEST(WaitableEvent, ASetFromAnotherThreadWakesTheWait)
{
    WaitableEvent first(WaitableEvent::Reset::Auto, true);
    WaitableEvent second(WaitableEvent::Reset::Auto, false);
    WaitableEvent* events[] = {&first, &second};
    std::atomic<bool> waiting{false};
    std::thread setter([&] {
        while (!waiting.load())
            std::this_thread::yield();
        second.set();
    });
    // The set may land just before the wait or during it; the event keeps it, so either order
    // passes.
    waiting.store(true);
    // Bounded only against a hang: the set comes at once.
    EXPECT_EQ(platform::waitForAll(events, 2, 60000), AllWait::AllSignalled);
    setter.join();
}

} // namespace
