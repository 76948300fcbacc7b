/*
 * Ties a derived buffer's storage to the engine pool and empties it on request.
 */
#include "engine/patch/BSampleBuffer.h"

#include "memory/SampleMemory.h"

BSampleBuffer::BSampleBuffer()
{
    storage.SetAllocator(GetGlobalEnginePool());
}

void BSampleBuffer::Reset()
{
    storage.Free();
    for (int32_t& index : indexes) index = -1;
    loops.Reset();
}
