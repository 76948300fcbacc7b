/*
 * Runs a scrolling list from input to painting. Window, drag and timer events enter through
 * onEvent, which lets the scrolling base look first and then passes them to the button, move and
 * drag handling. These turn a point into a row and column with hitTest or onDivider, change the
 * selection, widths or scroll offset, and report to listeners through send. Layout, hit test and
 * painting all work from rowPitch, columnWidths and scrollOffset, so a change in one of those
 * calculations has to be matched in the others.
 */
#include "vux/core/src/lists/ListControl.h"

#include "uia/DragDropSupport.h"
#include "uia/Event.h"
#include "uia/KeyCodes.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/lists/TextCompare.h"
#include "vux/resource/DefaultAlphaMode.h"
#include "vux/resource/Font.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/PictureManager.h"

#include <algorithm>

namespace OV::VUX {

ListControl::ListControl()
{
    // A width of -1 means the column is not there, and layout, hit test and painting pass over it.
    // A width of 0 is different: the column is not painted but still takes up columnSpacing.
    columnWidths.fill(-1);
    columnMinimumWidths.fill(0);
    columnSortDirection.fill(1);
    columnEditable.fill(0);
    canFocus_ = true;
}

ListControl::~ListControl() = default;

void ListControl::attach(ControlParent* parent)
{
    // The picture ids set beforehand are turned into pictures here; the id setters only store a
    // number. With a null parent both managers are null and no timer is started.
    ScrollablePaneControl::attach(parent);
    PictureManager* pictures = parent != nullptr ? parent->getPictureManager() : nullptr;
    FontManager* fonts = parent != nullptr ? parent->getFontManager() : nullptr;
    const bool alpha = getDefaultAlphaMode();
    iconPictureA.set(iconPictureIdA, pictures);
    iconPictureB.set(iconPictureIdB, pictures);
    for (auto* strip : {&iconPictureA, &iconPictureB})
        if (strip->get() != nullptr) strip->get()->setAlphaMode(alpha);
    headerItem.setPictureId(headerItem.pictureId(), pictures, alpha);
    cellItem.setPictureId(cellItem.pictureId(), pictures, alpha);
    headerItem.resolveFont(fonts);
    cellItem.resolveFont(fonts);
    if (parent != nullptr) parent->addTimer(this, 1, 0);
}

void ListControl::detach()
{
    // The timer goes first, while parent_ can still be used, and the base class detaches last,
    // after the pictures and fonts have been let go. The id 1 must match the one given to addTimer
    // in attach.
    if (parent_ != nullptr) parent_->removeTimer(this, 1);
    iconPictureA.release();
    iconPictureB.release();
    headerItem.releasePicture();
    cellItem.releasePicture();
    headerItem.releaseFont();
    cellItem.releaseFont();
    ScrollablePaneControl::detach();
}

void ListControl::invalidate(uint32_t bits)
{
    // Lays the pane out before marking it dirty, so a change to rows or columns reaches the layout
    // without the caller asking for it. It also makes each call cost a layout, which counts when
    // many rows are filled one by one.
    updateLayout();
    Control::invalidate(bits);
}

int32_t ListControl::textWidth(const std::string& text) const
{
    const Font* font = cellItem.getFont();
    return font != nullptr ? font->getTextWidth(text) : 0;
}

// Width taken at the left of column 0 by the icon strips that are loaded, each followed by
// iconGap. One strip with 16 pixel frames and a gap of 1 gives 17; no strips give 0.
int32_t ListControl::iconAreaWidth() const
{
    int32_t width = 0;
    for (const auto* strip : {&iconPictureA, &iconPictureB})
        if (strip->get() != nullptr) width += strip->get()->getFrameWidth() + iconGap;
    return width;
}

int32_t ListControl::getRowHeight() const
{
    // The tallest of the text line and the icon frames decides, with 10 standing in for the line
    // when there is no font. A 14 pixel line beside a 16 pixel icon gives 16, and rowPitch then
    // adds rowSpacing.
    const Font* font = cellItem.getFont();
    int32_t height = font != nullptr ? font->getLineHeight() : 10;
    for (const auto* strip : {&iconPictureA, &iconPictureB})
        if (strip->get() != nullptr) height = std::max(height, strip->get()->getFrameHeight());
    return height;
}

int32_t ListControl::getColumnLeft(int32_t column) const
{
    // Sums the widths before the column, skipping absent ones. With widths 100, -1 and 50 and a
    // spacing of 3, column 2 starts at 103, and passing kMaxColumns gives the full width of 156.
    int32_t x = 0;
    for (int32_t c = 0; c < column && c < kMaxColumns; ++c)
        if (columnWidths[c] >= 0) x += columnWidths[c] + columnSpacing;
    return x;
}

void ListControl::getContentSize(int32_t& width, int32_t& height)
{
    width = getColumnLeft(kMaxColumns);
    // The header counts as content height although it does not scroll with the rows, because the
    // view it is compared with includes the header as well.
    height = getHeaderHeight() + getRowCount() * rowPitch();
}

int32_t ListControl::addRow()
{
    rows.push_back(std::make_unique<Row>());
    invalidate(kAllDirty);
    return getRowCount() - 1;
}

void ListControl::clearRows()
{
    // The indices and the counter refer to rows that are gone, so they are reset with them.
    // Listeners get no kRowDeselected for rows that were selected.
    rows.clear();
    anchorRow = -1;
    selectionCounter = 0;
    dropRow = -1;
    dragOverRow = -1;
    invalidate(kAllDirty);
}

void ListControl::removeRow(int32_t row)
{
    if (row < 0 || row >= getRowCount()) return;
    rows.erase(rows.begin() + row);
    // Keeps the anchor on the same row after the ones below it move up: removing row 2 turns an
    // anchor of 5 into 4. Removing the anchor row itself leaves none.
    if (anchorRow == row) anchorRow = -1;
    else if (anchorRow > row) --anchorRow;
    invalidate(kAllDirty);
}

void ListControl::setColumn(int32_t column, const std::string& title, int32_t width)
{
    if (column < 0 || column >= kMaxColumns) return;
    headerTexts[column] = title;
    columnWidths[column] = width;
    invalidate(kAllDirty);
}

void ListControl::setColumnWidth(int32_t column, int32_t width)
{
    if (column < 0 || column >= kMaxColumns) return;
    columnWidths[column] = width;
    invalidate(kAllDirty);
}

void ListControl::setColumnMinimumWidth(int32_t column, int32_t width)
{
    if (column >= 0 && column < kMaxColumns) columnMinimumWidths[column] = width;
}

int32_t ListControl::getColumnWidth(int32_t column) const
{
    return column >= 0 && column < kMaxColumns ? columnWidths[column] : -1;
}

int32_t ListControl::getColumnSortDirection(int32_t column) const
{
    return column >= 0 && column < kMaxColumns ? columnSortDirection[column] : 1;
}

bool ListControl::setCellText(int32_t row, int32_t column, const char* text, const char* sortKey)
{
    if (row < 0 || row >= getRowCount() || column < 0 || column >= kMaxColumns) return false;
    // A null text is stored as an empty one. A null sort key clears any earlier key, after which
    // sorting uses the cell's text.
    rows[row]->cells[column] = text != nullptr ? text : "";
    rows[row]->sortKeys[column] = sortKey != nullptr ? sortKey : "";
    invalidate(kAllDirty);
    return true;
}

std::string ListControl::getCellText(int32_t row, int32_t column) const
{
    if (row < 0 || row >= getRowCount() || column < 0 || column >= kMaxColumns) return {};
    return rows[row]->cells[column];
}

bool ListControl::setRowData(int32_t row, int64_t value)
{
    if (row < 0 || row >= getRowCount()) return false;
    rows[row]->userData = value;
    return true;
}

bool ListControl::setRowValue(int32_t row, int32_t value)
{
    if (row < 0 || row >= getRowCount()) return false;
    // paintRow uses this value as the frame number in both icon strips. Nothing is repainted here,
    // so a visible change waits for the next invalidate.
    rows[row]->rowValue = value;
    return true;
}

int64_t ListControl::getRowData(int32_t row) const
{
    return row >= 0 && row < getRowCount() ? rows[row]->userData : 0;
}

int32_t ListControl::getRowValue(int32_t row) const
{
    return row >= 0 && row < getRowCount() ? rows[row]->rowValue : 0;
}

bool ListControl::isRowSelected(int32_t row) const
{
    return row >= 0 && row < getRowCount() && rows[row]->selected != 0;
}

std::vector<int32_t> ListControl::getSelectedRows() const
{
    // The result is in row order from top to bottom; the order in which rows were selected is kept
    // in selectionOrder.
    std::vector<int32_t> out;
    for (int32_t row = 0; row < getRowCount(); ++row)
        if (rows[row]->selected != 0) out.push_back(row);
    return out;
}

bool ListControl::send(int32_t code, int32_t cause, void* event, int32_t row, int32_t column, bool onHeader,
                       bool onIcon)
{
    // The info lives on the stack for the length of the call, so a listener must copy what it
    // wants to keep. The result of notifyListeners is passed back, and the drag-over handling
    // depends on it.
    SimpleListEventInfo info{cause, event, row, column, static_cast<uint8_t>(onHeader ? 1 : 0),
                             static_cast<uint8_t>(onIcon ? 1 : 0)};
    return notifyListeners(code, &info, true);
}

void ListControl::setRowSelected(int32_t row, bool selected, bool notify, bool onIcon)
{
    if (row < 0 || row >= getRowCount()) return;
    // Unless the mode is 2, selecting a row first deselects the others, each with its own notice,
    // so listeners hear of the deselections before the new selection. The nested calls pass false
    // and therefore go no deeper.
    if (selected && selectionMode != 2) {
        for (int32_t other = 0; other < getRowCount(); ++other)
            if (other != row && rows[other]->selected != 0) setRowSelected(other, false, notify, false);
    }
    // Mode 0 leaves here, after other rows were cleared, so no row can become selected in it.
    if (selectionMode == 0) return;
    Row& record = *rows[row];
    // A row already in the wanted state is left alone: no notice, no new selectionOrder and no
    // change of anchor.
    if ((record.selected != 0) == selected) return;
    if (selected) {
        anchorRow = row;
        record.selected = 1;
        record.selectionOrder = ++selectionCounter;
    } else {
        if (anchorRow == row) anchorRow = -1;
        record.selected = 0;
        record.selectionOrder = 0;
    }
    // Sent after the record and anchor are updated, so a listener that asks isRowSelected or
    // getSelectedRows gets the new state.
    if (notify) send(selected ? SimpleListNotice::kRowSelected : SimpleListNotice::kRowDeselected, 0, nullptr, row, -1,
                     false, onIcon);
    invalidate(kAllDirty);
}

void ListControl::deselectAll(bool notify)
{
    for (int32_t row = 0; row < getRowCount(); ++row) {
        if (rows[row]->selected == 0) continue;
        // Writes the records directly instead of calling setRowSelected. The counter can then
        // restart, and the next row selected gets order 1.
        rows[row]->selected = 0;
        rows[row]->selectionOrder = 0;
        if (notify) send(SimpleListNotice::kRowDeselected, 0, nullptr, row, -1);
    }
    anchorRow = -1;
    selectionCounter = 0;
    invalidate(kAllDirty);
}

void ListControl::sortByColumn(int32_t column)
{
    if (column < 0 || column >= kMaxColumns) return;
    const int32_t direction = columnSortDirection[column];
    const auto compare = [column](const Row& a, const Row& b) {
        // Sort keys count only when both rows have one; if either is missing, the visible texts
        // are compared.
        if (!a.sortKeys[column].empty() && !b.sortKeys[column].empty())
            return compareTextNoCase(a.sortKeys[column], b.sortKeys[column]);
        return compareTextNoCase(a.cells[column], b.cells[column]);
    };
    // Rows before firstSortedRow never take part and keep their places at the top.
    const auto first = static_cast<size_t>(std::max(0, firstSortedRow));
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (size_t i = first; i + 1 < rows.size(); ++i)
            if (compare(*rows[i], *rows[i + 1]) * direction > 0) {
                std::swap(rows[i], rows[i + 1]);
                swapped = true;
            }
    }
    // The anchor follows nothing after a sort.
    anchorRow = -1;
}

