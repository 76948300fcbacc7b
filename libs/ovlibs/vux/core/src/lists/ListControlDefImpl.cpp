#include "vux/core/src/lists/ListControlDefImpl.h"

#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"

#include <algorithm>

namespace OV::VUX::DETAIL {

bool ListControlDefImpl::onEvent(int32_t event, void* record, intptr_t extra)
{
    lastEventCode = event;
    return ListControlBase::onEvent(event, record, extra);
}

bool ListControlDefImpl::cellHandlesPress(int32_t /*row*/, int32_t /*column*/) const
{
    return cellsDraggable != 0;
}

void ListControlDefImpl::getCellText(int32_t row, int32_t column, std::string& text) const
{
    AlphaNumericalValue value;
    getCell(row, dataColumnFromView(column), value);
    text = value.toText();
}

int32_t ListControlDefImpl::getOptimalColumnWidth(int32_t column)
{
    return std::max(ListControlBase::getOptimalColumnWidth(column), getColumnMinimumWidth(column));
}

bool ListControlDefImpl::startEditing(int32_t row, int32_t column)
{
    if (!ListControlBase::startEditing(row, column)) return false;
    // No editor of ours for the other kinds: the list's user edits the cell
    // itself and closes the edit.
    sendNotice(ListNotice::kEditorPlaced, row, column, 0, nullptr);
    return true;
}

void ListControlDefImpl::setHeaderHidden(bool hidden)
{
    headerVisible = hidden ? 0 : 1;
    invalidate(kAllDirty);
}

void ListControlDefImpl::setRowSpacing(int32_t pixels)
{
    rowSpacing = pixels;
    invalidate(kAllDirty);
}

GP::Point ListControlDefImpl::toContent(int32_t x, int32_t y) const
{
    int32_t header = isHeaderVisible() ? getHeaderHeight() : 0;
    // The pane's offset moves the content origin: negative once scrolled.
    return {x - view.left - scrollOffset.x, y - view.top - header - scrollOffset.y};
}

int32_t ListControlDefImpl::dropRowAt(int32_t x, int32_t y) const
{
    GP::Point point = toContent(x, y);
    int32_t rows = getRowCount();
    if (point.y >= getRowTop(rows)) return rows;
    int32_t row = rowAtY(point.y);
    int32_t column = std::min(columnAtX(point.x), getColumnCount() - 1);
    return acceptsDropOnCell(row, column) ? row : -1;
}

bool ListControlDefImpl::handleMousePress(const UIA::MouseButtonRecord& mouse)
{
    if (mouse.click == UIA::kDoubleClick && resizeMode == 1) {
        int32_t optimal = getOptimalColumnWidth(resizeIndex);
        if (optimal >= getColumnMinimumWidth(resizeIndex)) {
            setColumnWidth(resizeIndex, optimal);
            return true;
        }
    }
    if ((mouse.button & selectionButtons) == 0) return false;
    bool ctrl = (mouse.modifiers & UIA::kKeyCtrl) != 0;
    bool shift = (mouse.modifiers & UIA::kKeyShift) != 0;
    GP::Point point = toContent(mouse.x, mouse.y);
    int32_t rows = getRowCount();
    int32_t columns = getColumnCount();
    if (mouse.click == UIA::kButtonUp) {
        releaseMouse();
        if (pressedOnCell) {
            pressedOnCell = 0;
            return true;
        }
        int32_t column = columnAtX(point.x);
        if (point.y < 0 && isHeaderVisible() && column < columns) {
            if (resizeMode == 0 && isSortable(column)) {
                int32_t direction = 0;
                if (!sortKeys.empty() && sortKeys.front().column == column)
                    direction = sortKeys.front().direction == 0 ? 1 : 0;
                setSortColumn(column, direction);
                sendNotice(ListNotice::kHeaderClicked, 0, column, UIA::WindowEvent::kMouseButton,
                    const_cast<UIA::MouseButtonRecord*>(&mouse));
            }
            return true;
        }
        if (point.y >= 0 && point.y < getRowTop(rows) && column < columns) {
            int32_t row = rowAtY(point.y);
            return selectCell(row, column, ctrl, shift, isRowSelected(row));
        }
        if (resizeMode != 0) resizeMode = 0;
        resizeIndex = -1;
        return false;
    }
    if (resizeMode != 0) {
        stopEditing(false);
        if (resizeIndex == -1) resizeMode = 0;
        return true;
    }
    int32_t row = point.y < 0 ? -1 : point.y / std::max(1, defaultRowHeight + getRowSpacing());
    int32_t column = columnAtX(point.x);
    if (row < 0 || row >= rows || column < 0 || column >= columns) {
        pressedOnCell = 0;
        return false;
    }
    sendNotice(ListNotice::kCellPressed, row, column, UIA::WindowEvent::kMouseButton,
        const_cast<UIA::MouseButtonRecord*>(&mouse));
    bool wasSelected = isRowSelected(row);
    if (!wasSelected || !cellHandlesPress(row, column)) {
        pressedOnCell = 1;
        return selectCell(row, column, ctrl, shift, wasSelected || mouse.click == UIA::kDoubleClick);
    }
    // The release selects, so that the selection can be dragged away first.
    pressedOnCell = 0;
    return true;
}

bool ListControlDefImpl::handleMouseMove(const UIA::MouseMoveRecord& mouse)
{
    GP::Point point = toContent(mouse.x, mouse.y);
    if (leftButtonDown && resizeMode == 1 && resizeIndex >= 0) {
        setColumnWidth(resizeIndex, point.x - getColumnLeft(resizeIndex));
        invalidate(kAllDirty);
        return true;
    }
    int32_t columns = getColumnCount();
    if (isHeaderVisible() && point.y < 0 && point.y >= -getHeaderHeight() && columns > 0) {
        int32_t column = std::min(columnAtX(point.x), columns - 1);
        int32_t left = getColumnLeft(column);
        int32_t right = left + getColumnWidth(column);
        int32_t spacing = getColumnSpacing();
        int32_t match = -1;
        if (isColumnResizable(column) && point.x >= right - 2 && point.x <= right + spacing + 2) match = column;
        else if (column > 0 && isColumnResizable(column - 1) && point.x >= left - spacing - 2 && point.x <= left + 2)
            match = column - 1;
        if (match >= 0) {
            resizeMode = 1;
            resizeIndex = match;
            return true;
        }
    }
    if (resizeMode != 0) {
        resizeMode = 0;
        releaseMouse();
    }
    return false;
}

} // namespace OV::VUX::DETAIL
