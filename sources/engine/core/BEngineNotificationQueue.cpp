#include "engine/core/BEngineNotificationQueue.h"

#include "gp/LogChannel.h"
#include "uia/MonotonicClock.h"

#include <fmt/format.h>

#include <cstdlib>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

// Each cell's sequence tells whose turn it is: equal to a write position when
// the cell is free for that write, one more when it holds that write's record.
// Script threads and the audio thread push at once, so a producer claims its
// position by compare-and-swap and publishes the cell by its sequence.

static_assert(std::is_trivially_copyable_v<BEngineNotification> &&
                  std::is_trivially_destructible_v<BEngineNotification>,
              "ring cells live in zeroed memory without construction");

bool BEngineNotificationQueue::KeyLess::operator()(const Key& a, const Key& b) const
{
    return std::tie(a.kind, a.about[0], a.about[1], a.about[2], a.about[3]) <
           std::tie(b.kind, b.about[0], b.about[1], b.about[2], b.about[3]);
}

BEngineNotificationQueue::BEngineNotificationQueue(Dispatch dispatch, const OV::UIA::MonotonicClock& clock)
    : cells_(static_cast<Cell*>(std::calloc(kSlots, sizeof(Cell)))), dispatch_(std::move(dispatch)),
      clock_(clock), timer_(kDrainPeriodMs, [this] { Drain(); })
{
    if (cells_ == nullptr)
        throw std::bad_alloc();
}

BEngineNotificationQueue::~BEngineNotificationQueue() = default;

void BEngineNotificationQueue::CellsDeleter::operator()(Cell* cells) const
{
    std::free(cells);
}

uint64_t BEngineNotificationQueue::LoadSequence(uint64_t index) const
{
    return std::atomic_ref<uint64_t>(cells_[index].turn).load(std::memory_order_acquire) + index;
}

void BEngineNotificationQueue::StoreSequence(uint64_t index, uint64_t sequence)
{
    std::atomic_ref<uint64_t>(cells_[index].turn).store(sequence - index, std::memory_order_release);
}

bool BEngineNotificationQueue::Push(const BEngineNotification& record)
{
    const uint64_t stamp = static_cast<uint64_t>(clock_.now());
    uint64_t position = writeIndex_.load(std::memory_order_relaxed);
    for (;;) {
        const uint64_t read = readIndex_.load(std::memory_order_acquire);
        // Other producers and the drain may have passed the position while
        // it was read: it is stale, not a full ring. The write index is never
        // behind a read index seen, so one fresh look suffices.
        if (position < read) {
            position = writeIndex_.load(std::memory_order_relaxed);
            continue;
        }
        // The reader frees a cell before it moves its index past it, so a
        // position within the capacity of the read index finds its cell free.
        if (position - read >= uint64_t(kCapacity))
            return Refuse();
        const uint64_t index = position % kSlots;
        const uint64_t sequence = LoadSequence(index);
        if (sequence == position) {
            if (writeIndex_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                BEngineNotification& cell = cells_[index].record;
                cell = record;
                cell.timeStamp = stamp;
                StoreSequence(index, position + 1);
                return true;
            }
        } else if (sequence < position) {
            // The record of a lap ago is still there.
            return Refuse();
        } else {
            position = writeIndex_.load(std::memory_order_relaxed);
        }
    }
}

bool BEngineNotificationQueue::Refuse()
{
    refused_.fetch_add(1, std::memory_order_relaxed);
    return false;
}

void BEngineNotificationQueue::Coalesce(const BEngineNotification& record)
{
    const Key key{record.kind, {record.about[0], record.about[1], record.about[2], record.about[3]}};
    auto [entry, inserted] = pending_.try_emplace(key, record);
    if (!inserted && entry->second.timeStamp < record.timeStamp)
        entry->second = record;
}

void BEngineNotificationQueue::Drain()
{
    if (holdCount_.load(std::memory_order_acquire) > 0)
        return;
    // A record's work may run a window of its own (a purge's progress, a
    // load's message), whose loop ticks the timer again: that drain hands on
    // nothing, so that no work starts inside another and the walk of the
    // pending map is not changed under it. The rest goes on after it.
    const UsageGuard draining = Hold();
    // The producers may not write to the log: the drain tells of what they lost.
    const uint32_t refused = refused_.load(std::memory_order_relaxed);
    if (refused != reportedRefusals_) {
        OV::GP::debugPrint("+Notifications",
                           fmt::format("records refused while the ring was full: {}", refused - reportedRefusals_));
        reportedRefusals_ = refused;
    }
    for (;;) {
        const uint64_t position = readIndex_.load(std::memory_order_relaxed);
        const uint64_t index = position % kSlots;
        if (LoadSequence(index) != position + 1)
            break;
        const BEngineNotification record = cells_[index].record;
        StoreSequence(index, position + kSlots);
        readIndex_.store(position + 1, std::memory_order_release);
        if (BEngineNotification::IsCoalesced(record.kind))
            Coalesce(record);
        else if (dispatch_)
            dispatch_(record);
    }

    const uint64_t now = static_cast<uint64_t>(clock_.now());
    for (auto entry = pending_.begin(); entry != pending_.end();) {
        const uint64_t stamp = entry->second.timeStamp;
        const uint64_t ageMs = now > stamp ? (now - stamp) / 10000 : 0;
        if (ageMs <= kCoalesceMs) {
            ++entry;
            continue;
        }
        const BEngineNotification record = entry->second;
        entry = pending_.erase(entry);
        if (dispatch_)
            dispatch_(record);
    }
}
