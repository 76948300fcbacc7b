#include "vux/core/src/lists/ListControl2.h"

#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/controls/ValueEditControl.h"

#include <algorithm>

namespace OV::VUX {

bool ListControl2::isRowSelected(int32_t row) const
{
    const DETAIL::ListRow* target = getRow(row);
    return target && target->selected;
}

void ListControl2::storeRowSelected(int32_t row, bool selected)
{
    DETAIL::ListRow* target = getRow(row);
    if (!target) return;
    target->selected = selected ? 1 : 0;
    if (selected && getSelectedRowCount() == 1) anchorRow = row;
    invalidate(kAllDirty);
}

bool ListControl2::isCellEditable(int32_t /*row*/, int32_t column) const
{
    int32_t kind = getColumnKind(dataColumnFromView(column));
    return kind >= 2 && kind <= 6;
}

bool ListControl2::notify(int32_t code, ListEventInfo& info)
{
    // A commit closes the edit itself: its cancel notice is not news.
    if (committing && (code == ListNotice::kEditCancelled || code == ControlNotice::kValueChanged)) return false;
    if (code == ControlNotice::kValueChanged && info.data != nullptr) storeEdited(info);
    return ListControlDefImpl::notify(code, info);
}

void ListControl2::storeEdited(const ListEventInfo& info)
{
    DETAIL::ListRow* target = getRow(info.row);
    const int32_t column = dataColumnFromView(info.column);
    if (target == nullptr || column < 0 || column >= static_cast<int32_t>(target->cells.size())) return;
    const int32_t kind = getColumnKind(column);
    if (kind == 2) {
        const auto* edited = static_cast<const TextEditCommitRecord*>(info.data);
        target->setCellText(column, edited->text != nullptr ? edited->text : "", 2);
    } else if (kind == 3) {
        const auto* edited = static_cast<const ValueEditNoticeRecord*>(info.data);
        DETAIL::ListRow::Cell& cell = target->cells[static_cast<size_t>(column)];
        if (cell.isText())
            cell.setText(edited->value.toText());
        else
            AlphaNumericalValue::assign(cell, edited->value);
        cell.kind = 3;
    } else {
        return;
    }
    invalidate(kAllDirty);
}

void ListControl2::sortRows(const std::vector<SortKey>& criteria)
{
    endEditing(true);
    std::stable_sort(rows.begin(), rows.end(), [&criteria](const auto& a, const auto& b) {
        for (const SortKey& key : criteria) {
            auto column = static_cast<size_t>(key.column);
            if (column >= a->cells.size() || column >= b->cells.size()) continue;
            int order = a->cells[column].compare(b->cells[column]);
            if (order != 0) return key.direction == 0 ? order < 0 : order > 0;
        }
        return false;
    });
    dataChanged();
}

std::string ListControl2::getColumnTitle(int32_t column) const
{
    return column >= 0 && column < columnCount ? columnTitles[static_cast<size_t>(column)] : std::string();
}

void ListControl2::getCell(int32_t row, int32_t dataColumn, AlphaNumericalValue& value) const
{
    const DETAIL::ListRow* target = getRow(row);
    if (target && dataColumn >= 0 && dataColumn < static_cast<int32_t>(target->cells.size()))
        value = target->cells[static_cast<size_t>(dataColumn)];
}

int32_t ListControl2::getColumnKind(int32_t dataColumn) const
{
    return dataColumn >= 0 && dataColumn < columnCount ? columnKinds[static_cast<size_t>(dataColumn)] : 0;
}

int32_t ListControl2::getRowIconA(int32_t row) const
{
    const DETAIL::ListRow* target = getRow(row);
    return target ? target->iconA : -1;
}

int32_t ListControl2::getRowIconB(int32_t row) const
{
    const DETAIL::ListRow* target = getRow(row);
    return target ? target->iconB : -1;
}

bool ListControl2::isRowEnabled(int32_t row) const
{
    const DETAIL::ListRow* target = getRow(row);
    return target && target->enabled;
}

void ListControl2::setSortable(bool flag)
{
    sortable = flag ? 1 : 0;
    invalidate(kAllDirty);
}

bool ListControl2::setRowIconA(int32_t row, int32_t frame)
{
    DETAIL::ListRow* target = getRow(row);
    if (!target) return false;
    target->iconA = frame;
    invalidate(kAllDirty);
    return true;
}

bool ListControl2::setRowIconB(int32_t row, int32_t frame)
{
    DETAIL::ListRow* target = getRow(row);
    if (!target) return false;
    target->iconB = frame;
    invalidate(kAllDirty);
    return true;
}

void ListControl2::dataChanged()
{
    trimColumnWidths();
    invalidate(kAllDirty);
}

void ListControl2::endEditing(bool commit)
{
    committing = commit ? 1 : 0;
    ListControlDefImpl::endEditing(commit);
    committing = 0;
}

int32_t ListControl2::getSelectedRow() const
{
    // The anchor follows clicks, not the selection: a Ctrl click that
    // deselects moves it to a row no longer selected.
    int32_t found = -1;
    for (int32_t row = 0, count = getRowCount(); row < count; ++row) {
        if (!isRowSelected(row)) continue;
        if (found >= 0) return -1;
        found = row;
    }
    return found;
}

void ListControl2::getSelectedRows(std::vector<std::shared_ptr<DETAIL::ListRow>>& out) const
{
    for (const auto& row : rows)
        if (row->selected) out.push_back(row);
}

void ListControl2::setColumn(int32_t column, const std::string& title, int32_t width)
{
    setColumnTitle(column, title);
    setColumnWidth(column, width);
}

} // namespace OV::VUX
