#pragma once
// A buffer whose view starts on a 64-byte boundary: heap blocks are padded by 64
// bytes and the view starts at the first boundary inside; pool blocks are
// aligned already.

#include "memory/BHeapMem.h"

#include <atomic>
#include <cstdint>

class BHeapMemAligned : public BHeapMem {
public:
    static constexpr uint32_t kAlignment = 64;

    explicit BHeapMemAligned(bool owned = true) : BHeapMem(owned) {}

    bool IsAllocated() const override { return alignedData_ != nullptr; }
    // The aligned view and its size.
    void* GetData() const override { return alignedData_; }
    uint32_t GetSize() const override { return alignedSize_; }
    // The size for a reader on another thread than the one that allocates
    // (a memory meter): read whole, perhaps a moment old.
    uint32_t GetSizeAcrossThreads() const
    {
        return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(alignedSize_)).load(std::memory_order_relaxed);
    }
    int32_t Allocate(uint32_t size, bool zero = false) override;
    // The first min(old, new) bytes of the view move to the new view.
    int32_t Reallocate(uint32_t size, bool zero = false) override;
    void Free() override;
    void SetAllocator(BPoolMem* pool) override;
    int32_t Detach() override;

    bool IsPoolBacked() const { return poolBacked_; }

private:
    uint32_t PaddedSize(uint32_t size) const;
    void SetSize(uint32_t size) { std::atomic_ref<uint32_t>(alignedSize_).store(size, std::memory_order_relaxed); }
    static char* AlignedStart(void* block);

    uint32_t alignedSize_ = 0;
    char* alignedData_ = nullptr;
    bool poolBacked_ = false;
};
