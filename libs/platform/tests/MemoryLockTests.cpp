/*
 * Exercises page locking against the limits of the machine the tests run on. What can be locked
 * depends on the process's limit, so the locking test reads it first and skips when there is too
 * little room. The limit test raises the process's own limit and does not lower it again, so code
 * that runs later in the same process sees the raised value.
 */
#include "platform/MemoryLock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

struct AlignedFree {
    void operator()(void* p) const { std::free(p); }
};

TEST(MemoryLock, PageSizeAndPhysicalMemoryAreKnown)
{
    const size_t page = platform::pageSize();
    EXPECT_GE(page, 4096u);
    // A power of two shares no bit with its predecessor: 4096 & 4095 is 0.
    EXPECT_EQ(page & (page - 1), 0u);
    EXPECT_GT(platform::physicalMemoryBytes(), uint64_t{page});
}

TEST(MemoryLock, LocksAndUnlocksOnePage)
{
    platform::MemoryLockLimit limit;
    ASSERT_TRUE(platform::memoryLockLimit(limit));
    const size_t page = platform::pageSize();
    if (limit.current < 2 * page)
        GTEST_SKIP() << "the locked-memory limit leaves no room for a page";
    // aligned_alloc wants a size that is a multiple of the alignment, and its memory goes back
    // through free, hence the custom deleter.
    std::unique_ptr<void, AlignedFree> block(std::aligned_alloc(page, page));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(platform::lockMemory(block.get(), page));
    EXPECT_TRUE(platform::unlockMemory(block.get(), page));
}

TEST(MemoryLock, RefusesEmptyRanges)
{
    int value = 0;
    EXPECT_FALSE(platform::lockMemory(nullptr, 16));
    EXPECT_FALSE(platform::lockMemory(&value, 0));
    EXPECT_FALSE(platform::unlockMemory(nullptr, 16));
}

TEST(MemoryLock, LimitNeverGrowsPastTheHardLimitOrToItsOwnValue)
{
    platform::MemoryLockLimit before;
    ASSERT_TRUE(platform::memoryLockLimit(before));
    EXPECT_FALSE(platform::raiseMemoryLockLimit(before.current));
    if (before.current != platform::kUnlimitedMemoryLock && before.current < before.maximum) {
        // A request above the hard limit is cut down to it: with 8 MiB current and 64 MiB maximum,
        // the limit ends at 64 MiB.
        EXPECT_TRUE(platform::raiseMemoryLockLimit(platform::kUnlimitedMemoryLock));
        platform::MemoryLockLimit after;
        ASSERT_TRUE(platform::memoryLockLimit(after));
        EXPECT_EQ(after.current, before.maximum);
    }
    // At the hard limit nothing more can be had.
    platform::MemoryLockLimit now;
    ASSERT_TRUE(platform::memoryLockLimit(now));
    if (now.current == now.maximum && now.current != platform::kUnlimitedMemoryLock) {
        EXPECT_FALSE(platform::raiseMemoryLockLimit(now.current + 4096));
    }
}

} // namespace
