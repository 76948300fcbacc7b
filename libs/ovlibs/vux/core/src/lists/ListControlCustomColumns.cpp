/*
 * Keeps two linked orders of the data columns: columnStates, with one entry per data column, and
 * visibleColumns, the shown ones in the same order. Changes go to columnStates first, and
 * visibleColumns is then rebuilt from it. The base keeps widths and sort keys by view position, so
 * moveColumn and setColumnShown take both out before the order changes and put them back under the
 * new positions. A header drag starts in notify, is followed through dropColumn in onEvent and
 * ends in moveColumn.
 */
#include "vux/core/src/lists/ListControlCustomColumns.h"

#include "uia/DragDropSupport.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/frames/WindowingFrame.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace OV::VUX::DETAIL {

namespace {

// The integers of a layout text; nothing when anything else is in it.
std::optional<std::vector<int32_t>> customColumnsReadNumbers(const std::string& text)
{
    std::vector<int32_t> numbers;
    const char* at = text.c_str();
    while (*at != '\0') {
        if (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r' || *at == ';' || *at == ',') {
            ++at;
            continue;
        }
        char* end = nullptr;
        // strtol stops at the first character that is no part of the number: "12x" gives 12, and
        // the next round starts at the x, reads nothing and rejects the whole text. The limit of a
        // million either way also rejects what strtol returns on overflow and keeps the later
        // negation and 1 + 2 * count inside int32_t.
        long value = std::strtol(at, &end, 10);
        if (end == at || value < -1000000 || value > 1000000) return std::nullopt;
        numbers.push_back(static_cast<int32_t>(value));
        at = end;
    }
    return numbers;
}

} // namespace

// A negative count is taken as 0. From here on columnStates holds exactly one entry per data
// column; moveColumn and restoreColumnLayout rely on that when they search or fill it.
ListControlCustomColumns::ListControlCustomColumns(int32_t dataColumns) : dataColumnCount(std::max(dataColumns, 0))
{
    for (int32_t column = 0; column < dataColumnCount; ++column) {
        visibleColumns.push_back(column);
        columnStates.push_back({column, 0});
    }
}

// Gives -1 for a hidden or unknown column, which is what isColumnShown tests.
int32_t ListControlCustomColumns::viewColumnFromData(int32_t column) const
{
    auto found = std::find(visibleColumns.begin(), visibleColumns.end(), column);
    return found == visibleColumns.end() ? -1 : static_cast<int32_t>(found - visibleColumns.begin());
}

int32_t ListControlCustomColumns::dataColumnFromView(int32_t column) const
{
    if (column < 0 || column >= static_cast<int32_t>(visibleColumns.size())) return -1;
    return visibleColumns[static_cast<size_t>(column)];
}

std::string ListControlCustomColumns::getColumnLayout() const
{
    std::string text = std::to_string(columnStates.size()) + " ";
    for (const ColumnState& state : columnStates) {
        const int32_t width =
            state.hiddenWidth > 0 ? -state.hiddenWidth : getColumnWidth(viewColumnFromData(state.dataColumn));
        text += std::to_string(state.dataColumn) + " " + std::to_string(width) + " ";
    }
    return text;
}

