#pragma once
// The zone commands' cross-fade batch tool: a zone's fades on one axis
// removed. Interface thread, under the slot's guard; the command records
// the undo step once for all the zones it visits.

#include <cstdint>

class BEngine;

// Both velocity fades (with `velocity`) or both key fades of the zone set
// to 0. False for a missing program or zone, or fades already 0.
bool RemoveZoneCrossfades(BEngine& engine, int32_t programIndex, int32_t zoneIndex, bool velocity);
