#include "gp/PreAllocatedAtomicStack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace preallocated_stack_test {

using OV::GP::PreAllocatedAtomicQueue;
using OV::GP::PreAllocatedAtomicStack;
using IntStack = PreAllocatedAtomicStack<int>;

TEST(PreAllocatedAtomicStack, GrowthModes)
{
    struct Case {
        int32_t mode;
        std::vector<uint32_t> totalsAfterEachPush; // starting from two nodes
        int accepted;
    };
    const Case cases[] = {
        {IntStack::kGrowByTotal, {2, 2, 4, 4, 8}, 5},
        {IntStack::kGrowByOne, {2, 2, 3, 4, 5}, 5},
        {IntStack::kRefuse, {2, 2, 2, 2, 2}, 2},
        {0, {2, 2, 2, 2, 2}, 2}, // an unknown mode grows nothing
        {7, {2, 2, 2, 2, 2}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        IntStack stack(c.mode, 2);
        int accepted = 0;
        for (size_t i = 0; i < c.totalsAfterEachPush.size(); ++i) {
            const int32_t result = stack.push(int(i));
            EXPECT_TRUE(result == IntStack::kPushed || result == IntStack::kNoFreeNode) << result;
            accepted += result == IntStack::kPushed ? 1 : 0;
            EXPECT_EQ(stack.totalNodes(), c.totalsAfterEachPush[i]);
        }
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(stack.refusedPushes(), uint64_t(int(c.totalsAfterEachPush.size()) - c.accepted));
        // Newest first; a popped node is reused before the stack grows again.
        int value = -1;
        ASSERT_TRUE(stack.pop(value));
        EXPECT_EQ(value, c.accepted - 1);
        EXPECT_EQ(stack.push(99), IntStack::kPushed);
        EXPECT_EQ(stack.totalNodes(), c.totalsAfterEachPush.back());
    }

    IntStack empty(IntStack::kGrowByTotal, 0);
    EXPECT_EQ(empty.push(1), IntStack::kPushed); // at least one node when there were none
    EXPECT_EQ(empty.totalNodes(), 1u);
}

TEST(PreAllocatedAtomicStack, RealTimePushNeverGrowsAndIsCounted)
{
    IntStack stack(IntStack::kGrowByTotal, 1);
    EXPECT_EQ(stack.pushRealTime(1), IntStack::kPushed);
    EXPECT_EQ(stack.pushRealTime(2), IntStack::kNoFreeNode);
    EXPECT_EQ(stack.totalNodes(), 1u);
    EXPECT_EQ(stack.refusedPushes(), 1u);
    // An ordinary push may still grow it.
    EXPECT_EQ(stack.push(3), IntStack::kPushed);
    EXPECT_EQ(stack.totalNodes(), 2u);

    // A refused move-push leaves the value with the caller.
    PreAllocatedAtomicStack<std::unique_ptr<int>> full(IntStack::kRefuse, 0);
    auto kept = std::make_unique<int>(5);
    EXPECT_NE(full.pushRealTime(std::move(kept)), 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, 5);
}

TEST(PreAllocatedAtomicStack, AllocateNodesAndPopAll)
{
    IntStack stack(IntStack::kRefuse, 0);
    int value = 0;
    EXPECT_FALSE(stack.pop(value));
    int calls = 0;
    stack.popAll([&](int&&) { ++calls; });
    EXPECT_EQ(calls, 0);

    EXPECT_FALSE(stack.allocateNodes(0));
    EXPECT_FALSE(stack.allocateNodes(-5));
    EXPECT_EQ(stack.totalNodes(), 0u);

    // Spans several index segments.
    ASSERT_TRUE(stack.allocateNodes(3));
    ASSERT_TRUE(stack.allocateNodes(70));
    EXPECT_EQ(stack.totalNodes(), 73u);
    for (int i = 0; i < 73; ++i)
        ASSERT_EQ(stack.push(i), IntStack::kPushed);
    EXPECT_NE(stack.push(73), 0);

    std::vector<int> taken;
    stack.popAll([&](int&& v) { taken.push_back(v); });
    ASSERT_EQ(taken.size(), 73u);
    for (int i = 0; i < 73; ++i)
        EXPECT_EQ(taken[size_t(i)], 72 - i);
    EXPECT_TRUE(stack.empty());
    // Every node went back to the free list.
    for (int i = 0; i < 73; ++i)
        ASSERT_EQ(stack.push(i), IntStack::kPushed);
    EXPECT_EQ(stack.totalNodes(), 73u);
}

// Two threads push and pop the same few nodes as fast as they can, so that a
// head is often popped and pushed back between another thread's read and its
// swap: every value comes out exactly once and no node is added.
TEST(PreAllocatedAtomicStack, TwoThreadsSharingFewNodesLoseAndRepeatNothing)
{
    constexpr uint32_t kPerThread = 20000;
    PreAllocatedAtomicStack<uint32_t> stack(IntStack::kRefuse, 8); // more than two threads can hold
    std::vector<std::atomic<uint8_t>> seen(2 * kPerThread);
    std::atomic<uint32_t> refused{0};
    const auto take = [&](uint32_t value) {
        if (value < seen.size()) seen[value].fetch_add(1);
    };
    const auto run = [&](uint32_t first, bool takeAll) {
        for (uint32_t i = 0; i < kPerThread; ++i) {
            if (stack.push(first + i) != IntStack::kPushed) {
                ++refused;
                continue;
            }
            if (takeAll && i % 8 == 0) {
                stack.popAll([&](uint32_t&& value) { take(value); });
            } else {
                uint32_t value = 0;
                if (stack.pop(value)) take(value);
            }
        }
    };
    std::thread other(run, kPerThread, true);
    run(0, false);
    other.join();
    stack.popAll([&](uint32_t&& value) { take(value); });

    EXPECT_EQ(refused.load(), 0u);
    uint32_t wrong = 0;
    for (const std::atomic<uint8_t>& count : seen)
        wrong += count.load() == 1 ? 0 : 1;
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(stack.totalNodes(), 8u);
    EXPECT_TRUE(stack.empty());
}

TEST(PreAllocatedAtomicQueue, EdgeCases)
{
    using Queue = PreAllocatedAtomicQueue<int>;
    auto drain = [](Queue& queue) {
        std::vector<int> out;
        int value = 0;
        while (queue.pop(value))
            out.push_back(value);
        return out;
    };

    // First in, first out, also across a batch moved while the output still holds values.
    Queue queue(IntStack::kRefuse, 4);
    for (int v : {1, 2, 3})
        ASSERT_EQ(queue.push(v), IntStack::kPushed);
    int value = 0;
    ASSERT_TRUE(queue.pop(value));
    EXPECT_EQ(value, 1);
    ASSERT_EQ(queue.push(4), IntStack::kPushed);
    EXPECT_EQ(drain(queue), (std::vector<int>{2, 3, 4}));
    EXPECT_TRUE(drain(queue).empty());

    // Refusing and full: the push fails and the queue is as it was.
    for (int v : {1, 2, 3, 4})
        ASSERT_EQ(queue.push(v), IntStack::kPushed);
    EXPECT_EQ(queue.push(5), IntStack::kNoFreeNode);
    EXPECT_EQ(queue.input().totalNodes(), 4u);
    EXPECT_EQ(drain(queue), (std::vector<int>{1, 2, 3, 4}));

    // A batch larger than the output's free nodes loses nothing, even when it refuses to grow.
    Queue uneven(IntStack::kRefuse, 0);
    ASSERT_TRUE(uneven.input().allocateNodes(6));
    for (int v = 0; v < 6; ++v)
        ASSERT_EQ(uneven.push(v), IntStack::kPushed);
    EXPECT_EQ(drain(uneven), (std::vector<int>{0, 1, 2, 3, 4, 5}));

    // Growing by the total on a stack that owns 2048 nodes adds 2048.
    PreAllocatedAtomicQueue<int> large(IntStack::kRefuse, 2048);
    large.setGrowthMode(IntStack::kGrowByTotal);
    for (int v = 0; v < 2049; ++v)
        ASSERT_EQ(large.push(v), IntStack::kPushed);
    EXPECT_EQ(large.input().totalNodes(), 4096u);
    EXPECT_EQ(large.output().totalNodes(), 2048u);
}

TEST(PreAllocatedAtomicQueue, DestroyingItDestroysTheWaitingValues)
{
    auto shared = std::make_shared<int>(0);
    {
        PreAllocatedAtomicQueue<std::shared_ptr<int>> queue(IntStack::kGrowByTotal, 2);
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(queue.push(shared), IntStack::kPushed);
        std::shared_ptr<int> taken;
        ASSERT_TRUE(queue.pop(taken)); // the rest now waits on both sides
        taken.reset();
        ASSERT_EQ(queue.push(shared), IntStack::kPushed);
        EXPECT_EQ(shared.use_count(), 6);
    }
    EXPECT_EQ(shared.use_count(), 1);
}

// Eight producers run far ahead of the consumer: each value comes out once and
// in its producer's order.
TEST(PreAllocatedAtomicQueue, ManyProducersFarAheadKeepEachProducersOrder)
{
    constexpr int kProducers = 8;
    constexpr int kPerProducer = 3000;
    constexpr int kAheadPerProducer = 1000; // 8000 waiting before the first pop
    PreAllocatedAtomicQueue<uint32_t> queue(PreAllocatedAtomicStack<uint32_t>::kGrowByTotal, 2048);
    std::atomic<int> producersAhead{0};
    std::atomic<int> producersDone{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                if (queue.push(uint32_t(p) << 24 | uint32_t(i)) != 0)
                    return;
                if (i + 1 == kAheadPerProducer)
                    ++producersAhead;
            }
            ++producersDone;
        });
    }
    while (producersAhead.load() < kProducers)
        std::this_thread::yield();
    std::vector<int> next(kProducers, 0);
    int taken = 0;
    bool inOrder = true;
    for (;;) {
        const bool finished = producersDone.load() == kProducers;
        uint32_t value = 0;
        while (queue.pop(value)) {
            const uint32_t producer = value >> 24;
            inOrder = inOrder && producer < kProducers && int(value & 0xFFFFFF) == next[producer];
            if (producer < kProducers)
                ++next[producer];
            ++taken;
        }
        if (finished)
            break;
        std::this_thread::yield();
    }
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(taken, kProducers * kPerProducer);
    EXPECT_EQ(queue.input().refusedPushes(), 0u);
    EXPECT_GT(queue.input().totalNodes(), 2048u);
    EXPECT_TRUE(queue.empty());
}

} // namespace preallocated_stack_test
