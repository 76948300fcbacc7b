#include "engine/patch/BZone.h"

// UI thread. A missing sample outranks a user zone, which outranks the load state.
BZone::MapColours BZone::GetMapColours(bool isCurrent) const
{
    const bool on = selected != 0;
    if (sampleMissing != 0)
        return on ? MapColours{0xff6e32ff, 0x806e32ff} : MapColours{0xffa17bfc, 0x80a17bfc};
    if (userZone != 0)
        return on ? MapColours{0xff05bde6, 0x8005bde6} : MapColours{0xff50dcfb, 0x8050dcfb};
    if (sample != nullptr && sample->IsDataResident()) {
        if (on)
            return {isCurrent ? 0xffffe980u : 0xffe6c005u, 0x80e6c005};
        return {0xff95d4dc, 0x6695d4dc};
    }
    return on ? MapColours{0xffe64004, 0x80e64004} : MapColours{0xffdc95a4, 0x80dc95a4};
}
