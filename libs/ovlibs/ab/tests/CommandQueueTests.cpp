/*
 * Checks that the command queue hands over accepted commands once and in order, and refuses a push
 * when it is full. Each test command carries its producer and sequence number, which the draining
 * side compares with what it expects next.
 */
#include "ab/CommandQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using OV::AB::ClockCommand;
using OV::AB::CommandQueue;

// The two signature fields serve as labels here; the queue only has to carry them.
ClockCommand numbered(uint32_t producer, uint32_t sequence)
{
    return ClockCommand{.numerator = producer, .denominator = sequence};
}

TEST(CommandQueue, DrainsInPushOrderAndDropsWhatFindsNoNode)
{
    CommandQueue queue;
    // Filling the queue again in later rounds works only if draining gives the nodes back.
    for (uint32_t round = 0; round < 3; ++round) {
        for (uint32_t i = 0; i < CommandQueue::kCapacity; ++i) EXPECT_TRUE(queue.push(numbered(round, i)));
        EXPECT_FALSE(queue.push(numbered(round, 999)));
        std::vector<uint32_t> order;
        EXPECT_EQ(queue.drain([&](const ClockCommand& c) { order.push_back(*c.denominator); }),
                  CommandQueue::kCapacity);
        ASSERT_EQ(order.size(), CommandQueue::kCapacity);
        for (uint32_t i = 0; i < CommandQueue::kCapacity; ++i) EXPECT_EQ(order[i], i) << round;
    }
    EXPECT_EQ(queue.drain([](const ClockCommand&) {}), 0u);
}

// Four threads push while a fifth drains: every accepted command arrives
// once, and each thread's commands in the order it pushed them.
TEST(CommandQueue, ConcurrentPushersLoseNothingTheyWereToldWasTaken)
{
    constexpr uint32_t kProducers = 4;
    constexpr uint32_t kPerProducer = 20000;
    CommandQueue queue;
    std::atomic<uint32_t> producersDone{0};
    std::vector<std::thread> producers;
    for (uint32_t p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            // A refused push leaves i as it is, so the same number is tried again and the sequence
            // has no gaps.
            for (uint32_t i = 0; i < kPerProducer;)
                if (queue.push(numbered(p, i)))
                    ++i;
                else
                    std::this_thread::yield();
            producersDone.fetch_add(1);
        });

    std::vector<uint32_t> next(kProducers, 0);
    uint32_t outOfOrder = 0;
    const auto apply = [&](const ClockCommand& c) {
        // A lost, repeated or swapped command breaks the expected sequence and is counted.
        if (*c.denominator != next[*c.numerator]) ++outOfOrder;
        next[*c.numerator] = *c.denominator + 1;
    };
    while (producersDone.load() < kProducers) queue.drain(apply);
    // Takes what was pushed after the last drain in the loop began; all producers have finished
    // pushing by now, so nothing can follow.
    queue.drain(apply);
    for (std::thread& t : producers) t.join();

    EXPECT_EQ(outOfOrder, 0u);
    EXPECT_EQ(next, std::vector<uint32_t>(kProducers, kPerProducer));
}

} // namespace
