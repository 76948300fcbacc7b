#include "ab/MidiEventQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using OV::AB::MidiEvent;
using OV::AB::MidiEventQueue;

MidiEvent numberedEvent(uint32_t source, uint32_t number)
{
    MidiEvent event = MidiEvent::makeShort(0, 0, 0x90, 60, 100);
    event.sourceId = source;
    event.hostTime = number;
    return event;
}

std::vector<uint64_t> drainNumbers(MidiEventQueue& queue)
{
    std::vector<uint64_t> numbers;
    const uint32_t count = queue.drain([&](const MidiEvent& event) { numbers.push_back(event.hostTime); });
    EXPECT_EQ(count, numbers.size());
    return numbers;
}

// 500 events fit, the 501st is refused; a drain gives them oldest first and
// frees every slot, so the queue takes 500 again, round after round.
TEST(MidiEventQueue, HoldsFiveHundredAndDrainsInPushOrder)
{
    MidiEventQueue queue;
    EXPECT_TRUE(drainNumbers(queue).empty());
    for (uint32_t round = 0; round < 3; ++round) {
        std::vector<uint64_t> expected;
        for (uint32_t i = 0; i < MidiEventQueue::kSlots; ++i) {
            ASSERT_TRUE(queue.push(numberedEvent(0, round * 1000 + i))) << i;
            expected.push_back(round * 1000 + i);
        }
        EXPECT_FALSE(queue.push(numberedEvent(0, 9999)));
        EXPECT_EQ(drainNumbers(queue), expected);
        EXPECT_TRUE(drainNumbers(queue).empty());
    }
    // Partial rounds mixed with drains keep the order too.
    for (uint32_t i = 0; i < 7; ++i) ASSERT_TRUE(queue.push(numberedEvent(0, i)));
    EXPECT_EQ(drainNumbers(queue), (std::vector<uint64_t>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(MidiEventQueue, KeepsTheWholeRecord)
{
    MidiEventQueue queue;
    MidiEvent event = MidiEvent::makeShort(17, 3, 0xB2, 7, 99);
    event.extra = 0xDEADBEEF;
    event.reserved = 5;
    event.sourceId = 42;
    event.hostTime = 0x123456789ABCull;
    ASSERT_TRUE(queue.push(event));
    MidiEvent got;
    queue.drain([&](const MidiEvent& e) { got = e; });
    EXPECT_EQ(std::memcmp(&got, &event, sizeof(MidiEvent)), 0);
}

// What a drain's callback pushes waits for the next drain; pushing back into
// a full queue from the callback loses nothing, as a held-back event that
// still belongs to a later buffer does.
TEST(MidiEventQueue, PushesDuringADrainWaitForTheNextDrain)
{
    MidiEventQueue queue;
    for (uint32_t i = 0; i < MidiEventQueue::kSlots; ++i) ASSERT_TRUE(queue.push(numberedEvent(0, i)));
    uint32_t refused = 0;
    const uint32_t first = queue.drain([&](const MidiEvent& event) {
        if (!queue.push(numberedEvent(1, event.hostTime + 1000))) ++refused;
    });
    EXPECT_EQ(first, MidiEventQueue::kSlots);
    EXPECT_EQ(refused, 0u);
    const std::vector<uint64_t> second = drainNumbers(queue);
    ASSERT_EQ(second.size(), MidiEventQueue::kSlots);
    for (uint32_t i = 0; i < MidiEventQueue::kSlots; ++i) EXPECT_EQ(second[i], 1000 + i);
}

// Four producers against a consumer that drains all the time: every event
// arrives once and each producer's events keep their order, through far more
// pushes than the 16-bit tags count before they wrap.
TEST(MidiEventQueue, FourProducersEachEventOnceInProducerOrder)
{
    constexpr uint32_t kProducers = 4;
    constexpr uint32_t kPerProducer = 60000;
    MidiEventQueue queue;
    std::atomic<uint32_t> finished{0};
    std::vector<std::thread> producers;
    for (uint32_t p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (uint32_t i = 0; i < kPerProducer; ++i)
                while (!queue.push(numberedEvent(p, i))) std::this_thread::yield();
            finished.fetch_add(1);
        });

    std::vector<uint64_t> nextExpected(kProducers, 0);
    uint64_t received = 0, outOfOrder = 0, strangers = 0;
    auto take = [&](const MidiEvent& event) {
        ++received;
        if (event.sourceId >= kProducers) {
            ++strangers;
            return;
        }
        if (event.hostTime != nextExpected[event.sourceId]) ++outOfOrder;
        nextExpected[event.sourceId] = event.hostTime + 1;
    };
    while (finished.load() < kProducers) queue.drain(take);
    for (auto& producer : producers) producer.join();
    queue.drain(take);

    EXPECT_EQ(received, uint64_t(kProducers) * kPerProducer);
    EXPECT_EQ(outOfOrder, 0u);
    EXPECT_EQ(strangers, 0u);
    for (uint32_t p = 0; p < kProducers; ++p) EXPECT_EQ(nextExpected[p], kPerProducer) << p;
}

} // namespace
