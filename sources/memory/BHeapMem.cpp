/*
 * Obtains, resizes and releases variable-size blocks, first straight from the heap, then with an
 * optional pool behind them. In the pool-aware class, Allocate and Reallocate get a block from
 * AcquireBlock and pass it to ReplaceBlock, which drops the old block and carries its lock and
 * page count across. The pool a held block came from is stored apart from the pool for later
 * requests, so a block returns to its origin even after the allocator changes.
 */
#include "memory/BHeapMem.h"

#include "memory/BPoolMem.h"
#include "memory/SampleMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

BHeapMemBase::~BHeapMemBase()
{
    // A derived destructor that has already freed the block leaves data_ null, so nothing is freed
    // twice here.
    if (owned_ && data_ != nullptr)
        std::free(data_);
}

int32_t BHeapMemBase::Allocate(uint32_t size, bool zero)
{
    if (data_ != nullptr)
        return kMemAlreadyAllocated;
    // calloc leaves memory fresh from the system untouched (it is zero already).
    const size_t request = std::max<uint32_t>(size, 1);
    void* block = zero ? std::calloc(request, 1) : std::malloc(request);
    if (block == nullptr)
        return kMemOutOfMemory;
    data_ = block;
    // size_ keeps the size asked for: a request of 0 bytes holds a one-byte block yet reports 0,
    // and still counts as allocated.
    size_ = size;
    return kMemOK;
}

int32_t BHeapMemBase::Reallocate(uint32_t size, bool zero)
{
    if (data_ == nullptr)
        return kMemNotAllocated;
    if (size == 0) {
        Free();
        return kMemOK;
    }
    void* block = std::malloc(size);
    if (block == nullptr)
        return kMemOutOfMemory;
    // Growing from 40 to 100 bytes copies 40 and can zero the other 60; shrinking from 100 to 40
    // copies 40.
    const uint32_t kept = std::min(size_, size);
    std::memcpy(block, data_, kept);
    if (zero && size > kept)
        std::memset(static_cast<char*>(block) + kept, 0, size - kept);
    std::free(data_);
    data_ = block;
    size_ = size;
    return kMemOK;
}

void BHeapMemBase::Free()
{
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
}

BHeapMem::~BHeapMem()
{
    // A pool block has to be returned here, because the base destructor would hand a remaining
    // pointer to std::free.
    if (owned_)
        BHeapMem::Free();
}

void* BHeapMem::AcquireBlock(uint32_t size, bool zero) const
{
    // A block of size 0 is still a block: ask for one byte. Zeroed blocks leave
    // pages that were never written untouched, so a large zero-filled area
    // becomes resident only where it is used.
    const size_t request = std::max<uint32_t>(size, 1);
    if (allocator_ != nullptr)
        return zero ? allocator_->AllocZeroed(request, kPoolAlignment) : allocator_->Alloc(request, kPoolAlignment);
    return zero ? std::calloc(request, 1) : std::malloc(request);
}

void BHeapMem::ReleaseBlock()
{
    if (data_ == nullptr)
        return;
    if (source_ != nullptr) {
        source_->Free(data_);
    } else {
        if (locked_)
            UnlockMemoryPages(data_, size_);
        std::free(data_);
    }
    locked_ = false;
    data_ = nullptr;
    size_ = 0;
    source_ = nullptr;
}

void BHeapMem::ReplaceBlock(void* fresh, uint32_t size)
{
    // Both values are read before ReleaseBlock, which resets locked_ and size_.
    const bool wasLocked = locked_;
    const int64_t oldPages = PagesFor(size_);
    ReleaseBlock();
    data_ = fresh;
    size_ = size;
    source_ = allocator_;
    // counted_ survives ReleaseBlock and may be set on an empty buffer; the pages of a block
    // allocated later then enter the total here.
    if (counted_) {
        SubtractLockedPages(oldPages);
        AddLockedPages(PagesFor(size_));
    }
    if (wasLocked)
        LockInMemory();
}

// The process-wide total needs no update, because counted_ travels with the size it was counted
// for.
void BHeapMem::SwapBlock(BHeapMem& other) noexcept
{
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(source_, other.source_);
    std::swap(locked_, other.locked_);
    std::swap(counted_, other.counted_);
}

int32_t BHeapMem::Allocate(uint32_t size, bool zero)
{
    if (data_ != nullptr)
        return kMemAlreadyAllocated;
    void* block = AcquireBlock(size, zero);
    if (block == nullptr)
        return kMemOutOfMemory;
    ReplaceBlock(block, size);
    return kMemOK;
}

int32_t BHeapMem::Reallocate(uint32_t size, bool zero)
{
    if (data_ == nullptr)
        return kMemNotAllocated;
    if (size == 0) {
        Free();
        return kMemOK;
    }
    // The new block first: on failure the old one stays as it was, still locked.
    void* block = AcquireBlock(size);
    if (block == nullptr)
        return kMemOutOfMemory;
    const uint32_t kept = std::min(size_, size);
    std::memcpy(block, data_, kept);
    if (zero && size > kept)
        std::memset(static_cast<char*>(block) + kept, 0, size - kept);
    ReplaceBlock(block, size);
    return kMemOK;
}

void BHeapMem::Free()
{
    if (data_ == nullptr)
        return;
    // The page count is derived from size_, so it has to come off before ReleaseBlock zeroes that.
    if (counted_) {
        counted_ = false;
        SubtractLockedPages(PagesFor(size_));
    }
    ReleaseBlock();
}

int32_t BHeapMem::Detach()
{
    if (counted_) {
        counted_ = false;
        SubtractLockedPages(PagesFor(size_));
    }
    locked_ = false;
    data_ = nullptr;
    size_ = 0;
    source_ = nullptr;
    return kMemOK;
}

bool BHeapMem::LockInMemory()
{
    MemoryLockState& state = GetMemoryLockState();
    // Returning true here does not set locked_, so IsLocked can still be false afterwards.
    if (data_ == nullptr || size_ == 0 || !state.lockingAvailable.load(std::memory_order_relaxed))
        return true;
    locked_ = LockMemoryPages(data_, size_);
    if (!locked_)
        state.allLocksSucceeded.store(false, std::memory_order_relaxed);
    return locked_;
}

void BHeapMem::CountLockedPages()
{
    if (counted_)
        return;
    counted_ = true;
    AddLockedPages(PagesFor(size_));
}
