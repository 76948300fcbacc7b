#include "vux/core/src/menus/PopupMenuControl.h"

#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/EventPoint.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/menus/StandardMenuControl.h"

#include <algorithm>

namespace OV::VUX {

using DETAIL::CheckboxMenuEntry;
using DETAIL::CommonMenuEntry;
using DETAIL::MenuEntry;
using DETAIL::MenuPath;
using DETAIL::StandardMenuControl;
using DETAIL::SubMenuMenuEntry;

PopupMenuControlBase::PopupMenuControlBase()
{
    setId(kControlId);
    canFocus_ = true;
}

PopupMenuControlBase::~PopupMenuControlBase()
{
    deleteRetiredPages();
}

void PopupMenuControlBase::attach(ControlParent* parent)
{
    SubFormControl::attach(parent);
    if (subForm_ != nullptr) subForm_->setBackgroundMode(0);
}

void PopupMenuControlBase::detach()
{
    if (subForm_ != nullptr) {
        const std::vector<Control*> pages = subForm_->controls();
        for (auto it = pages.rbegin(); it != pages.rend(); ++it)
            if (auto* page = dynamic_cast<StandardMenuControl*>(*it)) retirePage(page);
    }
    resetLevels();
    SubFormControl::detach();
}

void PopupMenuControlBase::retirePage(StandardMenuControl* page)
{
    if (subForm_ == nullptr || page == nullptr) return;
    const MenuPath path = page->levelPath();
    subForm_->removeControl(page->getId());
    retired_.push_back(page);
    pageDestroyed(path);
}

void PopupMenuControlBase::deleteRetiredPages()
{
    std::vector<StandardMenuControl*> pages;
    pages.swap(retired_);
    for (StandardMenuControl* page : pages) delete page;
}

StandardMenuControl* PopupMenuControlBase::levelPage(int32_t level) const
{
    if (subForm_ == nullptr || level < 0 || level >= levelCount_) return nullptr;
    for (Control* control : subForm_->controls())
        if (control->getId() == level) return dynamic_cast<StandardMenuControl*>(control);
    return nullptr;
}

StandardMenuControl* PopupMenuControlBase::createLevel(const MenuPath& path, int32_t firstIndex)
{
    auto* page = new StandardMenuControl(*this, path, firstIndex);
    applyLevelFonts(*page);
    return page;
}

void PopupMenuControlBase::applyLevelFonts(StandardMenuControl& page) const
{
    if (fontId_ < 0) return;
    const auto font = static_cast<uint32_t>(fontId_);
    page.setCellFontId(font);
    page.setHeaderFontId(font);
    page.setCellDisabledFontId(static_cast<uint32_t>(disabledFontId_ >= 0 ? disabledFontId_ : fontId_));
    page.setCellHighlightFontId(static_cast<uint32_t>(selectedFontId_ >= 0 ? selectedFontId_ : fontId_));
}

void PopupMenuControlBase::activateEntry(const MenuPath& path)
{
    MenuPathNoticeRecord notice{{}, &path, nullptr};
    notifyListeners(MenuControlNotice::kActivated, &notice, true);
    // Looked up afterwards: a listener may have rebuilt the tree.
    MenuEntry* entry = entryAt(path);
    if (entry == nullptr) return;
    if (entry->action) entry->action();
    switch (entry->getKind()) {
    case MenuEntry::kCommon:
    case MenuEntry::kCheckbox: dismiss(); break;
    case MenuEntry::kSubMenu:
        pendingPath_ = path;
        openCountdown_ = 0;
        break;
    default: break;
    }
}

void PopupMenuControlBase::openAt(GP::Point point, FormManager* popupHost)
{
    dismiss();
    deleteRetiredPages();
    levelCount_ = 0;
    popupHost_ = popupHost;
    if (popupHost_ == nullptr || !popupHost_->showPopup(this)) return;
    // Else the switch that opened it keeps the pointer, and the next press
    // beside the menu would reach that switch and open it again.
    popupHost_->endPressUnderPopup();
    Control::setRect({point.x, point.y, point.x, point.y});
    if (subForm_ == nullptr) return;
    openLevel({0, 0}, {});
    setCaptureForm(subForm_);
}

void PopupMenuControlBase::resetLevels()
{
    pendingPath_.clear();
    openCountdown_ = -1;
    levelCount_ = 0;
}

void PopupMenuControlBase::dismiss()
{
    if (levelCount_ == 0) return;
    resetLevels();
    if (popupHost_ != nullptr) popupHost_->closePopup();
}

void PopupMenuControlBase::closeLevelsBelow(int32_t level)
{
    while (levelCount_ > level + 1 && levelCount_ > 0) {
        StandardMenuControl* page = levelPage(levelCount_ - 1);
        --levelCount_;
        if (page != nullptr) retirePage(page);
        if (StandardMenuControl* parent = levelPage(levelCount_ - 1)) parent->setOpenRow(-1);
    }
    if (level >= 0) fitControlToPages();
}

void PopupMenuControlBase::openLevel(GP::Point origin, const MenuPath& path)
{
    if (subForm_ == nullptr) return;
    StandardMenuControl* page = createLevel(path, 0);
    if (page == nullptr) return;
    MenuPathNoticeRecord notice{{}, &path, page};
    notifyListeners(MenuControlNotice::kLevelOpening, &notice, true);
    const int32_t level = levelCount_;
    page->setId(level);
    ++levelCount_;
    page->setRect({origin.x, origin.y, origin.x + 1, origin.y + 1});
    subForm_->addControl(page);
    Form* parent = parentForm();
    page->fitToContent(parent != nullptr ? parent->getSize() : UIA::Size{1 << 20, 1 << 20});
    placeLevel(*page, level);
    fitControlToPages();
}

void PopupMenuControlBase::openPending()
{
    const MenuPath path = pendingPath_;
    pendingPath_.clear();
    openCountdown_ = -1;
    if (path.empty()) return;
    const auto depth = static_cast<int32_t>(path.size());
    // Pages 0 to depth - 1 stay.
    closeLevelsBelow(depth - 1);
    MenuEntry* entry = entryAt(path);
    StandardMenuControl* parent = levelPage(depth - 1);
    if (entry == nullptr || parent == nullptr || entry->getKind() != MenuEntry::kSubMenu || !entry->enabled) return;
    const int32_t row = path.back() - parent->firstIndex();
    const GP::Rect cell = parent->getCellScreenRect(row, 0);
    parent->setOpenRow(row);
    // Beside the parent page, level with the row; placeLevel picks the side.
    openLevel({parent->getRect().right, cell.top + levelOffset_.y}, path);
}

void PopupMenuControlBase::placeLevel(StandardMenuControl& page, int32_t level)
{
    Form* form = parentForm();
    const UIA::Size area = form != nullptr ? form->getSize() : UIA::Size{1 << 20, 1 << 20};
    GP::Rect r = page.getRect();
    const GP::Point at{rect_.left, rect_.top};
    r.left += at.x;
    r.right += at.x;
    r.top += at.y;
    r.bottom += at.y;
    if (StandardMenuControl* parent = level > 0 ? levelPage(level - 1) : nullptr) {
        // Right of the parent, or left of it when the form ends first; a page
        // whose parent opened left keeps to the left while there is room.
        // Never over the parent: only a page that fits neither side is kept
        // inside the form on the roomier one.
        const int32_t width = r.width();
        const int32_t parentLeft = parent->getRect().left + at.x;
        const int32_t parentRight = parent->getRect().right + at.x;
        const bool roomLeft = parentLeft - width >= 0;
        const bool roomRight = parentRight + width <= area.width;
        StandardMenuControl* grand = levelPage(level - 2);
        const bool parentOpenedLeft = grand != nullptr && parent->getRect().left < grand->getRect().left;
        bool left = parentOpenedLeft ? roomLeft || !roomRight : !roomRight;
        if (!roomLeft && !roomRight) left = parentLeft > area.width - parentRight;
        r.left = left ? parentLeft - width : parentRight;
        r.right = r.left + width;
    }
    if (r.left < 0) {
        r.right -= r.left;
        r.left = 0;
    }
    if (r.top < 0) {
        r.bottom -= r.top;
        r.top = 0;
    }
    if (r.right > area.width) {
        r.left -= r.right - area.width;
        r.right = area.width;
    }
    if (r.bottom > area.height) {
        r.top -= r.bottom - area.height;
        r.bottom = area.height;
    }
    page.setRect({r.left - at.x, r.top - at.y, r.right - at.x, r.bottom - at.y});
}

void PopupMenuControlBase::fitControlToPages()
{
    if (subForm_ == nullptr) return;
    const GP::Rect box = subForm_->getControlsBounds();
    if (box.isEmpty()) return;
    GP::Rect rect = rect_;
    if (box.left != 0 || box.top != 0) {
        subForm_->moveControls({-box.left, -box.top});
        rect.left += box.left;
        rect.top += box.top;
    }
    rect.right = rect.left + box.width();
    rect.bottom = rect.top + box.height();
    if (rect != rect_) setRect(rect);
}

void PopupMenuControlBase::pageHighlighted(StandardMenuControl& page, int32_t row)
{
    if (row < 0) return;
    const MenuPath path = page.rowPath(row);
    MenuPathNoticeRecord notice{{}, &path, nullptr};
    notifyListeners(MenuControlNotice::kHovered, &notice, true);
    pendingPath_ = path;
    openCountdown_ = openDelay_;
}

void PopupMenuControlBase::pageDestroyed(const MenuPath& path)
{
    MenuPathNoticeRecord notice{{}, &path, nullptr};
    notifyListeners(MenuControlNotice::kLevelDestroyed, &notice, true);
}

bool PopupMenuControlBase::handleMenuKey(void* record)
{
    StandardMenuControl* page = levelPage(levelCount_ - 1);
    if (page == nullptr || record == nullptr) return false;
    const auto* key = static_cast<const UIA::KeyRecord*>(record);
    switch (key->key & UIA::kKeyPartMask) {
    case UIA::kKeyEsc: dismiss(); return true;
    case UIA::kKeyEnter: {
        const int32_t row = page->highlightedRow();
        if (row >= 0) activateEntry(page->rowPath(row));
        return true;
    }
    case UIA::kKeyUp: page->moveHighlight(-1); return true;
    case UIA::kKeyDown: page->moveHighlight(1); return true;
    case UIA::kKeyLeft:
        if (levelCount_ > 1) closeLevelsBelow(levelCount_ - 2);
        return true;
    case UIA::kKeyRight: {
        const int32_t row = page->highlightedRow();
        MenuEntry* entry = row >= 0 ? page->rowEntry(row) : nullptr;
        if (entry != nullptr && entry->getKind() == MenuEntry::kSubMenu) {
            pendingPath_ = page->rowPath(row);
            openCountdown_ = 0;
        }
        return true;
    }
    default: return false;
    }
}

bool PopupMenuControlBase::onEvent(int32_t event, void* record, intptr_t extra)
{
    switch (event) {
    case ToolkitEvent::kTick:
        deleteRetiredPages();
        if (openCountdown_ > 0) --openCountdown_;
        if (openCountdown_ == 0) openPending();
        SubFormControl::onEvent(event, record, extra);
        return false;
    case ToolkitEvent::kCaptureLost: dismiss(); break;
    case UIA::WindowEvent::kKeyDown:
        // A sub-menu a key or a choice asked for opens on the next tick; keys
        // typed before it are meant for it, so it opens first.
        if (openCountdown_ == 0) openPending();
        if (levelCount_ > 0 && handleMenuKey(record)) return true;
        break;
    default: break;
    }
    if (SubFormControl::onEvent(event, record, extra)) return true;
    if (event != UIA::WindowEvent::kMouseButton || record == nullptr) return false;
    const auto* mouse = static_cast<const UIA::MouseButtonRecord*>(record);
    if (mouse->click == UIA::kButtonUp || levelCount_ == 0) return false;
    const GP::Point point{mouse->x - rect_.left, mouse->y - rect_.top};
    if (subForm_ != nullptr)
        for (Control* page : subForm_->controls()) {
            const GP::Rect& r = page->getRect();
            if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) return true;
        }
    dismiss();
    return false;
}

