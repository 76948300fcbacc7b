#pragma once
// Owned buffers: every variable-size block an engine object holds. Failures are
// result codes, never exceptions. A buffer never shares its block.

#include <cstddef>
#include <cstdint>

class BPoolMem;

// Result codes of Allocate and Reallocate.
enum BMemResult : int32_t {
    kMemOK = 0,
    kMemOutOfMemory = 1,
    kMemAlreadyAllocated = 2,
    kMemNotAllocated = 3,
};

// A block from the general heap.
class BHeapMemBase {
public:
    // An owned buffer frees its block when destroyed.
    explicit BHeapMemBase(bool owned = true) : owned_(owned) {}
    BHeapMemBase(const BHeapMemBase&) = delete;
    BHeapMemBase& operator=(const BHeapMemBase&) = delete;
    virtual ~BHeapMemBase();

    virtual bool IsAllocated() const { return data_ != nullptr; }
    virtual void* GetData() const { return data_; }
    virtual uint32_t GetSize() const { return size_; }
    // 0, 1 (out of memory), 2 (already allocated).
    virtual int32_t Allocate(uint32_t size, bool zero = false);
    // 0, 1 (out of memory: the old block stays), 3 (not allocated); size 0 frees.
    virtual int32_t Reallocate(uint32_t size, bool zero = false);
    virtual void Free();

    bool IsOwned() const { return owned_; }

protected:
    void* data_ = nullptr;
    uint32_t size_ = 0;
    bool owned_;
};

// A block from a pool (64-byte aligned) or the heap, that can be locked in
// physical memory and counted in the process-wide total of locked pages.
class BHeapMem : public BHeapMemBase {
public:
    explicit BHeapMem(bool owned = true) : BHeapMemBase(owned) {}
    ~BHeapMem() override;

    int32_t Allocate(uint32_t size, bool zero = false) override;
    int32_t Reallocate(uint32_t size, bool zero = false) override;
    void Free() override;
    // The pool that later allocations use (null: the heap). A block already held
    // still goes back to where it came from.
    virtual void SetAllocator(BPoolMem* pool) { allocator_ = pool; }
    // Forgets the block without releasing it (and drops it from the locked-page
    // count); returns 0.
    virtual int32_t Detach();

    BPoolMem* GetAllocator() const { return allocator_; }
    bool IsLocked() const { return locked_; }
    bool IsCounted() const { return counted_; }

    // Locks the block's pages when memory locking is available; a failure clears
    // the process-wide all-locks-succeeded flag. True when locked, and when there
    // is nothing to lock or locking is not available.
    bool LockInMemory();
    // Adds the block's pages (rounded up) to the process-wide locked-page count,
    // once; Free and Detach take them off again.
    void CountLockedPages();

protected:
    static constexpr size_t kPoolAlignment = 64;

    // A block of `size` bytes from the allocator or the heap (never null for a
    // successful size 0), zero-filled when asked, not yet owned; null when none
    // can be had.
    void* AcquireBlock(uint32_t size, bool zero = false) const;
    // Makes `fresh` (from AcquireBlock) the buffer's block, releasing the old one
    // and carrying over locking and the page count.
    void ReplaceBlock(void* fresh, uint32_t size);
    // Exchanges the held blocks with their origin, locking and page count;
    // each side keeps its allocator for later allocations.
    void SwapBlock(BHeapMem& other) noexcept;

private:
    void ReleaseBlock();

    BPoolMem* allocator_ = nullptr;
    BPoolMem* source_ = nullptr; // where the held block came from
    bool locked_ = false;
    bool counted_ = false;
};
