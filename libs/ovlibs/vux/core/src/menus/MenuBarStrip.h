#pragma once
// A window's menu bar, drawn by the toolkit in a strip at the top of the
// window above its forms: the titles of the bar's menus in the drop-down
// menus' font and colours. A press on a title opens its menu under it as a
// drawn popup menu; while one is open, the pointer over another title opens
// that one. F10, or Alt pressed and released alone, gives the bar the
// keyboard: Left and Right move along the titles, Down or Enter open, Up and
// Down move in an open menu, Enter chooses, Esc closes. UI thread.

#include "uia/Geometry.h"
#include "uia/Menu.h"
#include "vux/resource/Font.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/ResourceRef.h"

#include <cstdint>
#include <string>
#include <vector>

namespace OV::UIA {
class MenuHost;
class Picture;
struct KeyRecord;
struct MouseButtonRecord;
struct MouseMoveRecord;
} // namespace OV::UIA

namespace OV::VUX {

class FormManager;
class ToolkitMenuPresenter;
class WindowingFrame;

class MenuBarStrip {
public:
    // Used while the font cannot be had.
    static constexpr int32_t kDefaultHeight = 20;

    MenuBarStrip(ToolkitMenuPresenter& presenter, UIA::MenuHost& host, WindowingFrame& frame,
                 const UIA::HMenuBar& menuBar);
    ~MenuBarStrip();
    MenuBarStrip(const MenuBarStrip&) = delete;
    MenuBarStrip& operator=(const MenuBarStrip&) = delete;

    UIA::MenuHost& host() const { return host_; }
    WindowingFrame& frame() const { return frame_; }
    // Another bar for the same window: its titles are read again.
    void setMenuBar(const UIA::HMenuBar& menuBar);

    int32_t height() const { return height_; }
    // A window event in the window's own coordinates (the strip at the top);
    // true when the bar took it.
    bool handleWindowEvent(int32_t code, void* record);
    // Draws the strip across the top of the picture.
    void draw(UIA::Picture& picture) const;
    // True once after the strip's look changed.
    bool takeDirty();
    // The drop-down the bar opened has closed, with a choice or without.
    void dropDownClosed();

    struct Title {
        std::string text;
        UIA::HMenu menu; // no handle: the item is a command of its own
        int32_t command = 0;
        int32_t left = 0;
        int32_t right = 0;
    };
    const std::vector<Title>& titles() const { return titles_; }
    // The title whose menu is open, and the one that has the keyboard; -1 none.
    int32_t openTitle() const { return open_; }
    int32_t focusedTitle() const { return active_ ? focused_ : -1; }

private:
    void layout();
    int32_t titleAt(int32_t x) const;
    bool mouseButton(const UIA::MouseButtonRecord& mouse);
    bool mouseMove(const UIA::MouseMoveRecord& mouse);
    bool keyDown(const UIA::KeyRecord& key);
    bool dropDownKey(uint32_t code, uint32_t modifiers);
    void modifiersChanged(uint32_t modifiers);
    void openDropDown(int32_t index, bool fromKeyboard);
    void closeDropDown();
    void setActive(bool active, int32_t focused);
    void markDirty() { dirty_ = true; }
    FormManager* formManager() const;

    ToolkitMenuPresenter& presenter_;
    UIA::MenuHost& host_;
    WindowingFrame& frame_;
    UIA::HMenuBar menuBar_;
    DETAIL::ResourceRef<Font, FontManager> font_;
    std::vector<Title> titles_;
    int32_t height_ = kDefaultHeight;
    int32_t open_ = -1;
    int32_t focused_ = 0;
    bool active_ = false;
    // Alt went down with no other key: its release gives the bar the keyboard.
    bool altArmed_ = false;
    // Set while the bar itself closes its drop-down and keeps the keyboard.
    bool keepFocusOnClose_ = false;
    bool dirty_ = true;
};

} // namespace OV::VUX
