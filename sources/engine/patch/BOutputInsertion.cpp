// Adding an output to the rack's output section and resizing one.

#include "engine/patch/BOutputConfiguration.h"

#include <algorithm>

// Used outputs fill the table from its start, so the sum stops at the first one without channels.
// With widths 2, 2 and 4, index 2 gives 4.
int32_t BOutputConfiguration::FirstChannelOf(int32_t index) const
{
    int32_t first = 0;
    for (int32_t o = 0; o < std::min(index, kOutputCount); ++o) {
        if (partitions[o].numChannels <= 0)
            break;
        first += partitions[o].numChannels;
    }
    return first;
}

int32_t BOutputConfiguration::FindFreeOutput() const
{
    for (int32_t o = 0; o < kOutputCount; ++o)
        if (!partitions[o].IsConfigured() || partitions[o].IsAux())
            return o;
    // One past the last place means that none was found, so callers must test for it before
    // indexing.
    return kOutputCount;
}

bool BOutputConfiguration::InsertOutput(int32_t index, int32_t channels)
{
    const int32_t used = GetUsedOutputCount();
    // An index equal to the used count appends. A full table is refused because partitions[used]
    // is written below.
    if (index < 0 || index > used || used >= kOutputCount || channels < 1 || channels > GetFreeChannelCount())
        return false;
    const int32_t first = FirstChannelOf(index);
    // Runs from the top down so that each entry is read before it is overwritten. Inserting 2
    // channels at first = 2 moves entries 2 and 3 to 4 and 5.
    for (int32_t i = kOutputCount - 1; i >= first + channels; --i)
        channelMap[i] = channelMap[i - channels];
    for (int32_t i = first; i < first + channels; ++i)
        channelMap[i] = kNotConnected;
    // The empty place after the used outputs walks down to `index`.
    partitions[used].ResetToEmpty();
    // With three outputs used and index 1, places 3 and 2 swap, then 2 and 1, which keeps the
    // order of the others.
    for (int32_t o = used; o > index; --o)
        partitions[o].SwapContents(partitions[o - 1]);
    OutputPartition& added = partitions[index];
    added.ResetToEmpty();
    added.numChannels = int16_t(channels);
    added.auxIdx = -1;
    added.volume = 1.0f;
    added.currentVolume = 1.0f;
    added.name = "<new>";
    added.displayName = added.name.c_str();
    return true;
}

bool BOutputConfiguration::ResizeOutput(int32_t index, int32_t channels)
{
    if (index < 0 || index >= GetUsedOutputCount() || channels < 1)
        return false;
    const int32_t old = partitions[index].numChannels;
    if (channels - old > GetFreeChannelCount())
        return false;
    const int32_t first = FirstChannelOf(index);
    if (channels > old) {
        const int32_t grow = channels - old;
        for (int32_t i = kOutputCount - 1; i >= first + channels; --i)
            channelMap[i] = channelMap[i - grow];
        for (int32_t i = first + old; i < first + channels; ++i)
            channelMap[i] = kNotConnected;
    } else if (channels < old) {
        const int32_t shrink = old - channels;
        // Ascending, since entries move down: going from 4 channels to 2 at first = 0 copies entry
        // 4 to 2 and 5 to 3.
        for (int32_t i = first + channels; i < kOutputCount - shrink; ++i)
            channelMap[i] = channelMap[i + shrink];
        for (int32_t i = kOutputCount - shrink; i < kOutputCount; ++i)
            channelMap[i] = kNotConnected;
    }
    partitions[index].numChannels = int16_t(channels);
    return true;
}
