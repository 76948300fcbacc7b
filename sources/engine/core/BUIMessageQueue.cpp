#include "engine/core/BUIMessageQueue.h"

#include "engine/core/BEngine.h"

// Each cell's sequence tells whose turn it is: equal to a write position when
// the cell is free for that write, one more when it holds that write's message.

BUIMessageQueue::BUIMessageQueue(BEngine* engine) : engine_(engine), cells_(new Cell[kCapacity])
{
    for (int32_t i = 0; i < kCapacity; ++i)
        cells_[i].sequence.store(static_cast<uint64_t>(i), std::memory_order_relaxed);
}

BUIMessageQueue::~BUIMessageQueue() = default;

bool BUIMessageQueue::Post(const BUIMessage& message)
{
    uint64_t position = writeIndex_.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = cells_[position % kCapacity];
        const uint64_t sequence = cell.sequence.load(std::memory_order_acquire);
        if (sequence == position) {
            if (writeIndex_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                cell.message = message;
                cell.sequence.store(position + 1, std::memory_order_release);
                return true;
            }
        } else if (sequence < position) {
            return false; // the reader has not freed this cell yet: full
        } else {
            position = writeIndex_.load(std::memory_order_relaxed);
        }
    }
}

int32_t BUIMessageQueue::Drain()
{
    int32_t taken = 0;
    for (;;) {
        const uint64_t position = readIndex_.load(std::memory_order_relaxed);
        Cell& cell = cells_[position % kCapacity];
        if (cell.sequence.load(std::memory_order_acquire) != position + 1)
            return taken;
        const BUIMessage message = cell.message;
        readIndex_.store(position + 1, std::memory_order_relaxed);
        cell.sequence.store(position + kCapacity, std::memory_order_release);
        ++taken;
        if (message.code == BUIMessage::kParameterFollowUp) {
            if (engine_ != nullptr)
                engine_->RunParameterFollowUp(message);
            continue;
        }
        const Sink& sink = IsUsageCode(message.code) ? usageSink_ : instrumentSink_;
        if (sink)
            sink(message);
    }
}
