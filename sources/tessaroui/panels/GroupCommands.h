#pragma once
// The commands on the groups of one instrument: the edit flags from the
// selection, delete, purge, the group clipboard and group files. One menu
// form and one dispatch, so every place that offers them (the edit view's
// group menu, the group editor, the expert tab's groups list) runs the same
// commands. Each works on the
// instrument `programIndex` through `panel`'s engine and asks the form
// manager to refresh that instrument's panels after a change. UI thread;
// without an engine or an instrument nothing happens.

#include "vux/core/src/menus/MenuDataTreeNode.h"

#include <cstdint>

class BPath;
class Module;

namespace OV::VUX {
class PopupMenuControl;
}

enum GroupCommand : int32_t {
    kDeleteSelectedGroups = 0,
    kPurgeEmptyGroups = 1,
    kSetEditFlagFromSelection = 2,
    kCopySelectedGroups = 3,
    kCutSelectedGroups = 4,
    kPasteGroupsWithSamples = 5,
    kPasteGroupsWithoutSamples = 6,
    kExportEditedGroup = 7,
    kImportGroup = 8,
    kDuplicateSelectedGroups = 9,
    kGroupCommandCount = 10
};

inline constexpr const char* kPastingFailed = "Pasting failed";
inline constexpr const char* kGroupNotSaved = "could not save group!";
inline constexpr const char* kVolatileGroupSamples =
    "You must save your patch with samples because\nit contains volatile samples from an import or destructive edit.";

// Appends the commands under `path`, each with its command id plus
// `idBase`, in the menu's order with its separators.
void AddGroupCommandMenu(OV::VUX::PopupMenuControl& menu, const OV::VUX::DETAIL::MenuPath& path, int32_t idBase);
// Runs command `command`; false for an id that names none.
bool RunGroupCommand(int32_t command, Module& panel, int32_t programIndex);

// The single commands, as the keyboard shortcuts call them too.
void SetEditFlagFromSelection(Module& panel, int32_t programIndex);
void CopySelectedGroups(Module& panel, int32_t programIndex);
void CutSelectedGroups(Module& panel, int32_t programIndex);
void DuplicateSelectedGroups(Module& panel, int32_t programIndex);
void PasteGroupsWithSamples(Module& panel, int32_t programIndex);
void PasteGroupsWithoutSamples(Module& panel, int32_t programIndex);
// The current group to a group file chosen in the save dialog; 0 when
// saved, -1 when cancelled or failed (the failure told).
int32_t ExportEditedGroup(Module& panel, int32_t programIndex);
// A group file chosen in the open dialog joins the instrument.
void ImportGroup(Module& panel, int32_t programIndex);
// `path` joins the instrument as a new group; a file that cannot be read
// adds none and is told with its name. The load's result.
int32_t ImportGroupFile(const BPath& path, Module& panel, int32_t programIndex);
