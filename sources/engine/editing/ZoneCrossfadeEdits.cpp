/*
 * Sets or clears the fades at the two ends of a zone, on the key axis or the velocity axis. Both
 * functions hold the slot's guard from before the program lookup to the end, and write the fade
 * fields with WriteLive because playing notes may read them at the same time. A real change raises
 * the program's change counter and marks it modified; the returned bool tells the caller whether
 * there is anything to record for undo.
 */
#include "engine/editing/ZoneCrossfadeEdits.h"

#include "engine/core/BEngine.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/sync/LiveValue.h"

#include <algorithm>

bool RemoveZoneCrossfades(BEngine& engine, int32_t programIndex, int32_t zoneIndex, bool velocity)
{
    BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(programIndex));
    BProgram* program = engine.GetProgram(programIndex);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr)
        return false;
    int16_t& low = velocity ? zone->fadeLowVelo : zone->fadeLowKey;
    int16_t& high = velocity ? zone->fadeHighVelo : zone->fadeHighKey;
    if (low == 0 && high == 0)
        return false;
    // Notes start from these meanwhile.
    WriteLive(low, int16_t{0});
    WriteLive(high, int16_t{0});
    ++program->changeCounter;
    program->modified = 1;
    return true;
}

bool ApplyZoneCrossfades(BEngine& engine, int32_t programIndex, int32_t zoneIndex, bool velocity)
{
    BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(programIndex));
    BProgram* program = engine.GetProgram(programIndex);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr)
        return false;
    const auto low = [velocity](const BZone& z) { return int32_t{velocity ? z.lowVelocity : z.lowKey}; };
    const auto high = [velocity](const BZone& z) { return int32_t{velocity ? z.highVelocity : z.highKey}; };
    // Both ends belong to the zone, so keys 60 to 72 are 13 wide.
    const int32_t width = high(*zone) - low(*zone) + 1;
    int32_t lowFade = 0;
    int32_t highFade = 0;
    for (int32_t y = 0; y < program->GetZoneCount(); ++y) {
        const BZone& other = *program->GetZone(y);
        // The zone itself and zones with an inverted range, which cover nothing, have no overlap
        // to offer.
        if (y == zoneIndex || other.lowKey > other.highKey || other.lowVelocity > other.highVelocity)
            continue;
        if (program->mapEditSelGroupsOnly != 0 && other.groupIndex != program->activeGroupIdx) {
            const BGroup* group = program->GetGroup(other.groupIndex);
            if (group == nullptr || group->selectedForEdit == 0)
                continue;
        }
        // The zones must meet on both axes, although the fade is measured on one: zones that share
        // keys but no velocity never sound together.
        const bool overlaps = other.lowKey <= zone->highKey && other.highKey >= zone->lowKey &&
                              other.lowVelocity <= zone->highVelocity && other.highVelocity >= zone->lowVelocity;
        if (!overlaps)
            continue;
        // For a zone on 60 to 72, another on 48 to 64 gives a low fade of 64 - 60 + 1 = 5, and one
        // on 70 to 80 a high fade of 3. One on 48 to 80 covers both ends and counts for the low
        // fade, cut from 21 to the width 13. One lying wholly within gives neither.
        const bool lowInside = low(other) <= low(*zone) && low(*zone) <= high(other);
        const bool highInside = low(other) <= high(*zone) && high(*zone) <= high(other);
        if (!lowInside && highInside)
            highFade = std::min(std::max(highFade, high(*zone) - low(other) + 1), width);
        if (lowInside)
            lowFade = std::min(std::max(lowFade, high(other) - low(*zone) + 1), width);
    }
    // For a width of 10 with fades of 8 and 7 the excess is 5: the high fade gives up 2 and the
    // low fade 3, leaving 5 and 5. An odd unit comes off the low fade.
    if (const int32_t excess = lowFade + highFade - width; excess > 0) {
        highFade -= excess / 2;
        lowFade -= excess - excess / 2;
    }
    int16_t& lowField = velocity ? zone->fadeLowVelo : zone->fadeLowKey;
    int16_t& highField = velocity ? zone->fadeHighVelo : zone->fadeHighKey;
    if (lowField == lowFade && highField == highFade)
        return false;
    // Notes start from these meanwhile.
    WriteLive(lowField, static_cast<int16_t>(lowFade));
    WriteLive(highField, static_cast<int16_t>(highFade));
    ++program->changeCounter;
    program->modified = 1;
    return true;
}
