#include "gp/RegularAllocator.h"

#include <cassert>
#include <cstdlib>
#include <new>

namespace OV::GP::Atomic {

namespace {
constexpr size_t kNodeAlignment = 32;
}

RegularAllocator::RegularAllocator(size_t objectSize, uint32_t count)
    : nodeSize_(objectSize == 0 ? 8 : (objectSize + 7) & ~size_t(7)), count_(count), nodes_(nullptr),
      links_(std::make_unique<std::atomic<uint32_t>[]>(count == 0 ? 1 : count)), free_(links_.get())
{
    if (count == 0) return;
    const size_t bytes = (nodeSize_ * count + kNodeAlignment - 1) & ~(kNodeAlignment - 1);
    nodes_ = static_cast<std::byte*>(std::aligned_alloc(kNodeAlignment, bytes));
    if (nodes_ == nullptr) throw std::bad_alloc();
    // Pushed last to first, so the first allocations come in address order.
    for (uint32_t i = count; i-- > 0;)
        free_.Push(i);
}

RegularAllocator::~RegularAllocator() { std::free(nodes_); }

void* RegularAllocator::allocate() noexcept
{
    const uint32_t index = free_.Pop();
    return index == platform::TaggedIndexStack::kNone ? nullptr : nodeAt(index);
}

void RegularAllocator::release(void* object) noexcept
{
    if (object != nullptr) free_.Push(indexOf(object));
}

uint32_t RegularAllocator::indexOf(const void* object) const noexcept
{
    const size_t distance = size_t(static_cast<const std::byte*>(object) - nodes_);
    assert(distance % nodeSize_ == 0 && distance / nodeSize_ < count_);
    return uint32_t(distance / nodeSize_);
}

} // namespace OV::GP::Atomic
