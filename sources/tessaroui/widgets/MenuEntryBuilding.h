#pragma once
// Building and searching the entry trees of list-based menus: entries made
// from a drawn popup menu's items, copies between menu controls, and lookups
// by id. UI thread only; a path through a child that does not exist throws
// std::out_of_range and leaves the tree as it was up to that entry.

#include "vux/core/src/menus/MenuDataTreeNode.h"
#include "vux/core/src/menus/MenuEntry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace OV::VUX {
class PopupMenu;
class PopupMenuControl;
class PopupMenuControlBase;
struct MenuPathNoticeRecord;
} // namespace OV::VUX

// A check-box entry when checkbox is set, else a plain one; the caller owns it until added.
std::unique_ptr<OV::VUX::DETAIL::MenuEntry> MakeMenuEntry(const std::string& label, bool checked, bool enabled,
                                                          bool checkbox);

// Appends the popup's items below the path, sub-menus recursively; the path
// is the same again on return.
void AddPopupMenuItems(const OV::VUX::PopupMenu& popup, OV::VUX::PopupMenuControl& menu,
                       OV::VUX::DETAIL::MenuPath& path, bool preferSecondText);
void RebuildMenuFromPopupMenu(const OV::VUX::PopupMenu& popup, OV::VUX::PopupMenuControl& menu);

// Deep copy of the entries below sourcePath of another menu to below destinationPath.
void copyEntriesFrom(OV::VUX::PopupMenuControl& menu, const OV::VUX::DETAIL::MenuPath& destinationPath,
                     OV::VUX::PopupMenuControlBase& source, const OV::VUX::DETAIL::MenuPath& sourcePath);
// Deletes the children of the path, last first; false when it has none.
bool removeChildren(OV::VUX::PopupMenuControl& menu, const OV::VUX::DETAIL::MenuPath& path);
// Depth first below path for an entry whose low 32 id bits equal id; on success
// path leads to it, on failure path is unchanged.
bool findEntryPathById(OV::VUX::PopupMenuControlBase& menu, int32_t id, OV::VUX::DETAIL::MenuPath& path);
// -1 when the path names no entry.
int32_t getEntryId(OV::VUX::PopupMenuControlBase& menu, const OV::VUX::DETAIL::MenuPath& path);
int32_t getEventEntryId(OV::VUX::PopupMenuControlBase& menu, const OV::VUX::MenuPathNoticeRecord& event);
std::optional<int64_t> getEventEntryValue(OV::VUX::PopupMenuControlBase& menu,
                                          const OV::VUX::MenuPathNoticeRecord& event);
