#include "scrivointegration/DebuggingMessageRing.h"

namespace ov::scrivo::tessaro_debugging {

// Each cell's sequence says whose turn it is: equal to a write index, free
// for the producer that claims that index; one past it, filled for the reader.
DebuggingMessageRing::DebuggingMessageRing() : cells_(new Cell[kCapacity])
{
    for (size_t i = 0; i < kCapacity; ++i)
        cells_[i].sequence.store(i, std::memory_order_relaxed);
}

bool DebuggingMessageRing::push(const MessageFixedSize& message)
{
    uint64_t index = writeIndex_.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = cells_[index % kCapacity];
        const uint64_t sequence = cell.sequence.load(std::memory_order_acquire);
        if (sequence == index) {
            if (writeIndex_.compare_exchange_weak(index, index + 1, std::memory_order_relaxed)) {
                cell.message = message;
                cell.sequence.store(index + 1, std::memory_order_release);
                return true;
            }
        } else if (sequence < index) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return false;
        } else {
            index = writeIndex_.load(std::memory_order_relaxed);
        }
    }
}

bool DebuggingMessageRing::pop(MessageFixedSize& message)
{
    Cell& cell = cells_[readIndex_ % kCapacity];
    if (cell.sequence.load(std::memory_order_acquire) != readIndex_ + 1)
        return false;
    message = cell.message;
    cell.sequence.store(readIndex_ + kCapacity, std::memory_order_release);
    ++readIndex_;
    return true;
}

} // namespace ov::scrivo::tessaro_debugging
