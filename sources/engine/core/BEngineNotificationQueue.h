#pragma once
// Requests and notifications from scripts and the engine's processing (any
// thread, the audio thread included) to the UI thread: a preallocated ring
// that producers fill without locking or allocating, drained every 40 ms by a
// timer on the UI thread. Each record goes to the engine's request dispatcher;
// the coalesced kinds wait in a map, newest per key, until 200 ms old.

#include "engine/core/BEngineNotification.h"
#include "engine/core/Timer.h"
#include "engine/sync/UsageGuard.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace OV::UIA {
class MonotonicClock;
}

class BEngineNotificationQueue {
public:
    static constexpr int32_t kSlots = 10001;
    // One slot always stays free.
    static constexpr int32_t kCapacity = kSlots - 1;
    static constexpr int32_t kCellBytes = 704;
    static constexpr uint32_t kDrainPeriodMs = 40;
    // A coalesced record goes out once its age in whole milliseconds is above this.
    static constexpr uint64_t kCoalesceMs = 200;

    using Dispatch = std::function<void(const BEngineNotification&)>;

    struct Key {
        int32_t kind;
        int32_t about[4];
    };
    // Kind first, then the about values, each as a signed number.
    struct KeyLess {
        bool operator()(const Key& a, const Key& b) const;
    };

    // UI thread. The dispatch receives every record that leaves the queue;
    // time stamps and ages are read from `clock` (100 ns units).
    BEngineNotificationQueue(Dispatch dispatch, const OV::UIA::MonotonicClock& clock);
    BEngineNotificationQueue(const BEngineNotificationQueue&) = delete;
    BEngineNotificationQueue& operator=(const BEngineNotificationQueue&) = delete;
    ~BEngineNotificationQueue();

    // Any thread, any number at once; stamps the record. False when the ring
    // is full: the record is dropped and counted, and the next drain logs
    // how many went.
    bool Push(const BEngineNotification& record);
    // UI thread. While a guard lives the drain hands on nothing.
    [[nodiscard]] UsageGuard Hold() { return UsageGuard(holdCount_); }
    // UI thread, the timer's tick: hands on what waits, oldest first, and the
    // coalesced records that are old enough, in key order.
    void Drain();

    int32_t GetHoldCount() const { return holdCount_.load(std::memory_order_relaxed); }
    // Records refused since the queue was made.
    uint32_t GetRefusedCount() const { return refused_.load(std::memory_order_relaxed); }
    size_t GetPendingCount() const { return pending_.size(); }

private:
    // The cell's sequence less its index (through atomic_ref): zeroed memory
    // is then a ring whose every cell is free for its first write.
    struct Cell {
        uint64_t turn;
        BEngineNotification record;
    };
    static_assert(sizeof(Cell) == kCellBytes, "a ring cell is 704 bytes");
    struct CellsDeleter {
        void operator()(Cell* cells) const;
    };

    uint64_t LoadSequence(uint64_t index) const;
    void StoreSequence(uint64_t index, uint64_t sequence);
    // Counts the refusal; false.
    bool Refuse();
    void Coalesce(const BEngineNotification& record);

    // Zeroed pages: a cell's page becomes resident with the first record
    // that passes through it.
    std::unique_ptr<Cell[], CellsDeleter> cells_;
    alignas(64) std::atomic<uint64_t> writeIndex_{0};
    alignas(64) std::atomic<uint64_t> readIndex_{0};
    std::atomic<uint32_t> refused_{0};
    alignas(64) std::map<Key, BEngineNotification, KeyLess> pending_;
    Dispatch dispatch_;
    const OV::UIA::MonotonicClock& clock_;
    std::atomic<int32_t> holdCount_{0};
    // What the drain has logged of refused_.
    uint32_t reportedRefusals_ = 0;
    // Last: it ticks only into a queue that is whole.
    Timer timer_;
};
