#pragma once
// A drawn popup menu that is shown as the application's list-based menu: the
// owner fills and listens to it as to any popup menu; ShowAt builds the list
// menu from it and a choice there becomes the popup's own choice. Used as
// context menu by the smart controls and by dialogs. UI thread only.

#include "tessaroui/widgets/EasyPopupMenuControl.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/menus/PopupMenu.h"

#include <cstdint>

namespace OV::VUX {
class Form;
}

class PopupMenuWrapper : public OV::VUX::PopupMenu, public OV::VUX::ControlListener {
public:
    PopupMenuWrapper();
    ~PopupMenuWrapper() override;

    // The point is in the form's coordinates; nothing without a form in a window.
    void ShowAt(OV::GP::Point point, OV::VUX::Form* form);

    bool onControlEvent(int32_t controlId, int32_t code, void* data) override
    {
        return OnMenuEvent(controlId, code, data);
    }
    // Always false: the choice reaches the owner as the popup's own.
    bool OnMenuEvent(int32_t controlId, int32_t code, void* data);

    EasyPopupMenuControl& getMenuControl() { return menu_; }

private:
    // The popup that holds the items of the level at the path, null when the
    // path leads through an item without a sub-menu.
    OV::VUX::PopupMenu* menuAtLevel(const OV::VUX::DETAIL::MenuPath& path, size_t length);

    EasyPopupMenuControl menu_;
};
