/*
 * Runs a cascade of drawn popup menus: it keeps the items, places and paints each level, and turns
 * input into a choice or a cancel. Items own their sub-menus, and these point through root_ to the
 * top menu, whose onEvent and draw serve the whole cascade. Two globals name the open top menu and
 * the hovered level, and must be cleared before a menu they name goes away. A cascade runs from
 * open through handleMove or moveHighlight to chooseItem or finish, which close it before the
 * listeners are told.
 */
#include "vux/core/src/menus/PopupMenu.h"

#include "gp/Stream.h"
#include "uia/KeyCodes.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/detail/RecordIO.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/menus/MenuHost.h"

#include <algorithm>
#include <cmath>

namespace OV::VUX {

namespace {

// The constructor copies the colours and the font id, so a new default style reaches menus built
// later and leaves existing ones alone.
struct PopupMenuStyle {
    uint32_t fontId = 1;
    uint32_t background = 0xFFB0B0B0;
    uint32_t highlight = 0xFFFFFFFF;
    uint32_t shadowColour = 0xFF0F0F0F;
    uint32_t lineColour = 0xFFF0F0F0;
    bool highlightText = false;
};

PopupMenuStyle popupMenuStyle;
// The top menu of the open cascade. A sub-menu finds it set when it opens and leaves it alone.
PopupMenu* popupMenuOpenRoot = nullptr;
// The level whose highlighted item finish accepts, whose rows the wheel scrolls and whose tooltip
// is shown. close clears it, so code that closes one level and goes on must set it again.
PopupMenu* popupMenuHover = nullptr;

constexpr uint32_t kPopupMenuRecordVersion = 1;
// Without a form the menu may use as much room as it likes.
constexpr int32_t kPopupMenuUnbounded = 1 << 20;

bool popupMenuRectHolds(const GP::Rect& rect, GP::Point point)
{
    // Right and bottom are exclusive: a rectangle from 0 to 10 holds 9 but not 10.
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// An empty rectangle counts as nothing, so a union can start from a default one without pulling in
// the origin.
GP::Rect popupMenuUnion(const GP::Rect& a, const GP::Rect& b)
{
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// A separator that has a label is a greyed item instead: it gets a full row and text, but cannot
// be chosen.
bool popupMenuIsSeparatorRow(const PopupMenu::Item& item)
{
    return item.isSeparator && item.label.empty();
}

} // namespace

void PopupMenu::setDefaultStyle(uint32_t fontId, uint32_t background, uint32_t highlight, uint32_t shadowColour,
                                uint32_t lineColour, bool highlightText)
{
    popupMenuStyle = {fontId, background, highlight, shadowColour, lineColour, highlightText};
}

uint32_t PopupMenu::defaultFontId() { return popupMenuStyle.fontId; }

uint32_t PopupMenu::defaultBackground() { return popupMenuStyle.background; }

uint32_t PopupMenu::defaultHighlight() { return popupMenuStyle.highlight; }

PopupMenu* PopupMenu::openRootMenu()
{
    return popupMenuOpenRoot;
}

PopupMenu* PopupMenu::hoverMenu()
{
    return popupMenuHover;
}

PopupMenu::PopupMenu()
    : background_(popupMenuStyle.background), highlight_(popupMenuStyle.highlight),
      shadowColour_(popupMenuStyle.shadowColour), lineColour_(popupMenuStyle.lineColour),
      highlightText_(popupMenuStyle.highlightText)
{
    typeName_ = getTypeName();
    layer_ = kTopLayer;
    font_.setId(popupMenuStyle.fontId);
}

PopupMenu::~PopupMenu()
{
    // Just the top menu closes the cascade, as a sub-menu has root_ set. closeAll sends no closed
    // notice by itself.
    if (root_ == nullptr && isOpen_) {
        // Going with its form: nothing may take it back.
        homeParent_ = nullptr;
        closeAll();
    }
    returnTo_ = nullptr;
    if (popupMenuOpenRoot == this) popupMenuOpenRoot = nullptr;
    if (popupMenuHover == this) popupMenuHover = nullptr;
    // A sub-menu's items go with it; the globals must not name any of them.
    items_.clear();
    font_.release();
}

// Building -------------------------------------------------------------------

PopupMenu::Item* PopupMenu::itemAt(int32_t index) const
{
    // The index -1, which stands for no selection and no highlight, ends here as null, so callers
    // may pass those fields unchecked.
    if (index < 0 || index >= itemCount()) return nullptr;
    return items_[static_cast<size_t>(index)].get();
}

const PopupMenu::Item* PopupMenu::getItem(int32_t index) const
{
    return itemAt(index);
}

std::string PopupMenu::getItemCaption(int32_t index) const
{
    const Item* item = itemAt(index);
    if (item == nullptr) return {};
    return item->caption.empty() ? item->label : item->caption;
}

int32_t PopupMenu::appendEmptyItem()
{
    items_.push_back(std::make_unique<Item>());
    return itemCount() - 1;
}

int32_t PopupMenu::addItem(const std::string& label, const std::string& caption, int32_t id)
{
    const int32_t index = appendEmptyItem();
    Item& item = *items_.back();
    item.label = label;
    item.caption = caption;
    item.id = id;
    return index;
}

// isObject marks the value as one for the running program: saveItems writes 0 in its place.
int32_t PopupMenu::addObjectItem(const std::string& label, const std::string& caption, int64_t value)
{
    const int32_t index = appendEmptyItem();
    Item& item = *items_.back();
    item.label = label;
    item.caption = caption;
    item.id = value;
    item.isObject = true;
    return index;
}

int32_t PopupMenu::addSeparator()
{
    const int32_t index = appendEmptyItem();
    items_.back()->isSeparator = true;
    return index;
}

// On an item with a label this greys the item, and the kept label lets false bring it back.
bool PopupMenu::setSeparator(int32_t index, bool separator)
{
    Item* item = itemAt(index);
    if (item == nullptr) return false;
    item->isSeparator = separator;
    return true;
}

bool PopupMenu::setItemText(int32_t index, const std::string& label, const std::string& caption)
{
    Item* item = itemAt(index);
    if (item == nullptr) return false;
    item->label = label;
    item->caption = caption;
    return true;
}

bool PopupMenu::setItemTooltip(int32_t index, const std::string& tooltip)
{
    Item* item = itemAt(index);
    if (item == nullptr) return false;
    item->tooltip = tooltip;
    return true;
}

bool PopupMenu::setItemValue(int32_t index, int64_t value)
{
    Item* item = itemAt(index);
    if (item == nullptr) return false;
    item->id = value;
    return true;
}

// State 0 is an item without a check, 1 shows the mark and 2 is checkable but unmarked. Choosing
// the item swaps 1 and 2.
bool PopupMenu::setItemChecked(int32_t index, int32_t state)
{
    Item* item = itemAt(index);
    if (item == nullptr) return false;
    item->checkState = state;
    return true;
}

int32_t PopupMenu::getItemChecked(int32_t index) const
{
    const Item* item = itemAt(index);
    return item != nullptr ? item->checkState : 0;
}

// A null menu takes the sub-menu away. The old one is closed before it is deleted, and the new
// branch learns its top menu at each depth, so it may be built completely before it is hung in.
bool PopupMenu::setSubMenu(int32_t index, std::unique_ptr<PopupMenu> menu)
{
    Item* item = itemAt(index);
    if (item == nullptr) return false;
    if (item->subMenu != nullptr && item->subMenu->isOpen_) item->subMenu->close(false);
    item->subMenu = std::move(menu);
    if (item->subMenu != nullptr) item->subMenu->adoptRoot(root());
    return true;
}

void PopupMenu::adoptRoot(PopupMenu* root)
{
    // Every sub-menu points at the top menu, never at its direct parent.
    root_ = root;
    for (auto& item : items_)
        if (item->subMenu != nullptr) item->subMenu->adoptRoot(root);
}

PopupMenu* PopupMenu::getSubMenu(int32_t index) const
{
    const Item* item = itemAt(index);
    return item != nullptr ? item->subMenu.get() : nullptr;
}

// Deleting items deletes their sub-menus, so the hover global must stop naming a menu at any depth
// below this one.
void PopupMenu::forgetGlobalsBelow()
{
    for (auto& item : items_) {
        if (item->subMenu == nullptr) continue;
        item->subMenu->forgetGlobalsBelow();
        if (popupMenuHover == item->subMenu.get()) popupMenuHover = nullptr;
    }
}

void PopupMenu::clear()
{
    // The order matters: the sub-menus are closed while they still exist, then the global lets go
    // of them, and then the items are deleted.
    closeSubMenus();
    forgetGlobalsBelow();
    items_.clear();
    selectedIndex_ = -1;
    highlightedIndex_ = -1;
}

// Works from the deepest level up. With false, this menu keeps its items, and their sub-menus stay
// in place but empty.
void PopupMenu::clearSubMenus(bool includingSelf)
{
    for (auto& item : items_)
        if (item->subMenu != nullptr) item->subMenu->clearSubMenus(true);
    if (includingSelf) clear();
}

// Acts on the top menu from whichever level it is called, because rootFont reads the font there.
// Without a parent the id waits until attach resolves it.
void PopupMenu::setFontId(uint32_t id)
{
    PopupMenu* top = root();
    top->font_.release();
    top->font_.setId(id);
    ControlParent* parent = top->getParent();
    if (parent != nullptr) top->font_.resolve(parent->getFontManager());
}

// Selection ------------------------------------------------------------------

bool PopupMenu::selectItemById(int64_t id)
{
    // The old selection goes even when no item has the id, so at most one item from this menu down
    // is selected.
    clearSelection();
    return selectFirstWithId(id);
}

// Searches depth first: an item comes before its own sub-menu, and that sub-menu before the items
// after it. With equal ids the first in this order wins.
bool PopupMenu::selectFirstWithId(int64_t id)
{
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->id == id) {
            selectedIndex_ = static_cast<int32_t>(i);
            return true;
        }
        if (items_[i]->subMenu != nullptr && items_[i]->subMenu->selectFirstWithId(id)) return true;
    }
    return false;
}

PopupMenu* PopupMenu::findMenuWithSelection()
{
    if (selectedIndex_ >= 0) return this;
    for (auto& item : items_) {
        if (item->subMenu == nullptr) continue;
        if (PopupMenu* found = item->subMenu->findMenuWithSelection()) return found;
    }
    return nullptr;
}

void PopupMenu::clearSelection()
{
    selectedIndex_ = -1;
    for (auto& item : items_)
        if (item->subMenu != nullptr) item->subMenu->clearSelection();
}

void PopupMenu::clearHighlights()
{
    highlightedIndex_ = -1;
    for (auto& item : items_)
        if (item->subMenu != nullptr) item->subMenu->clearHighlights();
}

// Looks at this level alone, unlike selectFirstWithId.
int32_t PopupMenu::findItemIndexById(int64_t id) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->id == id) return static_cast<int32_t>(i);
    return -1;
}

