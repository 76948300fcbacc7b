#pragma once
// Moving zones between the groups of an instrument, as the zone menu's
// "Move to ..." entries ask. A group plays its zones with one channel count:
// a zone only joins a group of its own width (mono and stereo count alike)
// or one without zones yet. Editing thread; the move holds the slot's edit
// lock (nested in the caller's when it moves many zones at once).

#include <algorithm>
#include <cstdint>
#include <string>

class BEngine;

namespace zone_moves {
// A mono sample plays through two channels like a stereo one.
inline int32_t PlayedWidth(int32_t channels) { return channels > 0 ? std::max(channels, 2) : 0; }
} // namespace zone_moves

// Zone `zoneIndex` joins group `groupIndex`. The target takes the width of
// the group the zone left, which falls back to unset when it is left empty;
// the target's machine gets the markers it needs; a zone that changes
// between playing from memory and streaming from disk has its sample read
// again. 0, or -1 (nothing changed) for a bad index or a target group of
// another width.
int32_t MoveZoneToGroup(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t groupIndex);
// A new group without zones and with the default settings, named `name`,
// after the instrument's others; its index, or -1 when the instrument has
// no room for one more.
int32_t AddEmptyGroup(BEngine& engine, int32_t programIndex, const std::string& name);
