#pragma once
// Moving zones between the groups of an instrument, as the zone menu's
// "Move to ..." entries ask. A group plays its zones with one channel count:
// a zone only joins a group of its own width (mono and stereo count alike)
// or one without zones yet. Editing thread; the move holds the slot's edit
// lock (nested in the caller's when it moves many zones at once).

#include <cstdint>

class BEngine;

// Zone `zoneIndex` joins group `groupIndex`. The target takes the width of
// the group the zone left, which falls back to unset when it is left empty;
// the target's machine gets the markers it needs; a zone that changes
// between playing from memory and streaming from disk has its sample read
// again. 0, or -1 (nothing changed) for a bad index or a target group of
// another width.
int32_t MoveZoneToGroup(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t groupIndex);
