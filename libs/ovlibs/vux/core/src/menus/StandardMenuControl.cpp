#include "vux/core/src/menus/StandardMenuControl.h"

#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/menus/PopupMenuControl.h"

#include <algorithm>

namespace OV::VUX::DETAIL {

StandardMenuControl::StandardMenuControl(PopupMenuControlBase& owner, MenuPath levelPath, int32_t firstIndex)
    : owner_(owner), levelPath_(std::move(levelPath)), firstIndex_(firstIndex)
{
    setHeaderHidden(true);
    storeSortable(false);
    setSelectionMode(1);
    separator_.setFillMode(PanelItem::kColourFill);
    separator_.setColour(0xFF000000);
}

StandardMenuControl::~StandardMenuControl()
{
    checkPicture_.release();
    arrowPicture_.release();
}

void StandardMenuControl::attach(ControlParent* parent)
{
    ListControlDefImpl::attach(parent);
    if (parent == nullptr) return;
    checkPicture_.resolve(parent->getPictureManager());
    arrowPicture_.resolve(parent->getPictureManager());
    placeLabels();
}

int32_t StandardMenuControl::columnWidthOf(const UIA::Picture* picture)
{
    return picture != nullptr ? picture->getFrameWidth() : kMissingPictureWidth;
}

bool StandardMenuControl::levelHolds(int32_t kind) const
{
    for (int32_t row = 0; row < getRowCount(); ++row)
        if (const MenuEntry* entry = rowEntry(row); entry != nullptr && entry->getKind() == kind) return true;
    return false;
}

void StandardMenuControl::setLabelInsets(int32_t beside, int32_t plain)
{
    labelBeside_ = beside;
    labelPlain_ = plain;
    labelInsetsSet_ = true;
    placeLabels();
}

void StandardMenuControl::placeLabels()
{
    if (!labelInsetsSet_) {
        // The text sits between the check column and the arrow column.
        setCellInsetLeft(columnWidthOf(checkPicture_.get()));
        setCellInsetRight(columnWidthOf(arrowPicture_.get()));
        return;
    }
    // The marks are drawn at their offsets from the row's edges: a label
    // beside one starts beyond it, never under it.
    const int32_t check = checkOffset_.x + columnWidthOf(checkPicture_.get());
    const int32_t arrow = arrowOffset_.x + columnWidthOf(arrowPicture_.get());
    setCellInsetLeft(levelHolds(MenuEntry::kCheckbox) ? check + labelBeside_ : labelPlain_);
    setCellInsetRight(levelHolds(MenuEntry::kSubMenu) ? arrow + labelBeside_ : labelPlain_);
}

void StandardMenuControl::detach()
{
    checkPicture_.release();
    arrowPicture_.release();
    ListControlDefImpl::detach();
}

void StandardMenuControl::setCheckPictureId(uint32_t id, PictureManager* manager)
{
    checkPicture_.set(id, manager);
}

void StandardMenuControl::setArrowPictureId(uint32_t id, PictureManager* manager)
{
    arrowPicture_.set(id, manager);
}

void StandardMenuControl::setCellDisabledFontId(uint32_t id)
{
    cellItem.setDisabledFontId(id, parent_ != nullptr ? parent_->getFontManager() : nullptr);
    invalidate(kAllDirty);
}

int32_t StandardMenuControl::innerWidth()
{
    return rect_.width() - getLeftInset() - getRightInset() - (isVerticalShown() ? buttonGap : 0);
}

MenuPath StandardMenuControl::rowPath(int32_t row) const
{
    MenuPath path = levelPath_;
    path.push_back(row + firstIndex_);
    return path;
}

MenuEntry* StandardMenuControl::rowEntry(int32_t row) const
{
    if (row < 0 || row >= getRowCount()) return nullptr;
    return owner_.entryAt(rowPath(row));
}

int32_t StandardMenuControl::getRowCount() const
{
    return std::max(0, owner_.entryCount(levelPath_) - firstIndex_);
}

std::string StandardMenuControl::getColumnTitle(int32_t /*column*/) const
{
    return {};
}

void StandardMenuControl::getCell(int32_t row, int32_t /*dataColumn*/, AlphaNumericalValue& value) const
{
    const MenuEntry* entry = rowEntry(row);
    const auto* common = dynamic_cast<const CommonMenuEntry*>(entry);
    value.setText(common != nullptr ? common->label : std::string());
}

int32_t StandardMenuControl::getColumnKind(int32_t /*dataColumn*/) const
{
    return AlphaNumericalValue::kText;
}

bool StandardMenuControl::isRowEnabled(int32_t row) const
{
    const MenuEntry* entry = rowEntry(row);
    return entry != nullptr && entry->enabled;
}

void StandardMenuControl::storeRowSelected(int32_t row, bool selected)
{
    if (selected)
        setHighlightedRow(row);
    else if (row == highlightedRow_)
        setHighlightedRow(-1);
}

bool StandardMenuControl::isRowSelected(int32_t row) const
{
    return row == highlightedRow_;
}

int32_t StandardMenuControl::getOptimalColumnWidth(int32_t column)
{
    return std::max(ListControlDefImpl::getOptimalColumnWidth(column), cellItem.insetLeft() + cellItem.insetRight());
}

int32_t StandardMenuControl::getRowHeight(int32_t row) const
{
    const int32_t height = ListControlDefImpl::getRowHeight(row);
    const MenuEntry* entry = rowEntry(row);
    if (entry != nullptr && entry->getKind() == MenuEntry::kCheckbox && checkPicture_.get() != nullptr)
        return std::max(height, checkPicture_.get()->getFrameHeight());
    return height;
}

void StandardMenuControl::setHighlightedRow(int32_t row)
{
    if (row == highlightedRow_) return;
    highlightedRow_ = row;
    invalidate(kAllDirty);
    owner_.pageHighlighted(*this, row);
}

void StandardMenuControl::moveHighlight(int32_t step)
{
    const int32_t rows = getRowCount();
    if (rows == 0) return;
    int32_t row = highlightedRow_;
    for (int32_t tried = 0; tried < rows; ++tried) {
        row = row < 0 ? (step > 0 ? 0 : rows - 1) : (row + step + rows) % rows;
        const MenuEntry* entry = rowEntry(row);
        if (entry != nullptr && entry->enabled && entry->selectable) {
            setHighlightedRow(row);
            return;
        }
    }
}

void StandardMenuControl::invalidate(uint32_t bits)
{
    keepOpenerHighlighted();
    ListControlDefImpl::invalidate(bits);
}

void StandardMenuControl::keepOpenerHighlighted()
{
    // The row whose sub-menu this page shows stays lit in its parent page.
    if (levelPath_.empty()) return;
    const int32_t parentLevel = level() - 1;
    StandardMenuControl* parent = owner_.levelPage(parentLevel);
    if (parent == nullptr || parent == this) return;
    const int32_t opener = levelPath_.back() - parent->firstIndex_;
    if (parent->highlightedRow_ != opener) {
        parent->highlightedRow_ = opener;
        parent->ListControlDefImpl::invalidate(kAllDirty);
    }
}

void StandardMenuControl::setScrollPosition(GP::Point offset, bool exact)
{
    if (offset != scrollOffset && owner_.levelPage(level()) == this) owner_.closeLevelsBelow(level());
    ListControlDefImpl::setScrollPosition(offset, exact);
}

void StandardMenuControl::paintCell(UIA::Picture& picture, int32_t row, int32_t column, const GP::Rect& rect)
{
    const MenuEntry* entry = rowEntry(row);
    if (entry != nullptr && entry->getKind() == MenuEntry::kSeparator) {
        separator_.draw(picture, rect, 0, rect);
        return;
    }
    ListControlDefImpl::paintCell(picture, row, column, rect);
    if (entry == nullptr) return;
    if (entry->getKind() == MenuEntry::kSubMenu) {
        if (const UIA::Picture* arrow = arrowPicture_.get()) {
            const int32_t frame = entry->enabled ? 0 : 1;
            UIA::Picture::copyPicture(picture, rect.right - arrow->getFrameWidth() - arrowOffset_.x,
                                      rect.top + (rect.height() - arrow->getFrameHeight()) / 2 + arrowOffset_.y,
                                      *arrow, frame);
        } else {
            const int32_t middle = (rect.top + rect.bottom) / 2;
            for (int32_t s = 0; s < 4; ++s) {
                const int32_t length = 7 - 2 * s;
                picture.invertRect(rect.right - 8 + s, middle - length / 2, 1, length);
            }
        }
    } else if (entry->getKind() == MenuEntry::kCheckbox) {
        const bool checked = static_cast<const CheckboxMenuEntry*>(entry)->checked;
        if (const UIA::Picture* check = checkPicture_.get()) {
            // A one-frame picture is the tick alone: an unchecked entry shows nothing.
            const auto frames = static_cast<int32_t>(check->effectiveFrameCount());
            int32_t frame = checked ? (entry->enabled ? 1 : 2) : 0;
            if (frames <= frame) frame = frames > 1 ? 1 : 0;
            if (checked || frames > 1)
                UIA::Picture::copyPicture(picture, rect.left + checkOffset_.x, rect.top + checkOffset_.y, *check,
                                          frame);
        } else {
            const int32_t size = std::min(rect.height(), 10);
            const int32_t x = rect.left + 2;
            const int32_t y = rect.top + (rect.height() - size) / 2;
            picture.invertRect(x, y, size, 1);
            picture.invertRect(x, y + size - 1, size, 1);
            picture.invertRect(x, y + 1, 1, size - 2);
            picture.invertRect(x + size - 1, y + 1, 1, size - 2);
            if (checked) picture.invertRect(x + 3, y + 3, size - 6, size - 6);
        }
    }
}

bool StandardMenuControl::handleMenuMove(void* record)
{
    const auto* move = static_cast<const UIA::MouseMoveRecord*>(record);
    const GP::Point point{move->x, move->y};
    if (!openedPointKnown_) {
        openedPointKnown_ = true;
        openedPoint_ = point;
    }
    if (!movedEnough_) {
        const int32_t dx = point.x - openedPoint_.x;
        const int32_t dy = point.y - openedPoint_.y;
        if (dx * dx + dy * dy < kMoveThresholdSquared) return true;
        movedEnough_ = true;
    }
    int32_t row = -1;
    int32_t column = -1;
    cellAt({point.x, point.y}, row, column);
    const MenuEntry* entry = rowEntry(row);
    if (entry != nullptr && entry->enabled && entry->selectable) setHighlightedRow(row);
    return true;
}

bool StandardMenuControl::handleMenuRelease(void* record)
{
    const auto* mouse = static_cast<const UIA::MouseButtonRecord*>(record);
    int32_t row = -1;
    int32_t column = -1;
    cellAt({mouse->x, mouse->y}, row, column);
    if (row < 0 || row != highlightedRow_) return true;
    // Activation may close the popup and retire this page: nothing of it is used after.
    const MenuPath path = rowPath(row);
    PopupMenuControlBase& owner = owner_;
    owner.activateEntry(path);
    return true;
}

bool StandardMenuControl::onEvent(int32_t event, void* record, intptr_t extra)
{
    using namespace UIA::WindowEvent;
    switch (event) {
    case kMouseMove:
    case kMouseDrag:
        if (record == nullptr) return false;
        return handleMenuMove(record);
    case kMouseLeave: {
        // The opener of an open sub-menu stays lit.
        const int32_t open = openRow_;
        if (highlightedRow_ != open) {
            highlightedRow_ = open;
            ListControlDefImpl::invalidate(kAllDirty);
        }
        return false;
    }
    case kMouseButton: {
        if (record == nullptr) return false;
        const auto* mouse = static_cast<const UIA::MouseButtonRecord*>(record);
        if (mouse->click == UIA::kButtonUp) return handleMenuRelease(record);
        return true;
    }
    default: return ListControlDefImpl::onEvent(event, record, extra);
    }
}

} // namespace OV::VUX::DETAIL
