#pragma once
// Menus: the menu bar, drop-down and context menus as a tree of items.
// `HMenu` is a non-owning handle to a menu (copies name the same menu); the
// window that holds a menu destroys it (`destroyMenu`), with its submenus.
// A handle to a destroyed menu is safe to use and changes nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace OV::UIA {

using MenuHandle = uint64_t; // 0: none

// Item flags of `insertItem`.
constexpr uint32_t kMenuItemGrayed = 0x01;
constexpr uint32_t kMenuItemChecked = 0x02;
constexpr uint32_t kMenuItemColumnBreak = 0x04;
constexpr uint32_t kMenuItemDefault = 0x08;

struct MenuItem {
    enum class Kind { kString, kSeparator, kSubMenu };
    Kind kind = Kind::kString;
    // The item's text, then a tab and the shortcut's text when it has one.
    std::string text;
    int32_t command = 0;
    uint32_t flags = 0;
    uint32_t shortcut = 0; // key value with modifier bits; 0 none
    MenuHandle subMenu = 0;

    bool isEnabled() const { return (flags & kMenuItemGrayed) == 0; }
};

struct MenuItemLocation;

class HMenu {
public:
    HMenu() = default;
    explicit HMenu(MenuHandle handle) : handle_(handle) {}
    HMenu(const HMenu&) = default;
    HMenu& operator=(const HMenu&) = default;
    virtual ~HMenu() = default;

    MenuHandle handle() const { return handle_; }
    // Created and not yet destroyed.
    bool isValid() const;

    // A new empty drop-down menu; the handle held before is only let go.
    void createPopupMenu();

    // `position` -1 (or one past the end) appends. The position used, or the
    // new item count when appending.
    int32_t insertItem(int32_t position, std::string_view text, int32_t command, uint32_t flags, uint32_t shortcut);
    int32_t insertSeparator(int32_t position);
    // The submenu then belongs to this menu. A submenu that already has a
    // place, a menu bar, or this menu or one above it is not inserted.
    int32_t insertSubMenu(int32_t position, std::string_view text, const HMenu& subMenu);

    // The first item with the command, depth-first through the submenus.
    void enableItem(int32_t command, bool enable);
    void checkItem(int32_t command, bool check);
    std::optional<MenuItemLocation> findItem(int32_t command) const;

    int32_t itemCount() const;
    std::optional<MenuItem> item(int32_t position) const;
    // A submenu goes with its item. False for a position out of range.
    bool removeItem(int32_t position);

protected:
    MenuHandle handle_ = 0;
};

struct MenuItemLocation {
    HMenu menu;
    int32_t position = 0;
};

class HMenuBar : public HMenu {
public:
    using HMenu::HMenu;
    void createMenuBar();
};

class HPopupMenu : public HMenu {
public:
    using HMenu::HMenu;
};

// Destroys the menu and its submenus; a submenu alone is destroyed with the
// menu it belongs to.
void destroyMenu(MenuHandle menu);

} // namespace OV::UIA
