#pragma once
// The commands on the selected zones of one instrument: the zone clipboard,
// delete, sample exchange, selection, moves between groups and the batch
// tools. One menu and one dispatch, so the mapping editor's Edit menu and
// the expert tab's zones list run the same commands. Each works on the
// instrument `programIndex` through `panel`'s engine; user zones stay where
// their script put them; each change is one undo step. UI thread; without
// an engine or an instrument nothing happens.

#include "vux/core/src/menus/MenuDataTreeNode.h"

#include <cstdint>
#include <string>

class BEngineOperations;
class BProgram;
class Module;

namespace OV::VUX {
class PopupMenuControl;
}

enum ZoneCommand : int32_t {
    kCutZones = 0,
    kCopyZones = 1,
    kPasteZones = 2,
    kDeleteZones = 3,
    kDuplicateZones = 4,
    kExchangeSample = 5,
    kSelectAllZones = 7,
    kDeselectAllZones = 8,
    kBatchToolsMenu = 14,
    kRemoveKeyCrossfades = 41,
    kRemoveVelocityCrossfades = 42,
    kMoveToNewEmptyGroup = 43,
    kMoveToNewCloneGroup = 44,
    kMoveToExistingGroupMenu = 45,
    kMoveEachToOwnEmptyGroup = 46,
    kMoveEachToOwnCloneGroup = 47,
    kRootKeysToLowerBorder = 48,
    kRootKeysToCenter = 49,
    kRootKeysToUpperBorder = 50,
    kApplyKeyCrossfades = 51,
    kApplyVelocityCrossfades = 52,
    kRemoveZonesWithMissingSamples = 53,
    // "Move to existing group" entries: this plus the group's index.
    kFirstExistingGroup = 1000,
};

// What a command did: none of these commands, nothing to show, or a change
// the instrument's panels must show.
enum class ZoneCommandResult { kNotZoneCommand, kUnchanged, kChanged };

// The clipboard commands and "Exchange sample   ".
void AddZoneClipboardMenu(OV::VUX::PopupMenuControl& menu);
// From a separator on: selection, the moves with `program`'s groups and
// their zone counts (none without an instrument), the removal of missing
// samples and the batch tools.
void AddZoneGroupingMenu(OV::VUX::PopupMenuControl& menu, const BProgram* program);
// Pastes go into `group`.
ZoneCommandResult RunZoneCommand(int32_t command, Module& panel, int32_t programIndex, int32_t group);

// The zone clipboard into group `group`, the pasted zones (not a script's)
// selected; a clipboard that gives no zones is told. Whether any zone came.
bool PasteClipboardZones(BEngineOperations& engine, int32_t programIndex, int32_t group);
// A new group: empty (sourceGroup < 0) or with the settings of `sourceGroup`
// without its zones, named `name` and not edited. Its index, -1 when none.
int32_t AddGroupLike(BEngineOperations& engine, int32_t programIndex, int32_t sourceGroup, const std::string& name);
// The selected zones into a new group: an empty one named "New Group", or
// with `clone` one like the current zone's group, named after it with
// " (Clone)". MoveEachZoneToOwnGroup gives every zone that shares its group
// a new group, numbered after the old one. A move into a group of another
// channel width is left out.
void MoveZonesToNewGroup(BEngineOperations& engine, int32_t programIndex, bool clone);
void MoveZonesToExistingGroup(BEngineOperations& engine, int32_t programIndex, int32_t group);
void MoveEachZoneToOwnGroup(BEngineOperations& engine, int32_t programIndex, bool clone);
// Each selected zone's root key to its low key, its middle or its high key.
void MoveZoneRootKeys(BEngineOperations& engine, int32_t programIndex, int32_t command);
// "Auto-apply x-fades" (`fromOverlaps`): each selected zone's fades on one
// axis from its overlaps with the other zones; "Remove x-fades": set to 0.
// One undo step "zone(s) modified" when any changed.
void EditSelectedZoneCrossfades(BEngineOperations& engine, int32_t programIndex, bool velocity, bool fromOverlaps);
