/*
 * Moves transport requests between threads by passing node indices between two lock-free stacks. A
 * push takes a node off the free stack, fills it and puts it on the pending one; draining detaches
 * the whole pending chain at once, turns it round into push order and returns each node to the
 * free stack.
 */
#include "ab/CommandQueue.h"

namespace OV::AB {

namespace {

uint16_t indexOf(uint32_t head) { return uint16_t(head & 0xFFFF); }
// A push keeps the tag: its exchange needs only the current top, which it has just stored as the
// new node's link.
uint32_t sameTag(uint32_t head, uint16_t index) { return (head & 0xFFFF0000u) | index; }
// Past 0xFFFF the tag wraps to zero and the carry leaves the word, so the index half is never
// disturbed.
uint32_t nextTag(uint32_t head, uint16_t index) { return ((head & 0xFFFF0000u) + 0x10000u) | index; }

} // namespace

CommandQueue::CommandQueue() noexcept
{
    for (uint16_t i = 0; i < kCapacity; ++i) pushNode(free_, i);
}

bool CommandQueue::push(const ClockCommand& command) noexcept
{
    const uint16_t index = popNode(free_);
    if (index == kNone) return false;
    // Between the two stacks the node belongs to this thread alone, so a plain write will do; the
    // release in pushNode publishes it to the draining thread.
    nodes_[index].command = command;
    pushNode(pending_, index);
    return true;
}

void CommandQueue::pushNode(std::atomic<uint32_t>& head, uint16_t index) noexcept
{
    uint32_t old = head.load(std::memory_order_relaxed);
    do {
        nodes_[index].link.store(indexOf(old), std::memory_order_relaxed);
    } while (!head.compare_exchange_weak(old, sameTag(old, index), std::memory_order_release,
                                         std::memory_order_relaxed));
}

uint16_t CommandQueue::popNode(std::atomic<uint32_t>& head) noexcept
{
    uint32_t old = head.load(std::memory_order_acquire);
    for (;;) {
        const uint16_t top = indexOf(old);
        if (top == kNone) return kNone;
        // May read the link of a node another thread took meanwhile: the tag
        // then differs and the exchange fails.
        const uint16_t next = nodes_[top].link.load(std::memory_order_relaxed);
        if (head.compare_exchange_weak(old, nextTag(old, next), std::memory_order_acquire,
                                       std::memory_order_acquire))
            return top;
    }
}

uint16_t CommandQueue::takeAll(std::atomic<uint32_t>& head) noexcept
{
    uint32_t old = head.load(std::memory_order_acquire);
    while (indexOf(old) != kNone &&
           !head.compare_exchange_weak(old, nextTag(old, kNone), std::memory_order_acquire,
                                       std::memory_order_acquire)) {
    }
    return indexOf(old);
}

uint16_t CommandQueue::reverse(uint16_t index) noexcept
{
    uint16_t reversed = kNone;
    while (index != kNone) {
        const uint16_t next = nodes_[index].link.load(std::memory_order_relaxed);
        nodes_[index].link.store(reversed, std::memory_order_relaxed);
        reversed = index;
        index = next;
    }
    return reversed;
}

} // namespace OV::AB