bool ListControl::scrollToRow(int32_t row, bool centre)
{
    const int32_t pitch = rowPitch();
    const int32_t rowsHeight = view.height() - getHeaderHeight();
    const GP::Point before = scrollOffset;
    // A row's top lies at row * pitch + scrollOffset.y below the header, so scrolling down makes y
    // smaller. A row already in full view matches none of the cases and the offset stays as it is.
    int32_t offset = scrollOffset.y;
    if (centre) {
        // Puts the top of the row at mid-height: with a pitch of 18, 100 pixels for rows and row
        // 9, the offset is 50 - 162 = -112.
        offset = rowsHeight / 2 - row * pitch;
    } else if (row * pitch + scrollOffset.y < 0) {
        offset = -row * pitch;
    } else if ((row + 1) * pitch + scrollOffset.y > rowsHeight) {
        // Brings the row's lower end to the bottom edge: row 9 at a pitch of 18 ends at 180, so
        // 100 pixels of height give -80.
        offset = rowsHeight - (row + 1) * pitch;
    }
    setScrollPosition({scrollOffset.x, offset}, false);
    // The rubber band's corners are in control coordinates. They are moved by the distance read
    // back after the call, not by the one asked for, so that they stay over the same rows.
    const int32_t moved = scrollOffset.y - before.y;
    rubberStart.y += moved;
    rubberCurrent.y += moved;
    if (scrollOffset != before) invalidate(kAllDirty);
    return true;
}

