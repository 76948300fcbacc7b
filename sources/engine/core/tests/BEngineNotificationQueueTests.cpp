#include "engine/core/BEngineNotificationQueue.h"

#include "SteppedTimers.h"
#include "uia/MonotonicClock.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace {

using testing_support::SteppedClock;

// A clock the test sets, also backwards: two producers may stamp their
// records in one order and publish them in the other.
class SetClock final : public OV::UIA::MonotonicClock {
public:
    int64_t now() const override { return now_; }
    void setMs(int64_t ms) { now_ = ms * kTicksPerMillisecond; }

private:
    int64_t now_ = 1;
};

BEngineNotification Record(int32_t kind, int32_t about0 = 0, int32_t value = 0)
{
    BEngineNotification record;
    record.kind = kind;
    record.about[0] = about0;
    record.SetPayload(value);
    return record;
}

struct Received {
    int32_t kind;
    int32_t about0;
    int32_t value;
    bool operator==(const Received&) const = default;
};

// A queue whose dispatch writes down what left it.
struct RecordingQueue {
    explicit RecordingQueue(const OV::UIA::MonotonicClock& clock)
        : queue([this](const BEngineNotification& r) { out.push_back({r.kind, r.about[0], r.GetPayload<int32_t>()}); },
                clock)
    {
    }
    std::vector<Received> out;
    BEngineNotificationQueue queue;
};

TEST(BEngineNotificationQueue, KeepsTenThousandRecordsAndDropsTheNext)
{
    SteppedClock clock;
    RecordingQueue q(clock);
    for (int32_t i = 0; i < 10000; ++i)
        ASSERT_TRUE(q.queue.Push(Record(401, 0, i))) << i;
    EXPECT_FALSE(q.queue.Push(Record(401, 0, -1)));
    EXPECT_EQ(q.queue.GetRefusedCount(), 1u);

    // The drain tells the log what was lost, once.
    testing::internal::CaptureStderr();
    q.queue.Drain();
    q.queue.Drain();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Notifications: records refused while the ring was full: 1\n");
    ASSERT_EQ(q.out.size(), 10000u);
    for (int32_t i = 0; i < 10000; ++i)
        ASSERT_EQ(q.out[size_t(i)].value, i);
    // One drain frees the ring, across its wrap.
    for (int32_t i = 0; i < 10000; ++i)
        ASSERT_TRUE(q.queue.Push(Record(401, 0, i))) << i;
    EXPECT_FALSE(q.queue.Push(Record(401)));
}

TEST(BEngineNotificationQueue, CoalescedRecordsGoOutOnceAsTheNewestWhenOlderThan200Ms)
{
    SetClock clock;
    RecordingQueue q(clock);
    clock.setMs(1000);
    ASSERT_TRUE(q.queue.Push(Record(402, 5, 1)));
    clock.setMs(1150);
    ASSERT_TRUE(q.queue.Push(Record(402, 5, 2)));
    // Drained every millisecond: the later one leaves at 201 ms of age, alone.
    int64_t leftAt = -1;
    for (int64_t ms = 1150; ms <= 1500 && leftAt < 0; ++ms) {
        clock.setMs(ms);
        q.queue.Drain();
        if (!q.out.empty())
            leftAt = ms;
    }
    EXPECT_EQ(leftAt, 1351);
    EXPECT_EQ(q.out, (std::vector<Received>{{402, 5, 2}}));
    EXPECT_EQ(q.queue.GetPendingCount(), 0u);
    clock.setMs(2000);
    q.queue.Drain();
    EXPECT_EQ(q.out.size(), 1u);
}

TEST(BEngineNotificationQueue, AnOlderCoalescedRecordThanThePendingOneIsIgnored)
{
    SetClock clock;
    RecordingQueue q(clock);
    clock.setMs(1100);
    ASSERT_TRUE(q.queue.Push(Record(650, 1, 1)));
    q.queue.Drain();
    // Stamped before the pending one, published after it.
    clock.setMs(1050);
    ASSERT_TRUE(q.queue.Push(Record(650, 1, 2)));
    clock.setMs(1301);
    q.queue.Drain();
    EXPECT_EQ(q.out, (std::vector<Received>{{650, 1, 1}}));
}

