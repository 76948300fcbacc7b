/*
 * Tests a pointer slot that a writer replaces while readers use it: Publish puts in a new pointer
 * and returns the old one, and a ReadGuard holds the current one for its scope. Return values and
 * state bits are checked on one thread first, then a writer races a reader, and finally two
 * overlapping guards show which release lets the writer go on.
 */
#include "engine/sync/BDoubleBufferedPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

struct Stamped {
    // Atomic, so a read that overlaps the spoiling store is counted as a failure instead of being
    // a data race.
    std::atomic<int64_t> value;
};

TEST(DoubleBufferedPtr, PublishReturnsThePreviousPointer)
{
    BDoubleBufferedPtr<int> slot;
    int a = 1;
    int b = 2;
    EXPECT_EQ(slot.Publish(&a), nullptr);
    EXPECT_EQ(slot.Current(), &a);
    EXPECT_EQ(slot.Publish(&b), &a);
    {
        BDoubleBufferedPtr<int>::ReadGuard guard(slot);
        EXPECT_EQ(guard.Get(), &b);
        EXPECT_NE(slot.GetState() & BDoubleBufferedPtr<int>::kReaderInside, 0u);
    }
    EXPECT_EQ(slot.GetState() & (BDoubleBufferedPtr<int>::kReaderInside | BDoubleBufferedPtr<int>::kWriterWaiting), 0u);
    EXPECT_EQ(slot.Publish(nullptr), &b);
}

// The writer spoils every object it gets back before freeing it; a reader
// that still held one would see the spoiled value while it lingers inside.
TEST(DoubleBufferedPtr, NoReaderSeesAnObjectTheWriterGotBack)
{
    constexpr int64_t kSpoiled = -1;
    BDoubleBufferedPtr<Stamped> slot;
    // Must precede the reader, which dereferences Get() without a null check.
    slot.Publish(new Stamped{0});
    std::atomic<bool> stop{false};
    std::atomic<int64_t> spoiledReads{0};
    std::atomic<int64_t> reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            BDoubleBufferedPtr<Stamped>::ReadGuard guard(slot);
            const Stamped* seen = guard.Get();
            for (int i = 0; i < 50; ++i) {
                if (seen->value.load() == kSpoiled)
                    spoiledReads.fetch_add(1);
            }
            reads.fetch_add(1);
        }
    });
    // Runs until both counts reach 20000, so a reader that starts late still overlaps many
    // publishes.
    for (int64_t round = 1; round <= 20000 || reads.load() < 20000; ++round) {
        Stamped* old = slot.Publish(new Stamped{round});
        old->value.store(kSpoiled);
        // Lingers between spoiling and freeing, giving a stale reader time to see -1.
        for (int i = 0; i < 50; ++i)
            std::atomic_signal_fence(std::memory_order_seq_cst);
        delete old;
    }
    stop.store(true);
    reader.join();
    delete slot.Publish(nullptr);
    EXPECT_EQ(spoiledReads.load(), 0);
}


// A GUI query and the audio thread may read at once: the writer must wait for
// the last of them, not the first one out.
TEST(DoubleBufferedPtr, TheWriterWaitsForEveryReader)
{
    using Slot = BDoubleBufferedPtr<int>;
    Slot slot;
    int a = 1;
    int b = 2;
    slot.Publish(&a);
    auto first = std::make_unique<Slot::ReadGuard>(slot);
    auto second = std::make_unique<Slot::ReadGuard>(slot);
    // Starts at &b so that the final &a can only come from Publish.
    std::atomic<int*> returned{&b};
    std::thread writer([&] { returned.store(slot.Publish(&b)); });
    // Releasing a guard before the writer waits would leave the wait untested.
    while ((slot.GetState() & Slot::kWriterWaiting) == 0)
        std::this_thread::yield();
    first.reset();
    EXPECT_NE(slot.GetState() & Slot::kReaderInside, 0u);
    EXPECT_NE(slot.GetState() & Slot::kWriterWaiting, 0u);
    EXPECT_EQ(second->Get(), &a);
    EXPECT_EQ(slot.Current(), &a);
    second.reset();
    writer.join();
    EXPECT_EQ(returned.load(), &a);
    EXPECT_EQ(slot.Current(), &b);
    EXPECT_EQ(slot.GetState() & ~Slot::kCurrentHalf, 0u);
}

} // namespace
