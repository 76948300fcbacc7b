#include "engine/sync/BAsyncCommandQueue.h"

// A bounded queue of cells with a sequence each (D. Vyukov's): producers
// claim a position with one compare-and-swap, so neither the audio thread
// nor the editing thread ever waits for the other.

BAsyncCommandQueue::BAsyncCommandQueue() : cells_(kCapacity) {}

BAsyncCommandQueue::~BAsyncCommandQueue() = default;

bool BAsyncCommandQueue::Post(const BAsyncCommand& command)
{
    size_t position = tail_.load(std::memory_order_relaxed);
    for (;;) {
        const size_t index = position % kCapacity;
        Cell& cell = cells_[index];
        const size_t sequence = SequenceOf(cell).load(std::memory_order_acquire) + index;
        const auto difference = static_cast<std::ptrdiff_t>(sequence - position);
        if (difference == 0) {
            if (tail_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                cell.command = command;
                SequenceOf(cell).store(position + 1 - index, std::memory_order_release);
                return true;
            }
        } else if (difference < 0) {
            // The cell still holds the record of a lap ago: full.
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return false;
        } else {
            position = tail_.load(std::memory_order_relaxed);
        }
    }
}

bool BAsyncCommandQueue::Take(BAsyncCommand& out)
{
    const size_t position = head_.load(std::memory_order_relaxed);
    const size_t index = position % kCapacity;
    Cell& cell = cells_[index];
    if (SequenceOf(cell).load(std::memory_order_acquire) + index != position + 1)
        return false;
    out = cell.command;
    head_.store(position + 1, std::memory_order_relaxed);
    SequenceOf(cell).store(position + kCapacity - index, std::memory_order_release);
    return true;
}

size_t BAsyncCommandQueue::GetPendingCount() const
{
    const size_t tail = tail_.load(std::memory_order_acquire);
    const size_t head = head_.load(std::memory_order_acquire);
    return tail - head;
}
