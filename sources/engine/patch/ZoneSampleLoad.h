#pragma once
// A zone's sample through the pool: streamed or resident by the group's
// source mode, with the file's loops, the group's channel count and the
// zone's id. A failed load leaves the zone's previous sample.

#include <cstdint>

class BAudioTaskQueue;
class BModelServices;
class BPath;
class BProgram;
class BSampleInfo;
class BZone;

struct ZoneSampleLoad {
    enum Result : int32_t {
        kZoneSampleLoaded = 0,
        kZoneSampleNone = 1,
        kZoneSampleNoMemory = 2,
        kZoneSampleWrongChannels = 3,
        kZoneSampleFailed = 4,
        kZoneSampleUserAbort = 5,
    };

    // A Result. Without services the group's channel count stays as it is.
    static int32_t Load(BModelServices* services, BProgram* program, BZone& zone, const BPath& samplePath,
                        bool purged, bool keepLoops, const BSampleInfo* knownInfo, BAudioTaskQueue* taskQueue,
                        bool ask);
};
