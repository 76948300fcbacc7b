/*
 * Builds the zone menus and runs what is chosen from them. The entries carry ZoneCommand values,
 * or kFirstExistingGroup plus an index for a group, and RunZoneCommand takes the same numbers
 * back, so menu and dispatch must change together. It finds the instrument through the panel's
 * engine, hands the work to the editing functions and reports whether the panels have something to
 * show. Pasting and duplicating both go through PasteClipboardZones, which selects what arrived.
 */
#include "tessaroui/panels/ZoneCommands.h"

#include "engine/editing/GroupRemoval.h"
#include "engine/editing/SampleExchange.h"
#include "engine/editing/ZoneSelection.h"
#include "engine/face/BEngineOperations.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "formats/patch/GroupClipboard.h"
#include "gp/MessageBox.h"
#include "tessaroui/panels/GroupCommands.h"
#include "tessaroui/panels/Module.h"
#include "uia/BMessage.h"
#include "vux/core/src/menus/MenuEntry.h"
#include "vux/core/src/menus/PopupMenuControl.h"

#include <cstdio>
#include <memory>

namespace {

void addSeparator(OV::VUX::PopupMenuControl& menu, const OV::VUX::DETAIL::MenuPath& path = {})
{
    menu.addMenuEntry(path, std::make_unique<OV::VUX::DETAIL::SeparatorMenuEntry>());
}

} // namespace

void AddZoneClipboardMenu(OV::VUX::PopupMenuControl& menu)
{
    menu.addEntry({}, "Cut zone(s)   ", "", kCutZones);
    menu.addEntry({}, "Copy zone(s)   ", "", kCopyZones);
    menu.addEntry({}, "Duplicate zone(s)   ", "", kDuplicateZones);
    menu.addEntry({}, "Paste zone(s)   ", "", kPasteZones);
    menu.addEntry({}, "Delete zone(s)   ", "", kDeleteZones);
    addSeparator(menu);
    menu.addEntry({}, "Exchange sample   ", "", kExchangeSample);
}

void AddZoneGroupingMenu(OV::VUX::PopupMenuControl& menu, const BProgram* program)
{
    addSeparator(menu);
    menu.addEntry({}, "Select all zones   ", "", kSelectAllZones);
    menu.addEntry({}, "Deselect all zones   ", "", kDeselectAllZones);
    addSeparator(menu);
    menu.addEntry({}, "Move zone(s) to new empty group   ", "", kMoveToNewEmptyGroup);
    menu.addEntry({}, "Move zone(s) to new clone group   ", "", kMoveToNewCloneGroup);
    // The submenu is added before its entries, which are placed by this path; an empty path means
    // the top level. Without an instrument the submenu is still there, with no entries.
    OV::VUX::DETAIL::MenuPath groups;
    menu.addSubMenu(groups, {}, "Move to existing group   ", kMoveToExistingGroupMenu);
    for (int32_t g = 0; program != nullptr && g < program->GetGroupCount(); ++g) {
        const BGroup& group = *program->GetGroup(g);
        // Room for the longest int: " (-2147483648 zones)   " takes 23 characters and the ending
        // null.
        char count[32];
        if (group.zoneCount == 1)
            std::snprintf(count, sizeof count, " (1 zone)   ");
        else
            std::snprintf(count, sizeof count, " (%d zones)   ", static_cast<int>(group.zoneCount));
        // The group's index travels in the command number: group 3 becomes 1003.
        menu.addEntry(groups, group.name + count, "", kFirstExistingGroup + g);
    }
    menu.addEntry({}, "Move each zone to its own group (empty)   ", "", kMoveEachToOwnEmptyGroup);
    menu.addEntry({}, "Move each zone to its own group (clone)   ", "", kMoveEachToOwnCloneGroup);
    addSeparator(menu);
    menu.addEntry({}, "Remove all zones with missing samples   ", "", kRemoveZonesWithMissingSamples);
    addSeparator(menu);
    OV::VUX::DETAIL::MenuPath batch;
    menu.addSubMenu(batch, {}, "Batch tools   ", kBatchToolsMenu);
    menu.addEntry(batch, "Auto-apply x-fades (key)   ", "", kApplyKeyCrossfades);
    menu.addEntry(batch, "Auto-apply x-fades (velocity)   ", "", kApplyVelocityCrossfades);
    menu.addEntry(batch, "Remove x-fades (key)   ", "", kRemoveKeyCrossfades);
    menu.addEntry(batch, "Remove x-fades (velocity)   ", "", kRemoveVelocityCrossfades);
    addSeparator(menu, batch);
    menu.addEntry(batch, "Move root key(s) to lower border   ", "", kRootKeysToLowerBorder);
    menu.addEntry(batch, "Move root key(s) to center   ", "", kRootKeysToCenter);
    menu.addEntry(batch, "Move root key(s) to upper border   ", "", kRootKeysToUpperBorder);
}

