#pragma once
// One of the two lists of the editing page's class form: the groups of
// classes ("Info" and "Standard"), or the classes of one group. A class's
// mark tells whether the selected items carry values of it. A click chooses a row and tells the form
// (ListNotice::kRowSelected); the list only shows and selects. UI thread.

#include "tessaroui/database/AttributesContainers.h"

#include "vux/core/src/lists/ListControlDefImpl.h"

#include <string>
#include <vector>

namespace BRWS {

class DatabaseQueryResult;

class BrowserAttributeClassList : public OV::VUX::DETAIL::ListControlDefImpl {
public:
    static const char* getTypeName() { return "BrowserAttributeClassList"; }
    enum ListType : int32_t {
        kStandardGroup = 0,
        kInfoAndStandardGroups = 1,
        kStandardClasses = 2,
        kInfoClasses = 4,
    };
    struct Row {
        std::string text;
        // The class's container; none for a group.
        bool hasContainer = false;
        AttributesContainerIdentifier identifier;
        int32_t tick = 0;
    };

    void SetQueryResult(DatabaseQueryResult* result) { queryResult = result; }
    // The rows of a list type, none chosen.
    void FillClassList(int32_t type);
    void ClearRows();
    int32_t GetListType() const { return listType; }
    const std::vector<Row>& GetRows() const { return rows; }
    // Rows outside the list are ignored.
    void SetRowTick(int32_t row, int32_t tick);
    // Chooses one row alone, silently; -1 chooses none.
    void ChooseRow(int32_t row);
    int32_t GetChosenRow() const { return chosenRow; }

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    int32_t getColumnCount() const override { return 1; }
    int32_t getRowCount() const override { return static_cast<int32_t>(rows.size()); }
    bool isRowSelected(int32_t row) const override { return row >= 0 && row == chosenRow; }
    void storeRowSelected(int32_t, bool) override {}
    std::string getColumnTitle(int32_t) const override { return {}; }
    void getCell(int32_t row, int32_t dataColumn, OV::VUX::AlphaNumericalValue& value) const override;
    int32_t getColumnKind(int32_t) const override { return OV::VUX::AlphaNumericalValue::kText; }
    bool isCellEditable(int32_t, int32_t) const override { return false; }
    void updateLayout() override;
    void paintCell(OV::UIA::Picture& picture, int32_t row, int32_t column, const OV::GP::Rect& rect) override;

private:
    void addContainerRow(const AttributesContainerBase* container);

    DatabaseQueryResult* queryResult = nullptr;
    std::vector<Row> rows;
    int32_t listType = -1;
    int32_t chosenRow = -1;
    int32_t layoutDepth = 0;
};

} // namespace BRWS
