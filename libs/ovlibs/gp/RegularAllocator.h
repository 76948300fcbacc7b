#pragma once
// A pool of equal-sized nodes that any thread takes and returns without
// locks, so a MIDI thread, the UI thread and the audio thread can share one.
// Nodes come in blocks; when none is free, allocate adds a block of the
// growth count. Growing calls malloc, so the audio thread takes nodes with
// tryAllocate only, from a pool its owner sized before processing started.
//
// A node is a header of the allocator's (the free-list link and the node's
// number) and the caller's object after it. Nodes are numbered, and the free
// list is a platform::BasicTaggedIndexStack over those numbers: its head
// carries a change counter, so a node taken and given back by another thread
// between a read of the head and the exchange is never mistaken for the old
// head. Blocks stay until the allocator is destroyed.

#include "platform/TaggedIndexStack.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace OV::GP::Atomic {

class RegularAllocator {
public:
    // Nodes (and the objects in them) on 32-byte boundaries.
    static constexpr int32_t kAlignTo32 = 4;

    // The link words of the nodes by number. A node that is taken may sit on
    // one stack of its user's at a time through them.
    class Links {
    public:
        explicit Links(const RegularAllocator& pool) noexcept : pool_(&pool) {}
        std::atomic<uint32_t>& operator[](uint32_t index) const noexcept { return pool_->linkOf(index); }

    private:
        const RegularAllocator* pool_;
    };
    using Stack = platform::BasicTaggedIndexStack<Links>;
    static constexpr uint32_t kNone = Stack::kNone;

    // Objects of `objectSize` bytes; one block of `initialCount` nodes now,
    // blocks of `growthCount` (0: the initial count) when the pool runs dry.
    // Throws std::bad_alloc when the first block cannot be had.
    RegularAllocator(size_t objectSize, uint32_t initialCount, uint32_t growthCount = 0, int32_t flags = 0);
    RegularAllocator(const RegularAllocator&) = delete;
    RegularAllocator& operator=(const RegularAllocator&) = delete;
    virtual ~RegularAllocator();

    // A node, growing the pool when none is free; throws std::bad_alloc when
    // a block cannot be had. Not on the audio thread.
    void* allocate();
    // A node, or null when none is free; never grows.
    void* tryAllocate() noexcept;
    // Gives back a node that allocate or tryAllocate handed out; null is ignored.
    void release(void* object) noexcept;
    // Adds a block of `count` nodes; false when the memory or the node
    // numbers run out.
    bool grow(uint32_t count);

    size_t getObjectSize() const { return objectSize_; }
    size_t getNodeSize() const { return nodeSize_; }
    size_t getObjectOffset() const { return objectOffset_; }
    uint32_t getGrowthCount() const { return growthCount_; }
    // Nodes in all blocks.
    uint32_t getCapacity() const { return capacity_.load(std::memory_order_acquire); }
    size_t getBlockCount() const;

    // Node numbers, for structures that link nodes by number.
    uint32_t indexOf(const void* object) const noexcept;
    void* objectAt(uint32_t index) const noexcept { return nodeAt(index) + objectOffset_; }
    Links links() const noexcept { return Links(*this); }

private:
    // Node numbers are a segment number and a place in the segment; a block
    // takes whole segments, and a table that never moves maps segments to
    // their first nodes.
    static constexpr unsigned kChunks = 33;

    std::byte* nodeAt(uint32_t index) const noexcept;
    std::atomic<uint32_t>& linkOf(uint32_t index) const noexcept
    {
        return *reinterpret_cast<std::atomic<uint32_t>*>(nodeAt(index));
    }
    std::atomic<std::byte*>& segmentEntry(uint64_t segment) const noexcept;
    bool growLocked(uint32_t count);
    void freeBlocks() noexcept;

    const size_t objectSize_;
    const size_t objectOffset_;
    const size_t nodeSize_;
    const uint32_t growthCount_;
    const unsigned segmentShift_;

    std::atomic<std::atomic<std::byte*>*> chunks_[kChunks] = {};
    Stack free_;
    std::atomic<uint32_t> capacity_{0};

    mutable std::mutex growLock_;
    std::vector<std::byte*> blocks_;
    uint64_t nextSegment_ = 0;
};

} // namespace OV::GP::Atomic
