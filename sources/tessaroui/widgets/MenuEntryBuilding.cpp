/*
 * Menu trees are built by appending entries at a path of child indexes, and searched by walking
 * such paths. The recursive helpers work on one shared path, pushing an index before they go down
 * a level and popping it afterwards. The copy and search functions hand them local copies, because
 * these helpers leave the path where they stopped when they end early. An entry's id is either a
 * command id or a user value, and idKind tells which.
 */
#include "tessaroui/widgets/MenuEntryBuilding.h"

#include "tessaroui/widgets/EasyPopupMenuControl.h"
#include "vux/core/src/menus/PopupMenu.h"
#include "vux/core/src/menus/PopupMenuControl.h"

using OV::VUX::PopupMenu;
using OV::VUX::PopupMenuControl;
using OV::VUX::PopupMenuControlBase;
using namespace OV::VUX::DETAIL;

std::unique_ptr<MenuEntry> MakeMenuEntry(const std::string& label, bool checked, bool enabled, bool checkbox)
{
    // Held as the common base of both kinds, so the label and enabled state are set in one place.
    // The checked state is dropped for an entry without a check box.
    std::unique_ptr<CommonMenuEntry> entry;
    if (checkbox) {
        auto box = std::make_unique<CheckboxMenuEntry>();
        box->checked = checked;
        entry = std::move(box);
    } else {
        entry = std::make_unique<CommonMenuEntry>();
    }
    entry->label = label;
    entry->enabled = enabled;
    return entry;
}

void AddPopupMenuItems(const PopupMenu& popup, PopupMenuControl& menu, MenuPath& path, bool preferSecondText)
{
    for (int32_t i = 0; i < popup.itemCount(); ++i) {
        const PopupMenu::Item& item = *popup.getItem(i);
        if (item.subMenu != nullptr) {
            // On an item with a sub-menu the separator flag means disabled, not a dividing line.
            auto sub = std::make_unique<SubMenuMenuEntry>(item.label);
            sub->enabled = !item.isSeparator;
            menu.addMenuEntry(path, std::move(sub));
            // The sub-menu was just appended, so its index is the level's count less one: after
            // three older entries it is 3. The pop below brings later items back to this level.
            path.push_back(menu.entryCount(path) - 1);
            AddPopupMenuItems(*item.subMenu, menu, path, preferSecondText);
            path.pop_back();
            continue;
        }
        // A separator item that has text does not end here; it becomes a disabled entry further
        // down.
        if (item.isSeparator && item.label.empty()) {
            menu.addMenuEntry(path, std::make_unique<SeparatorMenuEntry>());
            continue;
        }
        const std::string& text = preferSecondText && !item.caption.empty() ? item.caption : item.label;
        // Check state 0 makes a plain entry, 1 a checked box, and other values an unchecked box.
        std::unique_ptr<MenuEntry> entry =
            MakeMenuEntry(text, item.checkState == 1, !item.isSeparator, item.checkState != 0);
        // An object item keeps its id as a user value, which getEventEntryValue can read back
        // whole; other ids are cut to 32 bits.
        if (item.isObject)
            entry->setUserValue(item.id);
        else
            entry->setCommandId(static_cast<int32_t>(item.id));
        menu.addMenuEntry(path, std::move(entry));
    }
}

void RebuildMenuFromPopupMenu(const PopupMenu& popup, PopupMenuControl& menu)
{
    // AddPopupMenuItems appends, so without this the old entries would stay in front of the new
    // ones.
    menu.clearMenu();
    MenuPath root;
    AddPopupMenuItems(popup, menu, root, false);
}

