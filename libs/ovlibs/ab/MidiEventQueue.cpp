#include "ab/MidiEventQueue.h"

#include <cstddef>
#include <new>

namespace OV::AB {

namespace {

// A list word: the first slot's index in the low half, a tag in the high
// half. Every pop or take advances the tag, so a slot that left and came back
// between a thread's load and its compare-and-swap fails the swap.
constexpr uint32_t queueWordIndex(uint32_t word) noexcept { return word & 0xFFFFu; }
constexpr uint32_t queueWordTag(uint32_t word) noexcept { return word >> 16; }
constexpr uint32_t makeQueueWord(uint32_t tag, uint32_t index) noexcept { return ((tag & 0xFFFFu) << 16) | index; }

} // namespace

// Each slot fills a cache line of its own, so producers writing neighbouring
// slots do not contend; the two list words sit on lines of their own too.
struct MidiEventQueue::Storage {
    struct alignas(64) Slot {
        // Read by a popping producer while another thread may rewrite it;
        // the tag check throws such a read away.
        std::atomic<uint16_t> next{kSlots};
        MidiEvent event;
    };

    alignas(64) std::atomic<uint32_t> pending{kSlots};
    Slot slots[kSlots];
    alignas(64) std::atomic<uint32_t> free{kSlots};
};

MidiEventQueue::MidiEventQueue() : storage_(std::make_unique<Storage>())
{
    static_assert(offsetof(Storage, slots) >= 64 && offsetof(Storage, slots) % 64 == 0);
    static_assert(sizeof(Storage::Slot) == 64);
    // Slot 0 first, so slot 499 is the first taken.
    for (uint16_t slot = 0; slot < kSlots; ++slot) {
        storage_->slots[slot].next.store(uint16_t(queueWordIndex(storage_->free.load(std::memory_order_relaxed))),
                                         std::memory_order_relaxed);
        storage_->free.store(makeQueueWord(0, slot), std::memory_order_relaxed);
    }
}

MidiEventQueue::~MidiEventQueue() = default;

bool MidiEventQueue::push(const MidiEvent& event) noexcept
{
    Storage& s = *storage_;
    uint32_t word = s.free.load(std::memory_order_acquire);
    uint32_t slot;
    for (;;) {
        slot = queueWordIndex(word);
        if (slot == kSlots) return false;
        const uint32_t next = s.slots[slot].next.load(std::memory_order_relaxed);
        if (s.free.compare_exchange_weak(word, makeQueueWord(queueWordTag(word) + 1, next),
                                         std::memory_order_acquire, std::memory_order_acquire))
            break;
    }
    s.slots[slot].event = event;
    word = s.pending.load(std::memory_order_relaxed);
    do
        s.slots[slot].next.store(uint16_t(queueWordIndex(word)), std::memory_order_relaxed);
    while (!s.pending.compare_exchange_weak(word, makeQueueWord(queueWordTag(word), slot), std::memory_order_release,
                                            std::memory_order_relaxed));
    return true;
}

uint16_t MidiEventQueue::takePending() noexcept
{
    Storage& s = *storage_;
    uint32_t word = s.pending.load(std::memory_order_relaxed);
    do
        if (queueWordIndex(word) == kSlots) return kSlots;
    while (!s.pending.compare_exchange_weak(word, makeQueueWord(queueWordTag(word) + 1, kSlots),
                                            std::memory_order_acquire, std::memory_order_relaxed));
    // The chain runs newest first; turn it round.
    uint16_t oldest = kSlots;
    for (uint16_t slot = uint16_t(queueWordIndex(word)); slot != kSlots;) {
        const uint16_t next = s.slots[slot].next.load(std::memory_order_relaxed);
        s.slots[slot].next.store(oldest, std::memory_order_relaxed);
        oldest = slot;
        slot = next;
    }
    return oldest;
}

uint16_t MidiEventQueue::releaseAndNext(uint16_t slot) noexcept
{
    Storage& s = *storage_;
    const uint16_t after = s.slots[slot].next.load(std::memory_order_relaxed);
    uint32_t word = s.free.load(std::memory_order_relaxed);
    do
        s.slots[slot].next.store(uint16_t(queueWordIndex(word)), std::memory_order_relaxed);
    while (!s.free.compare_exchange_weak(word, makeQueueWord(queueWordTag(word), slot), std::memory_order_release,
                                         std::memory_order_relaxed));
    return after;
}

const MidiEvent& MidiEventQueue::eventAt(uint16_t slot) const noexcept { return storage_->slots[slot].event; }

} // namespace OV::AB