bool PopupMenu::getSelectionPath(std::string& text) const
{
    text.clear();
    return appendSelectionPath(text);
}

// With Open selected in the sub-menu of File, the text becomes \File\Open. When nothing is
// selected the result is false and the text holds a single backslash.
bool PopupMenu::appendSelectionPath(std::string& text) const
{
    text.push_back('\\');
    if (const Item* selected = itemAt(selectedIndex_)) {
        text += selected->label;
        return true;
    }
    for (const auto& item : items_) {
        if (item->subMenu == nullptr) continue;
        const size_t before = text.size();
        text += item->label;
        if (item->subMenu->appendSelectionPath(text)) return true;
        // Cuts off the label together with whatever the failed branch added below it.
        text.resize(before);
    }
    return false;
}

// Metrics --------------------------------------------------------------------

Font* PopupMenu::rootFont() const
{
    // Sub-menus measure and draw with the top menu's font, so attaching the top menu serves the
    // whole cascade.
    const PopupMenu* top = root_ != nullptr ? root_ : this;
    return top->font_.get();
}

Form* PopupMenu::rootForm() const
{
    const PopupMenu* top = root_ != nullptr ? root_ : this;
    return dynamic_cast<Form*>(top->getParent());
}

// A font line of 14, padding 2 and spacing 1 make a row of 14 + 4 + 1 = 19. An index without an
// item gives this normal height too, which handleWheel uses with -1.
int32_t PopupMenu::itemHeight(int32_t index) const
{
    const Item* item = itemAt(index);
    if (item != nullptr && popupMenuIsSeparatorRow(*item)) return spacing_ + 1;
    const Font* font = rootFont();
    const int32_t line = font != nullptr ? font->getLineHeight() : 10;
    return line + 2 * padding_ + spacing_;
}

