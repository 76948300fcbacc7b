#include "vux/core/src/lists/ListControlBase.h"

#include "uia/DragDropSupport.h"
#include "uia/KeyCodes.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/detail/StaticScrollablePaneInitializer.h"
#include "vux/core/src/forms/OriginForm.h"
#include "vux/core/src/frames/WindowingFrame.h"
#include "vux/resource/DefaultAlphaMode.h"

#include <algorithm>

namespace OV::VUX::DETAIL {

namespace {

// Where band `index` starts when only the stored sizes differ from `size`.
int32_t bandStart(const std::map<int32_t, int32_t>& sizes, int32_t size, int32_t gap, int32_t index)
{
    int32_t start = index * (size + gap);
    for (const auto& [stored, width] : sizes) {
        if (stored >= index) break;
        start += width - size;
    }
    return start;
}

// The band that holds the position, in one pass over the stored sizes; not clamped.
int32_t bandAt(const std::map<int32_t, int32_t>& sizes, int32_t size, int32_t gap, int32_t position)
{
    const int32_t pitch = std::max(1, size + gap);
    int32_t next = 0;
    int32_t start = 0;
    for (const auto& [stored, width] : sizes) {
        const int32_t from = (stored - next) * pitch + start;
        if (from > position) break;
        const int32_t end = from + width + gap;
        if (end > position) return stored;
        next = stored + 1;
        start = end;
    }
    const int32_t offset = position - start;
    return next + (offset < 0 ? -1 - (-offset - 1) / pitch : offset / pitch);
}

} // namespace

ListControlBase::ListControlBase() : ScrollablePane(&rect_)
{
    setCanFocus(true);
    copyLookFrom(staticScrollablePane);
}

int32_t ListControlBase::frameCursor(int32_t index) const
{
    WindowingFrame* frame = parent_ != nullptr ? const_cast<ListControlBase*>(this)->getWindowingFrame() : nullptr;
    return frame != nullptr ? frame->getCursor(index) : -1;
}

void ListControlBase::setRowHeight(int32_t row, int32_t height)
{
    height = normalizeRowHeight(row, height);
    if (height == defaultRowHeight) rowHeights.erase(row);
    else rowHeights[row] = height;
    updateLayout();
    invalidate(kAllDirty);
}

bool ListControlBase::hasMultipleSelection() const
{
    int32_t selected = 0;
    for (int32_t row = 0, rows = getRowCount(); row < rows && selected < 2; ++row)
        if (isRowSelected(row)) ++selected;
    return selected >= 2;
}

void ListControlBase::deselectAll(bool notify)
{
    // A listener may change the rows: the count is asked again each time.
    for (int32_t row = 0; row < getRowCount(); ++row) {
        if (!isRowSelected(row)) continue;
        storeRowSelected(row, false);
        if (notify) sendNotice(ListNotice::kRowDeselected, row, 0);
    }
}

void ListControlBase::clearSelection(bool notify)
{
    deselectAll(notify);
    focusColumn = -1;
    focusRow = -1;
}

int32_t ListControlBase::clampColumn(int32_t column) const
{
    const int32_t columns = getColumnCount();
    return columns <= 0 ? 0 : std::clamp(column, 0, columns - 1);
}

int32_t ListControlBase::clampRow(int32_t row) const
{
    const int32_t rows = getRowCount();
    return rows <= 0 ? 0 : std::clamp(row, 0, rows - 1);
}

int32_t ListControlBase::getRowAt(int32_t y) const
{
    return rowIndexAt(toContent(view.left, y).y);
}

int32_t ListControlBase::rowIndexAt(int32_t y) const
{
    return bandAt(rowHeights, defaultRowHeight, getRowSpacing(), y);
}

int32_t ListControlBase::getColumnAt(int32_t x) const
{
    return getColumnCount() > 0 ? columnAtX(toContent(x, view.top).x) : -1;
}

bool ListControlBase::onEvent(int32_t event, void* record, intptr_t extra)
{
    const bool pointer = event == UIA::WindowEvent::kMouseButton || event == UIA::WindowEvent::kMouseMove ||
                         event == UIA::WindowEvent::kMouseDrag || event == UIA::WindowEvent::kMouseLeave;
    if (pointer && DropSource::handleEvent(event, record) == kStartDrag) {
        int32_t row = -1;
        int32_t column = -1;
        cellAt(dragPress, row, column);
        edgeScrollArmed = false;
        // Row -1 is a header cell, which only lists that move columns let go.
        if (column >= 0 && cellHandlesPress(row, column) && sendNotice(ListNotice::kDragStart, row, column))
            return true;
    }
    const bool wasEditing = editing != 0;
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
        if (mouse->button == UIA::kLeftButton) {
            leftButtonDown = mouse->click != UIA::kButtonUp;
            if (leftButtonDown) {
                dragPress = {mouse->x, mouse->y};
                // A press in the open editor is the editor's: taking the focus would end the edit.
                const GP::Point content = toContent(mouse->x, mouse->y);
                const GP::Rect cell = editing ? getCellRect(editRow, editColumn) : GP::Rect{};
                const bool inEditor = content.x >= cell.left && content.x < cell.right && content.y >= cell.top &&
                                      content.y < cell.bottom;
                if (parent_ != nullptr && !inEditor) parent_->setControlFocus(this, canFocus_);
            }
        }
        break;
    }
    default: break;
    }
    const bool paneHandled = ScrollablePane::handleEvent(event, record) && event != ToolkitEvent::kTick;
    bool innerHandled = false;
    if (!paneHandled && subForm_ != nullptr && event != ToolkitEvent::kTick && event != ToolkitEvent::kStopEditing &&
        routeEventsToInnerFormFirst(event, record))
        innerHandled = SubFormControl::onEvent(event, record, extra);
    if ((paneHandled || innerHandled) && stopWhenInnerFormHandled(event, record)) return true;
    switch (event) {
    case UIA::WindowEvent::kMouseButton: {
        const bool handled = handleMousePress(*static_cast<const UIA::MouseButtonRecord*>(record));
        // An editor just placed under the pointer takes the press as well.
        if (subForm_ != nullptr && editing && !wasEditing) SubFormControl::onEvent(event, record, extra);
        return handled;
    }
    case UIA::WindowEvent::kMouseMove:
        return handleMouseMove(*static_cast<const UIA::MouseMoveRecord*>(record));
    case UIA::WindowEvent::kKeyDown:
        return handleNavigationKey(*static_cast<const UIA::KeyRecord*>(record));
    case UIA::DragEvent::kOver:
    case UIA::DragEvent::kDrop:
    case kDragEnded:
    case UIA::DragEvent::kLeave:
        return handleDrag(event, static_cast<UIA::Event*>(record));
    case ToolkitEvent::kTick:
        if (subForm_ != nullptr) SubFormControl::onEvent(event, record, extra);
        return false;
    default:
        return pointer ? false : Control::onEvent(event, record, extra);
    }
}

