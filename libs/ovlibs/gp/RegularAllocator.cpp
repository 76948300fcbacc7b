#include "gp/RegularAllocator.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <new>

namespace OV::GP::Atomic {

namespace {

struct NodeHeader {
    std::atomic<uint32_t> link;
    uint32_t index;
};
static_assert(sizeof(NodeHeader) == 8);

size_t objectOffsetFor(int32_t flags) { return (flags & RegularAllocator::kAlignTo32) != 0 ? 32 : 8; }

size_t nodeSizeFor(size_t objectSize, int32_t flags)
{
    if (objectSize > (size_t(1) << 40)) throw std::bad_alloc();
    const size_t unit = objectOffsetFor(flags) == 32 ? 32 : 8;
    return (objectOffsetFor(flags) + objectSize + unit - 1) & ~(unit - 1);
}

// A segment as large as the larger block; blocks beyond that (from grow)
// take several.
unsigned segmentShiftFor(uint32_t initialCount, uint32_t growthCount)
{
    const uint64_t nodes = std::bit_ceil(uint64_t(std::max({initialCount, growthCount, 1u})));
    return std::min(unsigned(std::countr_zero(nodes)), 31u);
}

} // namespace

RegularAllocator::RegularAllocator(size_t objectSize, uint32_t initialCount, uint32_t growthCount, int32_t flags)
    : objectSize_(objectSize), objectOffset_(objectOffsetFor(flags)), nodeSize_(nodeSizeFor(objectSize, flags)),
      growthCount_(std::max(growthCount != 0 ? growthCount : initialCount, 1u)),
      segmentShift_(segmentShiftFor(initialCount, growthCount)), free_(Links(*this))
{
    if (initialCount != 0 && !grow(initialCount)) {
        freeBlocks();
        throw std::bad_alloc();
    }
}

RegularAllocator::~RegularAllocator() { freeBlocks(); }

void RegularAllocator::freeBlocks() noexcept
{
    for (std::byte* block : blocks_)
        std::free(block);
    blocks_.clear();
    for (auto& chunk : chunks_)
        delete[] chunk.exchange(nullptr);
}

void* RegularAllocator::tryAllocate() noexcept
{
    const uint32_t index = free_.Pop();
    return index == kNone ? nullptr : objectAt(index);
}

void* RegularAllocator::allocate()
{
    for (;;) {
        if (void* object = tryAllocate()) return object;
        std::lock_guard lock(growLock_);
        // Another thread may have grown the pool while this one waited.
        if (free_.IsEmpty() && !growLocked(growthCount_)) throw std::bad_alloc();
    }
}

void RegularAllocator::release(void* object) noexcept
{
    if (object != nullptr) free_.Push(indexOf(object));
}

bool RegularAllocator::grow(uint32_t count)
{
    std::lock_guard lock(growLock_);
    return growLocked(count);
}

size_t RegularAllocator::getBlockCount() const
{
    std::lock_guard lock(growLock_);
    return blocks_.size();
}

uint32_t RegularAllocator::indexOf(const void* object) const noexcept
{
    const auto* header = reinterpret_cast<const NodeHeader*>(static_cast<const std::byte*>(object) - objectOffset_);
    assert(objectAt(header->index) == object);
    return header->index;
}

std::byte* RegularAllocator::nodeAt(uint32_t index) const noexcept
{
    const uint32_t place = index & ((uint32_t(1) << segmentShift_) - 1);
    return segmentEntry(uint64_t(index) >> segmentShift_).load(std::memory_order_acquire) + place * nodeSize_;
}

// Segment s is entry s + 1 - 2^c of chunk c, where chunk c holds 2^c entries:
// chunks are added as segments are, and none ever moves.
std::atomic<std::byte*>& RegularAllocator::segmentEntry(uint64_t segment) const noexcept
{
    const unsigned chunk = unsigned(std::bit_width(segment + 1)) - 1;
    return chunks_[chunk].load(std::memory_order_acquire)[segment + 1 - (uint64_t(1) << chunk)];
}

bool RegularAllocator::growLocked(uint32_t count)
{
    if (count == 0) return true;
    const uint64_t segmentSize = uint64_t(1) << segmentShift_;
    const uint64_t segments = (count + segmentSize - 1) >> segmentShift_;
    // The last number is the stacks' empty mark.
    if (((nextSegment_ + segments) << segmentShift_) > kNone) return false;

    size_t bytes = 0;
    if (__builtin_mul_overflow(size_t(count), nodeSize_, &bytes)) return false;
    void* memory = objectOffset_ == 32 ? std::aligned_alloc(32, bytes) : std::malloc(bytes);
    if (memory == nullptr) return false;
    try {
        blocks_.push_back(static_cast<std::byte*>(memory));
        for (uint64_t s = nextSegment_; s < nextSegment_ + segments; ++s) {
            const unsigned chunk = unsigned(std::bit_width(s + 1)) - 1;
            if (chunks_[chunk].load(std::memory_order_relaxed) == nullptr)
                chunks_[chunk].store(new std::atomic<std::byte*>[size_t(1) << chunk](), std::memory_order_release);
        }
    } catch (const std::bad_alloc&) {
        if (!blocks_.empty() && blocks_.back() == memory) blocks_.pop_back();
        std::free(memory);
        return false;
    }

    auto* nodes = static_cast<std::byte*>(memory);
    const uint32_t first = uint32_t(nextSegment_ << segmentShift_);
    for (uint64_t s = 0; s < segments; ++s)
        segmentEntry(nextSegment_ + s).store(nodes + (s << segmentShift_) * nodeSize_, std::memory_order_release);
    // Chained in address order, so the first allocations come in that order.
    for (uint32_t i = 0; i < count; ++i)
        new (nodes + size_t(i) * nodeSize_) NodeHeader{first + i + 1, first + i};
    nextSegment_ += segments;
    free_.PushChain(first, first + count - 1);
    capacity_.fetch_add(count, std::memory_order_acq_rel);
    return true;
}

} // namespace OV::GP::Atomic
