#include "engine/core/BModBufferManager.h"

#include <cstring>

void BModBufferManager::Clear()
{
    header = 0;
    for (float*& buffer : buffers)
        buffer = nullptr;
    std::memset(slots, 0, sizeof slots);
}
