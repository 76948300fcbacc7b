/*
 * Builds the browser's list behaviour on the toolkit's list: fitted column widths, highlighted
 * rows and multi-key sorting. Width fitting lives in updateLayout, which invalidate and
 * FitColumnsToCells also run; fittingDepth and invalidating keep the width changes made on the way
 * from starting the same work again. Highlights are kept by row index, apart from the rows, and
 * paintCell looks them up. The two free functions at the end work on any list of the toolkit's
 * type.
 */
#include "tessaroui/widgets/FileList.h"

#include "tessaroui/widgets/ListScrollBars.h"

#include <algorithm>

void FileList::SetColumnComparator(int32_t column, SortComparisonResult comparator)
{
    if (column < 0) return;
    // Columns skipped by the growth get empty functions, and sortRows compares those by cell text.
    if (comparators.size() < static_cast<size_t>(column) + 1) comparators.resize(static_cast<size_t>(column) + 1);
    comparators[static_cast<size_t>(column)] = std::move(comparator);
}

// With a view of 400, a spacing of 1 and other columns of 100 and 60, the others take 1 + 101 + 61
// = 163 and the stretch column gets 237. In a view of 250 only 87 would be left, so a base width
// of 120 wins. Columns with a negative width are not counted.
void FileList::updateLayout()
{
    ListControl2::updateLayout();
    if (stretchColumn < 0 || stretchColumn >= getColumnCount() || fittingDepth != 0) return;
    // If setting the width lays the list out again, the nested call stops after the base layout.
    ++fittingDepth;
    int32_t others = getColumnSpacing();
    for (int32_t column = 0; column < getColumnCount(); ++column) {
        const int32_t width = getColumnWidth(column);
        if (column != stretchColumn && width >= 0) others += width + getColumnSpacing();
    }
    // The rest of the view, as the view grows and as it shrinks again.
    const int32_t width = std::max(stretchBaseWidth, getView().width() - others);
    if (width != getColumnWidth(stretchColumn)) setColumnWidth(stretchColumn, width);
    --fittingDepth;
}

void FileList::SetStretchColumn(int32_t column)
{
    stretchColumn = column;
    // The lower limit is the width at this moment, so the column must exist and have its starting
    // width before this call; otherwise the limit is 0.
    stretchBaseWidth = column >= 0 && column < getColumnCount() ? getColumnWidth(column) : 0;
}

void FileList::FitColumnsToCells()
{
    for (int32_t column = 0; column < getColumnCount(); ++column)
        if (column != stretchColumn && isColumnResizable(column))
            if (const int32_t widest = getOptimalColumnWidth(column); widest > getColumnWidth(column))
                setColumnWidth(column, widest);
    updateLayout();
}

void FileList::invalidate(uint32_t bits)
{
    // The widths are settled before the base class marks anything. An invalidate raised by that
    // layout skips this block and goes straight to the base.
    if (!invalidating) {
        invalidating = true;
        updateLayout();
        invalidating = false;
    }
    ListControl2::invalidate(bits);
}

bool FileList::SetRowHighlighted(int32_t row, bool highlighted)
{
    if (row < 0 || row >= getRowCount() || IsRowHighlighted(row) == highlighted) return false;
    // Sized for the whole list at the first highlight; rows added later lie past the end and read
    // as not highlighted.
    if (highlightedRows.size() <= static_cast<size_t>(row)) highlightedRows.resize(static_cast<size_t>(getRowCount()), 0);
    highlightedRows[static_cast<size_t>(row)] = highlighted ? 1 : 0;
    return true;
}

bool FileList::IsRowHighlighted(int32_t row) const
{
    return row >= 0 && static_cast<size_t>(row) < highlightedRows.size() && highlightedRows[static_cast<size_t>(row)] != 0;
}

void FileList::paintCell(OV::UIA::Picture& picture, int32_t row, int32_t column, const OV::GP::Rect& rect)
{
    if (!IsRowHighlighted(row) || row >= getRowCount()) {
        ListControl2::paintCell(picture, row, column, rect);
        return;
    }
    std::string text;
    getCellText(row, column, text);
    getCellItem(column).drawCell(picture, rect, text, true, !isRowEnabled(row));
}

void FileList::paintHeaderCell(OV::UIA::Picture& picture, int32_t column, const OV::GP::Rect& rect)
{
    OV::GP::Rect cut = rect;
    // A column reaching past the view has its header cut at the view's right edge, and one wholly
    // beyond it is not painted.
    cut.right = std::min(cut.right, getView().right);
    if (cut.right > cut.left) ListControl2::paintHeaderCell(picture, column, cut);
}

void FileList::sortRows(const std::vector<SortKey>& criteria)
{
    const size_t first = keepFirstRow ? 1 : 0;
    if (rows.size() <= first) return;
    // An open edit ends before the rows change places.
    endEditing(true);
    const auto before = [&](const std::shared_ptr<OV::VUX::DETAIL::ListRow>& a,
                            const std::shared_ptr<OV::VUX::DETAIL::ListRow>& b) {
        for (const SortKey& key : criteria) {
            const auto column = static_cast<size_t>(key.column);
            int result = 2;
            if (column < comparators.size() && comparators[column]) {
                result = comparators[column](reinterpret_cast<const void*>(a->userData),
                                             reinterpret_cast<const void*>(b->userData));
            } else if (column < a->cells.size() && column < b->cells.size()) {
                // Text goes character by character, so 10 sorts before 9 unless the column has a
                // comparator. A row without this cell counts as equal and the next key decides.
                const int order = a->cells[column].compare(b->cells[column]);
                result = order == 0 ? 2 : (order < 0 ? 0 : 1);
            }
            if (result == 2) continue;
            // Direction 1 reverses the order: for cells a and b the result is 0, which puts a
            // first normally and last when reversed.
            return key.direction == 1 ? result == 1 : result == 0;
        }
        return false;
    };
    // Rows equal in all keys keep their present order.
    std::stable_sort(rows.begin() + static_cast<std::ptrdiff_t>(first), rows.end(), before);
    dataChanged();
}

void FileList::attach(OV::VUX::ControlParent* parent)
{
    ListControl2::attach(parent);
    SetupListScrollBars(*this, BrowserLook::kDefaultPaneColour);
}

bool CellAtPoint(const OV::VUX::ListControl2& list, OV::GP::Point point, int32_t& column, int32_t& row)
{
    column = -1;
    row = -1;
    const OV::GP::Rect& view = list.getView();
    // With the view's top at 0 and a visible header of 18, y 17 misses and y 18 is the first row's
    // line.
    const int32_t rowsTop = view.top + (list.isHeaderVisible() ? list.getHeaderHeight() : 0);
    if (point.x < view.left || point.x >= view.right || point.y < rowsTop || point.y >= view.bottom) return false;
    const int32_t atRow = list.getRowAt(point.y);
    const int32_t atColumn = list.getColumnAt(point.x);
    if (atRow < 0 || atRow >= list.getRowCount() || atColumn < 0 || atColumn >= list.getColumnCount()) return false;
    column = atColumn;
    row = atRow;
    return true;
}

void RevealRow(OV::VUX::ListControl2& list, int32_t row)
{
    if (row < 0 || row >= list.getRowCount()) return;
    list.ensureRowVisible(row);
}
