#pragma once
// The list that owns its rows: the default list on its own ListData, sorted
// by its cells' values.

#include "vux/core/src/lists/ListControlDefImpl.h"
#include "vux/core/src/lists/ListData.h"

namespace OV::VUX {

class ListControl2 : public DETAIL::ListControlDefImpl, public DETAIL::ListData {
public:
    static const char* getTypeName() { return "List2"; }

    int32_t getColumnCount() const override { return columnCount; }
    int32_t getRowCount() const override { return static_cast<int32_t>(rows.size()); }
    bool isRowSelected(int32_t row) const override;
    void storeRowSelected(int32_t row, bool selected) override;
    bool isCellEditable(int32_t row, int32_t column) const override;
    bool notify(int32_t code, ListEventInfo& info) override;
    void sortRows(const std::vector<SortKey>& criteria) override;
    std::string getColumnTitle(int32_t column) const override;
    void getCell(int32_t row, int32_t dataColumn, AlphaNumericalValue& value) const override;
    int32_t getColumnKind(int32_t dataColumn) const override;
    int32_t getRowIconA(int32_t row) const override;
    int32_t getRowIconB(int32_t row) const override;
    bool isRowEnabled(int32_t row) const override;
    void setSortable(bool flag) override;
    bool setRowIconA(int32_t row, int32_t frame) override;
    bool setRowIconB(int32_t row, int32_t frame) override;
    void dataChanged() override;
    void endEditing(bool commit) override;

    void setColumn(int32_t column, const std::string& title, int32_t width);
    using ListControlDefImpl::getCellText;
    using ListData::getCellText;
    // The one selected row, else -1.
    int32_t getSelectedRow() const;
    // The selected rows' objects, in row order, after what the vector holds.
    void getSelectedRows(std::vector<std::shared_ptr<DETAIL::ListRow>>& out) const;

protected:
    // An editor's new value, into the edited cell.
    void storeEdited(const ListEventInfo& info);

    uint8_t sortingEnabled = 1;
    uint8_t committing = 0;
};

} // namespace OV::VUX