// The tree -------------------------------------------------------------------

int32_t PopupMenuControl::entryCount(const MenuPath& path)
{
    return root_.walk(path).childCount();
}

int32_t PopupMenuControl::entryKind(const MenuPath& path)
{
    MenuEntry* entry = root_.walk(path).entry();
    return entry != nullptr ? entry->getKind() : 0;
}

MenuEntry* PopupMenuControl::entryAt(const MenuPath& path)
{
    return root_.walk(path).entry();
}

MenuEntry* PopupMenuControl::addMenuEntry(const MenuPath& path, std::unique_ptr<MenuEntry> entry)
{
    return root_.walk(path).createChild(std::move(entry)).entry();
}

int32_t PopupMenuControl::addEntry(const MenuPath& path, const std::string& text, const std::string&,
                                   int32_t commandId)
{
    addMenuEntry(path, std::make_unique<CommonMenuEntry>(PadShortText(text), commandId));
    return entryCount(path) - 1;
}

int32_t PopupMenuControl::addCheckboxEntry(const MenuPath& path, const std::string& text, bool ticked,
                                           int32_t commandId)
{
    addMenuEntry(path, std::make_unique<CheckboxMenuEntry>(PadShortText(text), commandId, ticked));
    return entryCount(path) - 1;
}

void PopupMenuControl::addSubMenu(MenuPath& subMenuPath, const MenuPath& path, const std::string& text,
                                  int32_t commandId)
{
    addMenuEntry(path, std::make_unique<SubMenuMenuEntry>(PadShortText(text), commandId));
    MenuPath result = path;
    result.push_back(entryCount(path) - 1);
    subMenuPath = std::move(result);
}

void PopupMenuControl::clearMenu()
{
    root_.clearChildren();
}

EasyPopupMenuControl::EasyPopupMenuControl() = default;

std::string PadShortText(const std::string& text)
{
    size_t characters = 0;
    for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u ? 1 : 0;
    if (characters > 2) return text;
    return text + std::string(7 - 3 * characters, ' ');
}

} // namespace OV::VUX
