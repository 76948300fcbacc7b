#pragma once
// Arrays of engine objects in a memory pool: one zeroed block, the elements
// constructed in ascending order; null when the pool has no room, and then
// nothing is constructed. Callers construct before they publish; the pool
// takes its own lock.

#include "engine/patch/BModuleSlot.h"

#include <cstdint>

struct BMidiObject;
class BPoolMem;
class BZone;

// Working memory of one job, with a flag for whether it holds a result.
struct BScratchRecord {
    uint8_t data[2048];
    uint8_t flag;
};

BScratchRecord* PoolNewScratchRecords(BPoolMem* pool, int32_t count);
// Zones at their constructor's defaults.
BZone* PoolNewZones(BPoolMem* pool, int32_t count);
// An instrument's or the rack's MIDI sequence records, their lists on
// `listAllocator`.
BMidiObject* PoolNewMidiData(BPoolMem* pool, int32_t count, BPoolMem* listAllocator);

// Destroys `count` elements of an array made above (in descending order) and
// returns its block to `pool`. Null is ignored.
template <class T>
void PoolDeleteArray(BPoolMem* pool, T* array, int32_t count)
{
    if (array == nullptr || pool == nullptr)
        return;
    for (int32_t i = count; i > 0; --i)
        array[i - 1].~T();
    pool->Free(array);
}