void ListControlBase::attach(ControlParent* parent)
{
    const GP::Rect keep = rect_;
    SubFormControl::attach(parent);
    attachResources(parent != nullptr ? parent->getPictureManager() : nullptr);
    Control::setRect(keep);
    if (subForm_ != nullptr) {
        // The cells show through: the inner form draws nothing of its own.
        subForm_->setBackgroundMode(0);
        subForm_->setActive(true);
    }
    updateLayout();
}

void ListControlBase::detach()
{
    releaseResources(parent_ != nullptr ? parent_->getPictureManager() : nullptr);
    SubFormControl::detach();
}

Form* ListControlBase::createForm()
{
    return new OriginForm(&innerOrigin, &innerViewport, &innerScroll);
}

void ListControlBase::setRect(const GP::Rect& rect)
{
    if (rect == rect_) return;
    stopEditing(false);
    Control::setRect(rect);
    updateLayout();
    invalidate(kAllDirty);
}

void ListControlBase::updateLayout()
{
    ScrollablePane::updateLayout();
    placeInnerForm();
}

void ListControlBase::setScrollPosition(GP::Point offset, bool exact)
{
    ScrollablePane::setScrollPosition(offset, exact);
    placeInnerForm();
}

void ListControlBase::placeInnerForm()
{
    const int32_t band = getHeaderBand();
    GP::Rect viewport{view.left - rect_.left, view.top - rect_.top + band, view.right - rect_.left,
                      view.bottom - rect_.top};
    if (viewport.bottom < viewport.top) viewport.bottom = viewport.top;
    const GP::Point origin{viewport.left + scrollOffset.x, viewport.top + scrollOffset.y};
    // Painting lays out too: only a real move makes the editors stale.
    if (viewport == innerViewport && origin == innerOrigin) return;
    innerViewport = viewport;
    innerOrigin = origin;
    if (subForm_ != nullptr) subForm_->invalidateAll();
}

bool ListControlBase::paint(UIA::Picture& picture, const GP::Region& region)
{
    Control::paint(picture, region);
    // The inner form holds only the editors: over the cells, while one is open.
    if (editing) paintSubForm(picture, region);
    return true;
}

