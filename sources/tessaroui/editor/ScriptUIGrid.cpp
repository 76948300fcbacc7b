/*
 * Keeps the occupancy of a panel's cells in one flat array, column after column with kMaxRows
 * entries each, so a cell's place does not depend on the current row count. Reset comes first,
 * because lookups, searches and fills all stop at the row count it sets. The queries reserve
 * nothing: a layout asks for a free area and then calls Fill.
 */
#include "tessaroui/editor/ScriptUIGrid.h"

#include <algorithm>

void ScriptUIGrid::Reset(int32_t rowSetting)
{
    cells_.fill(0);
    // A setting of 5 gives 10 rows; 12 is cut to 8 and gives 16.
    rows_ = rowSetting >= 1 ? 2 * std::min(rowSetting, kMaxRows / 2) : 6;
}

int32_t ScriptUIGrid::GetTag(int32_t column, int32_t row) const
{
    if (column < 0 || column >= kColumns || row < 0 || row >= rows_)
        return 0;
    return cells_[static_cast<size_t>(column * kMaxRows + row)];
}

bool ScriptUIGrid::IsAreaFree(int32_t column, int32_t row, int32_t width, int32_t height) const
{
    if (width < 1)
        return height < 1;
    if (height < 1)
        return true;
    if (column < 0 || row < 0 || column + width > kColumns || row + height > rows_)
        return false;
    for (int32_t c = column; c < column + width; ++c)
        for (int32_t r = row; r < row + height; ++r)
            if (cells_[static_cast<size_t>(c * kMaxRows + r)] != 0)
                return false;
    return true;
}

bool ScriptUIGrid::FindFreeArea(int32_t width, int32_t height, int32_t& column, int32_t& row) const
{
    for (int32_t r = 0; r < rows_; ++r) {
        for (int32_t c = 0; c < kColumns; ++c) {
            if (IsAreaFree(c, r, width, height)) {
                column = c;
                row = r;
                return true;
            }
        }
    }
    return false;
}

void ScriptUIGrid::Fill(int32_t column, int32_t row, int32_t width, int32_t height, int32_t tag)
{
    // Clipped, not refused: column 5 with width 3 writes column 5 only. Tags already there are
    // overwritten.
    for (int32_t c = std::max(column, 0); c < std::min(column + width, kColumns); ++c)
        for (int32_t r = std::max(row, 0); r < std::min(row + height, rows_); ++r)
            cells_[static_cast<size_t>(c * kMaxRows + r)] = tag;
}

void ScriptUIGrid::Clear(int32_t column, int32_t row, int32_t width, int32_t height)
{
    Fill(column, row, width, height, 0);
}

int32_t ScriptUIGrid::UsedUIRows() const
{
    int32_t last = 0;
    for (int32_t c = 0; c < kColumns; ++c)
        for (int32_t r = 0; r < rows_; ++r)
            if (cells_[static_cast<size_t>(c * kMaxRows + r)] != 0)
                last = std::max(last, r);
    // A last occupied row of 4 gives 3 UI rows; an empty grid gives 1.
    return std::min(last / 2 + 1, kMaxRows / 2);
}
