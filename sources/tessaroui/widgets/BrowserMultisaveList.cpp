/*
 * Lists the names of the items in a vector it only points to. Each cell is fetched from the
 * database when asked for, going from row to item id through GetItemAt and from there to text
 * through ItemCellText. The owner must keep the vector alive while it is set here, and a change in
 * its size shows in the next row count.
 */
#include "tessaroui/widgets/BrowserMultisaveList.h"

#include "tessaroui/widgets/BrowserListColumns.h"
#include "tessaroui/widgets/ListScrollBars.h"

namespace BRWS {

BrowserMultisaveList::BrowserMultisaveList() : ListControlFitCustomColumns(1) {}

void BrowserMultisaveList::attach(OV::VUX::ControlParent* parent)
{
    ListControlFitCustomColumns::attach(parent);
    SetFitColumn(kColumnName);
    SetupListScrollBars(*this, BrowserLook::kDefaultPaneColour);
    setVerticalScrollBarMode(2);
    setHorizontalScrollBarMode(2);
    setDefaultRowHeight(16);
    const BrowserColumnDefinition& name = BrowserColumnTable()[kColumnName];
    HoldFitGuard(true);
    setColumnMinimumWidth(0, name.minimumWidth);
    setColumnShown(kColumnName, true);
    setColumnWidth(0, name.defaultWidth);
    HoldFitGuard(false);
    updateLayout();
}

int32_t BrowserMultisaveList::getRowCount() const
{
    return itemIds != nullptr ? int32_t(itemIds->size()) : 0;
}

int32_t BrowserMultisaveList::GetItemAt(int32_t row) const
{
    // A row outside the vector gives -1, for which ItemCellText returns an empty name, so getCell
    // needs no range check.
    return row >= 0 && row < getRowCount() ? (*itemIds)[size_t(row)] : -1;
}

std::string BrowserMultisaveList::getColumnTitle(int32_t dataColumn) const
{
    return dataColumn == kColumnName ? BrowserColumnTable()[kColumnName].header : "";
}

void BrowserMultisaveList::getCell(int32_t row, int32_t dataColumn, OV::VUX::AlphaNumericalValue& value) const
{
    value.type = OV::VUX::AlphaNumericalValue::kText;
    value.text.clear();
    if (dataColumn == kColumnName)
        value.text = ItemCellText(GetItemAt(row), kColumnName);
}

int32_t BrowserMultisaveList::getColumnKind(int32_t) const { return OV::VUX::AlphaNumericalValue::kText; }

void BrowserMultisaveList::getCellText(int32_t row, int32_t column, std::string& text) const
{
    OV::VUX::AlphaNumericalValue value;
    // Callers give a position in the view, while getCell wants the data column.
    getCell(row, dataColumnFromView(column), value);
    text = value.text;
}

} // namespace BRWS
