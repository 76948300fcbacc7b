#pragma once
// Lock-free stacks of values in nodes allocated ahead, so that a producer on
// the audio thread pushes without allocating or locking while nodes are free.
//
// Each head is one 64-bit word: a node index in the low 32 bits (0 = empty)
// and a change counter in the high 32, advanced by every successful swap, so
// that a node popped and pushed back between another thread's read of the head
// and its swap is not taken for the old head. An index rather than an address
// keeps the word independent of how wide the machine's addresses are.
//
// Node index i lives in segment bit_width(i) - 1, which holds 2^k nodes; the
// segments are allocated as growth first reaches them and freed only with the
// stack, so a stale head still names a live node.
//
// PreAllocatedAtomicQueue pairs two stacks into a first-in, first-out queue
// for many producers and one consumer.

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>

namespace OV::GP {

template <class T>
class PreAllocatedAtomicStack {
public:
    // What push does when the free list is empty.
    enum GrowthMode : int32_t {
        kGrowByTotal = 1, // as many new nodes as the stack owns (at least one)
        kGrowByOne = 2,
        kRefuse = 3,
    };
    // push results; anything but kPushed means the value was not taken.
    enum PushResult : int32_t {
        kPushed = 0,
        kNoFreeNode = 1,
        kOutOfMemory = 2,
    };

    PreAllocatedAtomicStack(int32_t growthMode, int32_t initialNodes) : growthMode_(growthMode)
    {
        allocateNodes(initialNodes);
    }
    PreAllocatedAtomicStack(const PreAllocatedAtomicStack&) = delete;
    PreAllocatedAtomicStack& operator=(const PreAllocatedAtomicStack&) = delete;

    ~PreAllocatedAtomicStack()
    {
        const uint32_t total = total_.load();
        for (uint32_t index = 1; index <= total; ++index)
            node(index)->~Node();
        for (std::atomic<Node*>& segment : segments_)
            ::operator delete(segment.load(), std::align_val_t(alignof(Node)));
    }

    // Adds count nodes to the free list; 0 or less adds none. False when none
    // were asked for or memory or the index range ran out; the nodes made until
    // then stay.
    bool allocateNodes(int32_t count)
    {
        if (count <= 0) return false;
        std::lock_guard<std::mutex> lock(growth_);
        return addNodes(uint32_t(count));
    }

    // Any thread. On an empty free list grows by the growth mode.
    [[nodiscard]] int32_t push(T&& value) { return pushWith(true, [&](T& slot) { slot = std::move(value); }); }
    [[nodiscard]] int32_t push(const T& value) { return pushWith(true, [&](T& slot) { slot = value; }); }
    // For the audio thread: never grows, so it neither allocates nor locks. A
    // refusal leaves the value as it was and is counted.
    [[nodiscard]] int32_t pushRealTime(T&& value) { return pushWith(false, [&](T& slot) { slot = std::move(value); }); }

    // Takes the newest value. Several threads may pop at once.
    bool pop(T& out)
    {
        const uint32_t index = popTaggedNode(items_);
        if (index == 0)
            return false;
        Node* taken = node(index);
        out = std::move(taken->value);
        taken->value = T(); // captured state goes now, not when the node is reused
        pushChain(free_, index, index);
        return true;
    }

    // Empties the item list in one step and hands each value, newest first, to
    // `take`; the nodes go back on the free list.
    template <class Take>
    void popAll(Take&& take)
    {
        const uint32_t first = indexOf(takeTaggedList(items_));
        if (first == 0)
            return;
        uint32_t last = first;
        for (uint32_t index = first; index != 0; index = node(index)->next.load()) {
            Node* taken = node(index);
            take(std::move(taken->value));
            taken->value = T();
            last = index;
        }
        pushChain(free_, first, last);
    }

    void setGrowthMode(int32_t mode) { growthMode_.store(mode); }
    int32_t growthMode() const { return growthMode_.load(); }
    bool empty() const { return indexOf(items_.load()) == 0; }
    uint32_t totalNodes() const { return total_.load(); }
    // Pushes turned away, by either push, since the stack was made.
    uint64_t refusedPushes() const { return refused_.load(std::memory_order_relaxed); }

private:
    struct Node {
        std::atomic<uint32_t> next{0};
        T value{};
    };

    static constexpr int kSegments = 32;
    static constexpr uint64_t kIndexMask = 0xFFFFFFFFu;

    static uint32_t indexOf(uint64_t head) { return uint32_t(head & kIndexMask); }
    static uint64_t advance(uint64_t head, uint32_t index) { return ((head >> 32) + 1) << 32 | index; }
    static int segmentOf(uint32_t index) { return std::bit_width(index) - 1; }

    Node* node(uint32_t index) const
    {
        const int segment = segmentOf(index);
        return segments_[size_t(segment)].load(std::memory_order_acquire) + (index - (uint32_t(1) << segment));
    }

