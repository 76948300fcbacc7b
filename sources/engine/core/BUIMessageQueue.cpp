/*
 * Carries messages through a ring that many threads may fill and one thread empties. Post claims a
 * position by moving the write index, copies the message in and then publishes it through the
 * cell's sequence; Drain waits for that sequence, copies the message out and frees the cell for
 * the next lap.
 */
#include "engine/core/BUIMessageQueue.h"

#include "engine/core/BEngine.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <type_traits>

// Each cell's sequence tells whose turn it is: equal to a write position when
// the cell is free for that write, one more when it holds that write's message.

static_assert(std::is_aggregate_v<BUIMessage> && std::is_trivially_destructible_v<BUIMessage>,
              "ring cells live in zeroed memory without construction");

BUIMessageQueue::BUIMessageQueue(BEngine* engine)
    : engine_(engine), cells_(static_cast<Cell*>(std::calloc(kCapacity, sizeof(Cell))))
{
    if (cells_ == nullptr)
        throw std::bad_alloc();
}

void BUIMessageQueue::CellsDeleter::operator()(Cell* cells) const
{
    std::free(cells);
}

uint64_t BUIMessageQueue::LoadSequence(uint64_t index) const
{
    // A zeroed cell 5 reads as sequence 5, free for write 5. Posting makes it 6, draining 10006,
    // which is the next write position to land on cell 5.
    return std::atomic_ref<uint64_t>(cells_[index].turn).load(std::memory_order_acquire) + index;
}

void BUIMessageQueue::StoreSequence(uint64_t index, uint64_t sequence)
{
    std::atomic_ref<uint64_t>(cells_[index].turn).store(sequence - index, std::memory_order_release);
}

BUIMessageQueue::~BUIMessageQueue() = default;

bool BUIMessageQueue::Post(const BUIMessage& message)
{
    uint64_t position = writeIndex_.load(std::memory_order_relaxed);
    for (;;) {
        const uint64_t index = position % kCapacity;
        const uint64_t sequence = LoadSequence(index);
        if (sequence == position) {
            // A failed exchange reloads the position, so the loop just tries again. Relaxed order
            // is enough because the release store below publishes the message.
            if (writeIndex_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                cells_[index].message = message;
                StoreSequence(index, position + 1);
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
        const uint64_t index = position % kCapacity;
        // Also stops at a cell that is claimed but not yet published, even if later cells are
        // ready, which keeps the order.
        if (LoadSequence(index) != position + 1)
            return taken;
        // Copied before the cell is freed, since a producer may overwrite it right after; a sink
        // can therefore post again.
        const BUIMessage message = cells_[index].message;
        readIndex_.store(position + 1, std::memory_order_relaxed);
        StoreSequence(index, position + kCapacity);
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
