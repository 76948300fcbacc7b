// Taking one output out of the rack's output section.

#include "engine/patch/BOutputConfiguration.h"

#include <algorithm>
#include <utility>

namespace output_removal {

// The fields travel together, so a later Release works with the values that belong to the object
// it finds. Nothing is created or freed here.
void SwapModuleSlots(BModuleSlot& a, BModuleSlot& b)
{
    std::swap(a.object, b.object);
    std::swap(a.size, b.size);
    std::swap(a.keep, b.keep);
    std::swap(a.pool, b.pool);
    std::swap(a.clone, b.clone);
}

} // namespace output_removal

// Exchanges two places of the table without rebuilding any effect. The caller must keep readers
// out for the whole exchange, as the swap of the effect blocks requires.
void BOutputConfiguration::OutputPartition::SwapContents(OutputPartition& other)
{
    std::swap(name, other.name);
    displayName.Swap(other.displayName);
    std::swap(numChannels, other.numChannels);
    std::swap(auxIdx, other.auxIdx);
    std::swap(volume, other.volume);
    std::swap(currentVolume, other.currentVolume);
    effects.Swap(other.effects);
    for (int32_t s = 0; s < kEffectSlots; ++s) {
        output_removal::SwapModuleSlots(mainSlots[s], other.mainSlots[s]);
        output_removal::SwapModuleSlots(secondSlots[s], other.secondSlots[s]);
        std::swap(bypassFades[s], other.bypassFades[s]);
    }
    // An atomic cannot go through std::swap. This takes separate loads and stores, so no other
    // thread may set bits meanwhile.
    const uint8_t copies = pendingCopies.load(std::memory_order_relaxed);
    pendingCopies.store(other.pendingCopies.load(std::memory_order_relaxed), std::memory_order_relaxed);
    other.pendingCopies.store(copies, std::memory_order_relaxed);
    std::swap(latency, other.latency);
    std::swap(chainActive, other.chainActive);
    std::swap(storedVersion, other.storedVersion);
}

// Counts up to the first place without channels; insertion and removal keep the used outputs
// contiguous so that none is hidden behind a gap.
int32_t BOutputConfiguration::GetUsedOutputCount() const
{
    int32_t used = 0;
    while (used < kOutputCount && partitions[used].numChannels > 0)
        ++used;
    return used;
}

// Goes negative when the widths claim more than kOutputCount channels; InsertOutput then refuses
// every request.
int32_t BOutputConfiguration::GetFreeChannelCount() const
{
    int32_t free = kOutputCount;
    for (int32_t o = 0; o < GetUsedOutputCount(); ++o)
        free -= partitions[o].numChannels;
    return free;
}

bool BOutputConfiguration::RemoveOutput(int32_t index)
{
    const int32_t used = GetUsedOutputCount();
    if (index < 0 || index >= used)
        return false;
    int32_t first = 0;
    for (int32_t o = 0; o < index; ++o)
        first += partitions[o].numChannels;
    // A table read from a file may claim more channels than there are.
    const int32_t removed = std::min<int32_t>(partitions[index].numChannels, kOutputCount - first);
    // With widths 2, 4 and 2, removing index 1 moves entries 6 and 7 to 2 and 3, and the last four
    // become unconnected.
    for (int32_t i = first; i < kOutputCount - removed; ++i)
        channelMap[i] = channelMap[i + removed];
    for (int32_t i = kOutputCount - removed; i < kOutputCount; ++i)
        channelMap[i] = kNotConnected;

    // Carries the removed output to the last used place while the later ones move up in order.
    // Only after this does `vacated` hold the modules to release.
    for (int32_t o = index; o + 1 < used; ++o)
        partitions[o].SwapContents(partitions[o + 1]);
    OutputPartition& vacated = partitions[used - 1];
    for (int32_t s = 0; s < kEffectSlots; ++s) {
        vacated.mainSlots[s].Release();
        vacated.secondSlots[s].Release();
        vacated.bypassFades[s] = BEffectBypassFade{};
    }
    vacated.name.clear();
    vacated.displayName = "";
    vacated.pendingCopies.store(0, std::memory_order_relaxed);
    vacated.chainActive = 0;
    vacated.ResetToEmpty();
    return true;
}
