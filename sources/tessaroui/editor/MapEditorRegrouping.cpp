// The mapping editor's commands that move the selected zones into other
// groups, and the batch tools that move their root keys. User zones stay
// where their script put them; each command is one undo step.

#include "tessaroui/editor/MapEditorModule.h"

#include "engine/core/BEngineZoneOperations.h"
#include "engine/face/BEngineOperations.h"
#include "engine/editing/InstrumentSettingsEdits.h"
#include "engine/editing/ZoneMoves.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "formats/patch/GroupClipboard.h"
#include "formats/patch/PatchImage.h"
#include "gp/MessageBox.h"
#include "tessaroui/editor/KeptZoneSelection.h"
#include "uia/BMessage.h"

#include <cstdio>
#include <vector>

namespace map_editor_regrouping {

// Gives `name` a number, with "Group" standing in for an empty name: "Piano" and 2 give "Piano
// #2", "" and 1 give "Group #1". The buffer has room for any 32-bit number with its sign.
std::string numberedName(const std::string& name, int32_t number)
{
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, " #%i", static_cast<int>(number));
    return (name.empty() ? std::string("Group") : name) + suffix;
}

} // namespace map_editor_regrouping

// Returns the index of the group made, or -1 when there is no engine or program or a step of the
// copying fails. Callers move zones into the result, so they must test for a negative value first.
// A negative `sourceGroup` asks for an empty group, whose index or failure comes straight from
// AddEmptyGroup.
int32_t MapEditorModule::AddGroupLike(int32_t sourceGroup, const std::string& name)
{
    BEngineOperations* e = GetEngine();
    BProgram* p = program();
    if (e == nullptr || p == nullptr) return -1;
    const int32_t index = GetProgramIndex();
    if (sourceGroup < 0) return AddEmptyGroup(*e->GetOwnerEngine(), index, name);
    // The group's settings without its zones, through the group clipboard's image.
    std::vector<uint8_t> image;
    if (WriteGroupImage(e->GetOwnerEngine(), index, sourceGroup, image, false) == 0) return -1;
    const int32_t before = p->GetGroupCount();
    // The paste must have added exactly one group, because its index is taken to be the old count:
    // with 5 groups before, the count must now be 6 and the new group is number 5.
    if (PasteGroupImages(*e->GetOwnerEngine(), index, {image}, false) != 0 || p->GetGroupCount() != before + 1)
        return -1;
    SetGroupName(*e->GetOwnerEngine(), index, before, name);
    // A new group is edited once chosen, not because its source was.
    p->GetGroup(before)->selectedForEdit = 0;
    return before;
}

// Puts all selected zones together into one new group. With `clone` that group is modelled on the
// current zone's group, as in "Piano (Clone)"; without it, or when there is no current zone, an
// empty "New Group" is made if any zone is selected.
void MapEditorModule::MoveZonesToNewGroup(bool clone)
{
    using namespace map_editor_regrouping;
    BEngineOperations* e = GetEngine();
    BProgram* p = program();
    if (e == nullptr || p == nullptr) return;
    const int32_t index = GetProgramIndex();
    // Taken before any group is added or zone moved, since the loop below walks this list and
    // Restore works from it once the moves are done.
    const KeptZoneSelection selection = KeptZoneSelection::Take(*p);
    {
        // The braces bound the undo step: it ends when `step` goes out of scope, so the
        // selection's return and the script update belong inside them.
        BUndoSteps::CompoundStep step(e->UndoSteps(), index, BEngineTypes::kUndoZonesMovedToNewGroup);
        int32_t group = -1;
        const BZone* current = p->GetZone(selection.current);
        if (clone && current != nullptr) {
            // A script's zone gives no group to clone.
            if (current->userZone == 0) {
                const BGroup* source = p->GetGroup(current->groupIndex);
                group = AddGroupLike(current->groupIndex, (source != nullptr ? source->name : std::string()) + " (Clone)");
            }
        } else if (!selection.zones.empty()) {
            group = AddGroupLike(-1, "New Group");
        }
        // A group that was not wanted or could not be made leaves -1 here, and then every zone
        // stays where it is; the selection and the scripts are still brought up to date.
        if (group >= 0)
            for (int32_t z : selection.zones) MoveZoneToGroup(*e->GetOwnerEngine(), index, z, group);
        selection.Restore(*e, index, *p);
        e->UpdateScripts(index);
    }
}