TEST(BEngineNotificationQueue, OtherKindsGoOutAtOnceInPushOrderAndKeysApartInKeyOrder)
{
    SetClock clock;
    RecordingQueue q(clock);
    clock.setMs(1000);
    const std::array<int32_t, 11> kinds = {401, 402, 513, 514, 408, 409, 515, 516, 517, 518, 519};
    for (size_t i = 0; i < kinds.size(); ++i)
        ASSERT_TRUE(q.queue.Push(Record(kinds[i], 3, int32_t(i))));
    // The same kind for two instruments: two keys, the negative index first.
    ASSERT_TRUE(q.queue.Push(Record(402, -1, 20)));
    q.queue.Drain();
    EXPECT_EQ(q.out, (std::vector<Received>{{401, 3, 0},
                                            {513, 3, 2},
                                            {514, 3, 3},
                                            {409, 3, 5},
                                            {515, 3, 6},
                                            {516, 3, 7},
                                            {517, 3, 8},
                                            {518, 3, 9},
                                            {519, 3, 10}}));
    q.out.clear();
    clock.setMs(1201);
    q.queue.Drain();
    EXPECT_EQ(q.out, (std::vector<Received>{{402, -1, 20}, {402, 3, 1}, {408, 3, 4}}));
}

TEST(BEngineNotificationQueue, WhileHeldNothingGoesOutAndTheRingFills)
{
    SteppedClock clock;
    RecordingQueue q(clock);
    {
        const auto outer = q.queue.Hold();
        {
            const auto inner = q.queue.Hold();
            EXPECT_EQ(q.queue.GetHoldCount(), 2);
        }
        int32_t accepted = 0;
        while (q.queue.Push(Record(401, 0, accepted)))
            ++accepted;
        EXPECT_EQ(accepted, 10000);
        q.queue.Drain();
        EXPECT_TRUE(q.out.empty());
        EXPECT_EQ(q.queue.GetHoldCount(), 1);
    }
    EXPECT_EQ(q.queue.GetHoldCount(), 0);
    q.queue.Drain();
    EXPECT_EQ(q.out.size(), 10000u);
}

// A record's work that runs a window lets the timer tick inside it: that
// drain hands on nothing, and what waits goes out after the work, in order,
// from the ring and from the pending map alike.
TEST(BEngineNotificationQueue, ADrainInsideARecordsWorkHandsOnNothing)
{
    SetClock clock;
    std::vector<Received> out;
    std::vector<size_t> seenInside;
    BEngineNotificationQueue* self = nullptr;
    BEngineNotificationQueue queue(
        [&](const BEngineNotification& r) {
            out.push_back({r.kind, r.about[0], r.GetPayload<int32_t>()});
            const size_t before = out.size();
            self->Drain();
            seenInside.push_back(out.size() - before);
        },
        clock);
    self = &queue;
    clock.setMs(1000);
    for (const BEngineNotification& r : {Record(402, 1, 1), Record(402, 2, 2), Record(405, 1, 3)})
        ASSERT_TRUE(queue.Push(r));
    queue.Drain();
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(queue.GetPendingCount(), 3u);
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(queue.Push(Record(401, 0, 10 + i)));
    clock.setMs(1201);
    queue.Drain();
    EXPECT_EQ(out, (std::vector<Received>{{401, 0, 10}, {401, 0, 11}, {401, 0, 12}, {402, 1, 1}, {402, 2, 2},
                                          {405, 1, 3}}));
    EXPECT_EQ(seenInside, std::vector<size_t>(6, 0));
    EXPECT_EQ(queue.GetPendingCount(), 0u);
    EXPECT_EQ(queue.GetHoldCount(), 0);
}

