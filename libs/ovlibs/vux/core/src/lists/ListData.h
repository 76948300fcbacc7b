#pragma once
// The rows, cells, titles and kinds of a list that owns its data. Every row
// has columnCount cells and every column a title and a kind.

#include "vux/core/src/lists/ListRow.h"

#include <memory>
#include <string>
#include <vector>

namespace OV::VUX::DETAIL {

class ListData {
public:
    virtual ~ListData() = default;
    virtual void dataChanged() {}
    virtual void endEditing(bool commit) = 0;

    // Appends a row of empty cells; answers its index.
    int32_t addRow();
    void clearRows();
    void setRowCount(int32_t count, bool keepRows);
    void setColumnCount(int32_t count);
    void setColumnTitle(int32_t column, const std::string& title);
    void setColumnKind(int32_t column, int32_t kind);
    void setColumnEditMode(int32_t column, int32_t mode);
    bool setCellText(int32_t row, int32_t column, const std::string& text);
    void setRowUserData(int32_t row, int64_t value);

    ListRow* getRow(int32_t row) const;
    // 0 for a row that is not there.
    int64_t getRowUserData(int32_t row) const;
    // Empty for a cell that is not there.
    std::string getCellText(int32_t row, int32_t column) const;

protected:
    std::shared_ptr<ListRow> makeRow() const;

    std::vector<std::shared_ptr<ListRow>> rows;
    int32_t columnCount = 0;
    std::vector<std::string> columnTitles;
    std::vector<int32_t> columnKinds;
};

} // namespace OV::VUX::DETAIL