void ListControl::hitTest(GP::Point point, int32_t& row, int32_t& column, bool& onHeader, bool& onIcon) const
{
    // The outputs are reset first, so a point outside the view yields -1, -1 and false rather than
    // the caller's old values.
    row = -1;
    column = -1;
    onHeader = false;
    onIcon = false;
    if (point.x < view.left || point.x >= view.right || point.y < view.top || point.y >= view.bottom) return;
    const int32_t x = point.x - view.left - scrollOffset.x;
    for (int32_t c = 0, left = 0; c < kMaxColumns; ++c) {
        if (columnWidths[c] < 0) continue;
        // A column owns the spacing to its right. With widths 100 and 50 and a spacing of 3, x =
        // 102 belongs to column 0 and 103 to column 1. The column is reported in the header and
        // below the last row too.
        if (x >= left && x < left + columnWidths[c] + columnSpacing) {
            column = c;
            break;
        }
        left += columnWidths[c] + columnSpacing;
    }
    const int32_t header = getHeaderHeight();
    if (point.y < view.top + header) {
        onHeader = true;
        return;
    }
    const int32_t y = point.y - view.top - header - scrollOffset.y;
    if (y < 0) return;
    // The pitch includes the gap under a row, so a point in the gap counts for the row above: y =
    // 40 at a pitch of 18 is row 2. The minimum of 1 prevents a division by zero.
    const int32_t at = y / std::max(1, rowPitch());
    if (at < getRowCount()) row = at;
    onIcon = row >= 0 && column == 0 && x < iconAreaWidth();
}

