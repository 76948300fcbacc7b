// The output channel table of older multis.

#include "engine/patch/BOutputConfiguration.h"

// For version 95, an entry of 32 becomes 128, and so does every entry from position 32 on,
// whatever it held.
void BOutputConfiguration::UpgradeChannelMap()
{
    const uint16_t version = partitions[0].storedVersion;
    int32_t oldSize = 0;
    if (version < 96)
        oldSize = 32;
    else if (version < 112)
        oldSize = 64;
    else
        return;
    for (int32_t i = 0; i < kOutputCount; ++i)
        if (i >= oldSize || channelMap[i] == oldSize)
            channelMap[i] = kNotConnected;
}
