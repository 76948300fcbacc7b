/*
 * Each operation loads the head once, then retries a compare-and-swap that puts a new index under
 * an advanced tag. A failed exchange refreshes old, so no second load is needed.
 */
#include "platform/TaggedIndexStack.h"

namespace platform {

void TaggedIndexStack::Push(uint32_t index) noexcept
{
    uint64_t old = head_.load(std::memory_order_acquire);
    for (;;) {
        // Written again on each try, since the top may have changed. Relaxed is enough: the
        // release half of the exchange publishes the link.
        links_[index].store(Index(old), std::memory_order_relaxed);
        if (head_.compare_exchange_weak(old, Advance(old, index), std::memory_order_acq_rel,
                                        std::memory_order_acquire))
            return;
    }
}

uint32_t TaggedIndexStack::Pop() noexcept
{
    uint64_t old = head_.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t top = Index(old);
        if (top == kNone)
            return kNone;
        // May read the link of a slot another thread has taken meanwhile: the
        // tag then differs and the exchange fails.
        const uint32_t next = links_[top].load(std::memory_order_relaxed);
        if (head_.compare_exchange_weak(old, Advance(old, next), std::memory_order_acq_rel,
                                        std::memory_order_acquire))
            return top;
    }
}

uint32_t TaggedIndexStack::TakeAll() noexcept
{
    uint64_t old = head_.load(std::memory_order_acquire);
    for (;;) {
        if (Index(old) == kNone)
            return kNone;
        // On success old keeps the former word: tag 7 with index 3 becomes tag 8 with kNone, and 3
        // is returned.
        if (head_.compare_exchange_weak(old, Advance(old, kNone), std::memory_order_acq_rel,
                                        std::memory_order_acquire))
            return Index(old);
    }
}

} // namespace platform
