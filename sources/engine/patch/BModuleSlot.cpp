#include "engine/patch/BModuleSlot.h"

#include "engine/core/BSoundObj.h"
#include "engine/memory/BPoolMem.h"
#include "engine/memory/SampleMemory.h"

#include <cstring>

void* BModuleSlot::TakeZeroedBlock(size_t size)
{
    static_assert(kBlockAlignment == BPoolMem::kDefaultAlignment);
    BPoolMem* pool = GetGlobalEnginePool();
    void* block = pool != nullptr ? pool->Allocate(size) : nullptr;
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
        if (BPoolMem* pool = GetGlobalEnginePool())
            pool->Free(released);
    }
    size = 0;
    keep = 0;
}
