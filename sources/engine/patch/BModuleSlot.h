#pragma once
// One module position of a group or an effect chain: the processing object
// that serves it, the bytes it took from the pool and the keep flag.

#include "engine/core/BSoundObj.h"
#include "engine/memory/SampleMemory.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

struct BModuleSlot {
    BSoundObj* object = nullptr;
    int32_t size = 0;
    uint8_t keep = 0;
    // The pool that served the object's block; the block goes back there.
    BPoolMem* pool = nullptr;

    BModuleSlot() = default;
    BModuleSlot(const BModuleSlot&) = delete;
    BModuleSlot& operator=(const BModuleSlot&) = delete;
    ~BModuleSlot() { Release(); }

    bool IsLive() const { return keep != 0 && object != nullptr; }

    // Fills the slot with a fresh T built in a zeroed block of the pool (the
    // process-wide engine pool unless one is named). A live slot is left alone;
    // an object the slot still holds without being live is retired first, so
    // that nothing leaks. When the pool has no room the slot stays empty;
    // `size` is T's size either way.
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

private:
    // Engine pool blocks are aligned to this.
    static constexpr size_t kBlockAlignment = 64;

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
    if (void* block = TakeZeroedBlock(from, sizeof(T))) {
        object = new (block) T(std::forward<Args>(args)...);
        pool = from;
    }
    size = static_cast<int32_t>(sizeof(T));
}
