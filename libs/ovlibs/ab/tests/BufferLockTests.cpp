#include "ab/BufferLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

using OV::AB::BufferLock;

// The audio thread's try fails while another thread holds the lock and
// succeeds once it lets go; the holder takes it again from inside.
TEST(BufferLock, ATryFailsWhileAnotherThreadHoldsItAndTheHolderMayTakeItAgain)
{
    BufferLock lock;
    std::atomic<int32_t> step{0};
    std::thread holder([&] {
        std::lock_guard outer(lock);
        {
            std::unique_lock inner(lock, std::try_to_lock);
            EXPECT_TRUE(inner.owns_lock());
            std::lock_guard again(lock);
        }
        step.store(1);
        while (step.load() != 2)
            std::this_thread::yield();
    });
    while (step.load() != 1)
        std::this_thread::yield();
    EXPECT_FALSE(lock.try_lock());
    step.store(2);
    holder.join();
    ASSERT_TRUE(lock.try_lock());
    lock.unlock();
}

// lock() returns only after the holder let go, and sees what it wrote.
TEST(BufferLock, LockWaitsForTheHolderAndSeesItsWrites)
{
    BufferLock lock;
    ASSERT_TRUE(lock.try_lock());
    int32_t written = 0;
    std::atomic<bool> waiting{false};
    std::thread waiter([&] {
        waiting.store(true);
        std::lock_guard guard(lock);
        EXPECT_EQ(written, 2);
        written = 3;
    });
    while (!waiting.load())
        std::this_thread::yield();
    written = 1;
    std::this_thread::yield();
    written = 2;
    lock.unlock();
    waiter.join();
    ASSERT_TRUE(lock.try_lock());
    EXPECT_EQ(written, 3);
    lock.unlock();
}

// A thread trying every "buffer" and one taking the lock for its calls
// never run inside it together: the count they share, unguarded otherwise,
// holds every increment.
TEST(BufferLock, TriesAndWaitsExcludeEachOther)
{
    BufferLock lock;
    int64_t shared = 0;
    int64_t tried = 0;
    constexpr int32_t kCalls = 2000;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        while (!done.load()) {
            if (!lock.try_lock())
                continue;
            ++shared;
            ++tried;
            lock.unlock();
        }
    });
    for (int32_t i = 0; i < kCalls; ++i) {
        std::lock_guard guard(lock);
        ++shared;
    }
    done.store(true);
    audio.join();
    EXPECT_EQ(shared, tried + kCalls);
}

} // namespace
