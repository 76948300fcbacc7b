#pragma once
// A default list whose data columns are shown in an order of the user's,
// some of them hidden; the layout is kept as text ("3; 2 120, 0 -80, 1 60":
// the count, then data column and width per view position, a hidden column
// with its negated width to restore). UI thread only.

#include "vux/core/src/lists/ListControlDefImpl.h"

#include <string>
#include <vector>

namespace OV::VUX::DETAIL {

class ListControlCustomColumns : public ListControlDefImpl {
public:
    struct ColumnState {
        int32_t dataColumn = 0;
        int32_t hiddenWidth = 0; // 0 shown, else hidden with this width to restore
        bool operator==(const ColumnState&) const = default;
    };

    explicit ListControlCustomColumns(int32_t dataColumns);

    int32_t getColumnCount() const override { return static_cast<int32_t>(visibleColumns.size()); }
    int32_t viewColumnFromData(int32_t column) const override;
    int32_t dataColumnFromView(int32_t column) const override;

    std::string getColumnLayout() const;
    // False, with the layout unchanged, for a text that is not a layout of
    // this list's columns.
    bool restoreColumnLayout(const std::string& text);

    const std::vector<int32_t>& getVisibleColumns() const { return visibleColumns; }
    const std::vector<ColumnState>& getColumnStates() const { return columnStates; }

protected:
    std::vector<int32_t> visibleColumns;
    int32_t dataColumnCount = 0;
    int32_t dropColumn = -1;
    std::vector<ColumnState> columnStates;
};

} // namespace OV::VUX::DETAIL
