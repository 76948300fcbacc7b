#include "engine/patch/PoolArrays.h"

#include "engine/patch/BMidiObject.h"
#include "engine/patch/BZone.h"
#include "memory/BPoolMem.h"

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
    return BMidiObject::CreateArray(pool, count, listAllocator);
}
