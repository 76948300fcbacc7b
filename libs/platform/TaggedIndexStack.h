#pragma once
// A lock-free LIFO of slot indices over a fixed array of slots that its owner
// keeps. The head is one 64-bit word of a 32-bit slot index and a 32-bit tag
// advanced on every change, so a slot that was popped and pushed back between
// another thread's read of the head and its compare-and-swap is never taken
// for the old head. An index, not an address, sits beside the tag: addresses
// of 57-bit address spaces leave no spare bits for one.

#include <atomic>
#include <cstdint>

namespace platform {

class TaggedIndexStack {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    // `links` holds one entry per slot. Several stacks may share it as long as
    // a slot sits on one stack at a time.
    explicit TaggedIndexStack(std::atomic<uint32_t>* links) : links_(links) {}
    TaggedIndexStack(const TaggedIndexStack&) = delete;
    TaggedIndexStack& operator=(const TaggedIndexStack&) = delete;

    // The slot must not be on any stack. What was written to the slot before
    // is visible to the thread that pops it.
    void Push(uint32_t index) noexcept;
    // The top slot, or kNone when the stack is empty.
    uint32_t Pop() noexcept;
    // Empties the stack in one step and returns the former top (kNone when
    // empty); the caller walks the slots with Next.
    uint32_t TakeAll() noexcept;
    uint32_t Next(uint32_t index) const noexcept { return links_[index].load(std::memory_order_acquire); }
    bool IsEmpty() const noexcept { return Index(head_.load(std::memory_order_acquire)) == kNone; }

private:
    static uint32_t Index(uint64_t word) noexcept { return uint32_t(word); }
    static uint64_t Advance(uint64_t word, uint32_t index) noexcept
    {
        return (((word >> 32) + 1) << 32) | index;
    }

    std::atomic<uint64_t> head_{kNone};
    std::atomic<uint32_t>* links_;
};

} // namespace platform