bool ListControl::onDivider(int32_t x, int32_t& column) const
{
    const int32_t content = x - view.left - scrollOffset.x;
    for (int32_t c = 0, left = 0; c < kMaxColumns; ++c) {
        if (columnWidths[c] < 0) continue;
        const int32_t right = left + columnWidths[c];
        // The grip reaches from one pixel inside the column to one past the spacing: a column
        // ending at 100 with a spacing of 3 answers from 99 to 104. Where two grips overlap, the
        // left column wins. The output is left untouched when no divider is hit.
        if (content >= right - 1 && content <= right + columnSpacing + 1) {
            column = c;
            return true;
        }
        left = right + columnSpacing;
    }
    return false;
}

bool ListControl::cancelTracking()
{
    const bool running = rubberBand != 0 || resizeColumn >= 0;
    if (running) {
        // The state is cleared before the mouse is released, so a capture-lost event caused by the
        // release finds nothing left to cancel.
        rubberBand = 0;
        resizeColumn = -1;
        releaseMouse();
        invalidate(kAllDirty);
    }
    return running;
}

bool ListControl::handleButton(UIA::MouseButtonRecord& mouse)
{
    const GP::Point point{mouse.x, mouse.y};
    int32_t row = -1;
    int32_t column = -1;
    bool onHeader = false;
    bool onIcon = false;
    hitTest(point, row, column, onHeader, onIcon);
    const bool tracking = rubberBand != 0 || resizeColumn >= 0;
    // Listeners see presses and releases of any button before the list acts on them, except during
    // a rubber band or a column resize. Buttons other than the left one end here.
    if (!tracking) send(SimpleListNotice::kPointer, UIA::WindowEvent::kMouseButton, &mouse, row, column, onHeader, onIcon);
    if (mouse.button != UIA::kLeftButton) return false;
    const bool shift = (mouse.modifiers & UIA::kKeyShift) != 0;
    const bool ctrl = (mouse.modifiers & UIA::kKeyCtrl) != 0;
    const bool multiple = selectionMode == 2;

    if (mouse.click == UIA::kButtonUp) {
        // The release that ends a rubber band or resize goes no further, so it cannot also reduce
        // the selection under the pointer.
        if (cancelTracking()) return true;
        if (row < 0 || shift || ctrl || !isRowSelected(row)) return true;
        // A plain release on a selected row keeps only that row.
        for (int32_t other = 0; other < getRowCount(); ++other)
            if (other != row && rows[other]->selected != 0) setRowSelected(other, false, true, false);
        pressArmed = 0;
        return true;
    }

    if (onHeader) {
        int32_t divider = -1;
        // Tested before sorting, so a press on a divider resizes the column and leaves the order
        // alone.
        if (onDivider(point.x, divider)) {
            resizeColumn = divider;
            resizeStartWidth = columnWidths[divider];
            resizePressPoint = point;
            captureMouse();
            return true;
        }
        if (sortOnHeaderClick != 0 && column >= 0) {
            // The direction flips before the sort. A column starts at 1, so its first click sorts
            // with -1 and the second with 1 again.
            columnSortDirection[column] = -columnSortDirection[column];
            sortByColumn(column);
            send(SimpleListNotice::kSorted, UIA::WindowEvent::kMouseButton, &mouse, -1, column, true);
            invalidate(kAllDirty);
            return true;
        }
    } else if (row >= 0) {
        if (shift && multiple) {
            // The start is copied because setRowSelected moves anchorRow to each row it selects.
            // With the anchor at 2, a Shift press on row 5 adds 3, 4 and 5 and leaves the anchor
            // at 5. Without a valid anchor the range is the pressed row alone. Rows outside the
            // range stay selected.
            int32_t from = anchorRow < 0 || anchorRow >= getRowCount() ? row : anchorRow;
            for (int32_t r = std::min(from, row); r <= std::max(from, row); ++r)
                if (!isRowSelected(r)) setRowSelected(r, true, true, false);
            if (ctrl) setRowSelected(row, !isRowSelected(row), true, onIcon);
        } else if (ctrl && multiple) {
            setRowSelected(row, !isRowSelected(row), true, onIcon);
        } else if (!isRowSelected(row)) {
            if (selectionMode != 0) {
                // Clearing comes first so that the pressed row is alone in mode 2 as well, where
                // setRowSelected would leave the others selected.
                deselectAll(true);
                setRowSelected(row, true, true, onIcon);
            }
        } else if (!onIcon) {
            // A press on a selected row, away from its icons, activates it at once when rows
            // cannot be dragged. When they can, a single press only arms the drag and activation
            // needs a double click.
            if (rowsDraggable == 0 || mouse.click == UIA::kDoubleClick)
                send(SimpleListNotice::kRowActivated, UIA::WindowEvent::kMouseButton, &mouse, row, column);
            if (rowsDraggable != 0) pressArmed = 1;
        }
    } else if (multiple) {
        // A press on the empty space below the rows clears the selection with a single notice for
        // row -1, unlike deselectAll, which reports each row. With Shift the selection stays and
        // the band adds to it.
        if (!shift) {
            for (auto& record : rows) {
                record->selected = 0;
                record->selectionOrder = 0;
            }
            selectionCounter = 0;
            anchorRow = -1;
            send(SimpleListNotice::kRowDeselected, UIA::WindowEvent::kMouseButton, &mouse, -1, -1);
        }
        rubberBand = 1;
        rubberStart = point;
        rubberCurrent = point;
        captureMouse();
    }
    // A double click disarms the press, so a slight movement after it does not begin a drag.
    if (mouse.click == UIA::kDoubleClick) pressArmed = 0;
    invalidate(kAllDirty);
    return true;
}

