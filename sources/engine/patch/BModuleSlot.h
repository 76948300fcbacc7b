#pragma once
// One module position of a group or an effect chain: the processing object
// that serves it, the bytes it took from the pool and the keep flag.

#include "engine/units/BSoundObj.h"
#include "engine/units/BSoundObj.h"
#include "memory/BPoolMem.h"
#include "memory/SampleMemory.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// `count` objects of T built in one zeroed block of `pool`, in ascending
// order; null when the pool has no room. A throwing constructor takes the
// elements already built and the block back with it.
template <class T>
T* PoolNewArray(BPoolMem* pool, int32_t count)
{
    if (pool == nullptr || count <= 0)
        return nullptr;
    const size_t bytes = sizeof(T) * static_cast<size_t>(count);
    void* block = pool->Allocate(bytes);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, bytes);
    T* first = static_cast<T*>(block);
    int32_t built = 0;
    try {
        for (; built < count; ++built)
            new (first + built) T();
    } catch (...) {
        while (built > 0)
            first[--built].~T();
        pool->Free(block);
        throw;
    }
    return first;
}

struct BModuleSlot {
    // Builds a copy of `from` (an object of the class the slot created) in
    // `block`, which holds at least `size` bytes at 64-byte alignment.
    using CloneFunction = BSoundObj* (*)(const BSoundObj& from, void* block);

    BSoundObj* object = nullptr;
    int32_t size = 0;
    uint8_t keep = 0;
    // The pool that served the object's block; the block goes back there.
    BPoolMem* pool = nullptr;
    // How voices copy the object; null for a class that cannot be copied
    // (voices then run without it).
    CloneFunction clone = nullptr;

    BModuleSlot() = default;
    BModuleSlot(const BModuleSlot&) = delete;
    BModuleSlot& operator=(const BModuleSlot&) = delete;
    ~BModuleSlot() { Release(); }

    bool IsLive() const { return keep != 0 && object != nullptr; }

    // Fills the slot with a fresh T built in a zeroed block of the pool (the
    // process-wide engine pool unless one is named). A live slot is left alone;
    // an object the slot still holds without being live is retired first, so
    // that nothing leaks. When the pool has no room the slot stays empty;
    // `size` is T's size either way. A throwing constructor returns the block
    // and leaves the slot empty.
    template <class T, class... Args>
    void Create(BPoolMem* from, Args&&... args);
    template <class T>
    void Create()
    {
        Create<T>(GetGlobalEnginePool());
    }

    // Destroys the object in place, returns its block to the pool that served
    // it and empties the slot.
    void Release();

    // Slot k receives what slot order[k] held (object, size, flag, pool and
    // clone function), without running a destructor or touching the pool. An
    // order that is not a permutation of 0..count-1 changes nothing, since it
    // would leave one object in two slots; returns whether it was applied.
    static constexpr int32_t kMaxPermutedSlots = 16;
    static bool IsPermutation(const int16_t* order, int32_t count);
    static bool Permute(BModuleSlot* slots, const int16_t* order, int32_t count);

private:
    // Engine pool blocks are aligned to this.
    static constexpr size_t kBlockAlignment = 64;

    template <class T>
    static BSoundObj* CloneAs(const BSoundObj& from, void* block)
    {
        return new (block) T(static_cast<const T&>(from));
    }

    // For classes that keep their copy constructor to themselves and copy
    // through their own CloneInto (the source machines).
    template <class T>
    static BSoundObj* CloneThrough(const BSoundObj& from, void* block)
    {
        return static_cast<const T&>(from).CloneInto(block);
    }

    // A zero-filled block of the pool; null when there is none.
    static void* TakeZeroedBlock(BPoolMem* from, size_t size);
};

template <class T, class... Args>
void BModuleSlot::Create(BPoolMem* from, Args&&... args)
{
    static_assert(std::is_base_of_v<BSoundObj, T>, "a module slot holds processing objects");
    static_assert(alignof(T) <= kBlockAlignment, "pool blocks are 64-byte aligned");
    if (IsLive())
        return;
    if (object != nullptr)
        Release();
    size = static_cast<int32_t>(sizeof(T));
    void* block = TakeZeroedBlock(from, sizeof(T));
    if (block == nullptr)
        return;
    try {
        object = new (block) T(std::forward<Args>(args)...);
    } catch (...) {
        from->Free(block);
        throw;
    }
    pool = from;
    if constexpr (std::is_copy_constructible_v<T>)
        clone = &CloneAs<T>;
    else if constexpr (requires(const T& from, void* memory) { from.CloneInto(memory); })
        clone = &CloneThrough<T>;
}
