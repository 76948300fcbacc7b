/*
 * Keeps each zone's selected flag and the program's current zone index (-1 for none) in step for
 * the editors. The selecting calls change flags through Select and DeselectAll, set the index
 * themselves and finish with FollowCurrentZone, which may bring the current group along.
 * Select-all and the arrow keys consider only zones that IsZoneInMapView lets through. No lock is
 * taken and no undo step recorded here.
 */
#include "engine/editing/ZoneSelection.h"

#include "engine/core/BEngine.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BZone.h"
#include "formats/files/BAppSettings.h"

#include <cstdlib>

namespace zone_selection {

// Selects the zone; the loop editor shows its first playing loop when it
// showed none. With auto-selected groups the current zone's group follows.
void Select(BZone& zone)
{
    zone.selected = 1;
    // A loop chosen earlier stays shown. When no loop has a mode above 2 the index stays negative,
    // so the next selection looks again.
    if (zone.selectedLoopIdx < 0)
        for (int32_t n = 0; n < BLoopArray::kLoopCount; ++n)
            if (zone.loops.GetLoop(n)->mode > 2) {
                zone.selectedLoopIdx = int16_t(n);
                break;
            }
}

void FollowCurrentZone(BEngine& engine, BProgram& program)
{
    const BZone* current = program.GetZone(program.selectedZoneIndex);
    // The last test keeps repeated calls from selecting a group that is already current.
    if (current != nullptr && BAppSettings::Get().mapEditAutoSelectGroups && current->groupIndex >= 0 &&
        current->groupIndex != program.activeGroupIdx) {
        program.SelectGroup(current->groupIndex);
        engine.FollowEditedGroup();
    }
}

void DeselectAll(BProgram& program, bool userZonesOnly)
{
    for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
        BZone& zone = *program.GetZone(z);
        if (!userZonesOnly || zone.userZone != 0)
            zone.selected = 0;
    }
    // Cleared even when only user zones lose their flag, so a caller that wants a current zone
    // sets the index after this call.
    program.selectedZoneIndex = -1;
}

// A distance along one axis from the reference zone, -1 when the candidate
// does not lie that way.
int32_t Distance(int32_t direction, int32_t refLow, int32_t refHigh, int32_t low, int32_t high)
{
    // Upwards the low edges are compared, downwards the high edges, and an equal edge does not
    // count. From 60..71, a zone at 72..83 is 12 up and one at 48..59 is 12 down. An overlapping
    // zone at 61..65 still counts as 1 up.
    if (direction > 0)
        return low - refLow > 0 ? low - refLow : -1;
    if (direction < 0)
        return refHigh - high > 0 ? refHigh - high : -1;
    // Without a direction the distance between the centres counts, which is never negative: 60..71
    // has centre 65 and 72..83 has 77, so 12.
    return std::abs((refLow + (refHigh - refLow) / 2) - (low + (high - low) / 2));
}

} // namespace zone_selection

namespace selection = zone_selection;

bool IsZoneInMapView(const BProgram& program, const BZone& zone)
{
    if (program.mapEditSelGroupsOnly == 0)
        return true;
    const BGroup* group = program.GetGroup(zone.groupIndex);
    return zone.groupIndex == program.activeGroupIdx || (group != nullptr && group->selectedInGroupEditor != 0);
}

void DeselectZones(BEngine& engine, int32_t programIndex, bool userZonesOnly)
{
    // An index of 0 or more ends in this branch even if no such program exists; of the negative
    // ones only -1 reaches the whole rack.
    if (programIndex >= 0) {
        if (BProgram* program = engine.GetProgram(programIndex))
            selection::DeselectAll(*program, userZonesOnly);
        return;
    }
    BBank* rack = engine.GetRack();
    if (programIndex != -1 || rack == nullptr)
        return;
    for (int32_t s = 0; s < BBank::kSlotCount; ++s) {
        BProgramContainer* slot = rack->GetSlot(s);
        for (int32_t p = 0; slot != nullptr && p < BProgramContainer::kProgramCount; ++p)
            if (BProgram* program = slot->GetProgram(p))
                selection::DeselectAll(*program, userZonesOnly);
    }
}

void SelectAllZones(BEngine& engine, int32_t programIndex)
{
    BProgram* program = engine.GetProgram(programIndex);
    if (program == nullptr)
        return;
    for (int32_t z = 0; z < program->GetZoneCount(); ++z) {
        BZone& zone = *program->GetZone(z);
        // Zones that may not be selected lose an earlier flag too, so the result does not depend
        // on what was selected before.
        if (zone.userZone != 0 || !IsZoneInMapView(*program, zone)) {
            zone.selected = 0;
            if (program->selectedZoneIndex == z)
                program->selectedZoneIndex = -1;
            continue;
        }
        selection::Select(zone);
        // A current zone that is still eligible stays current.
        if (program->selectedZoneIndex < 0)
            program->selectedZoneIndex = z;
    }
    // Needed when the old current zone was skipped late. With three zones and zone 2 current but
    // out of view, zones 0 and 1 pass while the index is still 2; it then drops to -1, and this
    // loop picks the first zone that is not a user zone.
    for (int32_t z = 0; program->selectedZoneIndex < 0 && z < program->GetZoneCount(); ++z)
        if (program->GetZone(z)->userZone == 0)
            program->selectedZoneIndex = z;
    selection::FollowCurrentZone(engine, *program);
}