void ListControl::updateRubberBand(bool extend)
{
    const int32_t top = std::min(rubberStart.y, rubberCurrent.y);
    const int32_t bottom = std::max(rubberStart.y, rubberCurrent.y);
    // The scroll offset is included, so rows are tested where they now appear on screen. Only the
    // vertical extent matters; the band's x is ignored.
    const int32_t rowsTop = view.top + getHeaderHeight() + scrollOffset.y;
    for (int32_t row = 0; row < getRowCount(); ++row) {
        const int32_t rowTop = rowsTop + row * rowPitch();
        // The gap below a row does not count. With rows from y = 20, height 16 and pitch 18, a
        // band from 30 to 60 takes rows 0 to 2, and row 3 at 74 stays out. Unless extending, rows
        // the band has left are deselected again.
        const bool inside = rowTop <= bottom && rowTop + getRowHeight() >= top;
        if (inside && !isRowSelected(row)) setRowSelected(row, true, true, false);
        else if (!inside && !extend && isRowSelected(row)) setRowSelected(row, false, true, false);
    }
}

bool ListControl::handleMouseMove(GP::Point point, bool shift, int32_t code, void* event)
{
    const int32_t before = cursorState;
    bool handled = false;
    if (rubberBand != 0) {
        rubberCurrent = point;
        updateRubberBand(shift);
        const int32_t rowsTop = view.top + getHeaderHeight();
        const GP::Point old = scrollOffset;
        // The list scrolls by as far as the pointer is beyond the rows: 5 pixels above them adds 5
        // to the offset, and a pointer exactly on view.bottom takes off 1.
        if (point.y < rowsTop) setScrollPosition({scrollOffset.x, scrollOffset.y + (rowsTop - point.y)}, false);
        else if (point.y >= view.bottom) setScrollPosition({scrollOffset.x, scrollOffset.y - (point.y - view.bottom + 1)}, false);
        // Only the start moves with the content, which ties it to the row where the band began;
        // the other corner stays at the pointer.
        rubberStart.y += scrollOffset.y - old.y;
        invalidate(kAllDirty);
        cursorState = 4;
        handled = true;
    } else if (resizeColumn >= 0) {
        // Measured from the press, not from the previous move, so rounding at the minimum does not
        // build up: a width of 100 pressed at x = 200 and moved to 230 becomes 130. Listeners hear
        // of every step.
        columnWidths[resizeColumn] =
            std::max(resizeStartWidth + point.x - resizePressPoint.x, columnMinimumWidths[resizeColumn]);
        send(SimpleListNotice::kColumnResized, code, event, -1, resizeColumn, true);
        invalidate(kAllDirty);
        cursorState = 2;
        handled = true;
    } else if (pressArmed != 0) {
        // The first move after an arming press starts the drag, with no minimum distance.
        // Disarming before the notice keeps moves that arrive while the listener runs from
        // starting a second one.
        pressArmed = 0;
        send(SimpleListNotice::kDragStart, code, event, -1, -1);
        cursorState = 0;
        handled = true;
    } else {
        int32_t divider = -1;
        const bool overHeader = headerHidden == 0 && point.y >= view.top && point.y < view.top + getHeaderHeight() &&
                                point.x >= view.left && point.x < view.right;
        cursorState = overHeader ? (onDivider(point.x, divider) ? 2 : 1) : 0;
    }
    (void)before;
    return handled;
}

