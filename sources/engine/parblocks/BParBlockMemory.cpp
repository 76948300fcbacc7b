/*
 * Gets parameter block memory from a pool or the aligned heap and returns it there.
 */
#include "engine/parblocks/BParBlockMemory.h"

#include "memory/BPoolMem.h"

namespace parblocks {

void* AllocateBlock(BPoolMem* pool, std::size_t size)
{
    if (pool != nullptr)
        return pool->Alloc(size, kBlockAlignment);
    // With nothrow a failure gives null, which EnsureBlock tests for.
    return ::operator new(size, std::align_val_t{kBlockAlignment}, std::nothrow);
}

void FreeBlock(BPoolMem* pool, void* block)
{
    if (block == nullptr)
        return;
    if (pool != nullptr)
        pool->Free(block);
    else
        ::operator delete(block, std::align_val_t{kBlockAlignment});
}

} // namespace parblocks
