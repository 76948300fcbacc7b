/*
 * Writes a cell's value together with the kind it was written as, and ignores a column outside the
 * row instead of growing the row.
 */
#include "vux/core/src/lists/ListRow.h"

namespace OV::VUX::DETAIL {

void ListRow::setCellText(int32_t column, const std::string& text, int32_t kind)
{
    if (column < 0 || column >= static_cast<int32_t>(cells.size())) return;
    cells[column].setText(text);
    cells[column].kind = kind;
}

void ListRow::setCellFlag(int32_t column, uint8_t flag, int32_t kind)
{
    if (column < 0 || column >= static_cast<int32_t>(cells.size())) return;
    cells[column].setInt(flag);
    cells[column].kind = kind;
}

} // namespace OV::VUX::DETAIL
