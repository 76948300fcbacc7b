#pragma once
// Per MIDI key, the zones whose key range holds it: what a note scans instead
// of every zone of the instrument. One block from the engine pool: a header,
// then the table proper (n + 2 signed 32-bit elements):
//   [0]        the lowest key with zones, -1 when none has any
//   [1]        n, the elements from [2] to the end
//   [2..129]   per key, where its list starts counted from [2]; -1 for none
//   [130..]    the lists, in key order: zone indexes in zone order, then -1
// Zones from `coveredZones` on were added after the build and are candidates
// for every key until the next rebuild.

#include "engine/sync/BDoubleBufferedPtr.h"

#include <cstdint>

class BPoolMem;
class BZone;

struct BKeyZoneTable {
    static constexpr int32_t kKeys = 128;
    static constexpr int32_t kFirstList = kKeys;

    int32_t coveredZones = 0;
    int32_t elementCount = 0; // n + 2

    const int32_t* Elements() const { return reinterpret_cast<const int32_t*>(this + 1); }
    int32_t* Elements() { return reinterpret_cast<int32_t*>(this + 1); }
    int32_t LowestKey() const { return Elements()[0]; }
    // The key's zone list ending in -1; null for a key without zones or outside 0..127.
    const int32_t* ZonesAt(int32_t key) const
    {
        if (key < 0 || key >= kKeys || Elements()[2 + key] < 0)
            return nullptr;
        return Elements() + 2 + Elements()[2 + key];
    }

    // Null when the memory cannot be had. Editing thread only.
    static BKeyZoneTable* Build(BZone* const* zones, int32_t zoneCount, BPoolMem* pool);
    // Back to the pool that served it (the heap without one); null is ignored.
    static void Free(BKeyZoneTable* table, BPoolMem* pool);
};

// Calls visit(zone index) for the zones a note may play: those the key table
// lists at the key, in zone order, then the zones added since it was built. A
// note without key, or no table, visits every zone.
template <class Program, class Visit>
void ForEachZoneAtKey(Program& program, int32_t note, Visit&& visit)
{
    const int32_t zoneCount = program.GetZoneCount();
    int32_t scanFrom = 0;
    {
        BDoubleBufferedPtr<BKeyZoneTable>::ReadGuard keyTable(program.GetKeyZoneTable());
        if (const BKeyZoneTable* table = keyTable.Get(); table != nullptr && note >= 0) {
            if (const int32_t* listed = table->ZonesAt(note))
                for (; *listed >= 0; ++listed)
                    visit(*listed);
            scanFrom = table->coveredZones;
        }
    }
    for (int32_t z = scanFrom; z < zoneCount; ++z)
        visit(z);
}