// A case that breaks out of the switch reports kChanged; the early returns are for commands known
// to have left the instrument as it was. kChanged can also come back when nothing was edited, for
// instance when a cut could not copy.
ZoneCommandResult RunZoneCommand(int32_t command, Module& panel, int32_t programIndex, int32_t group)
{
    using Result = ZoneCommandResult;
    BEngineOperations* e = panel.GetEngine();
    const BProgram* p = e != nullptr ? e->GetProgram(programIndex) : nullptr;
    // Tested before the command is looked at, so without an instrument even a foreign command
    // number gives kUnchanged.
    if (p == nullptr) return Result::kUnchanged;
    BEngine& owner = *e->GetOwnerEngine();
    switch (command) {
    case kCutZones:
        // Deletes only after the copy succeeded; otherwise the zones would be gone without being
        // on the clipboard.
        if (CopyZonesToClipboard(owner, programIndex, -1)) DeleteSelectedZones(owner, programIndex);
        break;
    case kCopyZones: CopyZonesToClipboard(owner, programIndex, -1); return Result::kUnchanged;
    case kDuplicateZones:
        if (CopyZonesToClipboard(owner, programIndex, -1)) PasteClipboardZones(*e, programIndex, group);
        break;
    case kPasteZones: PasteClipboardZones(*e, programIndex, group); break;
    case kDeleteZones: DeleteSelectedZones(owner, programIndex); break;
    case kExchangeSample:
        if (!ExchangeSampleWithDialog(owner, programIndex)) return Result::kUnchanged;
        break;
    case kSelectAllZones: SelectAllZones(owner, programIndex); break;
    case kDeselectAllZones: DeselectZones(owner, programIndex, false); break;
    case kMoveToNewEmptyGroup:
    case kMoveToNewCloneGroup: MoveZonesToNewGroup(*e, programIndex, command == kMoveToNewCloneGroup); break;
    case kMoveEachToOwnEmptyGroup:
    case kMoveEachToOwnCloneGroup: MoveEachZoneToOwnGroup(*e, programIndex, command == kMoveEachToOwnCloneGroup); break;
    case kRemoveZonesWithMissingSamples:
        if (RemoveZonesWithMissingSamples(owner, programIndex) == 0) return Result::kUnchanged;
        break;
    case kApplyKeyCrossfades:
    case kApplyVelocityCrossfades:
        // The third argument picks the axis, velocity or key; the last one tells setting the fades
        // from removing them.
        EditSelectedZoneCrossfades(*e, programIndex, command == kApplyVelocityCrossfades, true);
        break;
    case kRemoveKeyCrossfades:
    case kRemoveVelocityCrossfades:
        EditSelectedZoneCrossfades(*e, programIndex, command == kRemoveVelocityCrossfades, false);
        break;
    case kRootKeysToLowerBorder:
    case kRootKeysToCenter:
    case kRootKeysToUpperBorder: MoveZoneRootKeys(*e, programIndex, command); break;
    default:
        // Group entries are checked against the present group count: with 5 groups, 1000 to 1004
        // are accepted and 1005 is not. Submenu ids such as kBatchToolsMenu have no case and end
        // as kNotZoneCommand.
        if (command >= kFirstExistingGroup && command < kFirstExistingGroup + p->GetGroupCount()) {
            MoveZonesToExistingGroup(*e, programIndex, command - kFirstExistingGroup);
            break;
        }
        return Result::kNotZoneCommand;
    }
    return Result::kChanged;
}

bool PasteClipboardZones(BEngineOperations& engine, int32_t index, int32_t group)
{
    const BProgram* p = engine.GetProgram(index);
    if (p == nullptr) return false;
    // Taken before the paste, because the new zones are recognized below by their index alone.
    const int32_t before = p->GetZoneCount();
    // The paste records its own step, and none when it added nothing.
    const int32_t result = PasteZones(*engine.GetOwnerEngine(), index, group);
    if (result >= 1 && result <= 6)
        BMessage::ShowMessageBox("", kPastingFailed, OV::GP::kIconError, OV::GP::kButtonsOK, OV::GP::kButtonOK);
    // Locked only now, so this guard is not held while the message box waits for the user. The
    // program is fetched again under the lock, and the guard lasts until the return, covering the
    // final count too.
    BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(index));
    BProgram* held = engine.GetProgram(index);
    if (held == nullptr) return false;
    // Relies on pasted zones being appended: if 10 zones became 13, zones 10, 11 and 12 are the
    // new ones. The older zones' selection is not touched here.
    for (int32_t z = before; z < held->GetZoneCount(); ++z)
        if (BZone* zone = held->GetZone(z); zone->userZone == 0) zone->selected = 1;
    return held->GetZoneCount() > before;
}
