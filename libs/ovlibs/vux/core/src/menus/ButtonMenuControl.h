#pragma once
// Switch buttons with a menu behind them: ButtonMenuControl opens a drawn
// PopupMenu, ButtonMenuControl2 a list-based menu. Both can show the chosen
// entry as their caption. The menus open in the popup layer of the window's
// form manager.

#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/menus/PopupMenu.h"
#include "vux/core/src/menus/PopupMenuControl.h"

#include <cstdint>

namespace OV::VUX {

namespace ButtonMenuNotice {
constexpr int32_t kOpening = 100101; // ButtonMenuOpeningRecord, stops at the first listener that answers true
constexpr int32_t kChosen = 100001; // ButtonMenuChoiceRecord (ButtonMenuControl), MenuPathNoticeRecord (2)
} // namespace ButtonMenuNotice

struct ButtonMenuOpeningRecord {
    NoticeTrigger trigger;
    // The PopupMenu or the PopupMenuControl about to open; a listener may fill it.
    Control* menu = nullptr;
};

struct ButtonMenuChoiceRecord {
    // Code 100001 and the menu's choice record.
    NoticeTrigger trigger;
    int32_t selectedIndex = -1;
};

class ButtonMenuControl : public SwitchControl, public ControlListener {
public:
    static constexpr const char* kTypeName = "ButtonMenu";
    // Position mode 2 takes this one: 0 at the top-left, 1 below the button.
    static int32_t defaultPositionMode;

    ButtonMenuControl();
    ~ButtonMenuControl() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool load(GP::Stream& stream) override;
    bool save(GP::Stream& stream) override;
    void setId(int32_t id) override;
    bool endsPressWithoutCapture() override { return false; }
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    PopupMenu& menu() { return menu_; }
    int32_t selectedIndex() const { return selectedIndex_; }
    void setCaptionFollowsSelection(bool follows) { captionFollowsSelection_ = follows; }
    bool captionFollowsSelection() const { return captionFollowsSelection_; }
    void setPositionMode(int32_t mode) { positionMode_ = mode; }

protected:
    void openMenu(int32_t code, void* record);

    PopupMenu menu_;
    int32_t selectedIndex_ = -1;
    bool captionFollowsSelection_ = false;
    int32_t positionMode_ = 2;
};

class ButtonMenuControl2 : public SwitchControl, public ControlListener {
public:
    static constexpr const char* kTypeName = "ButtonMenuControl2";
    static int32_t defaultPositionMode;

    ButtonMenuControl2();
    ~ButtonMenuControl2() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool load(GP::Stream& stream) override;
    bool save(GP::Stream& stream) override;
    bool endsPressWithoutCapture() override { return false; }
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    EasyPopupMenuControl& menu() { return menu_; }
    const DETAIL::MenuPath& chosenPath() const { return chosenPath_; }
    int32_t selectedEntry() const { return selectedEntry_; }
    // Selects a top-level entry by index and shows it as the caption.
    bool selectEntry(int32_t index);
    void setCaptionFollowsSelection(bool follows) { captionFollowsSelection_ = follows; }
    void setPositionMode(int32_t mode) { positionMode_ = mode; }
    void setMenuOffset(GP::Point offset) { offset_ = offset; }

protected:
    void openMenu(int32_t code, void* record);
    void showEntryCaption(const DETAIL::MenuPath& path);

    EasyPopupMenuControl menu_;
    DETAIL::MenuPath chosenPath_;
    int32_t selectedEntry_ = -1;
    int32_t positionMode_ = 2;
    GP::Point offset_{0, 0};
    bool captionFollowsSelection_ = false;
};

} // namespace OV::VUX
