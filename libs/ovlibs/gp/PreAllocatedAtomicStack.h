#pragma once
// Lock-free stacks of values in nodes allocated ahead, so that a producer on
// the audio thread pushes without allocating or locking while nodes are free.
//
// Both lists are platform::BasicTaggedIndexStack over node numbers: each head
// carries a change counter, so a node popped and pushed back between another
// thread's read of the head and its swap is not taken for the old head.
//
// Node i lives in segment k = bit_width(i + 1) - 1, which holds 2^k nodes; the
// segments are allocated as growth first reaches them and freed only with the
// stack, so a stale head still names a live node.
//
// PreAllocatedAtomicQueue pairs two stacks into a first-in, first-out queue
// for many producers and one consumer.

#include "platform/TaggedIndexStack.h"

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
        for (uint32_t index = 0; index < total; ++index)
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
        const uint32_t index = items_.Pop();
        if (index == Stack::kNone)
            return false;
        Node* taken = node(index);
        out = std::move(taken->value);
        taken->value = T(); // captured state goes now, not when the node is reused
        free_.Push(index);
        return true;
    }

    // Empties the item list in one step and hands each value, newest first, to
    // `take`; the nodes go back on the free list.
    template <class Take>
    void popAll(Take&& take)
    {
        const uint32_t first = items_.TakeAll();
        if (first == Stack::kNone)
            return;
        uint32_t last = first;
        for (uint32_t index = first; index != Stack::kNone; index = items_.Next(index)) {
            Node* taken = node(index);
            take(std::move(taken->value));
            taken->value = T();
            last = index;
        }
        free_.PushChain(first, last);
    }

    void setGrowthMode(int32_t mode) { growthMode_.store(mode); }
    int32_t growthMode() const { return growthMode_.load(); }
    bool empty() const { return items_.IsEmpty(); }
    uint32_t totalNodes() const { return total_.load(); }
    // Pushes turned away, by either push, since the stack was made.
    uint64_t refusedPushes() const { return refused_.load(std::memory_order_relaxed); }

private:
    struct Node {
        std::atomic<uint32_t> next{0};
        T value{};
    };
    // A node's link by its number.
    class Links {
    public:
        explicit Links(const PreAllocatedAtomicStack& stack) : stack_(&stack) {}
        std::atomic<uint32_t>& operator[](uint32_t index) const { return stack_->node(index)->next; }

    private:
        const PreAllocatedAtomicStack* stack_;
    };
    using Stack = platform::BasicTaggedIndexStack<Links>;

    static constexpr int kSegments = 32;

    static int segmentOf(uint32_t index) { return std::bit_width(uint64_t(index) + 1) - 1; }

    Node* node(uint32_t index) const
    {
        const int segment = segmentOf(index);
        return segments_[size_t(segment)].load(std::memory_order_acquire) +
               (uint64_t(index) + 1 - (uint64_t(1) << segment));
    }

    template <class Store>
    int32_t pushWith(bool mayGrow, Store&& store)
    {
        uint32_t index = free_.Pop();
        while (index == Stack::kNone) {
            const int32_t refusal = mayGrow ? grow() : kNoFreeNode;
            if (refusal != kPushed) {
                refused_.fetch_add(1, std::memory_order_relaxed);
                return refusal;
            }
            index = free_.Pop();
        }
        store(node(index)->value);
        items_.Push(index);
        return kPushed;
    }

    int32_t grow()
    {
        const int32_t mode = growthMode_.load();
        if (mode != kGrowByTotal && mode != kGrowByOne)
            return kNoFreeNode;
        std::lock_guard<std::mutex> lock(growth_);
        // Another producer may have grown the stack while this one waited.
        if (!free_.IsEmpty())
            return kPushed;
        const uint32_t total = total_.load();
        const uint32_t count = mode == kGrowByOne || total == 0 ? 1 : total;
        return addNodes(count) ? kPushed : kOutOfMemory;
    }

    // With growth_ held.
    bool addNodes(uint32_t count)
    {
        const uint32_t total = total_.load();
        // The last number is the lists' empty mark.
        if (count == 0 || count > Stack::kNone - total)
            return false;
        const uint32_t first = total;
        const uint32_t last = total + count - 1;
        for (int segment = segmentOf(first); segment <= segmentOf(last); ++segment) {
            if (segments_[size_t(segment)].load() != nullptr)
                continue;
            void* memory = ::operator new(sizeof(Node) << segment, std::align_val_t(alignof(Node)), std::nothrow);
            if (memory == nullptr)
                return false;
            segments_[size_t(segment)].store(static_cast<Node*>(memory), std::memory_order_release);
        }
        for (uint32_t index = first; index <= last; ++index)
            new (node(index)) Node{index == last ? Stack::kNone : index + 1};
        total_.store(total + count);
        free_.PushChain(first, last);
        return true;
    }

    Stack free_{Links(*this)};
    Stack items_{Links(*this)};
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
