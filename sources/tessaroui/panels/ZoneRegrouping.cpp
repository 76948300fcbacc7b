// The zone commands that move the selected zones into other groups, and the
// batch tools that move their root keys or set their fades.

#include "tessaroui/panels/ZoneCommands.h"

#include "engine/core/BEngineZoneOperations.h"
#include "engine/face/BEngineOperations.h"
#include "engine/editing/InstrumentSettingsEdits.h"
#include "engine/editing/ZoneCrossfadeEdits.h"
#include "engine/editing/ZoneMoves.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "formats/patch/GroupClipboard.h"
#include "formats/patch/PatchImage.h"
#include "gp/MessageBox.h"
#include "tessaroui/panels/KeptZoneSelection.h"
#include "uia/BMessage.h"

#include <cstdio>
#include <vector>

namespace zone_regrouping {

// "Piano" with 2 gives "Piano #2"; a group without a name counts as "Group".
std::string numberedName(const std::string& name, int32_t number)
{
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, " #%i", static_cast<int>(number));
    return (name.empty() ? std::string("Group") : name) + suffix;
}

} // namespace zone_regrouping

// A clone is written to an image and pasted back as the new last group, so its index is the group
// count from before: with 4 groups the new one is 4.
int32_t AddGroupLike(BEngineOperations& engine, int32_t index, int32_t sourceGroup, const std::string& name)
{
    BProgram* p = engine.GetProgram(index);
    if (p == nullptr) return -1;
    if (sourceGroup < 0) return AddEmptyGroup(*engine.GetOwnerEngine(), index, name);
    // The group's settings without its zones, through the group clipboard's image.
    std::vector<uint8_t> image;
    if (WriteGroupImage(engine.GetOwnerEngine(), index, sourceGroup, image, false) == 0) return -1;
    const int32_t before = p->GetGroupCount();
    // The index returned below holds only if the paste reported 0 and exactly one group was added.
    if (PasteGroupImages(*engine.GetOwnerEngine(), index, {image}, false) != 0 || p->GetGroupCount() != before + 1)
        return -1;
    SetGroupName(*engine.GetOwnerEngine(), index, before, name);
    // A new group is edited once chosen, not because its source was.
    p->GetGroup(before)->selectedForEdit = 0;
    return before;
}

// Makes the group, moves the kept zones into it and restores the selection, all within one
// compound undo step. When no group was made, the index stays -1 and no zone moves.
void MoveZonesToNewGroup(BEngineOperations& engine, int32_t index, bool clone)
{
    using namespace zone_regrouping;
    BProgram* p = engine.GetProgram(index);
    if (p == nullptr) return;
    // Taken before anything is edited: the loop below runs over this kept list, and Restore needs
    // it afterwards.
    const KeptZoneSelection selection = KeptZoneSelection::Take(*p);
    {
        BUndoSteps::CompoundStep step(engine.UndoSteps(), index, BEngineTypes::kUndoZonesMovedToNewGroup);
        int32_t group = -1;
        const BZone* current = p->GetZone(selection.current);
        // Clone without a current zone falls to the second branch and gets an empty "New Group" if
        // zones are selected. With a script's zone as the current one, neither branch makes a
        // group.
        if (clone && current != nullptr) {
            // A script's zone gives no group to clone.
            if (current->userZone == 0) {
                const BGroup* source = p->GetGroup(current->groupIndex);
                const std::string name = (source != nullptr ? source->name : std::string()) + " (Clone)";
                group = AddGroupLike(engine, index, current->groupIndex, name);
            }
        } else if (!selection.zones.empty()) {
            group = AddGroupLike(engine, index, -1, "New Group");
        }
        if (group >= 0)
            for (int32_t z : selection.zones) MoveZoneToGroup(*engine.GetOwnerEngine(), index, z, group);
        selection.Restore(engine, index, *p);
        engine.UpdateScripts(index);
    }
}

// The target is checked before the undo step opens, so an unknown group changes nothing. Unlike
// the moves into new groups, this one does not restore the kept selection; it may only clear the
// current zone.
void MoveZonesToExistingGroup(BEngineOperations& engine, int32_t index, int32_t group)
{
    using namespace zone_regrouping;
    BProgram* p = engine.GetProgram(index);
    if (p == nullptr || p->GetGroup(group) == nullptr) return;
    const KeptZoneSelection selection = KeptZoneSelection::Take(*p);
    {
        BUndoSteps::CompoundStep step(engine.UndoSteps(), index, BEngineTypes::kUndoZonesMovedToNewGroup);
        for (int32_t z : selection.zones) {
            MoveZoneToGroup(*engine.GetOwnerEngine(), index, z, group);
            // Only the current zone needs the check, and only with mapEditSelGroupsOnly set. The
            // zone's group is read afresh below, as the move may have been left out.
            if (z != p->selectedZoneIndex || p->mapEditSelGroupsOnly == 0) continue;
            // Shown only while its group is: the current zone goes when it left the groups shown.
            const BGroup* now = p->GetGroup(p->GetZone(z)->groupIndex);
            if (now == nullptr || now->selectedForEdit == 0 || p->GetZone(z)->groupIndex == p->activeGroupIdx) {
                BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(index));
                p->selectedZoneIndex = -1;
            }
        }
        engine.UpdateScripts(index);
    }
}

