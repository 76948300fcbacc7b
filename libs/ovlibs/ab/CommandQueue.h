#pragma once
// The Link clock's transport requests, from any thread to the audio thread,
// in 128 nodes made up front. Two lock-free stacks share the nodes: the free
// list and the pending requests. Each head is one 32-bit word, a node index
// in the low half (kNone when empty) and a tag in the high half that every
// pop advances, so a node popped and pushed back between another thread's
// read of a head and its compare-and-swap is never taken for the old head.

#include "ab/ClockCommand.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace OV::AB {

class CommandQueue {
public:
    static constexpr uint16_t kCapacity = 128;
    static constexpr uint16_t kNone = kCapacity;

    CommandQueue() noexcept;
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;

    // Any thread, never blocks. False when all nodes hold requests not yet
    // drained: the command is dropped.
    bool push(const ClockCommand& command) noexcept;

    // The consumer's thread: takes every pending command at once and calls
    // apply (const ClockCommand&) on each in the order they were pushed, then
    // frees its node. Returns the count.
    template <typename Apply>
    uint32_t drain(Apply&& apply) noexcept
    {
        uint16_t index = reverse(takeAll(pending_));
        uint32_t count = 0;
        while (index != kNone) {
            const uint16_t next = nodes_[index].link.load(std::memory_order_relaxed);
            apply(static_cast<const ClockCommand&>(nodes_[index].command));
            pushNode(free_, index);
            index = next;
            ++count;
        }
        return count;
    }

private:
    struct Node {
        std::atomic<uint16_t> link{kNone};
        ClockCommand command;
    };

    void pushNode(std::atomic<uint32_t>& head, uint16_t index) noexcept;
    uint16_t popNode(std::atomic<uint32_t>& head) noexcept;
    uint16_t takeAll(std::atomic<uint32_t>& head) noexcept;
    // Relinks a chain the caller owns so that its last node comes first.
    uint16_t reverse(uint16_t index) noexcept;

    std::array<Node, kCapacity> nodes_;
    std::atomic<uint32_t> free_{kNone};
    std::atomic<uint32_t> pending_{kNone};
};

} // namespace OV::AB