namespace {

// The new entry of the copy, or null for a kind that ends it.
std::unique_ptr<MenuEntry> menuBuildingCopyOf(const MenuEntry& source)
{
    std::unique_ptr<MenuEntry> copy;
    // The casts below rely on the kind matching the entry's class. A sub-menu is copied without
    // its children, which menuBuildingCopyLevel adds.
    switch (source.getKind()) {
    case MenuEntry::kCommon:
        copy = std::make_unique<CommonMenuEntry>(static_cast<const CommonMenuEntry&>(source).label);
        break;
    case MenuEntry::kSubMenu:
        copy = std::make_unique<SubMenuMenuEntry>(static_cast<const CommonMenuEntry&>(source).label);
        break;
    case MenuEntry::kSeparator:
        copy = std::make_unique<SeparatorMenuEntry>();
        break;
    case MenuEntry::kCheckbox: {
        const auto& box = static_cast<const CheckboxMenuEntry&>(source);
        auto made = std::make_unique<CheckboxMenuEntry>(box.label);
        made->checked = box.checked;
        copy = std::move(made);
        break;
    }
    default:
        return nullptr;
    }
    // The id and its kind are copied together, so a user value does not turn into a command id.
    copy->id = source.id;
    copy->idKind = source.idKind;
    copy->enabled = source.enabled;
    copy->selectable = source.selectable;
    copy->secondaryText = source.secondaryText;
    copy->action = source.action;
    return copy;
}

// False once an entry of an unknown kind ended the copy.
bool menuBuildingCopyLevel(PopupMenuControl& menu, MenuPath& destination, PopupMenuControlBase& source,
                           MenuPath& sourcePath)
{
    const int32_t count = source.entryCount(sourcePath);
    for (int32_t i = 0; i < count; ++i) {
        sourcePath.push_back(i);
        const MenuEntry* from = source.entryAt(sourcePath);
        std::unique_ptr<MenuEntry> copy = from != nullptr ? menuBuildingCopyOf(*from) : nullptr;
        // Ends the whole copy, not just this level; entries added so far stay in the menu.
        if (copy == nullptr) return false;
        const bool isSubMenu = copy->getKind() == MenuEntry::kSubMenu;
        menu.addMenuEntry(destination, std::move(copy));
        if (isSubMenu) {
            destination.push_back(menu.entryCount(destination) - 1);
            const bool goOn = menuBuildingCopyLevel(menu, destination, source, sourcePath);
            destination.pop_back();
            if (!goOn) return false;
        }
        sourcePath.pop_back();
    }
    return true;
}

// An entry is tested before its children. On success the path is left at the match; on failure
// each push has been undone.
bool menuBuildingFind(PopupMenuControlBase& menu, int32_t id, MenuPath& path)
{
    const int32_t count = menu.entryCount(path);
    for (int32_t i = 0; i < count; ++i) {
        path.push_back(i);
        const MenuEntry* entry = menu.entryAt(path);
        if (entry != nullptr && entry->getCommandId() == id) return true;
        if (menuBuildingFind(menu, id, path)) return true;
        path.pop_back();
    }
    return false;
}

} // namespace

void copyEntriesFrom(PopupMenuControl& menu, const MenuPath& destinationPath, PopupMenuControlBase& source,
                     const MenuPath& sourcePath)
{
    MenuPath destination = destinationPath;
    MenuPath from = sourcePath;
    menuBuildingCopyLevel(menu, destination, source, from);
}

bool removeChildren(PopupMenuControl& menu, const MenuPath& path)
{
    // This is the node of the path itself, so the entry stays and loses its children.
    MenuDataTreeNode& node = menu.treeRoot().walk(path);
    if (node.childCount() == 0) return false;
    // The caption's entry may be among them.
    if (auto* easy = dynamic_cast<EasyPopupMenuControl*>(&menu)) easy->setCurrentEntry(nullptr);
    node.clearChildren();
    return true;
}

bool findEntryPathById(PopupMenuControlBase& menu, int32_t id, MenuPath& path)
{
    // Searching in a copy keeps the caller's path unchanged even if the walk throws.
    MenuPath search = path;
    if (!menuBuildingFind(menu, id, search)) return false;
    path = std::move(search);
    return true;
}

int32_t getEntryId(PopupMenuControlBase& menu, const MenuPath& path)
{
    const MenuEntry* entry = menu.entryAt(path);
    // An entry may itself carry -1, as the module type sub-menus do, so -1 alone does not prove
    // that the path is wrong.
    return entry != nullptr ? entry->getCommandId() : -1;
}

int32_t getEventEntryId(PopupMenuControlBase& menu, const OV::VUX::MenuPathNoticeRecord& event)
{
    return event.path != nullptr ? getEntryId(menu, *event.path) : -1;
}

std::optional<int64_t> getEventEntryValue(PopupMenuControlBase& menu, const OV::VUX::MenuPathNoticeRecord& event)
{
    if (event.path == nullptr) return std::nullopt;
    const MenuEntry* entry = menu.entryAt(*event.path);
    // Entries with command ids give no value, so a result of 0 or -1 is a real user value.
    if (entry == nullptr || entry->idKind != MenuEntry::kUserValue) return std::nullopt;
    return entry->id;
}
