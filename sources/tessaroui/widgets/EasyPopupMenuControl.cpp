/*
 * Opens its menu at the control's own top left corner on a mouse press, and leaves the running of
 * the menu to PopupMenuControl. Each page goes through createLevel, which sets fonts and offset,
 * lets the base build the page, then styles it and disables sub-menus without entries. The
 * attached_ flag tells close whether the popup host may still be asked.
 */
#include "tessaroui/widgets/EasyPopupMenuControl.h"

#include "tessaroui/widgets/MenuPageStyle.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/ControlParent.h"
#include "vux/core/src/menus/MenuHost.h"
#include "vux/core/src/menus/StandardMenuControl.h"
#include "uia/WindowEvents.h"

using namespace OV::VUX::DETAIL;

namespace {
// Sub-menu pages overlap their parent's frame picture.
constexpr OV::GP::Point kEasyMenuSubMenuOffset{-8, -26};
} // namespace

EasyPopupMenuControl::EasyPopupMenuControl() = default;

EasyPopupMenuControl::~EasyPopupMenuControl() = default;

bool EasyPopupMenuControl::onEvent(int32_t event, void* record, intptr_t extra)
{
    // Only while no level is open, so a press on an open menu reaches the base class instead of
    // opening it again.
    if (event == OV::UIA::WindowEvent::kMouseButton && record != nullptr && levelCount() == 0 && parent_ != nullptr) {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonRecord*>(record);
        OV::VUX::FormManager* manager = OV::VUX::DETAIL::formManagerOf(parentForm());
        // A press of any button opens the menu; a release, or a control without a form manager,
        // goes to the base class.
        if (mouse.click != OV::UIA::kButtonUp && manager != nullptr) {
            OV::GP::Point corner{rect_.left, rect_.top};
            parent_->formPointToWindow(corner);
            openAt(corner, manager);
            return true;
        }
    }
    return PopupMenuControl::onEvent(event, record, extra);
}

void EasyPopupMenuControl::attach(OV::VUX::ControlParent* parent)
{
    PopupMenuControl::attach(parent);
    attached_ = true;
}

void EasyPopupMenuControl::detach()
{
    PopupMenuControl::detach();
    // From here on close no longer touches popupHost_.
    attached_ = false;
}

// Ends the open levels, then closes the host's popup only if it carries this control's id, so that
// another control's popup stays open.
void EasyPopupMenuControl::close()
{
    dismiss();
    // Left there, the popup layer would keep a control its owner is about to delete.
    if (attached_ && popupHost_ != nullptr && popupHost_->isPopupShown() && popupHost_->getPopupControlId() == getId())
        popupHost_->closePopup();
}

void EasyPopupMenuControl::applyPageSettings()
{
    setFontId(kPageFontId);
    setDisabledFontId(kDisabledPageFontId);
    setLevelOffset(kEasyMenuSubMenuOffset);
}

StandardMenuControl* EasyPopupMenuControl::createLevel(const MenuPath& path, int32_t firstIndex)
{
    applyPageSettings();
    StandardMenuControl* page = PopupMenuControl::createLevel(path, firstIndex);
    if (page == nullptr) return nullptr;
    StyleMenuPage(*page, parent_ != nullptr ? parent_->getPictureManager() : nullptr, highlightColour_);
    // An empty sub-menu would open an empty page.
    MenuPath child = path;
    // One extra slot for the entry's index: for path {2} and i 1, child is {2, 1}, and its entry
    // count is that of the sub-menu itself.
    child.push_back(0);
    const int32_t count = entryCount(path);
    for (int32_t i = 0; i < count; ++i) {
        child.back() = i;
        MenuEntry* entry = entryAt(child);
        if (entry != nullptr && entry->getKind() == MenuEntry::kSubMenu && entryCount(child) == 0)
            entry->enabled = false;
    }
    return page;
}