bool ListControl::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == ToolkitEvent::kCaptureLost) return cancelTracking();
    // Capture loss is handled above so that the base class cannot keep it from ending the
    // tracking. A tick goes on even when the base handled it, since auto-scrolling below needs it.
    if (ScrollablePaneControl::onEvent(event, record, extra) && event != ToolkitEvent::kTick) return true;
    switch (event) {
    case ToolkitEvent::kTick:
        if (autoScroll != 0) {
            // Moves by autoScroll pixels at each tick: a positive value shows earlier rows, a
            // negative one later rows, until something sets it back to 0.
            setScrollPosition({scrollOffset.x, scrollOffset.y + autoScroll}, false);
            invalidate(kAllDirty);
        }
        return false;
    case UIA::WindowEvent::kMouseButton: return handleButton(*static_cast<UIA::MouseButtonRecord*>(record));
    case UIA::WindowEvent::kMouseMove:
    case UIA::WindowEvent::kMouseDrag: {
        const auto* move = static_cast<const UIA::MouseMoveRecord*>(record);
        return handleMouseMove({move->x, move->y}, (move->modifiers & UIA::kKeyShift) != 0, UIA::WindowEvent::kMouseMove,
                               record);
    }
    case UIA::WindowEvent::kMouseLeave:
        if (dropRow >= 0) {
            dropRow = -1;
            invalidate(kAllDirty);
        }
        pressArmed = 0;
        autoScroll = 0;
        return false;
    case UIA::DragEvent::kOver: {
        if (acceptsDrops == 0) return false;
        auto* drag = static_cast<UIA::Event*>(record);
        if (drag == nullptr) return false;
        int32_t row = -1;
        int32_t column = -1;
        bool onHeader = false;
        bool onIcon = false;
        hitTest({drag->x, drag->y}, row, column, onHeader, onIcon);
        // Set before the notice goes out, and taken back to -1 if send returns false, which is how
        // a listener refuses the row as a target.
        dragOverRow = row;
        if (!send(SimpleListNotice::kDragOver, event, drag, row, column)) dragOverRow = -1;
        const int32_t rowsTop = view.top + getHeaderHeight();
        autoScroll = 0;
        if (drag->x >= view.left && drag->x < view.right) {
            // Within 16 pixels of either edge the speed grows towards the edge. At the top it runs
            // from 5 up to 20 on the first pixel; at the bottom from -4 to -19 on the last one.
            if (drag->y >= rowsTop && drag->y < rowsTop + 16) autoScroll = rowsTop - drag->y + 20;
            else if (drag->y < view.bottom && drag->y >= view.bottom - 16) autoScroll = view.bottom - drag->y - 20;
        }
        if (dragOverRow >= 0) drag->acceptDrop(this, UIA::Event::kDropCopy | UIA::Event::kDropMove);
        if (autoScroll > 0) drag->addDragListener(this);
        // Drag events repeat while the pointer rests, so the list repaints only when the marked
        // row changes.
        if (dragOverRow != dropRow) {
            dropRow = dragOverRow;
            invalidate(kAllDirty);
        }
        return true;
    }
    case UIA::DragEvent::kDrop: send(SimpleListNotice::kDrop, event, record, dropRow, -1); return true;
    case 1302:
        if (acceptsDrops != 0) send(SimpleListNotice::kDragEnded, event, record, dragOverRow, -1);
        return false;
    case UIA::DragEvent::kLeave:
        if (dropRow >= 0) invalidate(kAllDirty);
        dropRow = -1;
        dragOverRow = -1;
        autoScroll = 0;
        return true;
    default: return false;
    }
}

