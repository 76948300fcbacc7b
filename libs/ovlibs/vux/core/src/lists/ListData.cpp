/*
 * Keeps a list's rows and columns in step: a new column count resizes each row's cells, the titles
 * and the kinds together. A change to the number of rows or columns first ends a running edit,
 * then alters the vectors, then calls dataChanged. Row access by index goes through getRow, which
 * turns a bad index into null.
 */
#include "vux/core/src/lists/ListData.h"

#include <algorithm>

namespace OV::VUX::DETAIL {

std::shared_ptr<ListRow> ListData::makeRow() const
{
    auto row = std::make_shared<ListRow>();
    row->cells.resize(static_cast<size_t>(columnCount));
    return row;
}

ListRow* ListData::getRow(int32_t row) const
{
    if (row < 0 || row >= static_cast<int32_t>(rows.size())) return nullptr;
    return rows[static_cast<size_t>(row)].get();
}

int32_t ListData::addRow()
{
    endEditing(true);
    rows.push_back(makeRow());
    dataChanged();
    return static_cast<int32_t>(rows.size()) - 1;
}

void ListData::clearRows()
{
    setRowCount(0, false);
}

int64_t ListData::getRowUserData(int32_t row) const
{
    const ListRow* target = getRow(row);
    return target != nullptr ? target->userData : 0;
}

std::string ListData::getCellText(int32_t row, int32_t column) const
{
    const ListRow* target = getRow(row);
    if (target == nullptr || column < 0 || column >= static_cast<int32_t>(target->cells.size())) return {};
    return target->cells[static_cast<size_t>(column)].toText();
}

void ListData::setRowCount(int32_t count, bool keepRows)
{
    // Comes before any row is touched, because the shrink below can drop the row being edited.
    endEditing(true);
    count = std::max(count, 0);
    auto size = static_cast<size_t>(count);
    if (size < rows.size()) {
        // Going from 5 rows to 3 keeps rows 0 to 2 when keepRows is set, and otherwise leaves
        // three new empty rows.
        if (keepRows) rows.resize(size);
        else {
            rows.clear();
            for (size_t i = 0; i < size; ++i) rows.push_back(makeRow());
        }
    } else if (keepRows) {
        while (rows.size() < size) {
            rows.push_back(makeRow());
            dataChanged();
        }
    } else {
        while (rows.size() < size) rows.push_back(makeRow());
    }
    for (auto& row : rows) row->cells.resize(static_cast<size_t>(columnCount));
    dataChanged();
}

void ListData::setColumnCount(int32_t count)
{
    endEditing(true);
    columnCount = std::max(count, 0);
    auto size = static_cast<size_t>(columnCount);
    for (auto& row : rows) row->cells.resize(size);
    columnTitles.resize(size);
    // Columns already present keep their kind; added ones start as kind 1.
    columnKinds.resize(size, 1);
    dataChanged();
}

void ListData::setColumnTitle(int32_t column, const std::string& title)
{
    if (column < 0) return;
    // A title past the end creates the columns up to it: column 4 in a list of 2 columns makes 5.
    if (column >= columnCount) setColumnCount(column + 1);
    columnTitles[static_cast<size_t>(column)] = title;
    dataChanged();
}

void ListData::setColumnKind(int32_t column, int32_t kind)
{
    if (column >= 0 && column < columnCount) columnKinds[static_cast<size_t>(column)] = kind;
}

void ListData::setColumnEditMode(int32_t column, int32_t mode)
{
    setColumnKind(column, mode == 0 ? 1 : (mode == 1 ? 2 : 3));
}

bool ListData::setCellText(int32_t row, int32_t column, const std::string& text)
{
    ListRow* target = getRow(row);
    if (!target || column < 0 || column >= columnCount) return false;
    // The cell stores the kind it was written with, so a later setColumnKind does not alter it.
    target->setCellText(column, text, columnKinds[static_cast<size_t>(column)]);
    dataChanged();
    return true;
}

void ListData::setRowUserData(int32_t row, int64_t value)
{
    if (ListRow* target = getRow(row)) target->userData = value;
}

} // namespace OV::VUX::DETAIL