TEST(BEngineNotificationQueue, ItsTimerDrainsEvery40Ms)
{
    testing_support::SteppedTimers timers;
    RecordingQueue q(timers.clock());
    ASSERT_TRUE(q.queue.Push(Record(513, 0, 7)));
    EXPECT_TRUE(q.out.empty());
    timers.passes(1);
    EXPECT_EQ(q.out, (std::vector<Received>{{513, 0, 7}}));
    // A coalesced record waits for the tick after it is 200 ms old: the sixth.
    ASSERT_TRUE(q.queue.Push(Record(403, 0, 8)));
    timers.passes(5);
    EXPECT_EQ(q.out.size(), 1u);
    timers.passes(1);
    EXPECT_EQ(q.out.size(), 2u);
}

// Two producer threads and the drain at once: every record arrives once, each
// producer's in its order.
TEST(BEngineNotificationQueue, TwoProducersAndTheDrainLoseAndDuplicateNothing)
{
    constexpr int32_t kEach = 30000;
    std::array<int32_t, 2> next = {0, 0};
    bool inOrder = true;
    int32_t received = 0;
    BEngineNotificationQueue queue(
        [&](const BEngineNotification& r) {
            const int32_t producer = r.about[0];
            inOrder = inOrder && r.about[1] == next[size_t(producer)]++;
            ++received;
        },
        OV::UIA::MonotonicClock::system());
    std::vector<std::thread> producers;
    for (int32_t p = 0; p < 2; ++p) {
        producers.emplace_back([&queue, p] {
            for (int32_t i = 0; i < kEach; ++i) {
                BEngineNotification record;
                record.kind = 513;
                record.about[0] = p;
                record.about[1] = i;
                while (!queue.Push(record))
                    std::this_thread::yield();
            }
        });
    }
    while (received < 2 * kEach) {
        queue.Drain();
        std::this_thread::yield();
    }
    for (std::thread& producer : producers)
        producer.join();
    queue.Drain();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(received, 2 * kEach);
    EXPECT_EQ(next[0], kEach);
    EXPECT_EQ(next[1], kEach);
}

// Three producers and the drain at once, the producers holding back while a
// quarter of the ring is taken: there is room for every push, so none may be
// refused, though a producer's view of the write position goes stale while
// the others and the drain move on.
TEST(BEngineNotificationQueue, ANearlyEmptyRingRefusesNoPushOfManyProducers)
{
    constexpr int32_t kProducers = 3;
    constexpr uint64_t kEach = 2000000;
    constexpr uint64_t kTotal = kProducers * kEach;
    constexpr uint64_t kQuarter = BEngineNotificationQueue::kCapacity / 4;
    constexpr uint64_t kBatch = 100;
    std::atomic<uint64_t> delivered{0};
    BEngineNotificationQueue queue([&](const BEngineNotification&) { delivered.fetch_add(1, std::memory_order_relaxed); },
                                   OV::UIA::MonotonicClock::system());
    std::atomic<bool> start{false};
    std::atomic<uint64_t> accepted{0};
    std::atomic<uint64_t> refused{0};
    std::vector<std::thread> threads;
    for (int32_t p = 0; p < kProducers; ++p) {
        threads.emplace_back([&, p] {
            while (!start.load())
                std::this_thread::yield();
            BEngineNotification record;
            record.kind = 513;
            record.about[0] = p;
            for (uint64_t done = 0; done < kEach; done += kBatch) {
                // Each producer adds at most a batch to what it saw, so the
                // ring never holds more than a quarter.
                for (;;) {
                    const uint64_t in = accepted.load();
                    const uint64_t out = delivered.load();
                    if (in < out || in - out + kProducers * kBatch <= kQuarter)
                        break;
                    std::this_thread::yield();
                }
                for (uint64_t i = 0; i < kBatch; ++i)
                    while (!queue.Push(record))
                        refused.fetch_add(1);
                accepted.fetch_add(kBatch);
            }
        });
    }
    // The drain is the UI thread's; here a thread of its own.
    std::thread drain([&] {
        while (!start.load())
            std::this_thread::yield();
        while (delivered.load() < kTotal)
            queue.Drain();
    });
    start.store(true);
    for (std::thread& thread : threads)
        thread.join();
    drain.join();
    EXPECT_EQ(refused.load(), 0u) << "of " << kTotal << " pushes";
    EXPECT_EQ(queue.GetRefusedCount(), 0u);
    EXPECT_EQ(delivered.load(), kTotal);
}

} // namespace