void ListControl::paintHeader(UIA::Picture& picture)
{
    if (headerHidden != 0) return;
    const int32_t height = getHeaderHeight();
    for (int32_t c = 0; c < kMaxColumns; ++c) {
        if (columnWidths[c] <= 0) continue;
        const int32_t left = view.left + scrollOffset.x + getColumnLeft(c);
        const GP::Rect cell{left, view.top, left + columnWidths[c], view.top + height};
        if (headerItem.getFont() != nullptr) headerItem.draw(picture, cell, 0, view, &headerTexts[c], false);
        // The line stands in the middle of the spacing: with a spacing of 3 it is one pixel past
        // the column's right edge.
        picture.fillRect(cell.right + columnSpacing / 2, view.top, 1, height, gridColour);
    }
}

void ListControl::paintRow(UIA::Picture& picture, int32_t row, const GP::Rect& rect)
{
    const Row& record = *rows[row];
    // Painted from back to front: the selection, the drop mark over its top two pixels, the icons,
    // then the texts.
    if (record.selected != 0) picture.fillRect(rect.left, rect.top, rect.width(), rect.height(), selectionColour);
    if (row == dropRow) picture.fillRect(rect.left, rect.top, rect.width(), 2, 0xFFFF0000);
    int32_t iconX = rect.left;
    for (const auto* strip : {&iconPictureA, &iconPictureB}) {
        if (strip->get() == nullptr) continue;
        if (record.rowValue >= 0) UIA::Picture::copyPicture(picture, iconX, rect.top, *strip->get(), record.rowValue);
        // The position advances even when a negative rowValue draws no icon, so texts and later
        // icons line up across rows.
        iconX += strip->get()->getFrameWidth() + iconGap;
    }
    if (cellItem.getFont() == nullptr) return;
    for (int32_t c = 0; c < kMaxColumns; ++c) {
        if (columnWidths[c] <= 0) continue;
        int32_t left = rect.left + getColumnLeft(c);
        // The icons are taken out of column 0, whose right edge does not move. With 17 pixels of
        // icons and a width of 100 the text gets 17 to 100; if the icons fill the column, the text
        // is left out.
        if (c == 0) left += iconAreaWidth();
        const GP::Rect cell{left, rect.top, rect.left + getColumnLeft(c) + columnWidths[c], rect.bottom};
        if (cell.width() > 0) cellItem.draw(picture, cell, 0, view, &record.cells[c], record.selected != 0);
    }
}