// One checkable item indents the whole menu, which keeps the labels in line.
int32_t PopupMenu::checkColumn() const
{
    for (const auto& item : items_)
        if (item->checkState != 0) return arrowSize_ + 5;
    return 0;
}

int32_t PopupMenu::contentHeight() const
{
    int32_t height = 0;
    for (int32_t i = 0; i < itemCount(); ++i) height += itemHeight(i);
    return height;
}

// Covers the rows and their padding alone; placeRect adds margins, shadow and scroll bar. An item
// with a sub-menu also reserves room for its arrow.
UIA::Size PopupMenu::getPreferredSize() const
{
    const Font* font = rootFont();
    int32_t widest = 0;
    for (const auto& item : items_) {
        int32_t width = font != nullptr ? font->getTextWidth(item->label) : 0;
        if (item->subMenu != nullptr) width += 2 * arrowSize_ + 4;
        widest = std::max(widest, width);
    }
    return {widest + 2 * padding_ + checkColumn(), contentHeight()};
}

int32_t PopupMenu::hitTest(GP::Point point) const
{
    if (!popupMenuRectHolds(itemRect_, point)) return -1;
    // The offset is zero or negative, so subtracting it moves down into the content. With rows of
    // 20, top 100, offset -30 and y 115, the remainder is 45 and the third row, index 2, is hit.
    int32_t remainder = point.y - itemRect_.top - scrollOffset_.y;
    for (int32_t i = 0; i < itemCount(); ++i) {
        remainder -= itemHeight(i);
        if (remainder < 0) return i;
    }
    return -1;
}

// Opening and closing --------------------------------------------------------

void PopupMenu::placeRect(GP::Point position, UIA::Size available)
{
    // Turns the wished top-left corner into openRect_, itemRect_ and the scroll state. A negative
    // fixed width, minimum width or maximum height means that none is set.
    const UIA::Size content = getPreferredSize();
    int32_t width = (fixedWidth_ >= 0 ? fixedWidth_ : content.width) + 2 * margin_ + shadow_;
    if (minWidth_ >= 0) width = std::max(width, minWidth_);
    // Comes after the minimum width, so the room at hand wins over it.
    width = std::min(width, available.width);
    int32_t height = content.height + 2 * margin_ + shadow_;
    bool scrolls = false;
    if (maxHeight_ >= 0 && maxHeight_ < height) {
        height = maxHeight_;
        scrolls = true;
    }
    if (available.height < height) {
        height = available.height;
        scrolls = true;
    }
    if (scrolls) width += scrollBarWidth_ + margin_;

    GP::Rect rect{position.x, position.y, position.x + width, position.y + height};
    // A sub-menu that does not fit right of its parent opens left of it; one
    // that fits neither side takes the roomier one, narrowed to it (its
    // labels cut), for it never lies over its parent.
    if (flipEdge_ >= 0 && rect.right > available.width) {
        // With 300 available, position 250 and width 100, flipEdge_ 148 gives 48 to 148. With
        // flipEdge_ 60 the left side still beats the 50 on the right, and the menu narrows to 0 to
        // 60. With flipEdge_ 40 it stays right and ends at 300.
        const int32_t roomRight = std::max(available.width - position.x, 0);
        if (width <= flipEdge_ || flipEdge_ > roomRight) {
            width = std::min(width, flipEdge_);
            rect.left = flipEdge_ - width;
            rect.right = flipEdge_;
        } else {
            rect.right = position.x + roomRight;
        }
    }
    // What still sticks out is moved, not shrunk. The left and top edges are tested last, so the
    // corner where the labels begin wins when both sides cannot fit.
    if (rect.right > available.width) {
        rect.left -= rect.right - available.width;
        rect.right = available.width;
    }
    if (rect.left < 0) {
        rect.right -= rect.left;
        rect.left = 0;
    }
    if (rect.bottom > available.height) {
        rect.top -= rect.bottom - available.height;
        rect.bottom = available.height;
    }
    if (rect.top < 0) {
        rect.bottom -= rect.top;
        rect.top = 0;
    }
    openRect_ = rect;
    scrollBarVisible_ = scrolls;
    itemRect_ = {rect.left + margin_, rect.top + margin_,
                 rect.right - (scrolls ? 2 * margin_ + scrollBarWidth_ : margin_), rect.bottom - (margin_ + shadow_)};
    // Each opening starts at the first row, whatever the last one had scrolled to.
    scrollOffset_ = {0, 0};
}

