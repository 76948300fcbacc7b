#pragma once
// A typed array on a BHeapMem. With a capacity set the block holds `capacity`
// elements of which `count` are in use, and the capacity doubles until a resize
// fits; with the capacity unset (-1) the block holds exactly the elements asked
// for. Elements lie `GetElementSize()` bytes apart (at least sizeof(T)).

#include "memory/BHeapMem.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

template <typename T>
class BHeapArray : public BHeapMem {
public:
    explicit BHeapArray(bool owned = true) : BHeapMem(owned) {}
    ~BHeapArray() override
    {
        if (owned_)
            BHeapArray::Free();
    }

    // Through the generic interface a byte count becomes whole elements, so that
    // the array stays consistent: 0, 1 or 2 as Resize.
    int32_t Allocate(uint32_t size, bool /*zero*/ = false) override { return Resize(ElementsFor(size)); }

    // Keeps the first elements (moved into the new block), zero-fills the rest.
    int32_t Reallocate(uint32_t size, bool /*zero*/ = false) override
    {
        if (!IsAllocated())
            return kMemNotAllocated;
        if (size == 0) {
            Free();
            return kMemOK;
        }
        const int32_t elements = ElementsFor(size);
        const uint64_t bytes = static_cast<uint64_t>(elements) * Stride();
        if (elements < 0 || bytes > UINT32_MAX)
            return kMemOutOfMemory;
        char* fresh = static_cast<char*>(AcquireBlock(static_cast<uint32_t>(bytes)));
        if (fresh == nullptr)
            return kMemOutOfMemory;
        std::memset(fresh, 0, static_cast<size_t>(bytes));

        const int32_t oldCount = GetCount();
        const int32_t kept = std::min(oldCount, elements);
        // With a capacity, only the elements in use exist as objects.
        const int32_t constructed = capacity_ >= 0 ? kept : elements;
        for (int32_t i = 0; i < kept; ++i)
            ::new (fresh + static_cast<size_t>(i) * Stride()) T(std::move((*this)[i]));
        ConstructRange(fresh, kept, constructed);
        DestroyRange(0, oldCount);

        ReplaceBlock(fresh, static_cast<uint32_t>(bytes));
        if (capacity_ >= 0) {
            capacity_ = elements;
            count_ = kept;
        }
        return kMemOK;
    }

    // Destroys the elements; a set capacity goes back to its initial value.
    void Free() override
    {
        if (IsAllocated())
            DestroyRange(0, GetCount());
        ResetCounts();
        BHeapMem::Free();
    }

    // The elements now belong to whoever took the block.
    int32_t Detach() override
    {
        ResetCounts();
        return BHeapMem::Detach();
    }

    // Sizes the array for `count` elements (zero-filled, the first `count`
    // constructed). 2 when it already has a block (nothing changes), 1 when the
    // memory cannot be had or the size does not fit a buffer.
    int32_t Resize(int32_t count)
    {
        if (count < 0)
            return kMemOutOfMemory;
        if (IsAllocated())
            return kMemAlreadyAllocated;
        int32_t elements = count;
        if (capacity_ >= 0) {
            elements = std::max(capacity_, 1);
            while (elements < count)
                elements = elements > std::numeric_limits<int32_t>::max() / 2 ? count : elements * 2;
            if (capacity_ >= count)
                elements = capacity_;
        }
        const uint64_t bytes = static_cast<uint64_t>(elements) * Stride();
        if (bytes > UINT32_MAX)
            return kMemOutOfMemory;
        const int32_t result = BHeapMem::Allocate(static_cast<uint32_t>(bytes), true);
        if (result != kMemOK)
            return result;
        if (capacity_ >= 0) {
            capacity_ = elements;
            count_ = count;
        }
        ConstructRange(static_cast<char*>(data_), 0, count);
        return kMemOK;
    }

