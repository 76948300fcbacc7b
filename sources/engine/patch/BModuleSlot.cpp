#include "engine/patch/BModuleSlot.h"

#include "engine/core/BSoundObj.h"
#include "engine/memory/BPoolMem.h"

#include <cstring>

void* BModuleSlot::TakeZeroedBlock(BPoolMem* from, size_t size)
{
    static_assert(kBlockAlignment == BPoolMem::kDefaultAlignment);
    void* block = from != nullptr ? from->Allocate(size) : nullptr;
    if (block != nullptr)
        std::memset(block, 0, size);
    return block;
}

void BModuleSlot::Release()
{
    if (object != nullptr) {
        BSoundObj* released = object;
        object = nullptr;
        released->~BSoundObj();
        if (pool != nullptr)
            pool->Free(released);
    }
    pool = nullptr;
    clone = nullptr;
    size = 0;
    keep = 0;
}
