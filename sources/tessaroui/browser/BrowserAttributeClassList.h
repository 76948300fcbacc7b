#pragma once
// One of the two lists of the editing page's class form: the groups of
// classes ("Info", "Standard" and "User"), or the classes of one group. A
// class's mark tells whether the selected items carry values of it. A click
// chooses a row and tells the form (ListNotice::kRowSelected). The user's
// classes end with "(Create new ...)", which names a new class in place;
// made, the new class is chosen. UI thread.

#include "tessaroui/browser/BrowserAttributeRowsList.h"
#include "tessaroui/database/AttributesContainers.h"

#include <string>
#include <vector>

namespace BRWS {

class DatabaseQueryResult;

class BrowserAttributeClassList : public BrowserAttributeRowsList {
public:
    static const char* getTypeName() { return "BrowserAttributeClassList"; }
    enum ListType : int32_t {
        kStandardGroup = 0,
        kInfoAndStandardGroups = 1,
        kStandardClasses = 2,
        kUserClasses = 3,
        kInfoClasses = 4,
    };
    struct Row {
        std::string text;
        // The class's container; none for a group.
        bool hasContainer = false;
        AttributesContainerIdentifier identifier;
        int32_t tick = 0;
        bool createsClass = false;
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
    int32_t getRowCount() const override { return static_cast<int32_t>(rows.size()); }
    bool isRowSelected(int32_t row) const override { return row >= 0 && row == chosenRow; }
    void storeRowSelected(int32_t, bool) override {}
    void paintCell(OV::UIA::Picture& picture, int32_t row, int32_t column, const OV::GP::Rect& rect) override;
    bool IsCreateRow(int32_t row) const override;

protected:
    std::string RowText(int32_t row) const override;
    // The registry makes the class; a refusal is told in a message box.
    void OnNameTyped(const std::string& name) override;

private:
    void addContainerRow(const AttributesContainerBase* container);

    DatabaseQueryResult* queryResult = nullptr;
    std::vector<Row> rows;
    int32_t listType = -1;
    int32_t chosenRow = -1;
};

} // namespace BRWS