    // Grows or shrinks the array to `count` elements: new elements are zeroed and
    // constructed, dropped ones destroyed in index order. With a capacity set, it
    // doubles until the count fits; a count at most half of it halves it (not
    // below the minimum capacity) until it is under twice the count; count 0
    // frees the block. 0, or the reallocation's code with the count unchanged
    // when growing (a shrink's elements are gone; the larger block is kept).
    int32_t SetCount(int32_t count)
    {
        if (count < 0)
            return kMemOutOfMemory;
        const int32_t oldCount = GetCount();
        if (count == oldCount)
            return kMemOK;
        if (!IsAllocated())
            return Resize(count);
        if (count == 0) {
            Free();
            if (capacity_ >= 0 && minimumCapacity_ > 0)
                capacity_ = minimumCapacity_;
            return kMemOK;
        }
        int32_t capacity = count;
        if (capacity_ >= 0) {
            capacity = capacity_;
            if (count > capacity) {
                capacity = std::max(capacity, 1);
                while (capacity < count)
                    capacity = capacity > std::numeric_limits<int32_t>::max() / 2 ? count : capacity * 2;
            } else if (capacity / 2 >= count && capacity > minimumCapacity_) {
                while (capacity > minimumCapacity_) {
                    capacity /= 2;
                    if (capacity < 2 * static_cast<int64_t>(count))
                        break;
                }
                capacity = std::max(capacity, minimumCapacity_);
            }
        }
        const uint64_t bytes = static_cast<uint64_t>(capacity) * Stride();
        if (bytes > UINT32_MAX)
            return kMemOutOfMemory;
        // Without a capacity the block always holds exactly the elements: the
        // reallocation moves, constructs and destroys them.
        if (capacity_ < 0)
            return Reallocate(static_cast<uint32_t>(bytes));
        if (count < oldCount) {
            DestroyRange(count, oldCount);
            count_ = count;
        }
        if (capacity != capacity_) {
            const int32_t result = Reallocate(static_cast<uint32_t>(bytes));
            if (result != kMemOK)
                return result;
        }
        if (count > oldCount) {
            char* block = static_cast<char*>(data_);
            std::memset(block + static_cast<size_t>(oldCount) * Stride(), 0,
                        static_cast<size_t>(count - oldCount) * Stride());
            ConstructRange(block, oldCount, count);
            count_ = count;
        }
        return kMemOK;
    }

    // Exchanges the elements with `other` without copying any: blocks, the
    // capacity, the count in use and the element size. Each keeps its
    // initial and minimum capacities.
    void Swap(BHeapArray& other) noexcept
    {
        SwapBlock(other);
        std::swap(capacity_, other.capacity_);
        std::swap(count_, other.count_);
        std::swap(elementSize_, other.elementSize_);
    }

    // The capacity a shrinking array never goes below, and returns to when
    // emptied by SetCount(0); 0 (none) at first.
    void SetMinimumCapacity(int32_t capacity) { minimumCapacity_ = std::max(capacity, 0); }
    int32_t GetMinimumCapacity() const { return minimumCapacity_; }

    // The count in use when a capacity is set, else the elements the block holds.
    int32_t GetCount() const
    {
        if (capacity_ >= 0)
            return count_;
        return static_cast<int32_t>(size_ / Stride());
    }
    int32_t GetCapacity() const { return capacity_; }

    // Only while the array has no block: the capacity (-1 unset), also the one
    // restored when the array is freed. False when a block exists.
    bool SetCapacity(int32_t capacity)
    {
        if (IsAllocated())
            return false;
        capacity_ = initialCapacity_ = capacity < 0 ? -1 : capacity;
        count_ = 0;
        return true;
    }
    // Only while the array has no block: bytes per element (0 or less: sizeof(T)).
    bool SetElementSize(int32_t bytes)
    {
        if (IsAllocated())
            return false;
        elementSize_ = bytes;
        return true;
    }
    size_t GetElementSize() const { return Stride(); }

    T& operator[](int32_t index) { return *ElementAt(static_cast<char*>(data_), index); }
    const T& operator[](int32_t index) const { return *ElementAt(static_cast<char*>(data_), index); }

private:
    size_t Stride() const
    {
        size_t stride = elementSize_ > 0 ? std::max(static_cast<size_t>(elementSize_), sizeof(T)) : sizeof(T);
        return (stride + alignof(T) - 1) / alignof(T) * alignof(T);
    }

    int32_t ElementsFor(uint32_t bytes) const
    {
        const uint64_t elements = (static_cast<uint64_t>(bytes) + Stride() - 1) / Stride();
        return elements > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? -1
                                                                                       : static_cast<int32_t>(elements);
    }

    T* ElementAt(char* block, int32_t index) const
    {
        return std::launder(reinterpret_cast<T*>(block + static_cast<size_t>(index) * Stride()));
    }

    void ConstructRange(char* block, int32_t first, int32_t last)
    {
        if constexpr (!std::is_trivially_default_constructible_v<T>) {
            for (int32_t i = first; i < last; ++i)
                ::new (block + static_cast<size_t>(i) * Stride()) T();
        }
    }

    void DestroyRange(int32_t first, int32_t last)
    {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (int32_t i = first; i < last; ++i)
                (*this)[i].~T();
        }
    }

    void ResetCounts()
    {
        if (capacity_ >= 0 || initialCapacity_ >= 0)
            capacity_ = initialCapacity_;
        count_ = 0;
    }

    int32_t capacity_ = -1;
    int32_t count_ = 0;
    int32_t initialCapacity_ = -1;
    int32_t minimumCapacity_ = 0;
    int32_t elementSize_ = 0;
};
