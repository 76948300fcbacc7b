#pragma once
// The zone commands' cross-fade batch tools: a zone's fades on one axis
// set from its overlaps with the other zones, or removed. Interface thread, under the slot's guard; the command records
// the undo step once for all the zones it visits.

#include <cstdint>

class BEngine;

// Both velocity fades (with `velocity`) or both key fades of the zone set
// to 0. False for a missing program or zone, or fades already 0.
bool RemoveZoneCrossfades(BEngine& engine, int32_t programIndex, int32_t zoneIndex, bool velocity);
// The zone's fades on one axis from the zones it overlaps in keys and
// velocities (with Selected Groups Only, those of the groups shown): a
// zone that starts below its low end and reaches into it gives the low
// fade the overlap, one that starts inside it the high fade; the other
// zones keep theirs. Fades wider together than the zone give up the
// excess, half from the high fade. False when nothing changed.
bool ApplyZoneCrossfades(BEngine& engine, int32_t programIndex, int32_t zoneIndex, bool velocity);