// Moves the selected zones into a group that must already exist; an unknown index ends the command
// before an undo step is opened. The selection is not restored afterwards as in the other moves,
// because the current zone may have to be dropped.
void MapEditorModule::MoveZonesToExistingGroup(int32_t group)
{
    using namespace map_editor_regrouping;
    BEngineOperations* e = GetEngine();
    BProgram* p = program();
    if (e == nullptr || p == nullptr || p->GetGroup(group) == nullptr) return;
    const int32_t index = GetProgramIndex();
    const KeptZoneSelection selection = KeptZoneSelection::Take(*p);
    {
        BUndoSteps::CompoundStep step(e->UndoSteps(), index, BEngineTypes::kUndoZonesMovedToNewGroup);
        for (int32_t z : selection.zones) {
            MoveZoneToGroup(*e->GetOwnerEngine(), index, z, group);
            // Only the current zone can need dropping, and only while the editor is limited to the
            // groups selected for editing.
            if (z != p->selectedZoneIndex || p->mapEditSelGroupsOnly == 0) continue;
            // Shown only while its group is: the current zone goes when it left the groups shown.
            const BGroup* now = p->GetGroup(p->GetZone(z)->groupIndex);
            if (now == nullptr || now->selectedForEdit == 0 || p->GetZone(z)->groupIndex == p->activeGroupIdx) {
                // The guard covers just this one write and is gone before the next zone is moved.
                BProcessingLocks::SlotGuard guard(e->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(index));
                p->selectedZoneIndex = -1;
            }
        }
        e->UpdateScripts(index);
    }
}

// Gives each selected zone a group of its own, cloned from the group it came from or empty. If all
// three zones of "Piano" are selected, the first two go to "Piano #1" and "Piano #2" and the third
// stays in "Piano", which by then holds nothing else.
void MapEditorModule::MoveEachZoneToOwnGroup(bool clone)
{
    using namespace map_editor_regrouping;
    BEngineOperations* e = GetEngine();
    BProgram* p = program();
    if (e == nullptr || p == nullptr) return;
    const int32_t index = GetProgramIndex();
    const KeptZoneSelection selection = KeptZoneSelection::Take(*p);
    // Asked only for clones and from 20 zones on; 19 go ahead without a question. Cancelling
    // returns before the undo step begins, so nothing has changed.
    if (clone && selection.zones.size() >= 20 &&
        BMessage::ShowMessageBox("", "This process might take some time. Please do not force quit the application.",
                                 OV::GP::kIconWarning, OV::GP::kButtonsOKCancel,
                                 OV::GP::kButtonOK) != OV::GP::kButtonOK)
        return;
    // Numbered per group the zones came from: Piano #1, Piano #2, ...
    std::vector<int32_t> made(static_cast<size_t>(p->GetGroupCount()), 0);
    {
        BUndoSteps::CompoundStep step(e->UndoSteps(), index, BEngineTypes::kUndoZonesMovedToNewGroup);
        for (int32_t z : selection.zones) {
            const int32_t from = p->GetZone(z)->groupIndex;
            // Looked up afresh for each zone, since the previous pass may have added a group and
            // changed the zone counts.
            const BGroup* source = p->GetGroup(from);
            // The last zone of a group is already on its own.
            if (source == nullptr || source->zoneCount <= 1 || from >= static_cast<int32_t>(made.size())) continue;
            // The counter is raised before use, so numbers start at 1, and it is kept per source
            // group. `made` covers the groups that existed at the start, which is why a higher
            // index is skipped above.
            const std::string name = numberedName(source->name, ++made[static_cast<size_t>(from)]);
            const int32_t group = AddGroupLike(clone ? from : -1, name);
            // One failure ends the batch. Zones moved so far keep their new groups, and the
            // selection and scripts are still updated below.
            if (group < 0) break;
            MoveZoneToGroup(*e->GetOwnerEngine(), index, z, group);
        }
        selection.Restore(*e, index, *p);
        e->UpdateScripts(index);
    }
}

// Sets the root key of each selected zone to the low end, the high end or the middle of its own
// key range. The selection is read from the zones' flags, and all changes share one undo step.
void MapEditorModule::MoveZoneRootKeys(int32_t commandId)
{
    BEngineOperations* e = GetEngine();
    const BProgram* p = program();
    if (e == nullptr || p == nullptr) return;
    const int32_t index = GetProgramIndex();
    BUndoSteps::CompoundStep step(e->UndoSteps(), index, BEngineTypes::kUndoZonesModified);
    for (int32_t z = 0; z < p->GetZoneCount(); ++z) {
        const BZone* zone = p->GetZone(z);
        if (zone->selected == 0 || zone->userZone != 0) continue;
        // Any command other than the two border ones means the middle, rounded down: a zone from
        // 36 to 47 gets 36 + 11 / 2 = 41.
        const int32_t root = commandId == kRootKeysToLowerBorder   ? zone->lowKey
                             : commandId == kRootKeysToUpperBorder ? zone->highKey
                                                                   : zone->lowKey + (zone->highKey - zone->lowKey) / 2;
        e->ZoneOperations().SetZoneRangeValue(index, z, BEngineTypes::kZoneRootKey, root, false,
                                              &BEngineZoneOperations::NormalizeZoneRange);
    }
}
