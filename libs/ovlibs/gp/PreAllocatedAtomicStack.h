#pragma once
// Lock-free stacks of values in nodes allocated ahead, so that a producer on
// the audio thread pushes without allocating or locking while nodes are free.
// Each head is one 64-bit word: the node address in the low 48 bits and a
// change counter in the high 16, advanced by every successful swap, so that a
// node popped and pushed back between another thread's read of the head and
// its swap is not taken for the old head. Nodes are freed only with the
// stack, so a stale head still points at a live node.
//
// PreAllocatedAtomicQueue pairs two stacks into a first-in, first-out queue
// for many producers and one consumer.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace OV::GP {

template <class T>
class PreAllocatedAtomicStack {
public:
    enum GrowthPolicy : int32_t {
        kRefuse = 0,
        kDouble = 1, // as many new nodes as there are (at least one)
        kOneMore = 2,
    };

    PreAllocatedAtomicStack(int32_t growthPolicy, uint32_t initialNodes) : growthPolicy_(growthPolicy)
    {
        if (initialNodes > 0)
            addNodes(initialNodes);
    }
    PreAllocatedAtomicStack(const PreAllocatedAtomicStack&) = delete;
    PreAllocatedAtomicStack& operator=(const PreAllocatedAtomicStack&) = delete;

    ~PreAllocatedAtomicStack()
    {
        Block* block = blocks_.load();
        while (block != nullptr) {
            Block* next = block->next;
            delete block;
            block = next;
        }
    }

    // Any thread. False when the free list is empty and the policy refuses to
    // grow (or memory ran out); the value is then left as it was.
    bool push(T&& value) { return pushWith([&](T& slot) { slot = std::move(value); }); }
    bool push(const T& value) { return pushWith([&](T& slot) { slot = value; }); }

    // Takes the newest value. Several threads may pop at once.
    bool pop(T& out)
    {
        Node* node = popNode(items_);
        if (node == nullptr)
            return false;
        out = std::move(node->value);
        node->value = T(); // captured state goes now, not when the node is reused
        pushNode(free_, node, node);
        return true;
    }

    // Empties the item list in one step and hands each value, newest first, to
    // `take`; the nodes go back on the free list.
    template <class Take>
    void takeAll(Take&& take)
    {
        Node* first = pointer(swapToEmpty(items_));
        if (first == nullptr)
            return;
        Node* last = first;
        for (Node* node = first; node != nullptr; node = node->next.load()) {
            take(std::move(node->value));
            node->value = T();
            last = node;
        }
        pushNode(free_, first, last);
    }

    bool empty() const { return pointer(items_.load()) == nullptr; }
    uint32_t totalNodes() const { return total_.load(); }
    int32_t growthPolicy() const { return growthPolicy_; }

private:
    struct Node {
        std::atomic<Node*> next{nullptr};
        T value{};
    };
    struct Block {
        std::unique_ptr<Node[]> nodes;
        Block* next = nullptr;
    };

    static constexpr uint64_t kPointerMask = (uint64_t(1) << 48) - 1;

    static Node* pointer(uint64_t head) { return reinterpret_cast<Node*>(static_cast<uintptr_t>(head & kPointerMask)); }
    static uint64_t advance(uint64_t head, Node* node)
    {
        return ((head & ~kPointerMask) + (uint64_t(1) << 48)) | static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node));
    }

    template <class Store>
    bool pushWith(Store&& store)
    {
        Node* node = popNode(free_);
        while (node == nullptr) {
            if (!grow())
                return false;
            node = popNode(free_);
        }
        store(node->value);
        pushNode(items_, node, node);
        return true;
    }

    static Node* popNode(std::atomic<uint64_t>& head)
    {
        uint64_t seen = head.load();
        for (;;) {
            Node* node = pointer(seen);
            if (node == nullptr)
                return nullptr;
            // The node may have been taken meanwhile; then the counter differs and the swap fails.
            if (head.compare_exchange_weak(seen, advance(seen, node->next.load())))
                return node;
        }
    }

    // Links the chain first..last (already linked among itself) in front of the list.
    static void pushNode(std::atomic<uint64_t>& head, Node* first, Node* last)
    {
        uint64_t seen = head.load();
        do
            last->next.store(pointer(seen));
        while (!head.compare_exchange_weak(seen, advance(seen, first)));
    }

    static uint64_t swapToEmpty(std::atomic<uint64_t>& head)
    {
        uint64_t seen = head.load();
        while (!head.compare_exchange_weak(seen, advance(seen, nullptr))) {
        }
        return seen;
    }

    bool grow()
    {
        switch (growthPolicy_) {
        case kDouble: return addNodes(std::max<uint32_t>(total_.load(), 1));
        case kOneMore: return addNodes(1);
        default: return false;
        }
    }

    bool addNodes(uint32_t count)
    {
        Block* block = new (std::nothrow) Block;
        if (block == nullptr)
            return false;
        block->nodes.reset(new (std::nothrow) Node[count]);
        if (!block->nodes) {
            delete block;
            return false;
        }
        Node* nodes = block->nodes.get();
        // An address beyond 48 bits cannot share a word with the counter.
        if ((reinterpret_cast<uintptr_t>(nodes + count) & ~kPointerMask) != 0) {
            delete block;
            return false;
        }
        for (uint32_t i = 0; i + 1 < count; ++i)
            nodes[i].next.store(&nodes[i + 1], std::memory_order_relaxed);

        Block* seen = blocks_.load();
        do
            block->next = seen;
        while (!blocks_.compare_exchange_weak(seen, block));
        total_.fetch_add(count);
        pushNode(free_, &nodes[0], &nodes[count - 1]);
        return true;
    }

    std::atomic<uint64_t> free_{0};
    std::atomic<uint64_t> items_{0};
    const int32_t growthPolicy_;
    std::atomic<uint32_t> total_{0};
    std::atomic<Block*> blocks_{nullptr};
};

template <class T>
class PreAllocatedAtomicQueue {
public:
    PreAllocatedAtomicQueue(int32_t growthPolicy, uint32_t nodesPerStack)
        : input_(growthPolicy, nodesPerStack), output_(growthPolicy, nodesPerStack)
    {
    }

    // Any thread.
    bool push(T&& value) { return input_.push(std::move(value)); }
    bool push(const T& value) { return input_.push(value); }

    // One consumer at a time: the oldest value.
    bool pop(T& out)
    {
        if (output_.pop(out))
            return true;
        // The input holds the newest first; pushed in that order the oldest ends on top.
        input_.takeAll([this](T&& value) { output_.push(std::move(value)); });
        return output_.pop(out);
    }

    bool empty() const { return input_.empty() && output_.empty(); }
    const PreAllocatedAtomicStack<T>& input() const { return input_; }
    const PreAllocatedAtomicStack<T>& output() const { return output_; }

private:
    PreAllocatedAtomicStack<T> input_;
    PreAllocatedAtomicStack<T> output_;
};

} // namespace OV::GP