    template <class Store>
    int32_t pushWith(bool mayGrow, Store&& store)
    {
        uint32_t index = popTaggedNode(free_);
        while (index == 0) {
            const int32_t refusal = mayGrow ? grow() : kNoFreeNode;
            if (refusal != kPushed) {
                refused_.fetch_add(1, std::memory_order_relaxed);
                return refusal;
            }
            index = popTaggedNode(free_);
        }
        store(node(index)->value);
        pushChain(items_, index, index);
        return kPushed;
    }

    uint32_t popTaggedNode(std::atomic<uint64_t>& head) const
    {
        uint64_t seen = head.load();
        for (;;) {
            const uint32_t index = indexOf(seen);
            if (index == 0)
                return 0;
            // The node may have been taken meanwhile; then the counter differs and the swap fails.
            if (head.compare_exchange_weak(seen, advance(seen, node(index)->next.load())))
                return index;
        }
    }

    // Links the chain first..last (already linked among itself) in front of the list.
    void pushChain(std::atomic<uint64_t>& head, uint32_t first, uint32_t last) const
    {
        Node* tail = node(last);
        uint64_t seen = head.load();
        do
            tail->next.store(indexOf(seen));
        while (!head.compare_exchange_weak(seen, advance(seen, first)));
    }

    static uint64_t takeTaggedList(std::atomic<uint64_t>& head)
    {
        uint64_t seen = head.load();
        while (!head.compare_exchange_weak(seen, advance(seen, 0))) {
        }
        return seen;
    }

    int32_t grow()
    {
        const int32_t mode = growthMode_.load();
        if (mode != kGrowByTotal && mode != kGrowByOne)
            return kNoFreeNode;
        std::lock_guard<std::mutex> lock(growth_);
        // Another producer may have grown the stack while this one waited.
        if (indexOf(free_.load()) != 0)
            return kPushed;
        const uint32_t total = total_.load();
        const uint32_t count = mode == kGrowByOne || total == 0 ? 1 : total;
        return addNodes(count) ? kPushed : kOutOfMemory;
    }

    // With growth_ held.
    bool addNodes(uint32_t count)
    {
        const uint32_t total = total_.load();
        if (count == 0 || count > kIndexMask - total)
            return false;
        const uint32_t first = total + 1;
        const uint32_t last = total + count;
        for (int segment = segmentOf(first); segment <= segmentOf(last); ++segment) {
            if (segments_[size_t(segment)].load() != nullptr)
                continue;
            void* memory = ::operator new(sizeof(Node) << segment, std::align_val_t(alignof(Node)), std::nothrow);
            if (memory == nullptr)
                return false;
            segments_[size_t(segment)].store(static_cast<Node*>(memory), std::memory_order_release);
        }
        for (uint32_t index = first; index <= last; ++index)
            new (node(index)) Node{index == last ? 0 : index + 1};
        total_.store(last);
        pushChain(free_, first, last);
        return true;
    }

    std::atomic<uint64_t> free_{0};
    std::atomic<uint64_t> items_{0};
    std::atomic<int32_t> growthMode_;
    std::atomic<uint32_t> total_{0};
    std::atomic<uint64_t> refused_{0};
    std::mutex growth_;
    std::array<std::atomic<Node*>, kSegments> segments_{};
};

template <class T>
class PreAllocatedAtomicQueue {
public:
    PreAllocatedAtomicQueue(int32_t growthMode, int32_t nodesPerStack)
        : input_(growthMode, nodesPerStack), output_(growthMode, nodesPerStack)
    {
    }

    // Any thread.
    [[nodiscard]] int32_t push(T&& value) { return input_.push(std::move(value)); }
    [[nodiscard]] int32_t push(const T& value) { return input_.push(value); }
    [[nodiscard]] int32_t pushRealTime(T&& value) { return input_.pushRealTime(std::move(value)); }

    // One consumer at a time: the oldest value.
    bool pop(T& out)
    {
        if (output_.pop(out))
            return true;
        // The input holds the newest first; pushed in that order the oldest ends on top.
        input_.popAll([this](T&& value) { moveToOutput(std::move(value)); });
        return output_.pop(out);
    }

    void setGrowthMode(int32_t mode)
    {
        input_.setGrowthMode(mode);
        output_.setGrowthMode(mode);
    }
    bool empty() const { return input_.empty() && output_.empty(); }
    PreAllocatedAtomicStack<T>& input() { return input_; }
    PreAllocatedAtomicStack<T>& output() { return output_; }
    const PreAllocatedAtomicStack<T>& input() const { return input_; }
    const PreAllocatedAtomicStack<T>& output() const { return output_; }

private:
    // A batch already taken from the input has nowhere else to go: the output
    // makes room for it even when its growth mode refuses producers.
    void moveToOutput(T&& value)
    {
        if (output_.push(std::move(value)) == PreAllocatedAtomicStack<T>::kNoFreeNode && output_.allocateNodes(1))
            (void)output_.push(std::move(value));
    }

    PreAllocatedAtomicStack<T> input_;
    PreAllocatedAtomicStack<T> output_;
};

} // namespace OV::GP
