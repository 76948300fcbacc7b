#pragma once
// A button that opens the application's list-based menu below (or over) itself,
// remembers the path of the last chosen entry and can show that entry's label
// as its caption. UI thread only.

#include "tessaroui/widgets/EasyPopupMenuControl.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/menus/MenuDataTreeNode.h"

#include <cstdint>

// 100101 (menu about to open): trigger {1000, the mouse record}; menu is the
// menu control, or the popup for a wrapper.
struct ButtonMenuOpeningRecord {
    OV::VUX::NoticeTrigger trigger;
    OV::VUX::Control* menu = nullptr;
};

// 100001 (entry chosen): trigger {100001, the menu's activation record, or
// for a wrapper an OV::VUX::PopupMenuChoiceRecord}; the switch state.
struct ButtonMenuChoiceRecord {
    OV::VUX::NoticeTrigger trigger;
    int32_t state = 0;
};

class ButtonMenuControl2 : public OV::VUX::SwitchControl, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTypeName = "ButtonMenu2";
    static constexpr int32_t kOpeningNotice = 100101;
    static constexpr int32_t kChoiceNotice = 100001;
    enum Placement : int32_t { kAtTopLeft = 0, kAtBottomLeft = 1 };

    // Process-wide: where every button menu opens its menu. Any other value
    // opens none and the press acts as a plain switch press.
    static int32_t menuPlacement;

    ButtonMenuControl2();
    ~ButtonMenuControl2() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(OV::VUX::ControlParent* parent) override;
    void detach() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override
    {
        return OnMenuEvent(controlId, code, data);
    }

    bool OnMenuEvent(int32_t controlId, int32_t code, void* data);
    void SetCaptionFollowsSelection(bool follows);
    void UpdateCaption();

    bool captionFollowsSelection() const { return captionFollowsSelection_; }
    EasyPopupMenuControl& getMenu() { return menu_; }
    const OV::VUX::DETAIL::MenuPath& getLastPath() const { return lastPath_; }

protected:
    // Null while the button is not in a form.
    OV::VUX::Form* parentForm() const;
    // The menu takes over the pointer from the button's press.
    void handOverToMenu();

    bool captionFollowsSelection_ = false;
    EasyPopupMenuControl menu_;
    OV::VUX::DETAIL::MenuPath lastPath_;
    bool listenerInstalled_ = false;
};