void ListControlBase::releaseMouse()
{
    if (subForm_ != nullptr && subForm_->getCaptureControl() != nullptr) subForm_->setCaptureControl(nullptr);
    // Whichever control holds it; the container lets go of the window either way.
    if (parent_ != nullptr) parent_->setCaptureControl(nullptr);
}

bool ListControlBase::setPartPicture(PanelItem& item, uint32_t pictureId)
{
    PictureManager* pictures = parent_ != nullptr ? parent_->getPictureManager() : nullptr;
    return item.setPictureId(pictureId, pictures, getDefaultAlphaMode());
}

GP::Point ListControlBase::toContent(int32_t x, int32_t y) const
{
    // The pane's offset moves the content origin: negative once scrolled.
    return {x - view.left - scrollOffset.x, y - view.top - getHeaderBand() - scrollOffset.y};
}

void ListControlBase::cellAt(GP::Point point, int32_t& row, int32_t& column) const
{
    row = -1;
    column = -1;
    if (point.x < view.left || point.x >= view.right || point.y < view.top || point.y >= view.bottom) return;
    const GP::Point content = toContent(point.x, point.y);
    column = getColumnCount() > 0 ? columnAtX(content.x) : -1;
    if (content.y < 0) return;
    row = rowIndexAt(content.y);
}

bool ListControlBase::canStartDrag(const UIA::MouseButtonRecord& press)
{
    if (resizeMode != 0) return false;
    int32_t row = -1;
    int32_t column = -1;
    cellAt({press.x, press.y}, row, column);
    return row >= 0 && row < getRowCount() && column >= 0 && column < getColumnCount();
}

bool ListControlBase::onControlEvent(int32_t /*controlId*/, int32_t code, void* data)
{
    if (!editing) return false;
    if (code == ControlNotice::kValueChanged) {
        const auto* trigger = static_cast<const NoticeTrigger*>(data);
        return sendNotice(ControlNotice::kValueChanged, editRow, editColumn, trigger != nullptr ? trigger->code : 0,
                          data);
    }
    if (code == ControlNotice::kGestureEnded) {
        const auto* trigger = static_cast<const NoticeTrigger*>(data);
        const int32_t cause = trigger != nullptr ? trigger->code : 0;
        void* event = trigger != nullptr ? trigger->event : nullptr;
        stopEditing(true, cause, event);
        // A finishing key or click hands the keyboard back to the list.
        bool release = false;
        if (cause == UIA::WindowEvent::kMouseButton && event != nullptr) {
            const auto* mouse = static_cast<const UIA::MouseButtonRecord*>(event);
            release = mouse->button == UIA::kLeftButton && mouse->click == UIA::kButtonUp;
        }
        if ((cause == UIA::WindowEvent::kKeyDown || release) && isVisible() && isEnabled() && parent_ != nullptr)
            parent_->setControlFocus(this, canFocus_);
        return true;
    }
    return false;
}

int32_t ListControlBase::edgeStep(int32_t position, int32_t low, int32_t high)
{
    if (position >= low && position < low + 16) return 20 - (position - low);
    if (position < high && position >= high - 16) return -(20 - (high - position));
    return 0;
}

bool ListControlBase::resolveDrop(GP::Point point, int32_t& row, int32_t& column) const
{
    cellAt(point, row, column);
    if (row < 0 || column < 0) return false;
    const int32_t rows = getRowCount();
    const int32_t columns = getColumnCount();
    if (row < rows && getDropMarker() == 1) {
        const GP::Rect cell = getCellRect(row, std::min(column, std::max(0, columns - 1)));
        const GP::Point content = toContent(point.x, point.y);
        if (content.y > (cell.top + cell.bottom) / 2 && getDropMarker() == 1) row += 1;
    }
    row = std::clamp(row, 0, rows);
    column = columns > 0 ? std::clamp(column, 0, columns) : -1;
    const bool cell = row < rows && column >= 0 && column < columns;
    return !cell || acceptsDropOnCell(row, column);
}

