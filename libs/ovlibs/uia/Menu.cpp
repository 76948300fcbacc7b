/*
 * Keeps every menu in one process-wide registry, where HMenu and HMenuBar find theirs by number.
 * Each public operation that touches the registry locks its mutex once, looks up the handle and
 * works through helpers that expect the lock to be held. Menus form trees: insertSubMenu ties a
 * popup to one parent, and removing its item or destroying the top menu takes the whole branch
 * along. A handle that finds no menu makes the operation do nothing.
 */
#include "uia/Menu.h"

#include "uia/KeyNames.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace OV::UIA {

namespace menu_detail {

// One menu in the registry. parent is 0 until insertSubMenu attaches the menu, and is not reset
// afterwards, because taking the item out destroys the submenu. Items refer to their submenus by
// handle, not by pointer.
struct MenuNode {
    bool isBar = false;
    MenuHandle parent = 0;
    std::vector<MenuItem> items;
};

// Handles are numbers that are never reused, so a stale one finds nothing.
class MenuRegistry {
public:
    static MenuRegistry& instance()
    {
        static MenuRegistry registry;
        return registry;
    }

    // Locked by the callers, not by the methods below. It is not recursive, so a helper that
    // locked it again while the caller holds it would deadlock.
    std::mutex mutex;

    MenuHandle create(bool isBar)
    {
        // Incremented before use, so the first handle is 1 and 0 remains free to mean "no menu".
        const MenuHandle handle = ++lastHandle_;
        auto node = std::make_unique<MenuNode>();
        node->isBar = isBar;
        menus_.emplace(handle, std::move(node));
        return handle;
    }
    MenuNode* find(MenuHandle handle)
    {
        const auto found = menus_.find(handle);
        return found == menus_.end() ? nullptr : found->second.get();
    }
    void destroy(MenuHandle handle)
    {
        const auto found = menus_.find(handle);
        if (found == menus_.end())
            return;
        // The node leaves the map before its submenus are destroyed, and this local owner keeps
        // its item list alive while the recursive calls change the map.
        const std::unique_ptr<MenuNode> node = std::move(found->second);
        menus_.erase(found);
        for (const MenuItem& item : node->items)
            if (item.kind == MenuItem::Kind::kSubMenu)
                destroy(item.subMenu);
    }

private:
    MenuHandle lastHandle_ = 0;
    std::unordered_map<MenuHandle, std::unique_ptr<MenuNode>> menus_;
};

// A negative position, or one at or past the end, appends. Only -1 is answered with the new count:
// in a menu of three items, -1 returns 4, while 1 inserts before the second item and returns 1.
int32_t insertAt(MenuNode& menu, int32_t position, MenuItem item)
{
    const bool append = position < 0 || size_t(position) >= menu.items.size();
    if (append)
        menu.items.push_back(std::move(item));
    else
        menu.items.insert(menu.items.begin() + position, std::move(item));
    return position == -1 ? int32_t(menu.items.size()) : position;
}

// The count when appending, else the requested position.
int32_t refused(const MenuNode* menu, int32_t position)
{
    // Nothing was added, so a refused -1 on a menu of three items returns 3, where a successful
    // append returns 4. Without a menu the position comes back as it was given.
    return position == -1 && menu ? int32_t(menu->items.size()) : position;
}

// Searches depth first in item order, so with duplicate commands the first one met wins. A
// submenu's own item is not compared, only what is inside it. The pointer leads into the menu's
// item vector: it is good only under the lock and until items are inserted or removed. The
// recursion ends because insertSubMenu lets no menu contain itself.
MenuItem* findInTree(MenuRegistry& registry, MenuHandle handle, int32_t command, MenuItemLocation* location)
{
    MenuNode* menu = registry.find(handle);
    if (!menu)
        return nullptr;
    for (size_t position = 0; position < menu->items.size(); ++position) {
        MenuItem& item = menu->items[position];
        if (item.kind == MenuItem::Kind::kSeparator)
            continue;
        if (item.kind == MenuItem::Kind::kSubMenu) {
            if (MenuItem* found = findInTree(registry, item.subMenu, command, location))
                return found;
            continue;
        }
        if (item.command == command) {
            // Names the menu that directly holds the item, which may lie several levels below the
            // one the search began with.
            if (location)
                *location = {HMenu(handle), int32_t(position)};
            return &item;
        }
    }
    return nullptr;
}

// Climbs the parent links from menu to the top. With popup 1 holding 2 and 2 holding 3, putting 1
// into 3 walks 3, 2, 1 and meets the candidate, so the insertion is refused.
bool isSelfOrAbove(MenuRegistry& registry, MenuHandle candidate, MenuHandle menu)
{
    for (MenuHandle walk = menu; walk != 0;) {
        if (walk == candidate)
            return true;
        const MenuNode* node = registry.find(walk);
        walk = node ? node->parent : 0;
    }
    return false;
}

} // namespace menu_detail

bool HMenu::isValid() const
{
    // The menu may have been destroyed through another HMenu with the same handle, so the registry
    // is asked, not the handle's value.
    auto& registry = menu_detail::MenuRegistry::instance();
    std::lock_guard lock(registry.mutex);
    return registry.find(handle_) != nullptr;
}

void HMenu::createPopupMenu()
{
    auto& registry = menu_detail::MenuRegistry::instance();
    std::lock_guard lock(registry.mutex);
    handle_ = registry.create(false);
}

void HMenuBar::createMenuBar()
{
    auto& registry = menu_detail::MenuRegistry::instance();
    std::lock_guard lock(registry.mutex);
    handle_ = registry.create(true);
}

