#include "uia/Application.h"
#include "uia/AsyncEventTarget.h"

#include "AllocationCounter.h"
#include "LockCounter.h"

#include <gtest/gtest.h>

#include <thread>

namespace async_event_realtime_test {

struct CountingTarget : OV::UIA::AsyncEventTarget {
    bool onEvent(int32_t /*event*/, void* /*record*/, intptr_t /*extra*/) override
    {
        ++heard;
        return true;
    }
    int heard = 0;
};

// A device callback posts to the UI thread: while the queue's nodes made
// ahead last, posting neither allocates nor waits for a lock (the registry's
// included, which a running handler holds).
TEST(AsyncEventRealTime, PostingAllocatesNothingAndTakesNoLock)
{
    constexpr int kPosts = 500;
    OV::UIA::deliverPostedUiMessages();
    CountingTarget target;
    uint64_t allocations = 0;
    uint64_t locks = 0;
    std::thread audio([&] {
        testing_support::AllocationScope allocationScope;
        testing_support::LockScope lockScope;
        for (int i = 0; i < kPosts; ++i)
            OV::UIA::postAsyncEvent(target.getAsyncId(), 1);
        allocations = allocationScope.count();
        locks = lockScope.count();
    });
    audio.join();
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(locks, 0u);
    EXPECT_EQ(OV::UIA::deliverPostedUiMessages(), size_t(kPosts));
    EXPECT_EQ(target.heard, kPosts);
}

} // namespace async_event_realtime_test
