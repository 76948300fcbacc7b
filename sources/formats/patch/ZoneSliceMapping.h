#pragma once
// A sliced zone spread over the keyboard, and a zone's group switched to a
// tempo-synchronised source mode. Each holds the slot's edit lock while the
// group and zone lists change and records one undo step. Editing thread.

#include <cstdint>
#include <vector>

class BEngine;

// The setting "defMapFadeTime" holds the slice fades in microseconds.
inline constexpr double kMapFadeSettingPerMs = 1000.0;

// Where one slice of the source zone goes: keys left..right, velocities
// 127 - bottom .. 127 - top.
struct SlicePlacement {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 127;
    int32_t slice = 0;
};

// A new group "slices mapped" with the settings of the zone's group, one zone
// per placement playing only its slice of the same sample, in the plain
// sampler mode; with `fadeMs` of 0.01 or more each slice zone fades in and
// out through a volume zone envelope. Placements of slices the table does
// not hold are skipped. 0, or -1 (nothing changed) when the zone has no
// sample or slices, or the group limit is reached. `unused` is kept for the
// callers that pass a gain.
int32_t MapSlicesToZones(BEngine& engine, int32_t programIndex, int32_t zoneIndex, float fadeMs, int32_t unused,
                         const std::vector<SlicePlacement>& placements);
// The selected slices (flag kSliceSelected), in table order, each on the
// next of `rects` (a placement's slice ignored) until either runs out. -1
// when the zone has no slices, else as MapSlicesToZones.
int32_t MapSlicesToRects(BEngine& engine, int32_t programIndex, int32_t zoneIndex, float fadeMs,
                         const std::vector<SlicePlacement>& rects);
// Slice i on key keys[i] over every velocity, as many as both lists hold.
int32_t MapSlicesToKeys(BEngine& engine, int32_t programIndex, int32_t zoneIndex, float fadeMs,
                        const std::vector<int16_t>& keys);

namespace zone_sync {
inline constexpr int32_t kNone = 0;
inline constexpr int32_t kDuvuDuzavudEvu = 1;
inline constexpr int32_t kBeatMachine = 2;
} // namespace zone_sync

// The zone's group plays in the sampler (kNone), the duvu duzavud evu or the
// beat machine, the latter two following the tempo. A zone that shares its
// group with others whose mode differs moves first into a copy of the group
// named "from <sample name> (synced)". 0, or -1 for a missing zone or mode.
int32_t SetZoneSyncMode(BEngine& engine, int32_t programIndex, int32_t zoneIndex, int32_t mode);
// The zone's group plays synchronised: 1 in the duvu duzavud evu or a time
// machine, 2 in the beat machine, else 0.
int32_t GetZoneSyncMode(BEngine& engine, int32_t programIndex, int32_t zoneIndex);
