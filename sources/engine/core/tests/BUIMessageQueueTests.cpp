#include "engine/core/BUIMessageQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

BUIMessage Message(int32_t code, int32_t value = 0)
{
    BUIMessage message;
    message.code = code;
    message.values[0] = value;
    return message;
}

TEST(BUIMessageQueue, RoutesUsageCodesAndKeepsTheOrder)
{
    BUIMessageQueue queue(nullptr);
    std::vector<int32_t> usage;
    std::vector<int32_t> instrument;
    queue.SetUsageSink([&](const BUIMessage& m) { usage.push_back(m.code); });
    queue.SetInstrumentSink([&](const BUIMessage& m) { instrument.push_back(m.code); });

    for (int32_t code : {401, 402, 405, 408, 409, 650, 651, 10})
        ASSERT_TRUE(queue.Post(Message(code)));
    EXPECT_EQ(queue.Drain(), 8);
    EXPECT_EQ(usage, (std::vector<int32_t>{402, 405, 408, 650}));
    EXPECT_EQ(instrument, (std::vector<int32_t>{401, 409, 651, 10}));
    EXPECT_EQ(queue.Drain(), 0);
}

TEST(BUIMessageQueue, HoldsItsCapacityAndRefusesMore)
{
    BUIMessageQueue queue(nullptr);
    for (int32_t i = 0; i < BUIMessageQueue::kCapacity; ++i)
        ASSERT_TRUE(queue.Post(Message(1, i))) << i;
    EXPECT_FALSE(queue.Post(Message(1, -1)));

    int32_t expected = 0;
    bool inOrder = true;
    queue.SetInstrumentSink([&](const BUIMessage& m) { inOrder = inOrder && m.values[0] == expected++; });
    EXPECT_EQ(queue.Drain(), BUIMessageQueue::kCapacity);
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(queue.Post(Message(1))); // room again, across the wrap
    EXPECT_EQ(queue.Drain(), 1);
}

TEST(BUIMessageQueue, ManyProducersLoseNothing)
{
    BUIMessageQueue queue(nullptr);
    constexpr int32_t kProducers = 4;
    constexpr int32_t kEach = 2000;
    std::vector<int32_t> next(kProducers, 0);
    bool inOrder = true;
    int32_t received = 0;
    queue.SetInstrumentSink([&](const BUIMessage& m) {
        inOrder = inOrder && m.values[0] == next[m.code]++;
        ++received;
    });
    std::vector<std::thread> producers;
    for (int32_t p = 0; p < kProducers; ++p) {
        producers.emplace_back([&queue, p] {
            for (int32_t i = 0; i < kEach; ++i)
                while (!queue.Post(Message(p, i)))
                    std::this_thread::yield();
        });
    }
    while (received < kProducers * kEach)
        queue.Drain();
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(queue.Drain(), 0);
}

} // namespace
