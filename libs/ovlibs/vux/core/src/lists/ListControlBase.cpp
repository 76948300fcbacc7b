#include "vux/core/src/lists/ListControlBase.h"

#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"

#include <algorithm>

namespace OV::VUX::DETAIL {

ListControlBase::ListControlBase()
{
    setCanFocus(true);
}

bool ListControlBase::onEvent(int32_t event, void* record, intptr_t extra)
{
    switch (event) {
    case UIA::WindowEvent::kMouseWheel:
        // The editor lies over a cell: scrolling would leave it behind.
        if (editing) return true;
        break;
    case UIA::WindowEvent::kMouseLeave:
        horizontalAutoScroll = 0;
        break;
    case ToolkitEvent::kTick:
        if (verticalAutoScroll != 0)
            setScrollPosition({scrollOffset.x, scrollOffset.y + verticalAutoScroll}, false);
        if (horizontalAutoScroll != 0)
            setScrollPosition({scrollOffset.x + horizontalAutoScroll, scrollOffset.y}, false);
        break;
    case ToolkitEvent::kCaptureLost:
        if (hasCapture()) releaseMouse();
        break;
    case UIA::WindowEvent::kMouseButton: {
        const auto* mouse = static_cast<const UIA::MouseButtonRecord*>(record);
        if (mouse->button == UIA::kLeftButton) leftButtonDown = mouse->click != UIA::kButtonUp;
        break;
    }
    default: break;
    }
    if (ScrollablePaneControl::onEvent(event, record, extra)) return true;
    switch (event) {
    case UIA::WindowEvent::kMouseButton:
        return handleMousePress(*static_cast<const UIA::MouseButtonRecord*>(record));
    case UIA::WindowEvent::kMouseMove:
        return handleMouseMove(*static_cast<const UIA::MouseMoveRecord*>(record));
    case UIA::WindowEvent::kKeyDown:
        return handleNavigationKey(*static_cast<const UIA::KeyRecord*>(record));
    default: return false;
    }
}

void ListControlBase::getContentSize(int32_t& width, int32_t& height)
{
    int32_t columns = getColumnCount();
    width = columns > 0 ? getColumnLeft(columns) - getColumnSpacing() : 0;
    int32_t rows = getRowCount();
    height = rows > 0 ? getRowTop(rows) - getRowSpacing() : 0;
    // The header scrolls with the rows' offset range, so it counts.
    if (isHeaderVisible()) height += getHeaderHeight() + getHeaderSpacing();
}

int32_t ListControlBase::getColumnWidth(int32_t column) const
{
    auto found = columnWidths.find(column);
    return found == columnWidths.end() ? defaultColumnWidth : found->second;
}

int32_t ListControlBase::getRowHeight(int32_t row) const
{
    auto found = rowHeights.find(row);
    return found == rowHeights.end() ? defaultRowHeight : found->second;
}

int32_t ListControlBase::getColumnMinimumWidth(int32_t column) const
{
    auto found = columnMinimumWidths.find(column);
    return found == columnMinimumWidths.end() ? 0 : found->second;
}

int32_t ListControlBase::normalizeColumnWidth(int32_t column, int32_t width) const
{
    return std::max({width, getColumnMinimumWidth(column), 10});
}

int32_t ListControlBase::getColumnLeft(int32_t column) const
{
    int32_t left = column * (defaultColumnWidth + getColumnSpacing());
    for (const auto& [stored, width] : columnWidths) {
        if (stored >= column) break;
        left += width - defaultColumnWidth;
    }
    return left;
}

int32_t ListControlBase::getRowTop(int32_t row) const
{
    return row * (defaultRowHeight + getRowSpacing());
}

GP::Rect ListControlBase::getCellRect(int32_t row, int32_t column) const
{
    int32_t left = getColumnLeft(column);
    if (row < 0 && isHeaderVisible()) return {left, -getHeaderHeight(), left + getColumnWidth(column), 0};
    int32_t top = getRowTop(row);
    return {left, top, left + getColumnWidth(column), top + getRowHeight(row)};
}

int32_t ListControlBase::rowAtY(int32_t y) const
{
    int32_t rows = getRowCount();
    if (rows <= 0) return 0;
    int32_t pitch = std::max(1, defaultRowHeight + getRowSpacing());
    int32_t row = y < 0 ? -1 : y / pitch;
    return std::clamp(row, 0, rows - 1);
}

int32_t ListControlBase::columnAtX(int32_t x) const
{
    int32_t columns = getColumnCount();
    for (int32_t column = 0; column < columns; ++column)
        if (x < getColumnLeft(column + 1)) return column;
    return columns;
}

bool ListControlBase::sendNotice(int32_t code, int32_t row, int32_t column, int32_t trigger, void* data)
{
    ListEventInfo info{trigger, data, row, column};
    return notify(code, info);
}

bool ListControlBase::notify(int32_t code, ListEventInfo& info)
{
    return notifyListeners(code, &info, true);
}

bool ListControlBase::startEditing(int32_t row, int32_t column)
{
    stopEditing(false);
    sendNotice(ListNotice::kEditRequested, row, column);
    if (!isCellEditable(row, column) || getSelectedRowCount() > 1) return false;
    if (getRowCount() <= 0 || getColumnCount() <= 0) return false;
    editColumn = column;
    editRow = row;
    if (revealCellOnEdit) ensureCellVisible(row, column);
    invalidate(kAllDirty);
    editing = 1;
    return true;
}

void ListControlBase::endEditing(bool commit)
{
    if (!editing) return;
    if (commit) sendNotice(ListNotice::kEditCommitted, editRow, editColumn);
    stopEditing(false);
}

void ListControlBase::stopEditing(bool announce)
{
    if (!editing) return;
    int32_t row = editRow;
    int32_t column = editColumn;
    editing = 0;
    editRow = -1;
    editColumn = -1;
    invalidate(kAllDirty);
    if (announce) sendNotice(ListNotice::kEditCancelled, row, column);
}

int32_t ListControlBase::getSelectedRowCount() const
{
    int32_t count = 0;
    for (int32_t row = 0, rows = getRowCount(); row < rows; ++row)
        if (isRowSelected(row)) ++count;
    return count;
}

void ListControlBase::setRowSelected(int32_t row, bool selected, bool announce)
{
    if (isRowSelected(row) == selected) return;
    storeRowSelected(row, selected);
    if (announce) sendNotice(selected ? ListNotice::kRowSelected : ListNotice::kRowDeselected, row, -1);
}

void ListControlBase::selectRow(int32_t row, bool selected, bool announce)
{
    if (isRowSelected(row) == selected) return;
    focusRow = row;
    setRowSelected(row, selected, announce);
}

bool ListControlBase::selectCell(int32_t row, int32_t column, bool ctrl, bool shift, bool activate)
{
    int32_t rows = getRowCount();
    int32_t columns = getColumnCount();
    if (!isSelectable() || row < 0 || column < 0 || row >= rows || column >= columns) return false;
    stopEditing(false);
    if (revealRowOnSelect) ensureRowVisible(row);
    if (!shift) {
        anchorColumn = column;
        anchorRow = row;
    }
    if (!isMultipleSelection() || (!ctrl && !shift)) {
        for (int32_t other = 0; other < rows; ++other)
            if (other != row) setRowSelected(other, false, true);
        setRowSelected(row, true, true);
    } else if (shift) {
        int32_t low = std::min(anchorRow, row);
        int32_t high = std::max(anchorRow, row);
        for (int32_t other = 0; other < rows; ++other) {
            bool inRange = other >= low && other <= high;
            if (inRange) setRowSelected(other, true, true);
            else if (!ctrl) setRowSelected(other, false, true);
        }
    } else {
        setRowSelected(row, !isRowSelected(row), true);
    }
    if (column != focusColumn || row != focusRow) {
        focusColumn = column;
        focusRow = row;
        sendNotice(ListNotice::kFocusCellChanged, row, column);
    }
    if (isRowSelected(row) && activate && !ctrl && !shift) {
        if (getSelectedRowCount() > 1)
            for (int32_t other = 0; other < rows; ++other)
                if (other != row) setRowSelected(other, false, true);
        startEditing(row, column);
    }
    invalidate(kAllDirty);
    return true;
}

bool ListControlBase::handleNavigationKey(const UIA::KeyRecord& key)
{
    if (!isFocused()) return false;
    bool hasFocusCell = focusColumn >= 0 && focusRow >= 0;
    int32_t row = hasFocusCell ? focusRow : 0;
    int32_t column = hasFocusCell ? focusColumn : 0;
    bool ctrl = (key.key & UIA::kKeyCtrl) != 0;
    bool shift = (key.key & UIA::kKeyShift) != 0;
    bool activate = false;
    int32_t lastRow = std::max(0, getRowCount() - 1);
    int32_t viewHeight = view.height();
    switch (key.key & UIA::kKeyPartMask) {
    case UIA::kKeyEnter:
    case UIA::kKeyFunction | 2: // F2
        if (!hasFocusCell) return false;
        activate = true;
        ctrl = shift = false;
        break;
    case UIA::kKeyHome: row = 0; break;
    case UIA::kKeyEnd: row = lastRow; break;
    case UIA::kKeyPageDown:
        row = rowAtY(getRowTop(hasFocusCell ? row : 0) + viewHeight);
        break;
    case UIA::kKeyPageUp:
        row = rowAtY(getRowTop(hasFocusCell ? row : lastRow) + defaultRowHeight - viewHeight);
        break;
    case UIA::kKeyUp: row = hasFocusCell ? row - 1 : 0; break;
    case UIA::kKeyDown: row = hasFocusCell ? row + 1 : 0; break;
    case UIA::kKeyLeft: column -= 1; break;
    case UIA::kKeyRight: column += 1; break;
    default: return false;
    }
    selectCell(row, column, ctrl, shift, activate);
    return true;
}

void ListControlBase::setColumnWidth(int32_t column, int32_t width)
{
    width = normalizeColumnWidth(column, width);
    if (width == defaultColumnWidth) columnWidths.erase(column);
    else columnWidths[column] = width;
    sendNotice(ListNotice::kColumnWidthChanged, -1, column);
    updateLayout();
    invalidate(kAllDirty);
}

void ListControlBase::trimColumnWidths()
{
    int32_t columns = getColumnCount();
    while (!columnWidths.empty() && std::prev(columnWidths.end())->first >= columns)
        columnWidths.erase(std::prev(columnWidths.end()));
}

void ListControlBase::setSortColumn(int32_t column, int32_t direction)
{
    stopEditing(false);
    std::erase_if(sortKeys, [column](const SortKey& key) { return key.column == column; });
    if (direction == 0 || direction == 1) sortKeys.insert(sortKeys.begin(), SortKey{column, direction});
    while (static_cast<int32_t>(sortKeys.size()) > getColumnCount()) sortKeys.pop_back();
    sortRows(sortKeys);
}

void ListControlBase::ensureRowVisible(int32_t row)
{
    GP::Rect cell = getCellRect(row, 0);
    // The offset is where the content origin lies in the view: 0 or less.
    int32_t height = view.height() - (isHeaderVisible() && row >= 0 ? getHeaderHeight() : 0);
    int32_t offset = scrollOffset.y;
    if (cell.bottom + offset > height) offset = height - cell.bottom;
    if (cell.top + offset < 0) offset = -cell.top;
    setScrollPosition({scrollOffset.x, offset}, false);
}

void ListControlBase::ensureCellVisible(int32_t row, int32_t column)
{
    ensureRowVisible(row);
    GP::Rect cell = getCellRect(row, column);
    int32_t offset = scrollOffset.x;
    int32_t width = view.width();
    if (cell.right + offset > width) offset = width - cell.right;
    if (cell.left + offset < 0) offset = -cell.left;
    setScrollPosition({offset, scrollOffset.y}, false);
}

} // namespace OV::VUX::DETAIL
