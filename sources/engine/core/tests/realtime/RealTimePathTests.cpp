// What the audio and processing threads do with preallocated records and queues
// must never reach the heap.

#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "engine/renderdata/BRecordList.h"
#include "engine/renderdata/BRecordList.h"
#include "engine/core/BEngineNotificationQueue.h"
#include "uia/MonotonicClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

namespace {

using RealTimePathTest = EngineTest;

// Kept where the compiler cannot prove the allocations unused.
void* volatile counterSink = nullptr;

// The zero counts in the other tests mean something only if every way to allocate is seen, which
// is checked here with one allocation per case.
TEST(AllocationCounter, SeesEveryAllocationFunction)
{
    struct Case {
        const char* name;
        void (*allocate)();
    };
    const Case cases[] = {
        {"new", [] { counterSink = new int(3); delete static_cast<int*>(counterSink); }},
        {"new[]", [] { counterSink = new char[40]; delete[] static_cast<char*>(counterSink); }},
        {"aligned new",
         [] {
             // An alignment of 64 is above the usual default for new, so the compiler picks the
             // aligned overload of operator new.
             struct alignas(64) Wide {
                 char bytes[64];
             };
             counterSink = new Wide;
             delete static_cast<Wide*>(counterSink);
         }},
        {"malloc", [] {
             counterSink = std::malloc(24);
             std::free(counterSink);
         }},
        {"calloc", [] {
             counterSink = std::calloc(3, 8);
             std::free(counterSink);
         }},
        {"aligned_alloc", [] {
             counterSink = std::aligned_alloc(64, 128);
             std::free(counterSink);
         }},
        {"realloc of nothing", [] {
             counterSink = std::realloc(nullptr, 16);
             std::free(counterSink);
         }},
    };
    for (const Case& c : cases) {
        testing_support::AllocationScope scope;
        c.allocate();
        // Exactly one: the matching free is not counted, and a new that takes its memory from
        // malloc must not count twice.
        EXPECT_EQ(scope.count(), 1u) << c.name;
    }

    // Allocated before the scope opens, so the count holds the realloc alone.
    void* block = std::malloc(8);
    testing_support::AllocationScope scope;
    block = std::realloc(block, 1 << 20);
    EXPECT_EQ(scope.count(), 1u) << "growing realloc";
    EXPECT_EQ(scope.largestRequest(), uint64_t{1} << 20);
    std::free(block);
}

TEST(AllocationCounter, SeesOtherThreadsUnlessTheyAreMarkedUncounted)
{
    // The two threads take turns: round r of the other thread waits for step 2r and answers with
    // 2r + 1, so each round is complete before the main thread looks at the counts.
    std::atomic<int> step{0};
    std::thread other([&] {
        // A thread's first steps allocate (its thread-local blocks): the first round is outside the window.
        for (int round = 0; round < 3; ++round) {
            while (step.load() != 2 * round)
                std::this_thread::yield();
            // The optional holds the mark in place and fills it only in round 2; it lasts until
            // the end of that round, past both allocations.
            std::optional<testing_support::UncountedThread> mayAllocate;
            if (round == 2)
                mayAllocate.emplace();
            // The size names the round: 101 bytes in round 1, 102 in round 2. A largest request
            // that stays at 101 therefore shows that round 2 went unseen.
            counterSink = std::malloc(100 + round);
            std::free(counterSink);
            counterSink = new int(1);
            delete static_cast<int*>(counterSink);
            step.store(2 * round + 1);
        }
    });
    while (step.load() != 1)
        std::this_thread::yield();

    testing_support::AllocationScope scope;
    step.store(2);
    while (step.load() != 3)
        std::this_thread::yield();
    // One malloc and one new from round 1.
    EXPECT_EQ(scope.count(), 2u);
    EXPECT_EQ(scope.largestRequest(), 101u);
    step.store(4);
    while (step.load() != 5)
        std::this_thread::yield();
    EXPECT_EQ(scope.count(), 2u);
    EXPECT_EQ(scope.largestRequest(), 101u);
    other.join();
}

TEST_F(RealTimePathTest, RecordsAndMessagesNeedNoHeap)
{
    BRecordList list;
    ASSERT_EQ(list.Build(GetGlobalEnginePool(), 64, 128), 0);
    BEngineNotificationQueue queue(nullptr, OV::UIA::MonotonicClock::system());
    BEngineNotification record;
    record.kind = 513;
    record.SetPayload(BSampleAnalysisPayload{});
    // As many places as the list has records, 64, so filling them all leaves none for the next
    // Allocate.
    std::vector<void*> taken(64);

    testing_support::AllocationScope scope;
    for (int round = 0; round < 3; ++round) {
        for (void*& record : taken)
            record = list.Allocate();
        // Full: refused and counted, still without the heap.
        EXPECT_EQ(list.Allocate(), nullptr);
        for (void* record : taken)
            list.Free(record);
        // Pushes the notification declared before the scope, not a list record. Nothing takes
        // entries out here, so 300 pushes in all must manage without the heap.
        for (int i = 0; i < 100; ++i)
            queue.Push(record);
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_NE(taken.front(), nullptr);
    // One refusal per round. A record lost by Free would make a later round run out early and
    // raise this number.
    EXPECT_EQ(list.GetRefusedCount(), 3);
}

} // namespace