// The position is in the coordinates of the form and is converted when the popup layer takes the
// menu. If that layer refuses, the menu opens unhosted within its present parent.
void PopupMenu::open(GP::Point position, Form* form, bool hosted, bool captureMouse)
{
    PopupMenu* top = root();
    // One cascade at a time: another one open now is cancelled.
    if (top == this && popupMenuOpenRoot != nullptr && popupMenuOpenRoot != this) popupMenuOpenRoot->finish(false);

    // The release that belongs to the opening press must not choose an item. handleRelease ignores
    // releases until seven ticks have passed or a new press sets the count to 0.
    clickGuard_ = 7;
    hosted_ = hosted && form != nullptr && top == this;
    if (hosted_) {
        FormManager* manager = DETAIL::formManagerOf(form);
        // Read before showPopup moves the menu, since close needs the old parent to put it back.
        homeParent_ = getParent();
        if (manager != nullptr && manager->showPopup(this)) {
            host_ = manager;
            form->formPointToPopup(position);
        } else {
            hosted_ = false;
            homeParent_ = nullptr;
        }
    }

    // Asked after the move to the popup layer, because the parent, and with it the room, may have
    // changed.
    Form* holder = rootForm();
    const UIA::Size available =
        holder != nullptr ? holder->getSize() : UIA::Size{kPopupMenuUnbounded, kPopupMenuUnbounded};
    placeRect(position, available);

    // The top control's rectangle grows over each sub-menu that opens, so that it spans the
    // cascade.
    if (top != this)
        top->Control::setRect(popupMenuUnion(top->getRect(), openRect_));
    else
        Control::setRect(openRect_);

    // A menu that opens again shows its earlier choice highlighted.
    highlightedIndex_ = selectedIndex_;
    // Set after showPopup, because detach takes the removal of an open top menu for a cancel.
    isOpen_ = true;
    if (popupMenuOpenRoot == nullptr) {
        popupMenuOpenRoot = this;
        if (captureMouse) this->captureMouse();
    }
    top->invalidateOpen();
}

// Closes this one level; callers run closeSubMenus first when levels below may be open. Closing a
// closed menu does nothing.
void PopupMenu::close(bool clearRoot)
{
    if (!isOpen_) return;
    PopupMenu* top = root();
    // Comes before isOpen_ is cleared, as the repaint area counts open levels only.
    top->invalidateOpen();
    // Must be false before closePopup detaches the menu, or detach would report a second close.
    isOpen_ = false;
    draggingThumb_ = false;
    if (top == this) {
        releaseMouse();
        // Kept aside because attach, finding the menu closed, stores the current rectangle as the
        // home one, and that is still the open menu's.
        const GP::Rect home = homeRect_;
        if (hosted_ && host_ != nullptr) {
            FormManager* host = host_;
            host_ = nullptr;
            host->closePopup();
            // The popup layer detached the menu; it goes back to its own form.
            if (homeParent_ != nullptr) attach(homeParent_);
        }
        hosted_ = false;
        homeParent_ = nullptr;
        homeRect_ = home;
        Control::setRect(home);
    }
    popupMenuHover = nullptr;
    // Without clearRoot the cascade still counts as running, as when one sub-menu gives way to
    // another.
    if (clearRoot && popupMenuOpenRoot == top) popupMenuOpenRoot = nullptr;
}

// Goes deepest level first and leaves this menu itself open.
void PopupMenu::closeSubMenus()
{
    for (auto& item : items_) {
        if (item->subMenu == nullptr) continue;
        item->subMenu->closeSubMenus();
        item->subMenu->close(false);
    }
}

// May be called on any level and ends the whole cascade. Telling the listeners is left to the
// caller.
void PopupMenu::closeAll()
{
    PopupMenu* top = root();
    top->releaseMouse();
    top->closeSubMenus();
    top->close(true);
    popupMenuOpenRoot = nullptr;
    popupMenuHover = nullptr;
}

// With no hovered level, or a highlighted item that is greyed or has a sub-menu, accepting falls
// through to a cancel. On both ways one closed notice goes out.
void PopupMenu::finish(bool acceptHighlighted)
{
    PopupMenu* hovered = popupMenuHover;
    if (acceptHighlighted && hovered != nullptr && chooseItem(hovered, hovered->highlightedIndex_, 0, nullptr))
        return;
    closeAll();
    fireClosed(0, nullptr);
}