bool ListControlCustomColumns::restoreColumnLayout(const std::string& text)
{
    // A saved text may be from another version of the list or damaged:
    // every number is checked before anything changes.
    auto numbers = customColumnsReadNumbers(text);
    if (!numbers || numbers->empty()) return false;
    // The first number counts the pairs: "3 2 120 0 -80 1 60" holds 7 numbers, which is 1 + 2 * 3.
    // A count below dataColumnCount is accepted too, and the columns left out are filled in
    // further down.
    int32_t count = numbers->front();
    if (count < 0 || count > dataColumnCount || static_cast<int32_t>(numbers->size()) != 1 + 2 * count) return false;
    std::vector<uint8_t> named(static_cast<size_t>(dataColumnCount), 0);
    for (int32_t i = 0; i < count; ++i) {
        int32_t column = (*numbers)[static_cast<size_t>(1 + 2 * i)];
        if (column < 0 || column >= dataColumnCount || named[static_cast<size_t>(column)]) return false;
        named[static_cast<size_t>(column)] = 1;
    }

    // The sort keys still refer to the old view positions, so they are turned into data columns
    // before visibleColumns changes.
    std::vector<SortKey> dataKeys;
    for (const SortKey& key : sortKeys) {
        int32_t column = dataColumnFromView(key.column);
        if (column >= 0) dataKeys.push_back({column, key.direction});
    }
    std::vector<int32_t> shownWidths;
    for (int32_t i = 0; i < count; ++i) {
        int32_t column = (*numbers)[static_cast<size_t>(1 + 2 * i)];
        int32_t width = (*numbers)[static_cast<size_t>(2 + 2 * i)];
        // A hidden width of 0 would read as shown: it restores to the default.
        int32_t hidden = width > 0 ? 0 : (width < 0 ? -width : defaultColumnWidth);
        // In bounds because count is at most dataColumnCount, the size of columnStates. The text
        // above gives the entries {2, 0}, {0, 80} and {1, 0}, with 120 and 60 as the shown widths.
        columnStates[static_cast<size_t>(i)] = {column, hidden};
        if (width > 0) shownWidths.push_back(width);
    }
    // The positions not named take the columns not named, in their order,
    // so that no column is shown twice or lost.
    size_t position = static_cast<size_t>(count);
    for (int32_t column = 0; column < dataColumnCount; ++column)
        if (!named[static_cast<size_t>(column)]) columnStates[position++] = {column, 0};

    visibleColumns.clear();
    for (const ColumnState& state : columnStates)
        if (state.hiddenWidth == 0) visibleColumns.push_back(state.dataColumn);
    // Named columns stand before the filled-in ones, so the collected widths belong to the first
    // view positions: 120 to view column 0 and 60 to view column 1.
    for (size_t view = 0; view < shownWidths.size(); ++view)
        setColumnWidth(static_cast<int32_t>(view), shownWidths[view]);
    trimColumnWidths();
    sortKeys.clear();
    for (const SortKey& key : dataKeys) {
        int32_t column = viewColumnFromData(key.column);
        if (column >= 0) sortKeys.push_back({column, key.direction});
    }
    sortRows(sortKeys);
    invalidate(kAllDirty);
    return true;
}

int32_t ListControlCustomColumns::tDragFormat::formatTag()
{
    static const int32_t tag = UIA::registerDragFormat(kFormatName);
    return tag;
}

// Changes which column a view position means, so callers read widths and sort keys by the old
// positions before they call it.
void ListControlCustomColumns::rebuildVisibleColumns()
{
    visibleColumns.clear();
    for (const ColumnState& state : columnStates)
        if (state.hiddenWidth == 0) visibleColumns.push_back(state.dataColumn);
}

// A key whose position names no column comes out with -1, and setSortKeysByData then drops it,
// since visibleColumns holds no negative number.
std::vector<ListControlBase::SortKey> ListControlCustomColumns::sortKeysByData() const
{
    std::vector<SortKey> keys;
    for (const SortKey& key : sortKeys) keys.push_back({dataColumnFromView(key.column), key.direction});
    return keys;
}

void ListControlCustomColumns::setSortKeysByData(const std::vector<SortKey>& keys)
{
    sortKeys.clear();
    for (const SortKey& key : keys) {
        const int32_t column = viewColumnFromData(key.column);
        if (column >= 0) sortKeys.push_back({column, key.direction});
    }
}

