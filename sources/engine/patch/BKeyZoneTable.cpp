/*
 * Builds and frees an index from each key to its zones, held in one memory block. The build counts
 * the zones at each key, sizes the block from those counts, lays out the lists, then walks the
 * zones again to fill them. Both walks take their keys from the same helper, so the zones' ranges
 * must not change in between. A table goes back through the pool that it was built with.
 */
#include "engine/patch/BKeyZoneTable.h"

#include "engine/patch/BZone.h"
#include "memory/BPoolMem.h"

#include <algorithm>
#include <new>

namespace {

// The keys 0..127 a zone's range covers, as a half-open span.
bool ZoneKeySpan(const BZone* zone, int32_t& first, int32_t& end)
{
    if (zone == nullptr)
        return false;
    first = std::max<int32_t>(zone->lowKey, 0);
    // Capped before 1 is added, so that the sum cannot overflow: -5..200 gives 0..128, and 100..90
    // gives no span.
    end = std::min<int32_t>(zone->highKey, BKeyZoneTable::kKeys - 1) + 1;
    return first < end;
}

} // namespace

BKeyZoneTable* BKeyZoneTable::Build(BZone* const* zones, int32_t zoneCount, BPoolMem* pool)
{
    int32_t counts[kKeys] = {};
    for (int32_t z = 0; z < zoneCount; ++z) {
        int32_t first = 0;
        int32_t end = 0;
        if (ZoneKeySpan(zones[z], first, end))
            for (int32_t key = first; key < end; ++key)
                ++counts[key];
    }
    // A key in use takes its zones plus a closing -1: one zone on keys 60..61 gives n = 128 + 2 +
    // 2 = 132.
    int64_t n = kFirstList;
    for (int32_t count : counts)
        n += count > 0 ? count + 1 : 0;

    const size_t bytes = sizeof(BKeyZoneTable) + static_cast<size_t>(n + 2) * sizeof(int32_t);
    void* block = pool != nullptr ? pool->Allocate(bytes) : ::operator new(bytes, std::nothrow);
    if (block == nullptr)
        return nullptr;
    auto* table = new (block) BKeyZoneTable;
    table->coveredZones = zoneCount;
    table->elementCount = static_cast<int32_t>(n + 2);
    int32_t* elements = table->Elements();
    elements[0] = -1;
    elements[1] = static_cast<int32_t>(n);
    // Each list's write position, counted from element 2.
    int32_t fill[kKeys];
    int32_t position = kFirstList;
    for (int32_t key = 0; key < kKeys; ++key) {
        if (counts[key] == 0) {
            elements[2 + key] = -1;
            fill[key] = -1;
            continue;
        }
        if (elements[0] < 0)
            elements[0] = key;
        elements[2 + key] = position;
        fill[key] = position;
        position += counts[key];
        elements[2 + position] = -1;
        ++position;
    }
    for (int32_t z = 0; z < zoneCount; ++z) {
        int32_t first = 0;
        int32_t end = 0;
        // Ascending z keeps each list in zone order; a null zone is passed over, but the later
        // zones keep their indexes.
        if (ZoneKeySpan(zones[z], first, end))
            for (int32_t key = first; key < end; ++key)
                elements[2 + fill[key]++] = z;
    }
    return table;
}

void BKeyZoneTable::Free(BKeyZoneTable* table, BPoolMem* pool)
{
    if (table == nullptr)
        return;
    table->~BKeyZoneTable();
    if (pool != nullptr)
        pool->Free(table);
    else
        ::operator delete(table);
}
