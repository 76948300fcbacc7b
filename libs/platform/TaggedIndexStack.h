#pragma once
// A lock-free LIFO of slot indices over slots that its owner keeps. The head
// is one 64-bit word of a 32-bit slot index and a 32-bit tag advanced on
// every change, so a slot that was popped and pushed back between another
// thread's read of the head and its compare-and-swap is never taken for the
// old head. An index, not an address, sits beside the tag: addresses of
// 57-bit address spaces leave no spare bits for one.
//
// `Links` maps a slot index to the slot's link word (`links[index]` is a
// std::atomic<uint32_t>&): a plain array for slots in one array, or a table
// of blocks for a pool that grows. Links are never freed while the stack is
// in use: a thread may read the link of a slot another thread just took.

#include <atomic>
#include <cstdint>
#include <utility>

namespace platform {

template <class Links>
class BasicTaggedIndexStack {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    // Several stacks may share one set of links as long as a slot sits on
    // one stack at a time.
    explicit BasicTaggedIndexStack(Links links) : links_(std::move(links)) {}
    BasicTaggedIndexStack(const BasicTaggedIndexStack&) = delete;
    BasicTaggedIndexStack& operator=(const BasicTaggedIndexStack&) = delete;

    // The slot must not be on any stack. What was written to the slot before
    // is visible to the thread that pops it.
    void Push(uint32_t index) noexcept { PushChain(index, index); }

    // Pushes the slots first to last, already linked from first to last
    // through their links, in one step.
    void PushChain(uint32_t first, uint32_t last) noexcept
    {
        uint64_t old = head_.load(std::memory_order_acquire);
        for (;;) {
            links_[last].store(Index(old), std::memory_order_relaxed);
            if (head_.compare_exchange_weak(old, Advance(old, first), std::memory_order_acq_rel,
                                            std::memory_order_acquire))
                return;
        }
    }

    // The top slot, or kNone when the stack is empty.
    uint32_t Pop() noexcept
    {
        uint64_t old = head_.load(std::memory_order_acquire);
        for (;;) {
            const uint32_t top = Index(old);
            if (top == kNone)
                return kNone;
            // May read the link of a slot another thread has taken meanwhile:
            // the tag then differs and the exchange fails.
            const uint32_t next = links_[top].load(std::memory_order_relaxed);
            if (head_.compare_exchange_weak(old, Advance(old, next), std::memory_order_acq_rel,
                                            std::memory_order_acquire))
                return top;
        }
    }

    // Empties the stack in one step and returns the former top (kNone when
    // empty); the caller walks the slots with Next.
    uint32_t TakeAll() noexcept
    {
        uint64_t old = head_.load(std::memory_order_acquire);
        for (;;) {
            if (Index(old) == kNone)
                return kNone;
            if (head_.compare_exchange_weak(old, Advance(old, kNone), std::memory_order_acq_rel,
                                            std::memory_order_acquire))
                return Index(old);
        }
    }

    uint32_t Next(uint32_t index) const noexcept { return links_[index].load(std::memory_order_acquire); }
    bool IsEmpty() const noexcept { return Index(head_.load(std::memory_order_acquire)) == kNone; }

private:
    static uint32_t Index(uint64_t word) noexcept { return uint32_t(word); }
    static uint64_t Advance(uint64_t word, uint32_t index) noexcept
    {
        return (((word >> 32) + 1) << 32) | index;
    }

    std::atomic<uint64_t> head_{kNone};
    Links links_;
};

// Slots in one array of link words.
using TaggedIndexStack = BasicTaggedIndexStack<std::atomic<uint32_t>*>;

} // namespace platform