// Takes the zones one by one. If Piano holds just three zones, all selected, the first moves to
// "Piano #1", the second to "Piano #2", and the third stays because it is then alone.
void MoveEachZoneToOwnGroup(BEngineOperations& engine, int32_t index, bool clone)
{
    using namespace zone_regrouping;
    BProgram* p = engine.GetProgram(index);
    if (p == nullptr) return;
    const KeptZoneSelection selection = KeptZoneSelection::Take(*p);
    // Asked before the undo step opens, so cancelling changes nothing. With 19 zones, or without
    // clone, the command goes ahead unasked.
    if (clone && selection.zones.size() >= 20 &&
        BMessage::ShowMessageBox("", "This process might take some time. Please do not force quit the application.",
                                 OV::GP::kIconWarning, OV::GP::kButtonsOKCancel,
                                 OV::GP::kButtonOK) != OV::GP::kButtonOK)
        return;
    // Numbered per group the zones came from: Piano #1, Piano #2, ...
    std::vector<int32_t> made(static_cast<size_t>(p->GetGroupCount()), 0);
    {
        BUndoSteps::CompoundStep step(engine.UndoSteps(), index, BEngineTypes::kUndoZonesMovedToNewGroup);
        // Groups added by this loop have indexes past the end of made, and the size test below
        // skips zones that lie in them.
        for (int32_t z : selection.zones) {
            const int32_t from = p->GetZone(z)->groupIndex;
            const BGroup* source = p->GetGroup(from);
            // The last zone of a group is already on its own.
            if (source == nullptr || source->zoneCount <= 1 || from >= static_cast<int32_t>(made.size())) continue;
            const std::string name = numberedName(source->name, ++made[static_cast<size_t>(from)]);
            const int32_t group = AddGroupLike(engine, index, clone ? from : -1, name);
            // Ends the loop but not the method: groups already made stay, and the selection and
            // scripts are still updated below.
            if (group < 0) break;
            MoveZoneToGroup(*engine.GetOwnerEngine(), index, z, group);
        }
        selection.Restore(engine, index, *p);
        engine.UpdateScripts(index);
    }
}

// One compound step encloses the edits of all zones. A command other than the lower or upper
// border is taken as the center.
void MoveZoneRootKeys(BEngineOperations& engine, int32_t index, int32_t commandId)
{
    const BProgram* p = engine.GetProgram(index);
    if (p == nullptr) return;
    BUndoSteps::CompoundStep step(engine.UndoSteps(), index, BEngineTypes::kUndoZonesModified);
    for (int32_t z = 0; z < p->GetZoneCount(); ++z) {
        const BZone* zone = p->GetZone(z);
        if (zone->selected == 0 || zone->userZone != 0) continue;
        // Integer division rounds the middle down: keys 36 to 47 give 36 + 11 / 2 = 41.
        const int32_t root = commandId == kRootKeysToLowerBorder   ? zone->lowKey
                             : commandId == kRootKeysToUpperBorder ? zone->highKey
                                                                   : zone->lowKey + (zone->highKey - zone->lowKey) / 2;
        engine.ZoneOperations().SetZoneRangeValue(index, z, BEngineTypes::kZoneRootKey, root, false,
                                              &BEngineZoneOperations::NormalizeZoneRange);
    }
}

// Does without a compound step: the zones are edited first, and a single step is recorded at the
// end.
void EditSelectedZoneCrossfades(BEngineOperations& engine, int32_t index, bool velocity, bool fromOverlaps)
{
    const BProgram* p = engine.GetProgram(index);
    if (p == nullptr) return;
    bool changed = false;
    for (int32_t z = 0; z < p->GetZoneCount(); ++z) {
        const BZone* zone = p->GetZone(z);
        if (zone->selected == 0 || zone->userZone != 0) continue;
        const bool edited = fromOverlaps ? ApplyZoneCrossfades(*engine.GetOwnerEngine(), index, z, velocity)
                                         : RemoveZoneCrossfades(*engine.GetOwnerEngine(), index, z, velocity);
        // The edit has its own statement above, so a change in an earlier zone cannot
        // short-circuit the call for a later one.
        changed = edited || changed;
    }
    // A command that changed nothing leaves no step to undo.
    if (changed) engine.RecordUndoStep(index, BEngineTypes::kUndoZonesModified, 0, 0);
}
