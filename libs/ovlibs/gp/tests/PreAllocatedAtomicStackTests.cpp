#include "gp/PreAllocatedAtomicStack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using OV::GP::PreAllocatedAtomicQueue;
using OV::GP::PreAllocatedAtomicStack;

TEST(PreAllocatedAtomicStack, GrowthPolicies)
{
    struct Case {
        int32_t policy;
        std::vector<uint32_t> totalsAfterEachPush; // starting from two nodes
        int accepted;
    };
    const Case cases[] = {
        {PreAllocatedAtomicStack<int>::kDouble, {2, 2, 4, 4, 8}, 5},
        {PreAllocatedAtomicStack<int>::kOneMore, {2, 2, 3, 4, 5}, 5},
        {PreAllocatedAtomicStack<int>::kRefuse, {2, 2, 2, 2, 2}, 2},
        {7, {2, 2, 2, 2, 2}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        PreAllocatedAtomicStack<int> stack(c.policy, 2);
        int accepted = 0;
        for (size_t i = 0; i < c.totalsAfterEachPush.size(); ++i) {
            accepted += stack.push(int(i)) ? 1 : 0;
            EXPECT_EQ(stack.totalNodes(), c.totalsAfterEachPush[i]);
        }
        EXPECT_EQ(accepted, c.accepted);
        // Newest first; a popped node is reused before the stack grows again.
        int value = -1;
        ASSERT_TRUE(stack.pop(value));
        EXPECT_EQ(value, c.accepted - 1);
        EXPECT_TRUE(stack.push(99));
        EXPECT_EQ(stack.totalNodes(), c.totalsAfterEachPush.back());
    }

    PreAllocatedAtomicStack<int> empty(PreAllocatedAtomicStack<int>::kDouble, 0);
    EXPECT_TRUE(empty.push(1)); // at least one node when there were none
    EXPECT_EQ(empty.totalNodes(), 1u);
}

TEST(PreAllocatedAtomicQueue, ManyProducersOneConsumerKeepEachProducersOrder)
{
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 20000;
    PreAllocatedAtomicQueue<uint32_t> queue(PreAllocatedAtomicStack<uint32_t>::kDouble, 16);
    std::atomic<int> producersDone{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i)
                ASSERT_TRUE(queue.push(uint32_t(p) << 24 | uint32_t(i)));
            ++producersDone;
        });
    }
    // Each producer's values must come out in its order, each exactly once.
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
    }
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(taken, kProducers * kPerProducer);
    EXPECT_TRUE(queue.empty());
}

} // namespace