// The target counts positions as they are before the move; one equal to the column count means
// behind the last column. Moving 0 to 2 with widths 100, 50, 70 gives a final position of 1 and
// the widths 50, 100, 70.
void ListControlCustomColumns::moveColumn(int32_t from, int32_t to)
{
    const int32_t count = getColumnCount();
    if (from < 0 || to < 0 || from == to || to > count || from >= count) return;
    const std::vector<SortKey> keys = sortKeysByData();
    std::vector<int32_t> widths;
    for (int32_t column = 0; column < count; ++column) widths.push_back(getColumnWidth(column));
    const int32_t moved = visibleColumns[static_cast<size_t>(from)];
    // The pair goes before the pair of the column now at the target, hidden ones staying where they are.
    const auto pairOf = [this](int32_t dataColumn) {
        return std::find_if(columnStates.begin(), columnStates.end(),
                            [dataColumn](const ColumnState& state) { return state.dataColumn == dataColumn; });
    };
    // Copied because the entry itself is erased next. visibleColumns still has the old order here,
    // so the target's data column can be looked up, and as from differs from to, its entry is not
    // the erased one.
    const ColumnState state = *pairOf(moved);
    columnStates.erase(pairOf(moved));
    if (to < count)
        columnStates.insert(pairOf(visibleColumns[static_cast<size_t>(to)]), state);
    else
        columnStates.push_back(state);
    rebuildVisibleColumns();
    const int32_t target = to > from ? to - 1 : to;
    const int32_t width = widths[static_cast<size_t>(from)];
    widths.erase(widths.begin() + from);
    widths.insert(widths.begin() + target, width);
    for (int32_t column = std::min(from, target); column <= std::max(from, target); ++column)
        setColumnWidth(column, widths[static_cast<size_t>(column)]);
    setSortKeysByData(keys);
    if (!sortKeys.empty()) sortRows(sortKeys);
    invalidate(kAllDirty);
}

bool ListControlCustomColumns::setColumnShown(int32_t dataColumn, bool show)
{
    auto state = std::find_if(columnStates.begin(), columnStates.end(),
                              [dataColumn](const ColumnState& entry) { return entry.dataColumn == dataColumn; });
    if (state == columnStates.end() || isColumnShown(dataColumn) == show) return false;
    if (!show && getColumnCount() <= 1) return false;
    const std::vector<SortKey> keys = sortKeysByData();
    std::vector<int32_t> widths;
    for (int32_t column = 0; column < getColumnCount(); ++column) widths.push_back(getColumnWidth(column));
    if (show) {
        // Read before it is cleared, because 0 marks the entry as shown. The column comes back at
        // the place its entry kept in columnStates.
        const int32_t remembered = state->hiddenWidth;
        state->hiddenWidth = 0;
        rebuildVisibleColumns();
        const int32_t position = viewColumnFromData(dataColumn);
        widths.insert(widths.begin() + position, remembered);
        // The columns from this position on have shifted by one, so their widths are stored again:
        // showing a column of 80 between 100 and 60 gives 100, 80, 60.
        for (int32_t column = position; column < getColumnCount(); ++column)
            setColumnWidth(column, widths[static_cast<size_t>(column)]);
    } else {
        const int32_t position = viewColumnFromData(dataColumn);
        state->hiddenWidth = widths[static_cast<size_t>(position)];
        widths.erase(widths.begin() + position);
        rebuildVisibleColumns();
        for (int32_t column = position; column < getColumnCount(); ++column)
            setColumnWidth(column, widths[static_cast<size_t>(column)]);
    }
    // Keys stay with their columns; a hidden column's key goes.
    setSortKeysByData(keys);
    sortRows(sortKeys);
    trimColumnWidths();
    updateLayout();
    invalidate(kAllDirty);
    return true;
}

bool ListControlCustomColumns::cellHandlesPress(int32_t row, int32_t column) const
{
    return row == -1 || ListControlDefImpl::cellHandlesPress(row, column);
}

