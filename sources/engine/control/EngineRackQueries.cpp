/*
 * Walks from the engine to a program or rack slot and on to its groups, zones, buses and effect
 * slots to answer single questions. A missing object ends the walk early with a neutral answer: a
 * length of 1.0, a count of 0, null or a cutoff of 0. The cutoff parser builds on the filter
 * lookup; the length and channel queries stand alone.
 */
#include "engine/control/EngineRackQueries.h"

#include "engine/control/BEngineServices.h"
#include "engine/core/BEngine.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BModuleSlot.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BZone.h"
#include "engine/units/BUnitCreation.h"

#include <cmath>

namespace {

// A zone counts as active while its audio is not purged from memory.
bool IsActiveZone(const BZone& zone)
{
    return zone.purged == 0;
}

} // namespace

float GetGroupReferenceLength(BEngine& engine, int32_t programIndex, int32_t groupIndex)
{
    BProgram* program = engine.GetProgram(programIndex);
    BGroup* group = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    if (group == nullptr || group->zoneCount == 0)
        return 1.0f;
    const BZone* chosen = nullptr;
    // The remembered index alone proves nothing: the zone it reaches must still name this group
    // and not be purged, or the search below decides.
    const BZone* remembered = program->GetZone(group->currentZoneIndex);
    if (remembered != nullptr && remembered->groupIndex == groupIndex && IsActiveZone(*remembered)) {
        chosen = remembered;
    } else {
        const BZone* firstZone = nullptr;
        for (int32_t i = 0; i < program->GetZoneCount(); ++i) {
            const BZone* zone = program->GetZone(i);
            if (zone == nullptr || zone->groupIndex != groupIndex)
                continue;
            // Kept as the fallback for a group whose zones are all purged, so that it still gets a
            // length.
            if (firstZone == nullptr)
                firstZone = zone;
            if (IsActiveZone(*zone)) {
                chosen = zone;
                break;
            }
        }
        if (chosen == nullptr)
            chosen = firstZone;
    }
    if (chosen == nullptr || chosen->GetSample() == nullptr)
        return 1.0f;
    const BSample& sample = *chosen->GetSample();
    const double rate = sample.GetFileRate();
    // Written as a negation so that a NaN rate also ends here and never reaches the division.
    if (!(rate > 0.0))
        return 1.0f;
    // sampleEnd is added, so a negative value shortens the span: 44100 frames with end -4410 and
    // start 2205 leave 37485 frames, which at a rate of 44100 is 850 ms.
    const double frames =
        static_cast<double>(sample.info.frameCount) + chosen->sampleEnd - static_cast<double>(chosen->sampleStart);
    return static_cast<float>(frames / rate * 1000.0);
}

int32_t CollectSlotsForMidiChannel(BEngine& engine, int32_t channel, int32_t* slots, int32_t capacity)
{
    BBank* rack = engine.GetRack();
    if (rack == nullptr || slots == nullptr || channel < 0 || channel >= 64)
        return 0;
    int32_t count = 0;
    for (int32_t slot = 0; slot < BBank::kSlotCount && count < capacity; ++slot) {
        BProgramContainer* container = rack->GetSlot(slot);
        if (container == nullptr || container->GetProgramCount() == 0)
            continue;
        // In a bank, `value` picks the program whose channel mask is asked; other kinds use their
        // program 0.
        const int32_t entry = container->slotKind == BProgramContainer::kKindBank ? container->value : 0;
        const BProgram* program = container->GetProgram(entry);
        // The slot's channel setting: negative or 0 takes every channel.
        const int32_t setting = static_cast<int16_t>(rack->slotNumbers[slot]);
        // Settings count from 1 while `channel` counts from 0, so channel 17 matches setting 18.
        // If the setting does not match, bit 17 of the program's mask can still claim the channel.
        const bool takes = setting <= 0 || setting == channel + 1 ||
                           (program != nullptr && (program->channelMask >> channel) & 1u);
        if (takes)
            slots[count++] = slot;
    }
    return count;
}

BSoundObj* FindRunningFilter(const BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t chainSelector,
                             int32_t slot)
{
    BProgram* program = engine.GetProgram(programIndex);
    if (program == nullptr || slot < 0 || slot >= BInsertBus::kEffectSlots)
        return nullptr;
    const BModuleSlot* record = nullptr;
    // A group index of 0 or more wins and the chain selector is then ignored. Otherwise selector 3
    // reaches bus 0 and selector 18 bus 15.
    if (groupIndex >= 0) {
        const BGroup* group = program->GetGroup(groupIndex);
        record = group != nullptr ? &group->effectInstances[slot] : nullptr;
    } else if (chainSelector >= 3 && chainSelector <= 18) {
        const BInsertBus* bus = program->GetBus(chainSelector - 3);
        record = bus != nullptr ? &bus->effectInstances[slot] : nullptr;
    }
    return record != nullptr && record->IsLive() ? record->object : nullptr;
}

float ParseFilterCutoffText(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t bus,
                            int32_t slotIndex, const char* text)
{
    if (text == nullptr)
        return 0.0f;
    float stored = 0.0f;
    BSoundObj* filter = FindRunningFilter(engine, programIndex, groupIndex, bus + 3, slotIndex);
    const bool parsed = filter != nullptr && UnitCreation().cutoffFromText(*filter, text, stored);
    // The engine's services are the second reader, asked both when no running filter was found and
    // when the filter could not read the text.
    if (!parsed &&
        !engine.GetServices().ParseRunningFilterCutoff(programIndex, groupIndex, bus + 3, slotIndex, text, stored))
        return 0.0f;
    // Success alone is not enough: a NaN or infinite result is answered as 0.
    return std::isfinite(stored) ? stored : 0.0f;
}
