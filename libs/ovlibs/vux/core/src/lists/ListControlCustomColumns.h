#pragma once
// A default list whose data columns are shown in an order of the user's,
// who drags header cells to move them; some may be hidden. The layout is kept
// as text ("3 2 120 0 -80 1 60 ": the count, then data column and width per
// position, a hidden column with its negated width to restore). UI thread only.

#include "uia/DragDropData.h"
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

    // What a header drag carries: the list it started from and its view column.
    class tDragFormat : public UIA::DragDropData {
    public:
        static constexpr const char* kFormatName = "private.vux.ListControlCustomColumns";
        // Registered once, on first use.
        static int32_t formatTag();
        tDragFormat(ListControlCustomColumns* list, int32_t column)
            : DragDropData(formatTag()), source(list), column(column)
        {
        }
        ListControlCustomColumns* source;
        int32_t column;
    };

    explicit ListControlCustomColumns(int32_t dataColumns);

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void draw(UIA::Picture& picture) override;
    bool notify(int32_t code, ListEventInfo& info) override;
    bool canStartDrag(const UIA::MouseButtonRecord& press) override;
    bool cellHandlesPress(int32_t row, int32_t column) const override;

    // Moves view column from to stand before position to; the widths and the
    // sort keys go with their columns.
    void moveColumn(int32_t from, int32_t to);
    // False when nothing changed: already so, or the last shown column.
    bool setColumnShown(int32_t dataColumn, bool show);
    bool isColumnShown(int32_t dataColumn) const { return viewColumnFromData(dataColumn) >= 0; }
    int32_t getDropColumn() const { return dropColumn; }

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
    // The header drags of this list, from the drag's payload.
    tDragFormat* ownHeaderDrag(const UIA::Event* drag) const;
    void rebuildVisibleColumns();
    std::vector<SortKey> sortKeysByData() const;
    void setSortKeysByData(const std::vector<SortKey>& keys);

    std::vector<int32_t> visibleColumns;
    int32_t dataColumnCount = 0;
    int32_t dropColumn = -1;
    std::vector<ColumnState> columnStates;
};

} // namespace OV::VUX::DETAIL