// Only the sign of step counts. With 4 items, going up from 0 gives (0 + 3) % 4 = 3; with no
// highlight, down starts at the first item and up at the last. A menu of separators alone returns
// false after one round.
bool PopupMenu::moveHighlight(int32_t step)
{
    const int32_t count = itemCount();
    if (!isOpen_ || count == 0 || step == 0) return false;
    int32_t index = highlightedIndex_;
    for (int32_t tried = 0; tried < count; ++tried) {
        index = index < 0 ? (step > 0 ? 0 : count - 1) : (index + (step > 0 ? 1 : count - 1)) % count;
        // Separators, and greyed items (separators with a label), are passed over.
        if (items_[static_cast<size_t>(index)]->isSeparator) continue;
        highlightedIndex_ = index;
        // Makes this the level that finish(true) reads, as if the pointer were over it.
        popupMenuHover = this;
        root()->invalidateOpen();
        return true;
    }
    return false;
}

// A false result has closed nothing, so a click on a separator or on an item with a sub-menu
// leaves the cascade open.
bool PopupMenu::chooseItem(PopupMenu* owner, int32_t index, int32_t triggerCode, void* event)
{
    choiceMade_ = false;
    Item* item = owner != nullptr ? owner->itemAt(index) : nullptr;
    if (item == nullptr || item->isSeparator || item->subMenu != nullptr) return false;
    // Clears every level, since the earlier choice may lie in another sub-menu.
    root()->clearSelection();
    choiceMade_ = true;
    owner->selectedIndex_ = index;
    if (item->checkState == 1)
        item->checkState = 2;
    else if (item->checkState == 2)
        item->checkState = 1;
    root()->invalidateOpen();
    // The cascade is closed before the notices, so a listener may open a menu from its handler.
    // The choice goes out before the closed notice.
    closeAll();
    PopupMenuChoiceRecord choice{{triggerCode, event}, index, owner};
    notifyListeners(PopupMenuNotice::kChosen, &choice, false);
    fireClosed(triggerCode, event);
    return true;
}

void PopupMenu::fireClosed(int32_t triggerCode, void* event)
{
    NoticeTrigger trigger{triggerCode, event};
    notifyListeners(PopupMenuNotice::kClosed, &trigger, false);
}

void PopupMenu::unionOpenRects(GP::Rect& out) const
{
    if (isOpen_) out = popupMenuUnion(out, openRect_);
    for (const auto& item : items_)
        if (item->subMenu != nullptr) item->subMenu->unionOpenRects(out);
}

void PopupMenu::invalidateOpen()
{
    // Sub-menus lie outside their parent menu, so the form repaints the union of the open levels.
    // open calls this after a level appears and close before one goes, and both times the union
    // includes it.
    PopupMenu* top = root();
    GP::Rect area;
    top->unionOpenRects(area);
    invalidate(0);
    if (top->getParent() != nullptr && !area.isEmpty()) top->getParent()->invalidateRect(area);
}

PopupMenu* PopupMenu::menuAt(GP::Point point)
{
    // A closed level ends the search, as nothing below it can be showing.
    if (!isOpen_) return nullptr;
    if (popupMenuRectHolds(openRect_, point)) return this;
    for (auto& item : items_) {
        if (item->subMenu == nullptr) continue;
        if (PopupMenu* found = item->subMenu->menuAt(point)) return found;
    }
    return nullptr;
}

// Finds the menu by its flag and not by the point, so a drag goes on when the pointer leaves the
// menu.
PopupMenu* PopupMenu::draggingMenu()
{
    if (draggingThumb_) return this;
    for (auto& item : items_) {
        if (item->subMenu == nullptr) continue;
        if (PopupMenu* found = item->subMenu->draggingMenu()) return found;
    }
    return nullptr;
}

// Scrolling ------------------------------------------------------------------

void PopupMenu::setScrollOffset(int32_t y)
{
    // Content 300 in a view of 100 allows -200 to 0. For content shorter than the view the
    // difference turns positive, and min holds the bound at 0, as clamp needs a lower bound no
    // greater than the upper one.
    const int32_t lowest = std::min(0, -(contentHeight() - itemRect_.height()));
    scrollOffset_.y = std::clamp(y, lowest, 0);
    root()->invalidateOpen();
}

GP::Rect PopupMenu::thumbRect() const
{
    const int32_t content = contentHeight();
    const int32_t view = itemRect_.height();
    const int32_t trackTop = itemRect_.top + 2;
    const int32_t track = view - 4;
    // For a view of 100 and content of 300 the track is 96 and the thumb 96 * 96 / 300 = 30. At
    // offset -100 it starts 100 * (96 - 30) / 200 = 33 below the top of the track.
    int32_t length = content > 0 ? track * track / content : track;
    length = std::max(4, std::min(length, view - 4));
    const int32_t range = content - view;
    const int32_t start =
        trackTop + (range > 0 ? static_cast<int32_t>(static_cast<int64_t>(-scrollOffset_.y) * (track - length) / range)
                              : 0);
    const int32_t left = itemRect_.right + margin_ + 2;
    return {left, start, left + scrollBarWidth_ - 4, start + length};
}

bool PopupMenu::onThumb(GP::Point point) const
{
    if (!scrollBarVisible_) return false;
    GP::Rect band = thumbRect();
    // A short thumb is hard to hit: the band is at least 16 pixels.
    if (band.height() < 16) {
        const int32_t middle = (band.top + band.bottom) / 2;
        band.top = middle - 8;
        band.bottom = middle + 8;
    }
    return popupMenuRectHolds(band, point);
}

