#pragma once
// The results area's page for editing several database items: the names of
// the items being edited, one row each, read-only and never selected. The
// rows are the owner's vector of item ids.

#include "tessaroui/widgets/BrowserResultsList.h"
#include "tessaroui/widgets/ListControlFitCustomColumns.h"

#include <cstdint>
#include <string>
#include <vector>

namespace BRWS {

class BrowserMultisaveList : public ListControlFitCustomColumns, public BrowserListData {
public:
    static const char* getTypeName() { return "BrowserMultisaveList"; }

    BrowserMultisaveList();

    void attach(OV::VUX::ControlParent* parent) override;

    // Not owned; null shows no rows.
    void SetItemIds(const std::vector<int32_t>* ids) { itemIds = ids; }
    int32_t GetItemAt(int32_t row) const override;

    int32_t getRowCount() const override;
    bool isRowSelected(int32_t) const override { return false; }
    void storeRowSelected(int32_t, bool) override {}
    bool isCellEditable(int32_t, int32_t) const override { return false; }
    std::string getColumnTitle(int32_t dataColumn) const override;
    void getCell(int32_t row, int32_t dataColumn, OV::VUX::AlphaNumericalValue& value) const override;
    int32_t getColumnKind(int32_t dataColumn) const override;
    void getCellText(int32_t row, int32_t column, std::string& text) const override;

private:
    const std::vector<int32_t>* itemIds = nullptr;
};

} // namespace BRWS
