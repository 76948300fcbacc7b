#pragma once
// The sample editor's slice edits: keys for a sliced zone's export as a MIDI
// file, a boundary clicked into the slice grid, its removals and locks.
// Editing thread; what the voices read changes with the slot suspended. A
// missing program or zone changes nothing.

#include <cstdint>
#include <vector>

class BEngine;

// One key per slice of the zone into `keys` (emptied first; left empty
// without a slice table or room). Without `findFreeKeys` the keys run from
// `startKey`, none when they would run past key 127. Else the lowest run of free keys that no zone's key range
// meets (key 127 never used); when there is none and `roomPossible` is
// given, the lowest run no zone's root-to-high range meets: `roomPossible`
// says whether there is one, and with `makeRoom` the zones reaching into it
// from below start above it and the run is returned.
void AllocateSliceKeys(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t startKey, bool findFreeKeys,
                       std::vector<int16_t>& keys, bool makeRoom, uint8_t* roomPossible);

// A slice boundary at `position` with `flags`; one already there is kept,
// never doubled. The new boundary's index, -1 when none was added.
int32_t AddZoneSliceMarker(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t position,
                           uint32_t flags = 0);
// The slice boundary `index` removed, one undo step; 0, or -1 refusing the
// grid's anchor, the boundary at frame 0, the end (the table's last entry or
// one at or past the played window's end) and an index outside the table.
int32_t RemoveZoneSliceMarker(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t index);
// Every slice locked (flag kSliceMuted) but the fixed grid's anchor, one
// undo step; the end that closes the table is no slice. The number newly
// locked (0: nothing to lock, no step), -1 without a sample or slice table.
int32_t LockAllZoneSlices(BEngine& engine, int32_t programIndex, int32_t zoneIndex);
// Every unlocked boundary removed that RemoveZoneSliceMarker would remove,
// one undo step; locked ones stay. The number removed (0: none, no step),
// -1 without a sample or slice table.
int32_t RemoveUnlockedZoneSliceMarkers(BEngine& engine, int32_t programIndex, int32_t zoneIndex);