bool ListControlCustomColumns::canStartDrag(const UIA::MouseButtonRecord& press)
{
    // handleMouseMove sets resizeMode while the pointer is on a divider, so a press there resizes
    // and must not drag the header.
    if (resizeMode != 0) return false;
    int32_t row = -1;
    int32_t column = -1;
    cellAt({press.x, press.y}, row, column);
    if (row == -1 && isHeaderVisible()) return column >= 0 && column < getColumnCount();
    return ListControlDefImpl::canStartDrag(press);
}

bool ListControlCustomColumns::notify(int32_t code, ListEventInfo& info)
{
    if (code != ListNotice::kDragStart || info.row != -1) return ListControlDefImpl::notify(code, info);
    auto payload = std::make_shared<tDragFormat>(this, info.column);
    WindowingFrame* frame = getWindowingFrame();
    UIA::startInternalDrag(payload, UIA::Event::kDropMove, frame != nullptr ? frame->getWindowOf() : nullptr, nullptr,
                           nullptr);
    return true;
}

ListControlCustomColumns::tDragFormat* ListControlCustomColumns::ownHeaderDrag(const UIA::Event* drag) const
{
    // Tag and source both have to match: a header dragged over from another list of this class
    // gives null here and is left to the base.
    if (drag == nullptr) return nullptr;
    auto* format = dynamic_cast<tDragFormat*>(UIA::getInternalDragObject(*drag, tDragFormat::formatTag()));
    return format != nullptr && format->source == this ? format : nullptr;
}

bool ListControlCustomColumns::onEvent(int32_t event, void* record, intptr_t extra)
{
    auto* drag = static_cast<UIA::Event*>(record);
    if (event == UIA::DragEvent::kOver || event == UIA::DragEvent::kDrop) {
        if (tDragFormat* header = ownHeaderDrag(drag)) {
            const int32_t columns = getColumnCount();
            // std::clamp needs a low bound that is not above the high one, so a list without
            // columns gets -1 instead.
            const int32_t column = columns > 0 ? std::clamp(columnAtX(toContent(drag->x, drag->y).x), 0, columns - 1) : -1;
            if (event == UIA::DragEvent::kDrop) {
                // The drop goes to the position marked by the last kOver, the one draw shows. If
                // none is marked, dropColumn is -1 and moveColumn returns without a change.
                moveColumn(header->column, dropColumn);
                dropColumn = -1;
                horizontalAutoScroll = 0;
                invalidate(kAllDirty);
                return true;
            }
            drag->acceptDrop(this, UIA::Event::kDropMove);
            if (column != dropColumn) {
                dropColumn = column;
                invalidate(kAllDirty);
            }
            horizontalAutoScroll = 0;
            // The step grows towards the edge: with the left edge at 100, a pointer at 115 gives 5
            // and one at 100 gives 20. On the right the same distances give negative steps.
            if (drag->x < rect_.left + 16) horizontalAutoScroll = rect_.left - drag->x + 20;
            if (drag->x > rect_.right - 16) horizontalAutoScroll = rect_.right - drag->x - 20;
            drag->addDragListener(this);
            return true;
        }
    }
    if (event == UIA::DragEvent::kLeave) {
        horizontalAutoScroll = 0;
        // A marked column means that the drag was a header of this list, so the event ends here;
        // other drags go on to the base.
        if (dropColumn >= 0) {
            dropColumn = -1;
            invalidate(kAllDirty);
            return true;
        }
    }
    return ListControlDefImpl::onEvent(event, record, extra);
}

void ListControlCustomColumns::draw(UIA::Picture& picture)
{
    ListControlDefImpl::draw(picture);
    if (dropColumn < 0) return;
    // Drawn after the base so that the line lies over the cells. It covers the three pixels from
    // two left of the column's edge to the edge itself, over the full height of the list.
    const GP::Rect header = getCellScreenRect(-1, dropColumn);
    UIA::PictureStateGuard guard(picture, rect_);
    picture.fillRect(header.left - 2, rect_.top, 3, rect_.height(), dropIndicatorColor);
}

} // namespace OV::VUX::DETAIL
