#include "gp/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(ThreadPool, OneThreadRunsTheTasksInTheOrderSubmittedAndTheDestructorWaitsForThem)
{
    std::vector<int> order;
    {
        OV::GP::ThreadPool pool(1);
        for (int i = 0; i < 50; ++i)
            pool.submit([&order, i] { order.push_back(i); });
    }
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[size_t(i)], i);
}

TEST(ThreadPool, WaitIdleSeesEveryTaskDoneAndAnEmptyTaskIsRefused)
{
    OV::GP::ThreadPool pool(2);
    std::atomic<int> done{0};
    for (int i = 0; i < 20; ++i)
        pool.submit([&done] { done.fetch_add(1); });
    // Bounded only against a hang.
    ASSERT_TRUE(pool.waitIdle(std::chrono::seconds(60)));
    EXPECT_EQ(done.load(), 20);
    EXPECT_THROW(pool.submit(nullptr), std::bad_function_call);
}

// Destroying the pool while a task runs: the task goes on to its end and
// destroy returns only after it; a task submitted meanwhile is refused.
TEST(ThreadPool, DestroyWaitsForTheRunningTaskAndRefusesNewOnes)
{
    std::unique_ptr<OV::GP::ThreadPool> pool = OV::GP::ThreadPool::create(1);
    ASSERT_NE(pool, nullptr);
    OV::GP::ThreadPool* const running = pool.get();
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    bool refused = false;
    running->submit([&] {
        started = true;
        // Bounded only so that a pool that never refuses fails rather than hangs.
        for (int i = 0; i < 100000 && !refused; ++i)
            refused = !running->submit([] {});
        finished = true;
    });
    while (!started)
        std::this_thread::yield();
    pool.reset();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(finished);
}

} // namespace
