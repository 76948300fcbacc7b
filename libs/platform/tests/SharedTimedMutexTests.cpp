/*
 * Checks a timed reader-writer lock by its effects: a waiting writer shuts out new readers, a
 * writer that times out lets them in again, and overlapping readers do not hold a writer off for
 * good. The waiting state is not read directly; the first test infers it by polling
 * try_lock_shared through eventually(). Threads appear only where one side has to block while the
 * other goes on.
 */
#include "platform/SharedTimedMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Polls until the condition holds; a generous bound turns a hang into a failure.
template <class Condition>
bool eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(SharedTimedMutex, WaitingWriterKeepsNewReadersOut)
{
    platform::SharedTimedMutex lock;
    lock.lock_shared();
    std::vector<int> order;
    std::mutex orderMutex;
    const auto note = [&](int who) {
        std::lock_guard guard(orderMutex);
        order.push_back(who);
    };

    std::thread writer([&] {
        std::unique_lock guard(lock);
        note(1);
    });
    // Once the writer waits, reader attempts fail at once.
    ASSERT_TRUE(eventually([&] {
        // The main thread's shared hold keeps the writer from owning the lock, so a refusal is
        // read as the writer waiting. A hold won before that is given back at once, or the writer
        // could never get in.
        if (!lock.try_lock_shared()) return true;
        lock.unlock_shared();
        return false;
    }));
    EXPECT_FALSE(lock.try_lock_shared_for(20ms));
    EXPECT_FALSE(lock.try_lock());

    std::thread reader([&] {
        std::shared_lock guard(lock);
        note(2);
    });
    // It does not matter whether the reader has reached its lock call yet: the writer already
    // waits, so the order is 1, 2 either way.
    lock.unlock_shared();
    writer.join();
    reader.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(lock.try_lock_shared());
    lock.unlock_shared();
}

TEST(SharedTimedMutex, WriterThatGivesUpLetsReadersInAgain)
{
    platform::SharedTimedMutex lock;
    lock.lock_shared();
    EXPECT_FALSE(lock.try_lock_for(20ms));
    EXPECT_TRUE(lock.try_lock_shared()) << "the mark of a writer that timed out stays behind";
    lock.unlock_shared();
    // Two shared holds are open, one from before the timeout and one from the try after it; both
    // must go before try_lock can succeed.
    lock.unlock_shared();
    EXPECT_TRUE(lock.try_lock());
    EXPECT_FALSE(lock.try_lock_shared());
    lock.unlock();
}

// Readers overlap all the time, so the reader count never falls to zero by
// itself: a lock that prefers readers would starve the writer.
TEST(SharedTimedMutex, ManyReadersNeverStarveAWriter)
{
    platform::SharedTimedMutex lock;
    std::atomic<bool> writerDone{false};
    std::atomic<int> inside{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 6; ++i)
        readers.emplace_back([&] {
            while (!writerDone.load()) {
                // The short bound brings a reader that is shut out back to the loop condition, so
                // it notices writerDone.
                if (!lock.try_lock_shared_for(1ms)) continue;
                inside.fetch_add(1);
                std::this_thread::sleep_for(100us);
                inside.fetch_sub(1);
                lock.unlock_shared();
            }
        });
    ASSERT_TRUE(eventually([&] { return inside.load() > 1; }));
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(lock.try_lock_for(20s)) << round;
        EXPECT_EQ(inside.load(), 0);
        lock.unlock();
    }
    // The readers leave their loops only on this flag, so it has to be set before the joins.
    writerDone.store(true);
    for (std::thread& reader : readers) reader.join();
}

} // namespace