void PopupMenu::handleWheel(void* record)
{
    const auto* wheel = static_cast<const UIA::WheelRecord*>(record);
    // The wheel goes to the hovered level, or to this menu when no open one is hovered.
    PopupMenu* menu = popupMenuHover != nullptr && popupMenuHover->isOpen_ ? popupMenuHover : this;
    if (!menu->scrollBarVisible_) return;
    const bool control = (wheel->modifiers & UIA::kKeyCtrl) != 0;
    // With Control a notch turns a page of the item area.
    const float step = static_cast<float>(control ? menu->itemRect_.height() : menu->itemHeight(-1));
    // A delta of 120 is one notch. With rows of 19, a delta of 60 gives 9.5: 9 pixels scroll now
    // and 0.5 waits, so the next 60 scrolls 10. Slow wheels thus lose nothing to rounding.
    const float amount = step * static_cast<float>(wheel->delta) / 120.0F + menu->wheelRemainder_;
    const float whole = std::trunc(amount);
    menu->wheelRemainder_ = amount - whole;
    menu->setScrollOffset(menu->scrollOffset_.y + static_cast<int32_t>(whole));
}

// Events ---------------------------------------------------------------------

bool PopupMenu::handleRelease(const UIA::MouseButtonRecord& mouse, void* record)
{
    // The order of the cases matters: a release under the guard is swallowed, one that ends a drag
    // chooses nothing even over an item, and one outside the cascade cancels it.
    if (clickGuard_ > 0) return true;
    const GP::Point point{mouse.x, mouse.y};
    if (PopupMenu* dragging = draggingMenu()) {
        dragging->draggingThumb_ = false;
        return true;
    }
    if (PopupMenu* menu = menuAt(point)) {
        chooseItem(menu, menu->hitTest(point), UIA::WindowEvent::kMouseButton, record);
        return true;
    }
    closeAll();
    fireClosed(UIA::WindowEvent::kMouseButton, record);
    return true;
}

bool PopupMenu::handleMove(GP::Point point)
{
    if (PopupMenu* dragging = draggingMenu()) {
        const int32_t content = dragging->contentHeight();
        const int32_t view = dragging->itemRect_.height();
        // The thumb moves by the ratio of view to content. With 100 of 300 visible, 10 pixels down
        // give -10 / (1/3) = -30, so the content moves up by 30. setScrollOffset cuts what goes
        // too far.
        const double ratio = content > view && content > 0 ? static_cast<double>(view) / content : 1.0;
        const double moved = static_cast<double>(dragging->dragStartY_ - point.y) / ratio;
        dragging->setScrollOffset(dragging->dragStartOffset_.y + static_cast<int32_t>(std::lround(moved)));
        return true;
    }
    PopupMenu* menu = menuAt(point);
    if (menu == nullptr) return false;
    int32_t hit = menu->hitTest(point);
    if (hit < 0) return false;
    popupMenuHover = menu;
    // A plain separator line takes the highlight away. A greyed item can carry it but still cannot
    // be chosen.
    if (popupMenuIsSeparatorRow(*menu->items_[static_cast<size_t>(hit)])) hit = -1;
    if (hit == menu->highlightedIndex_) return true;

    // Leaving an item closes its sub-menu with the levels below it. close clears the hover global,
    // so it is set again here.
    if (PopupMenu* previous = menu->getSubMenu(menu->highlightedIndex_)) {
        previous->closeSubMenus();
        previous->close(false);
        popupMenuHover = menu;
    }
    menu->highlightedIndex_ = hit;
    if (PopupMenu* sub = menu->getSubMenu(hit); sub != nullptr && !sub->isOpen_) {
        // Adds up the rows above to put the sub-menu level with its item, including the part
        // scrolled away.
        int32_t top = menu->openRect_.top + menu->margin_ + menu->scrollOffset_.y;
        for (int32_t i = 0; i < hit; ++i) top += menu->itemHeight(i);
        // The sub-menu keeps one pixel from its parent on either side: it starts at right + 1 or,
        // when flipped, ends at left - 1.
        sub->flipEdge_ = menu->openRect_.left - 1;
        // A sub-menu gets no form: it shares the top menu's layer, and the top menu already has
        // the capture where one was asked for.
        sub->open({menu->openRect_.right + 1, top}, nullptr, false, false);
    }
    invalidateOpen();
    return true;
}

