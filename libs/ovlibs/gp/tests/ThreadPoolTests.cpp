#include "gp/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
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

} // namespace
