/*
 * Keeps two extents for one buffer: the base class holds the raw block with its padded size, this
 * class the view callers see. Methods that change the block update both. Contents are copied from
 * view to view, since two blocks may start at different distances from a boundary.
 */
#include "memory/BHeapMemAligned.h"

#include <algorithm>
#include <cstring>

uint32_t BHeapMemAligned::PaddedSize(uint32_t size) const
{
    if (poolBacked_)
        return size;
    // The 0 signals overflow: it is below any size that gets here, so the callers' padded < size
    // test reports out of memory.
    return size > UINT32_MAX - kAlignment ? 0 : size + kAlignment;
}

char* BHeapMemAligned::AlignedStart(void* block)
{
    const auto address = reinterpret_cast<uintptr_t>(block);
    // An address 16 past a boundary gives 48; one on a boundary gives 64 % 64 = 0.
    const uintptr_t offset = (kAlignment - address % kAlignment) % kAlignment;
    return static_cast<char*>(block) + offset;
}

int32_t BHeapMemAligned::Allocate(uint32_t size, bool zero)
{
    if (BHeapMem::IsAllocated())
        return kMemAlreadyAllocated;
    const uint32_t padded = PaddedSize(size);
    if (padded < size)
        return kMemOutOfMemory;
    const int32_t result = BHeapMem::Allocate(padded, zero);
    if (result != kMemOK)
        return result;
    alignedData_ = AlignedStart(data_);
    SetSize(size);
    return kMemOK;
}

int32_t BHeapMemAligned::Reallocate(uint32_t size, bool zero)
{
    if (!BHeapMem::IsAllocated())
        return kMemNotAllocated;
    if (size == 0) {
        Free();
        return kMemOK;
    }
    const uint32_t padded = PaddedSize(size);
    if (padded < size)
        return kMemOutOfMemory;
    void* block = AcquireBlock(padded);
    if (block == nullptr)
        return kMemOutOfMemory;
    char* view = AlignedStart(block);
    const uint32_t kept = std::min(alignedSize_, size);
    std::memcpy(view, alignedData_, kept);
    if (zero && size > kept)
        std::memset(view + kept, 0, size - kept);
    // This releases the old block, so the copy from the old view has to be finished by now.
    ReplaceBlock(block, padded);
    alignedData_ = view;
    SetSize(size);
    return kMemOK;
}

void BHeapMemAligned::Free()
{
    alignedData_ = nullptr;
    SetSize(0);
    BHeapMem::Free();
}

void BHeapMemAligned::SetAllocator(BPoolMem* pool)
{
    BHeapMem::SetAllocator(pool);
    poolBacked_ = pool != nullptr;
}

int32_t BHeapMemAligned::Detach()
{
    alignedData_ = nullptr;
    SetSize(0);
    return BHeapMem::Detach();
}
