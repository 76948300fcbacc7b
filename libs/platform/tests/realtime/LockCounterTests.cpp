#include "LockCounter.h"

#include <gtest/gtest.h>

#include <mutex>
#include <shared_mutex>
#include <thread>

// The lock counter the real-time tests rely on sees every kind of blocking
// lock the code base takes, and only those of the thread under test.
TEST(LockCounter, CountsTheLocksOfTheWatchedThreadOnly)
{
    std::mutex mutex;
    std::shared_mutex shared;
    testing_support::LockScope scope;
    EXPECT_EQ(scope.count(), 0u);
    { std::lock_guard guard(mutex); }
    EXPECT_EQ(scope.count(), 1u);
    // A try-lock never waits.
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
    EXPECT_EQ(scope.count(), 1u);
    { std::shared_lock reader(shared); }
    { std::unique_lock writer(shared); }
    EXPECT_EQ(scope.count(), 3u);
    std::thread([&] { std::lock_guard guard(mutex); }).join();
    EXPECT_EQ(scope.count(), 3u);
}
