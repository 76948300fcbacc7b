#include "engine/patch/BModuleSlot.h"

#include "engine/core/BSoundObj.h"
#include "engine/memory/BPoolMem.h"
#include "engine/memory/SampleMemory.h"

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