void ListControl::draw(UIA::Picture& picture)
{
    updateLayout();
    {
        UIA::PictureStateGuard guard(picture, rect_);
        picture.setClipRect(view);
        const int32_t rowsTop = view.top + getHeaderHeight();
        picture.setClipRect({view.left, rowsTop, view.right, view.bottom});
        for (int32_t row = 0; row < getRowCount(); ++row) {
            const int32_t top = rowsTop + scrollOffset.y + row * rowPitch();
            // Rows above the visible part are skipped and the loop stops at the first one below
            // it, so painting costs little more for a long list.
            if (top + rowPitch() < rowsTop) continue;
            if (top >= view.bottom) break;
            paintRow(picture, row, {view.left + scrollOffset.x, top, view.right, top + getRowHeight()});
        }
        if (rubberBand != 0) {
            const GP::Rect band{std::min(rubberStart.x, rubberCurrent.x), std::min(rubberStart.y, rubberCurrent.y),
                                std::max(rubberStart.x, rubberCurrent.x), std::max(rubberStart.y, rubberCurrent.y)};
            // The extra pixel covers both corner points, so a band that has not moved yet still
            // shows as one pixel. The rows' clip is still set and keeps the band off the header.
            picture.fillRect(band.left, band.top, band.width() + 1, band.height() + 1, 0x40FFFFFF);
        }
        // The header comes after the rows, once the clip is widened to the whole view again.
        picture.setClipRect(view);
        paintHeader(picture);
    }
    // The first guard has ended with its block, so the scroll bars are painted without the clips
    // set for rows and header.
    UIA::PictureStateGuard guard(picture, rect_);
    paintBars(picture, GP::Region(rect_));
}

} // namespace OV::VUX