void FollowCurrentZoneGroup(BEngine& engine, int32_t programIndex)
{
    if (BProgram* program = engine.GetProgram(programIndex))
        selection::FollowCurrentZone(engine, *program);
}

void SetCurrentGroup(BEngine& engine, int32_t programIndex, int32_t groupIndex)
{
    BProgram* program = engine.GetProgram(programIndex);
    if (program == nullptr || program->GetGroup(groupIndex) == nullptr)
        return;
    program->SelectGroup(groupIndex);
    engine.FollowEditedGroup();
}

void SelectZone(BEngine& engine, int32_t programIndex, int32_t zoneIndex, bool allowUserZone)
{
    BProgram* program = engine.GetProgram(programIndex);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr)
        return;
    selection::DeselectAll(*program, false);
    // The old selection is gone by now, and the current group stays as it is.
    if (zone->userZone != 0 && !allowUserZone)
        return;
    selection::Select(*zone);
    program->selectedZoneIndex = zoneIndex;
    selection::FollowCurrentZone(engine, *program);
}

void ToggleZoneSelection(BEngine& engine, int32_t programIndex, int32_t zoneIndex)
{
    BProgram* program = engine.GetProgram(programIndex);
    BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr)
        return;
    // A user zone goes to the other branch whatever its flag, so toggling can only clear it.
    if (zone->userZone == 0 && zone->selected == 0) {
        selection::Select(*zone);
        if (program->selectedZoneIndex < 0)
            program->selectedZoneIndex = zoneIndex;
    } else {
        zone->selected = 0;
        // No other selected zone takes over as current.
        if (program->selectedZoneIndex == zoneIndex)
            program->selectedZoneIndex = -1;
    }
    selection::FollowCurrentZone(engine, *program);
}

void SelectNeighbourZone(BEngine& engine, int32_t programIndex, bool extend, int32_t keyDirection,
                         int32_t velocityDirection)
{
    BProgram* program = engine.GetProgram(programIndex);
    // Exactly one of the two directions must be nonzero; both or neither does nothing.
    if (program == nullptr || program->selectedZoneIndex < 0 || (keyDirection == 0) == (velocityDirection == 0))
        return;
    // The selection's outermost zone in the direction asked.
    int32_t reference = -1;
    for (int32_t z = 0; z < program->GetZoneCount(); ++z) {
        const BZone& zone = *program->GetZone(z);
        if (zone.selected == 0)
            continue;
        if (reference < 0) {
            reference = z;
            continue;
        }
        const BZone& best = *program->GetZone(reference);
        // Strict comparisons, so among equally far zones the one with the lowest index stays the
        // reference.
        const bool further = keyDirection > 0   ? zone.highKey > best.highKey
                             : keyDirection < 0 ? zone.lowKey < best.lowKey
                             : velocityDirection > 0 ? zone.highVelocity > best.highVelocity
                                                     : zone.lowVelocity < best.lowVelocity;
        if (further)
            reference = z;
    }
    // A zone can be current while none carries the selected flag.
    if (reference < 0)
        return;
    const BZone& ref = *program->GetZone(reference);
    const bool byVelocity = velocityDirection != 0;
    int32_t chosen = -1;
    int32_t chosenLead = 0;
    int32_t chosenOther = 0;
    for (int32_t z = 0; z < program->GetZoneCount(); ++z) {
        const BZone& zone = *program->GetZone(z);
        if (z == reference || !IsZoneInMapView(*program, zone))
            continue;
        const int32_t keys = selection::Distance(keyDirection, ref.lowKey, ref.highKey, zone.lowKey, zone.highKey);
        const int32_t velocities = selection::Distance(velocityDirection, ref.lowVelocity, ref.highVelocity,
                                                       zone.lowVelocity, zone.highVelocity);
        const int32_t lead = byVelocity ? velocities : keys;
        const int32_t other = byVelocity ? keys : velocities;
        // Only the lead can be negative here, since the other axis has direction 0 and yields a
        // centre distance.
        if (lead < 0 || other < 0)
            continue;
        // The axis of travel decides first, the other axis only on a tie, then the lower index.
        // Going up from keys 60..71 at velocity 0..127, a zone at 72..83 with velocity 0..63 (lead
        // 12, other 32) beats one at 74..80 with 0..127 (lead 14, other 0).
        if (chosen < 0 || lead < chosenLead || (lead == chosenLead && other < chosenOther)) {
            chosen = z;
            chosenLead = lead;
            chosenOther = other;
        }
    }
    if (chosen < 0)
        return;
    BZone& next = *program->GetZone(chosen);
    if (!extend) {
        selection::DeselectAll(*program, false);
        // A user zone can be the nearest; the selection is then left empty.
        if (next.userZone == 0) {
            selection::Select(next);
            program->selectedZoneIndex = chosen;
        }
        selection::FollowCurrentZone(engine, *program);
        return;
    }
    // The test matters because toggling a selected zone would drop it. The current zone stays
    // where it is.
    if (next.selected == 0)
        ToggleZoneSelection(engine, programIndex, chosen);
}

void SetMappingMidiListen(BEngine& engine, int32_t programIndex, int32_t mode)
{
    BProgram* program = engine.GetProgram(programIndex);
    if (program == nullptr)
        return;
    // The count is reset before the mode is published: a thread that reads the new mode with
    // acquire order also sees the reset, and notes captured under the new mode are not wiped.
    program->mappingMidiListen.count.store(0, std::memory_order_release);
    program->mappingMidiListen.mode.store(int8_t(mode), std::memory_order_release);
}
