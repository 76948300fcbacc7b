#include "platform/Semaphore.h"
#include "platform/TaggedIndexStack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(TaggedIndexStack, LastInFirstOutAndTakeAllEmptiesInOneStep)
{
    std::atomic<uint32_t> links[4];
    platform::TaggedIndexStack stack(links);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.Pop(), platform::TaggedIndexStack::kNone);
    EXPECT_EQ(stack.TakeAll(), platform::TaggedIndexStack::kNone);
    for (uint32_t i : {2u, 0u, 3u})
        stack.Push(i);
    EXPECT_EQ(stack.Pop(), 3u);
    stack.Push(1);
    std::vector<uint32_t> taken;
    for (uint32_t i = stack.TakeAll(); i != platform::TaggedIndexStack::kNone; i = stack.Next(i))
        taken.push_back(i);
    EXPECT_EQ(taken, (std::vector<uint32_t>{1, 0, 2}));
    EXPECT_TRUE(stack.IsEmpty());
    // Slot 0 is an index like any other, not an empty marker.
    stack.Push(0);
    EXPECT_FALSE(stack.IsEmpty());
    EXPECT_EQ(stack.Pop(), 0u);
}

// Few slots moved between two stacks by many threads: the same slot is popped
// and pushed back constantly, which is where an untagged head hands one slot
// to two threads or loses one. A mover sleeps until the counted side has a
// slot, so each pop it makes must find one. The count is the platform's
// futex semaphore: the standard one spins and yields first, and a thread that
// yields on two busy cores gets almost no time.
TEST(TaggedIndexStack, SlotsMovedBetweenTwoStacksByManyThreadsStayUniqueAndComplete)
{
    constexpr uint32_t kSlots = 6;
    constexpr int kThreadsPerSide = 3;
    constexpr int kMoves = 100000;
    std::atomic<uint32_t> links[kSlots];
    std::atomic<int> owners[kSlots];
    for (auto& o : owners)
        o.store(0);
    platform::TaggedIndexStack free(links);
    platform::TaggedIndexStack queued(links);
    for (uint32_t i = 0; i < kSlots; ++i)
        free.Push(i);
    // How many slots each stack holds at least: released after a push.
    platform::Semaphore freeSlots(kSlots);
    platform::Semaphore queuedSlots(0);

    std::atomic<int> doubleOwned{0};
    std::atomic<bool> missing{false};
    auto mover = [&](platform::TaggedIndexStack& from, platform::Semaphore& fromSlots,
                     platform::TaggedIndexStack& to, platform::Semaphore& toSlots) {
        for (int done = 0; done < kMoves; ++done) {
            fromSlots.acquire();
            if (missing.load())
                return;
            const uint32_t slot = from.Pop();
            if (slot == platform::TaggedIndexStack::kNone) {
                // Every mover passes its wait once more and stops.
                missing.store(true);
                for (int t = 0; t < 2 * kThreadsPerSide; ++t) {
                    freeSlots.release();
                    queuedSlots.release();
                }
                return;
            }
            if (owners[slot].fetch_add(1) != 0)
                doubleOwned.fetch_add(1);
            owners[slot].fetch_sub(1);
            to.Push(slot);
            toSlots.release();
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreadsPerSide; ++t) {
        threads.emplace_back(mover, std::ref(free), std::ref(freeSlots), std::ref(queued), std::ref(queuedSlots));
        threads.emplace_back(mover, std::ref(queued), std::ref(queuedSlots), std::ref(free), std::ref(freeSlots));
    }
    for (auto& t : threads)
        t.join();

    ASSERT_FALSE(missing.load()) << "a pop found no slot where the count said one was";
    EXPECT_EQ(doubleOwned.load(), 0);
    std::multiset<uint32_t> seen;
    for (platform::TaggedIndexStack* stack : {&free, &queued})
        for (uint32_t i = stack->TakeAll(); i != platform::TaggedIndexStack::kNone; i = stack->Next(i))
            seen.insert(i);
    EXPECT_EQ(seen.size(), kSlots);
    for (uint32_t i = 0; i < kSlots; ++i)
        EXPECT_EQ(seen.count(i), 1u) << "slot " << i;
}

} // namespace
