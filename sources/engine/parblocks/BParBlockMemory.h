#pragma once
// Memory of the parameter blocks held in slot arrays: 64-byte aligned blocks
// from an engine pool, or from the heap when no pool is given.

#include <cstddef>
#include <cstring>
#include <new>

class BPoolMem;

namespace parblocks {

inline constexpr std::size_t kBlockAlignment = 64;

// Null when the memory cannot be had (the pool has told the user).
void* AllocateBlock(BPoolMem* pool, std::size_t size);
// Null is ignored. `pool` must be the one the block came from.
void FreeBlock(BPoolMem* pool, void* block);

// Makes sure `slot` holds a block: an empty slot gets a zero-filled, freshly
// constructed T. Returns the block, or null (slot left empty) when no memory
// could be had.
template <class T>
T* EnsureBlock(T*& slot, BPoolMem* pool)
{
    if (slot != nullptr)
        return slot;
    void* memory = AllocateBlock(pool, sizeof(T));
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, sizeof(T));
    try
    {
        slot = new (memory) T();
    }
    catch (...)
    {
        FreeBlock(pool, memory);
        throw;
    }
    return slot;
}

// Destroys the block in `slot` (if any), returns its memory and empties the slot.
template <class T>
void DestroyBlock(T*& slot, BPoolMem* pool)
{
    if (slot == nullptr)
        return;
    T* block = slot;
    slot = nullptr;
    block->~T();
    FreeBlock(pool, block);
}

} // namespace parblocks