int32_t HMenu::insertItem(int32_t position, std::string_view text, int32_t command, uint32_t flags, uint32_t shortcut)
{
    // The item is put together before the lock is taken; the lock covers just the lookup and the
    // insertion.
    MenuItem item;
    item.text = text;
    // A tab separates the label from the shortcut: "Save" with Ctrl and S becomes "Save\tCtrl+S".
    // A shortcut without a key part adds neither tab nor name.
    if (const std::string shortcutName = shortcutText(shortcut); !shortcutName.empty())
        item.text += '\t' + shortcutName;
    item.command = command;
    // Other flag bits are dropped, so an item stores none but these four.
    item.flags = flags & (kMenuItemGrayed | kMenuItemChecked | kMenuItemColumnBreak | kMenuItemDefault);
    item.shortcut = shortcut;
    auto& registry = menu_detail::MenuRegistry::instance();
    std::lock_guard lock(registry.mutex);
    menu_detail::MenuNode* menu = registry.find(handle_);
    return menu ? menu_detail::insertAt(*menu, position, std::move(item)) : position;
}

int32_t HMenu::insertSeparator(int32_t position)
{
    MenuItem item;
    item.kind = MenuItem::Kind::kSeparator;
    auto& registry = menu_detail::MenuRegistry::instance();
    std::lock_guard lock(registry.mutex);
    menu_detail::MenuNode* menu = registry.find(handle_);
    return menu ? menu_detail::insertAt(*menu, position, std::move(item)) : position;
}

int32_t HMenu::insertSubMenu(int32_t position, std::string_view text, const HMenu& subMenu)
{
    auto& registry = menu_detail::MenuRegistry::instance();
    std::lock_guard lock(registry.mutex);
    menu_detail::MenuNode* menu = registry.find(handle_);
    menu_detail::MenuNode* sub = registry.find(subMenu.handle());
    // A menu in two places, or inside itself, would be destroyed twice.
    if (!menu || !sub || sub->isBar || sub->parent != 0 || menu_detail::isSelfOrAbove(registry, subMenu.handle(), handle_))
        return menu_detail::refused(menu, position);
    // Set only after all checks have passed. From here on a second insertion of this menu is
    // refused, and destroyMenu leaves it to its parent.
    sub->parent = handle_;
    MenuItem item;
    item.kind = MenuItem::Kind::kSubMenu;
    item.text = text;
    item.subMenu = subMenu.handle();
    return menu_detail::insertAt(*menu, position, std::move(item));
}

void HMenu::enableItem(int32_t command, bool enable)
{
    auto& registry = menu_detail::MenuRegistry::instance();
    std::lock_guard lock(registry.mutex);
    // The search covers submenus as well, so a command can be switched from the menu bar. Only the
    // first match changes; an unknown command has no effect.
    if (MenuItem* item = menu_detail::findInTree(registry, handle_, command, nullptr)) {
        if (enable)
            item->flags &= ~kMenuItemGrayed;
        else
            item->flags |= kMenuItemGrayed;
    }
}

void HMenu::checkItem(int32_t command, bool check)
{
    auto& registry = menu_detail::MenuRegistry::instance();
    std::lock_guard lock(registry.mutex);
    if (MenuItem* item = menu_detail::findInTree(registry, handle_, command, nullptr)) {
        if (check)
            item->flags |= kMenuItemChecked;
        else
            item->flags &= ~kMenuItemChecked;
    }
}

std::optional<MenuItemLocation> HMenu::findItem(int32_t command) const
{
    auto& registry = menu_detail::MenuRegistry::instance();
    std::lock_guard lock(registry.mutex);
    MenuItemLocation location;
    // The position is an index into all items, separators included: after "Open" and a separator,
    // "Save" is at 2.
    if (!menu_detail::findInTree(registry, handle_, command, &location))
        return std::nullopt;
    return location;
}

bool HMenu::removeItem(int32_t position)
{
    auto& registry = menu_detail::MenuRegistry::instance();
    std::lock_guard lock(registry.mutex);
    menu_detail::MenuNode* menu = registry.find(handle_);
    if (!menu || position < 0 || size_t(position) >= menu->items.size())
        return false;
    // Copied because the erase destroys the original, and the submenu handle is still needed to
    // destroy the branch after it.
    const MenuItem item = menu->items[size_t(position)];
    menu->items.erase(menu->items.begin() + position);
    if (item.kind == MenuItem::Kind::kSubMenu)
        registry.destroy(item.subMenu);
    return true;
}

int32_t HMenu::itemCount() const
{
    auto& registry = menu_detail::MenuRegistry::instance();
    std::lock_guard lock(registry.mutex);
    const menu_detail::MenuNode* menu = registry.find(handle_);
    // A menu that is gone counts 0 items, just like an empty one; isValid tells them apart.
    return menu ? int32_t(menu->items.size()) : 0;
}

std::optional<MenuItem> HMenu::item(int32_t position) const
{
    auto& registry = menu_detail::MenuRegistry::instance();
    std::lock_guard lock(registry.mutex);
    const menu_detail::MenuNode* menu = registry.find(handle_);
    if (!menu || position < 0 || size_t(position) >= menu->items.size())
        return std::nullopt;
    // Returns a copy, which the caller can read after the lock is released and the menu has
    // changed.
    return menu->items[size_t(position)];
}

void destroyMenu(MenuHandle menu)
{
    auto& registry = menu_detail::MenuRegistry::instance();
    std::lock_guard lock(registry.mutex);
    // A submenu goes with the menu it belongs to, never on its own: its
    // parent's item would name a menu that is gone.
    const menu_detail::MenuNode* node = registry.find(menu);
    if (node && node->parent == 0)
        registry.destroy(menu);
}

} // namespace OV::UIA
