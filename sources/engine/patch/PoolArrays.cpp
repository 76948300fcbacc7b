/*
 * Creates arrays of engine objects in a pool; the MIDI records are built by hand because their
 * constructor takes the list allocator.
 */
#include "engine/patch/PoolArrays.h"

#include "engine/patch/BMidiObject.h"
#include "engine/patch/BZone.h"
#include "memory/BPoolMem.h"

#include <cstring>
#include <new>

BScratchRecord* PoolNewScratchRecords(BPoolMem* pool, int32_t count)
{
    // Zero-filled by the array creation, flag included.
    return PoolNewArray<BScratchRecord>(pool, count);
}

BZone* PoolNewZones(BPoolMem* pool, int32_t count)
{
    return PoolNewArray<BZone>(pool, count);
}

BMidiObject* PoolNewMidiData(BPoolMem* pool, int32_t count, BPoolMem* listAllocator)
{
    if (pool == nullptr || count <= 0)
        return nullptr;
    void* block = pool->Allocate(sizeof(BMidiObject) * static_cast<size_t>(count));
    if (block == nullptr)
        return nullptr;
    // Zeroed before construction, so members the constructor leaves alone do not start from old
    // pool contents.
    std::memset(block, 0, sizeof(BMidiObject) * static_cast<size_t>(count));
    auto* records = static_cast<BMidiObject*>(block);
    // Counts finished records, so a failure stays exact: if record 3 throws, `built` is 3 and only
    // records 0 to 2 go to DestroyArray.
    int32_t built = 0;
    try {
        for (; built < count; ++built)
            new (&records[built]) BMidiObject(listAllocator);
    } catch (const std::bad_alloc&) {
        // Null, as for a pool without room: the caller goes on without records.
        BMidiObject::DestroyArray(pool, records, built);
        return nullptr;
    }
    return records;
}