bool PopupMenu::onEvent(int32_t event, void* record, intptr_t extra)
{
    using namespace UIA::WindowEvent;
    // Completes the return that detach put off: the first event after it attaches the menu to its
    // own form again.
    if (parent_ == nullptr && returnTo_ != nullptr) {
        ControlParent* home = returnTo_;
        returnTo_ = nullptr;
        attach(home);
    }
    switch (event) {
    case ToolkitEvent::kTick:
        if (clickGuard_ > 0) --clickGuard_;
        return false;
    case kMouseButton: {
        if (record == nullptr) return false;
        const auto& mouse = *static_cast<const UIA::MouseButtonRecord*>(record);
        if (mouse.click == UIA::kButtonUp) return isOpen_ && handleRelease(mouse, record);
        if (mouse.click != UIA::kButtonDown && mouse.click != UIA::kDoubleClick) return false;
        // A fresh press ends the guard, so its own release may choose at once.
        clickGuard_ = 0;
        const GP::Point point{mouse.x, mouse.y};
        if (!isOpen_) {
            // Bit value 2 lets the left button open the menu and 1 the right, so 3 allows both and
            // 0 neither.
            const bool opens = (mouse.button == UIA::kLeftButton && (openButtons_ & 2) != 0) ||
                               (mouse.button == UIA::kRightButton && (openButtons_ & 1) != 0);
            if (!opens) return Control::onEvent(event, record, extra);
            open(point, nullptr, false, true);
            return true;
        }
        if (mouse.button != UIA::kLeftButton) return false;
        // A press on the thumb starts a drag. Elsewhere it is taken without effect, since the
        // choice falls on the release.
        if (PopupMenu* menu = menuAt(point); menu != nullptr && menu->onThumb(point)) {
            menu->draggingThumb_ = true;
            menu->dragStartY_ = point.y;
            menu->dragStartOffset_ = menu->scrollOffset_;
        }
        return true;
    }
    case kMouseMove:
    case kMouseDrag: {
        if (!isOpen_ || record == nullptr) return false;
        const auto& move = *static_cast<const UIA::MouseMoveRecord*>(record);
        return handleMove({move.x, move.y});
    }
    case kMouseWheel:
        if (!isOpen_ || record == nullptr) return false;
        handleWheel(record);
        return true;
    case ToolkitEvent::kCaptureLost:
        if (!isOpen_) return false;
        closeAll();
        fireClosed(ToolkitEvent::kCaptureLost, record);
        return true;
    case ToolkitEvent::kHintQuery: {
        auto* query = static_cast<HintQueryRecord*>(record);
        const PopupMenu* hovered = popupMenuHover;
        // The tooltip comes from the hovered level's highlighted item; without one the query goes
        // to the base control.
        const Item* item = hovered != nullptr ? hovered->itemAt(hovered->highlightedIndex_) : nullptr;
        if (query != nullptr && isOpen_ && item != nullptr && !item->tooltip.empty()) {
            query->text = item->tooltip;
            query->hasText = 1;
            return true;
        }
        return Control::onEvent(event, record, extra);
    }
    default: return Control::onEvent(event, record, extra);
    }
}

// A pending return is dropped, because the menu has a parent again.
void PopupMenu::attach(ControlParent* parent)
{
    returnTo_ = nullptr;
    Control::attach(parent);
    if (parent == nullptr) return;
    font_.resolve(parent->getFontManager());
    // While the menu is open, rect_ is the open cascade's and must not become the place to return
    // to.
    if (!isOpen_) homeRect_ = rect_;
    // Re-attached after a popup layer, the menu must not tick twice.
    parent->removeTimer(this, 0);
    parent->addTimer(this, 0, 1);
}

void PopupMenu::detach()
{
    if (parent_ != nullptr) parent_->removeTimer(this, 0);
    font_.release();
    if (popupMenuOpenRoot == this) {
        popupMenuOpenRoot = nullptr;
        popupMenuHover = nullptr;
    }
    // A closed menu, a sub-menu, or one that close is just taking down needs no notice and leaves
    // here.
    if (!isOpen_ || root_ != nullptr) {
        Control::detach();
        return;
    }
    // Taken away while open (another popup took the layer, or its form let it
    // go): the cascade is over, and the listeners hear of it.
    closeSubMenus();
    // Cleared before closePopup, which may come back into detach; that pass then takes the short
    // way out, and the listeners hear of the close once.
    isOpen_ = false;
    draggingThumb_ = false;
    FormManager* host = hosted_ ? host_ : nullptr;
    host_ = nullptr;
    hosted_ = false;
    // Which of the two forms let go is not known here: the popup layer is
    // told to let go too, and the menu goes back to its own form only when
    // that form next speaks to it (a form deleting it never does).
    if (host != nullptr) {
        returnTo_ = homeParent_;
        host->closePopup();
    }
    homeParent_ = nullptr;
    Control::detach();
    rect_ = homeRect_;
    // Last, so that listeners find the menu closed, detached and back at its home rectangle.
    fireClosed(0, nullptr);
}

// Paint ----------------------------------------------------------------------

