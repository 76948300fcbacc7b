#include "engine/sync/UsageGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(UsageGuard, CountsUsesAndNeverGoesBelowZero)
{
    std::atomic<int32_t> uses{0};
    {
        UsageGuard outer(uses);
        EXPECT_EQ(uses.load(), 1);
        {
            UsageGuard inner(uses);
            EXPECT_EQ(uses.load(), 2);
        }
        EXPECT_EQ(uses.load(), 1);
        // Someone reset the count while the guard lived: its end leaves 0.
        uses.store(0);
    }
    EXPECT_EQ(uses.load(), 0);
}

// Two threads taking and dropping guards end where they started.
TEST(UsageGuard, TwoThreadsBalance)
{
    std::atomic<int32_t> uses{0};
    std::atomic<int32_t> highest{0};
    const auto work = [&] {
        for (int32_t i = 0; i < 20000; ++i) {
            UsageGuard guard(uses);
            const int32_t now = uses.load();
            if (now > highest.load())
                highest.store(now);
            EXPECT_GE(now, 1);
        }
    };
    std::thread other(work);
    work();
    other.join();
    EXPECT_EQ(uses.load(), 0);
    EXPECT_LE(highest.load(), 2);
}

} // namespace
