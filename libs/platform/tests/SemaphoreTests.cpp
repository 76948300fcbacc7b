#include "platform/Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(Semaphore, CountsReleasesAndTakesOneEach)
{
    platform::Semaphore semaphore(2);
    EXPECT_TRUE(semaphore.tryAcquire());
    EXPECT_TRUE(semaphore.tryAcquire());
    EXPECT_FALSE(semaphore.tryAcquire());
    semaphore.release();
    semaphore.release();
    semaphore.acquire();
    EXPECT_TRUE(semaphore.tryAcquire());
    EXPECT_FALSE(semaphore.tryAcquire());
}

// Many hand-overs between a signalling and a waiting thread: no wake-up is
// lost (a lost one would hang the waiter) and none is invented.
TEST(Semaphore, EveryReleaseWakesExactlyOneAcquire)
{
    constexpr int kRounds = 20000;
    platform::Semaphore work;
    platform::Semaphore done;
    std::atomic<int> taken{0};
    std::vector<std::thread> waiters;
    for (int w = 0; w < 2; ++w) {
        waiters.emplace_back([&] {
            for (int i = 0; i < kRounds / 2; ++i) {
                work.acquire();
                taken.fetch_add(1);
                done.release();
            }
        });
    }
    for (int i = 0; i < kRounds; ++i) {
        work.release();
        done.acquire();
    }
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(taken.load(), kRounds);
    EXPECT_FALSE(work.tryAcquire());
    EXPECT_FALSE(done.tryAcquire());
}

} // namespace
