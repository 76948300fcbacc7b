#pragma once
// A pool of equal-sized nodes that any thread takes and returns without
// locks, so a MIDI thread, the UI thread and the audio thread can share one.
// Every node is allocated up front: taking a node never reaches the heap, and
// an empty pool answers null instead of growing.

#include "platform/TaggedIndexStack.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace OV::GP::Atomic {

class RegularAllocator {
public:
    // `count` nodes of `objectSize` bytes, rounded up to a multiple of 8. The
    // first node is aligned to 32 bytes.
    RegularAllocator(size_t objectSize, uint32_t count);
    RegularAllocator(const RegularAllocator&) = delete;
    RegularAllocator& operator=(const RegularAllocator&) = delete;
    virtual ~RegularAllocator();

    // A free node, or null when every node is taken. Not initialised.
    void* allocate() noexcept;
    // Gives back a node that allocate handed out.
    void release(void* object) noexcept;

    uint32_t getCount() const { return count_; }
    size_t getNodeSize() const { return nodeSize_; }
    // Node numbers, for structures that link nodes by index.
    uint32_t indexOf(const void* object) const noexcept;
    void* nodeAt(uint32_t index) const noexcept { return nodes_ + size_t(index) * nodeSize_; }

private:
    size_t nodeSize_;
    uint32_t count_;
    std::byte* nodes_;
    std::unique_ptr<std::atomic<uint32_t>[]> links_;
    platform::TaggedIndexStack free_;
};

} // namespace OV::GP::Atomic
