/*
 * Turns a button press into an open popup menu, and the menu's answer into the button's caption
 * and a choice notice. A press first tells the listeners, so that they can fill the menu, then
 * shows it at a corner of the button; while it is open, pointer capture passes from the button to
 * the menu. The menu reports back through OnMenuEvent, which relies on attach having given the
 * menu the button's id and added the button as its listener; detach ends the listening.
 */
#include "tessaroui/widgets/ButtonMenuControl2.h"

#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/ControlParent.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/menus/MenuHost.h"
#include "vux/core/src/menus/PopupMenuControl.h"

namespace UIA = OV::UIA;
namespace VUX = OV::VUX;
using VUX::DETAIL::MenuEntry;

namespace {
// The menu's frame picture starts this far inside its corner.
constexpr int32_t kButtonMenuCornerInset = 4;
} // namespace

int32_t ButtonMenuControl2::menuPlacement = ButtonMenuControl2::kAtBottomLeft;

ButtonMenuControl2::ButtonMenuControl2()
{
    setToggles(false);
    // The menu's choice is the value; the click itself reports nothing.
    silent_ = true;
    menu_.setFontId(0);
}

ButtonMenuControl2::~ButtonMenuControl2()
{
    // The menu is closed while the button's members still exist, and the button leaves its
    // listener list before the menu itself is destroyed.
    menu_.close();
    if (listenerInstalled_) menu_.removeListener(this);
}

VUX::Form* ButtonMenuControl2::parentForm() const
{
    return dynamic_cast<VUX::Form*>(parent_);
}

void ButtonMenuControl2::handOverToMenu()
{
    if (parent_ != nullptr && parent_->getCaptureControl() == this) parent_->setCaptureControl(nullptr);
}

bool ButtonMenuControl2::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == UIA::WindowEvent::kMouseButton && record != nullptr) {
        const auto& mouse = *static_cast<const UIA::MouseButtonRecord*>(record);
        const bool buttonCounts = !leftOnly_ || mouse.button == UIA::kLeftButton;
        const bool placed = menuPlacement == kAtTopLeft || menuPlacement == kAtBottomLeft;
        // A press soon after another (in any window) comes as a double click:
        // while the menu is closed it opens it like any press.
        const bool press =
            mouse.click == UIA::kButtonDown || (mouse.click == UIA::kDoubleClick && !menu_.isAttached());
        if (press && buttonCounts && placed) {
            ButtonMenuOpeningRecord opening{{UIA::WindowEvent::kMouseButton, record}, &menu_};
            // The notice goes out before the menu is shown, so entries a listener changes here are
            // the ones that open; its answer is not used.
            notifyListeners(kOpeningNotice, &opening, true);
            // With left 20 and bottom 50, a menu below the button starts at (16, 46) in form
            // coordinates, which formPointToWindow then converts.
            OV::GP::Point corner{rect_.left, menuPlacement == kAtTopLeft ? rect_.top : rect_.bottom};
            corner.x -= kButtonMenuCornerInset;
            corner.y -= kButtonMenuCornerInset;
            if (parent_ != nullptr) parent_->formPointToWindow(corner);
            // Without a form manager nothing opens, but the press still counts as handled.
            if (VUX::FormManager* manager = VUX::DETAIL::formManagerOf(parentForm()))
                menu_.showAtPoint(corner, manager);
            return true;
        }
        if (menu_.isAttached() && mouse.click == UIA::kButtonUp) handOverToMenu();
    } else if (menu_.isAttached() && event == UIA::WindowEvent::kMouseMove) {
        clearPress();
        handOverToMenu();
        // The move that ends the button's hold is passed on by hand, so the menu does not miss it.
        menu_.onEvent(event, record, extra);
        return true;
    } else if (menu_.isAttached() && event == UIA::WindowEvent::kKeyDown && record != nullptr &&
               static_cast<const UIA::KeyRecord*>(record)->key == UIA::kKeyEsc) {
        menu_.close();
        return true;
    }
    return SwitchControl::onEvent(event, record, extra);
}

bool ButtonMenuControl2::OnMenuEvent(int32_t controlId, int32_t code, void* data)
{
    if (controlId != getId() || code != VUX::MenuControlNotice::kActivated || data == nullptr) return false;
    auto* activation = static_cast<VUX::MenuPathNoticeRecord*>(data);
    lastPath_ = activation->path != nullptr ? *activation->path : VUX::DETAIL::MenuPath{};
    if (!lastPath_.empty()) {
        // UpdateCaption reads the menu's current entry, so this has to come first.
        menu_.setCurrentEntry(menu_.entryAt(lastPath_));
        UpdateCaption();
        ButtonMenuChoiceRecord choice{{kChoiceNotice, activation}, getState()};
        notifyListeners(kChoiceNotice, &choice, false);
    }
    if (clickMode_ == kToggle) setPressed(false);
    if (parent_ != nullptr) parent_->setCaptureControl(nullptr);
    return true;
}

void ButtonMenuControl2::UpdateCaption()
{
    const MenuEntry* entry = menu_.getCurrentEntry();
    if (!captionFollowsSelection_ || entry == nullptr) return;
    const int32_t kind = entry->getKind();
    // The kind is tested before the cast to CommonMenuEntry; a separator or sub-menu leaves the
    // caption as it was.
    if (kind != MenuEntry::kCommon && kind != MenuEntry::kCheckbox) return;
    setText(static_cast<const VUX::DETAIL::CommonMenuEntry*>(entry)->label);
}

void ButtonMenuControl2::SetCaptionFollowsSelection(bool follows)
{
    if (follows == captionFollowsSelection_) return;
    captionFollowsSelection_ = follows;
    UpdateCaption();
    invalidate(0);
}

void ButtonMenuControl2::attach(VUX::ControlParent* parent)
{
    SwitchControl::attach(parent);
    menu_.setId(getId());
    // The flag keeps a second attach without a detach from adding the listener twice.
    if (!listenerInstalled_) {
        menu_.addListener(this);
        listenerInstalled_ = true;
    }
    UpdateCaption();
}

void ButtonMenuControl2::detach()
{
    menu_.close();
    if (listenerInstalled_) {
        menu_.removeListener(this);
        listenerInstalled_ = false;
    }
    SwitchControl::detach();
}
