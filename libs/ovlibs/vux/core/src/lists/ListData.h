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

    void setRowCount(int32_t count, bool keepRows);
    void setColumnCount(int32_t count);
    void setColumnTitle(int32_t column, const std::string& title);
    void setColumnKind(int32_t column, int32_t kind);
    void setColumnEditMode(int32_t column, int32_t mode);
    bool setCellText(int32_t row, int32_t column, const std::string& text);
    void setRowUserData(int32_t row, int64_t value);

    ListRow* getRow(int32_t row) const;

protected:
    std::shared_ptr<ListRow> makeRow() const;

    std::vector<std::shared_ptr<ListRow>> rows;
    int32_t columnCount = 0;
    std::vector<std::string> columnTitles;
    std::vector<int32_t> columnKinds;
};

} // namespace OV::VUX::DETAIL
