/*
 * Builds and tears down arrays of sequence records inside one block from a pool, while the lists
 * in each record draw on a second pool. The block stores neither its count nor its pool, so
 * DestroyArray must be given the same ones that CreateArray got.
 */
#include "engine/patch/BMidiSequenceBuffer.h"

#include "memory/BPoolMem.h"

#include <cstring>
#include <new>

BMidiSequenceBuffer::BMidiSequenceBuffer(BPoolMem* listAllocator_)
    : allocator(listAllocator_), areas(listAllocator_), listAllocator(listAllocator_), sequences(listAllocator_),
      lists{BPoolVector<void*>(listAllocator_), BPoolVector<void*>(listAllocator_), BPoolVector<void*>(listAllocator_)}
{
    BMidiSequenceArea& area = areas.emplace_back();
    area.name.SetPool(listAllocator_);
    area.name = "Untitled";
}

BMidiSequenceBuffer* BMidiSequenceBuffer::CreateArray(BPoolMem* pool, int32_t count, BPoolMem* listAllocator)
{
    if (pool == nullptr || count <= 0)
        return nullptr;
    void* block = pool->Allocate(sizeof(BMidiSequenceBuffer) * static_cast<size_t>(count));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, sizeof(BMidiSequenceBuffer) * static_cast<size_t>(count));
    auto* records = static_cast<BMidiSequenceBuffer*>(block);
    int32_t built = 0;
    try {
        // `built` counts finished records only: if the third constructor throws, records 0 and 1
        // are destroyed and the block goes back to the pool. The language itself unwinds the
        // half-built third.
        for (; built < count; ++built)
            new (&records[built]) BMidiSequenceBuffer(listAllocator);
    } catch (const std::bad_alloc&) {
        DestroyArray(pool, records, built);
        return nullptr;
    }
    return records;
}

void BMidiSequenceBuffer::DestroyArray(BPoolMem* pool, BMidiSequenceBuffer* array, int32_t count)
{
    if (array == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        array[i].~BMidiSequenceBuffer();
    pool->Free(array);
}
