/*
 * Checks the spin lock on a bare atomic word, first by hand and then between two threads.
 */
#include "uia/SpinLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(SpinLock, ExcludesAndHandsOver)
{
    std::atomic<int32_t> word{0};
    EXPECT_TRUE(OV::UIA::spinLockTryAcquire(word));
    EXPECT_FALSE(OV::UIA::spinLockTryAcquire(word));
    // The threads below need a free word; left held, neither would ever get in.
    OV::UIA::spinLockRelease(word);

    // Both acquire forms against each other: the unguarded counter stays exact.
    int counter = 0;
    auto work = [&](OV::UIA::SpinGuard::Mode mode) {
        for (int i = 0; i < 20000; ++i) {
            OV::UIA::SpinGuard guard(word, mode);
            ++counter;
        }
    };
    std::thread spinner(work, OV::UIA::SpinGuard::kSpinOnly);
    std::thread sleeper(work, OV::UIA::SpinGuard::kMaySleep);
    spinner.join();
    sleeper.join();
    // Two threads of 20000 rounds each; an increment lost to an overlap would leave less.
    EXPECT_EQ(counter, 40000);
    EXPECT_EQ(word.load(), 0);
}

} // namespace
