#pragma once
// A new zone made from a sample file, as a drop on the zone map asks. The
// group plays its zones with one channel count, so a file only joins a group
// of its width (mono and stereo count alike) or one without zones yet.
// Editing thread; the zone is added and its sample read under the slot's
// edit lock.

#include <cstdint>

class BEngine;
class BPath;
class BSampleInfo;

// Where the new zone lies; values are kept inside the keyboard, velocities
// at 1 and up, each high end at least its low end. The root key is the
// file's own where it names one.
struct ZonePlacement {
    int32_t lowKey = 0;
    int32_t highKey = 127;
    int32_t lowVelocity = 1;
    int32_t highVelocity = 127;
    int32_t rootKey = 60;
};

// The new zone's index, or -1 with nothing changed: a bad index, a file that
// cannot be read as a sample, a full zone list or a group of another width.
// The zone takes the file's own loops and is placed before any note can
// start from it.
int32_t AddZoneFromFile(BEngine& engine, int32_t programIndex, const BPath& samplePath, int32_t groupIndex,
                        const ZonePlacement& place = {});

// The root key of a new zone whose file was read into `info`: the note the
// file names, else `placed`. A file without one reads as 60, which is also
// what writers put in when they know none, so 60 names nothing.
int32_t RootKeyOfNewZone(const BSampleInfo& info, int32_t placed);