bool ListControlBase::handleDrag(int32_t event, UIA::Event* drag)
{
    switch (event) {
    case UIA::DragEvent::kOver: {
        horizontalAutoScroll = 0;
        verticalAutoScroll = 0;
        if (drag == nullptr) return false;
        int32_t row = -1;
        int32_t column = -1;
        if (resolveDrop({drag->x, drag->y}, row, column)) {
            dragOverRow = row;
            const bool accepted = sendNotice(ListNotice::kDragOver, row, column, UIA::DragEvent::kOver, drag);
            if (accepted && drag->acceptedEffect != 0) {
                GP::Rect feedback = getCellRect(std::min(row, std::max(0, getRowCount() - 1)), std::max(column, 0));
                const GP::Point at{view.left + scrollOffset.x, view.top + getHeaderBand() + scrollOffset.y};
                drag->feedback = {feedback.left + at.x, feedback.top + at.y, feedback.right + at.x,
                                  feedback.bottom + at.y};
                const int32_t marker = getDropMarker();
                if (row != dropRow || marker != dropMarker) {
                    dropRow = row;
                    dropMarker = marker;
                    invalidate(kAllDirty);
                }
            }
        }
        const GP::Rect cells{view.left, view.top + getHeaderBand(), view.right, view.bottom};
        if (drag->x >= cells.left && drag->x < cells.right && drag->y >= cells.top && drag->y < cells.bottom) {
            verticalAutoScroll = edgeStep(drag->y, cells.top, cells.bottom);
            horizontalAutoScroll = edgeStep(drag->x, cells.left, cells.right);
        }
        if (verticalAutoScroll == 0 && horizontalAutoScroll == 0) edgeScrollArmed = true;
        if (!edgeScrollArmed) verticalAutoScroll = horizontalAutoScroll = 0;
        // The ticks that scroll come while the drag goes on.
        if (verticalAutoScroll != 0 || horizontalAutoScroll != 0) drag->addDragListener(this);
        return true;
    }
    case UIA::DragEvent::kDrop: {
        horizontalAutoScroll = 0;
        verticalAutoScroll = 0;
        edgeScrollArmed = true;
        int32_t row = -1;
        int32_t column = -1;
        if (drag == nullptr || !resolveDrop({drag->x, drag->y}, row, column)) return false;
        return sendNotice(ListNotice::kDrop, row, column, UIA::DragEvent::kDrop, drag);
    }
    case kDragEnded:
        edgeScrollArmed = true;
        return sendNotice(ListNotice::kDragEnded, dragOverRow, -1);
    case UIA::DragEvent::kLeave:
        horizontalAutoScroll = 0;
        verticalAutoScroll = 0;
        edgeScrollArmed = true;
        if (dropMarker != 0) {
            dropMarker = 0;
            invalidate(kAllDirty);
        }
        return true;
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
    return bandStart(columnWidths, defaultColumnWidth, getColumnSpacing(), column);
}

int32_t ListControlBase::getRowTop(int32_t row) const
{
    return bandStart(rowHeights, defaultRowHeight, getRowSpacing(), row);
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
    return clampRow(rowIndexAt(y));
}

int32_t ListControlBase::columnAtX(int32_t x) const
{
    return std::clamp(bandAt(columnWidths, defaultColumnWidth, getColumnSpacing(), x), 0, getColumnCount());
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
    // A cell outside the grid has no editor's place, nor a column kind to ask.
    if (row < 0 || column < 0 || row >= getRowCount() || column >= getColumnCount()) return false;
    if (!isCellEditable(row, column) || getSelectedRowCount() > 1) return false;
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

void ListControlBase::stopEditing(bool announce, int32_t reason, void* event)
{
    if (!editing) return;
    int32_t row = editRow;
    int32_t column = editColumn;
    editing = 0;
    editRow = -1;
    editColumn = -1;
    invalidate(kAllDirty);
    if (announce) sendNotice(ListNotice::kEditCancelled, row, column, reason, event);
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
    if (announce) sendNotice(selected ? ListNotice::kRowSelected : ListNotice::kRowDeselected, row, 0);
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
    case UIA::kKeyPageUp: {
        const int32_t from = hasFocusCell ? row : lastRow;
        row = rowAtY(getRowTop(from) + ListControlBase::getRowHeight(from) - viewHeight);
        break;
    }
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
    const bool changed = width != getColumnWidth(column);
    if (width == defaultColumnWidth) columnWidths.erase(column);
    else columnWidths[column] = width;
    sendNotice(ListNotice::kColumnWidthChanged, -1, column);
    // Layouts set their widths again on every pass: an unchanged width repaints nothing.
    if (!changed) return;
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

void ListControlBase::placeEditor(Control& editor, int32_t row, int32_t column)
{
    // The inner form's coordinates are the content's.
    editor.setRect(getCellRect(row, column));
    editor.setVisible(true);
    editor.setEnabled(true);
    editor.setCanFocus(true);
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
