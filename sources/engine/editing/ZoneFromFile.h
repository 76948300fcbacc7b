#pragma once
// A new zone made from a sample file, as a drop on the zone map asks. The
// group plays its zones with one channel count, so a file only joins a group
// of its width (mono and stereo count alike) or one without zones yet.
// Editing thread; the zone is added and its sample read under the slot's
// edit lock.

#include <cstdint>

class BEngine;
class BPath;

// Where the new zone lies; values are kept inside the keyboard, velocities
// at 1 and up, each high end at least its low end.
struct ZonePlacement {
    int32_t lowKey = 0;
    int32_t highKey = 127;
    int32_t lowVelocity = 1;
    int32_t highVelocity = 127;
    int32_t rootKey = 60;
};

// The new zone's index, or -1 with nothing changed: a bad index, a file that
// cannot be read as a sample, a full zone list or a group of another width.
// The zone is placed before any note can start from it.
int32_t AddZoneFromFile(BEngine& engine, int32_t programIndex, const BPath& samplePath, int32_t groupIndex,
                        const ZonePlacement& place = {});