void PopupMenu::drawOpen(UIA::Picture& picture)
{
    const GP::Rect& r = openRect_;
    const int32_t width = r.width();
    const int32_t height = r.height();
    // With a menu of 100 by 50 and a shadow of 4, the face is 96 by 46. The right strip runs from
    // y 4 to 50 and the bottom one from x 4 to 96, so the shared corner is painted once.
    picture.fillRect(r.left, r.top, width - shadow_, height - shadow_, background_);
    if (shadow_ > 0) {
        picture.fillRect(r.right - shadow_, r.top + shadow_, shadow_, height - shadow_, shadowColour_);
        picture.fillRect(r.left + shadow_, r.bottom - shadow_, width - 2 * shadow_, shadow_, shadowColour_);
    }

    if (scrollBarVisible_) {
        const int32_t x = itemRect_.right + margin_;
        const int32_t y = itemRect_.top;
        const int32_t h = itemRect_.height();
        picture.drawHLine(x + 1, y, scrollBarWidth_ - 2, lineColour_);
        picture.drawHLine(x + 1, y + h - 1, scrollBarWidth_ - 2, lineColour_);
        picture.drawVLine(x, y + 1, h - 2, lineColour_);
        picture.drawVLine(x + scrollBarWidth_ - 1, y + 1, h - 2, lineColour_);
        const GP::Rect thumb = thumbRect();
        picture.fillRect(thumb.left, thumb.top, thumb.width(), thumb.height(), lineColour_);
    }

    UIA::PictureStateGuard guard(picture, itemRect_);
    const Font* font = rootFont();
    const int32_t check = checkColumn();
    // Scrolled rows start above itemRect_, as the offset is zero or negative. hitTest adds up the
    // same row heights, so drawing and hitting must change together.
    int32_t top = itemRect_.top + scrollOffset_.y;
    for (int32_t i = 0; i < itemCount(); ++i) {
        const Item& item = *items_[static_cast<size_t>(i)];
        const int32_t rowHeight = itemHeight(i);
        const bool lit = i == highlightedIndex_;
        picture.fillRect(itemRect_.left, top, itemRect_.width(), rowHeight, lit ? highlight_ : background_);
        if (popupMenuIsSeparatorRow(item)) {
            picture.drawHLine(itemRect_.left, top + 1, itemRect_.width(), lineColour_);
        } else {
            const int32_t x = itemRect_.left + padding_ + check;
            const int32_t y = top + padding_;
            if (font != nullptr) {
                if (lit && highlightText_)
                    font->drawHighlightedText(picture, x, y, itemRect_.right - x, rowHeight, item.label);
                else
                    font->drawText(picture, x, y, itemRect_.right - x, rowHeight, item.label);
            }
            // A greyed item (a separator with a label) shows its text faded into the background.
            if (item.isSeparator) {
                // The veil is the background colour with 0x99 as its top byte, 153 of 255, so
                // about 60 percent of it covers the text. It runs to the right edge of the row,
                // however short the label is.
                const uint32_t veil = (background_ & 0x00FFFFFFu) | 0x99000000u;
                for (int32_t row = top; row < top + rowHeight; ++row)
                    for (int32_t column = x; column < itemRect_.right; ++column) picture.blendPixel(column, row, veil);
            }
            const int32_t middle = top + rowHeight / 2;
            if (item.subMenu != nullptr) {
                // Strokes 7, 5, 3, 1 high, pointing right.
                const int32_t end = itemRect_.right - (arrowSize_ + 1);
                for (int32_t s = 0; s < 4; ++s) {
                    const int32_t length = 7 - 2 * s;
                    picture.drawVLine(end - 4 + s, middle - length / 2, length, lineColour_);
                }
            }
            // State 2 draws nothing here, but checkColumn still keeps its room.
            if (item.checkState == 1) {
                static constexpr int32_t kDiamond[5] = {1, 3, 5, 3, 1};
                for (int32_t s = 0; s < 5; ++s)
                    picture.drawVLine(itemRect_.left + s, middle - kDiamond[s] / 2, kDiamond[s], lineColour_);
            }
        }
        top += rowHeight;
    }
}

void PopupMenu::drawCascade(UIA::Picture& picture)
{
    // A closed level ends the descent, so nothing below it is painted.
    if (!isOpen_) return;
    drawOpen(picture);
    // Sub-menus lie on top of their parents.
    for (auto& item : items_)
        if (item->subMenu != nullptr) item->subMenu->drawCascade(picture);
}

void PopupMenu::draw(UIA::Picture& picture)
{
    // Sub-menus are painted by the top menu's pass; a direct call on one draws nothing.
    if (root_ == nullptr) drawCascade(picture);
}

// Record ---------------------------------------------------------------------

bool PopupMenu::load(GP::Stream& stream)
{
    if (!Control::load(stream)) return false;
    return loadItems(stream);
}

bool PopupMenu::loadItems(GP::Stream& stream)
{
    // Read items are added after those already present, and the ones read before a failure stay in
    // the menu. The record holds labels and ids; captions, tooltips, check states and sub-menus
    // are not part of it.
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood()) return false;
    DETAIL::checkRecordVersion(version, kPopupMenuRecordVersion, "libs/ovlibs/vux/core/src/menus/PopupMenu",
                               __LINE__, "Invalid PopupMenu control resource version!");
    const uint32_t count = stream.readUInt32();
    // The stream is tested on each round, so a count larger than the data ends at the first failed
    // read.
    for (uint32_t i = 0; i < count && stream.isGood(); ++i) {
        const uint8_t separator = stream.readUInt8();
        if (!stream.isGood()) return false;
        if (separator != 0) {
            addSeparator();
            continue;
        }
        std::string label = DETAIL::readRecordText(stream);
        const int32_t id = stream.readInt32();
        if (!stream.isGood()) return false;
        addItem(label, std::string(), id);
    }
    return stream.isGood();
}

bool PopupMenu::save(GP::Stream& stream)
{
    if (!Control::save(stream)) return false;
    return saveItems(stream);
}

bool PopupMenu::saveItems(GP::Stream& stream) const
{
    stream.writeUInt32(kPopupMenuRecordVersion);
    stream.writeUInt32(static_cast<uint32_t>(items_.size()));
    for (const auto& item : items_) {
        // A greyed item is written like a plain separator, without its label.
        if (item->isSeparator) {
            stream.writeUInt8(1);
            continue;
        }
        stream.writeUInt8(0);
        stream.writeString(item->label);
        // The record has 32 bits for an id, so the low half is written.
        stream.writeInt32(item->isObject ? 0 : static_cast<int32_t>(item->id));
    }
    return stream.isGood();
}

} // namespace OV::VUX
