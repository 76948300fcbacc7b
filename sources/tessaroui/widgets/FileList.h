#pragma once
// The browser's file list: a column that takes up the free width, columns
// that grow to their widest cell, a first row that stays on top when
// sorting, and per-column comparators of the rows' user data.

#include "vux/core/src/lists/ListControl2.h"

#include <functional>
#include <vector>

class FileList : public OV::VUX::ListControl2 {
public:
    static const char* TypeName() { return "FileList"; }
    // 0: A before B ascending, 1: after, 2: equal (the next key decides).
    using SortComparisonResult = std::function<int(const void* a, const void* b)>;

    void updateLayout() override;
    bool isColumnResizable(int32_t column) const override { return column != 0; }
    int32_t getHeaderHeight() const override { return 18; }
    void paintHeaderCell(OV::UIA::Picture& picture, int32_t column, const OV::GP::Rect& rect) override;
    void paintCell(OV::UIA::Picture& picture, int32_t row, int32_t column, const OV::GP::Rect& rect) override;
    void sortRows(const std::vector<SortKey>& criteria) override;
    void invalidate(uint32_t bits) override;
    void attach(OV::VUX::ControlParent* parent) override;

    void SetColumnComparator(int32_t column, SortComparisonResult comparator);
    // The column takes what the others leave of the view, never less than
    // the width it has now.
    void SetStretchColumn(int32_t column);
    // The other columns as wide as their widest cell at least, once the
    // rows are filled; the stretch column gives up the room.
    void FitColumnsToCells();
    void SetKeepFirstRow(bool keep) { keepFirstRow = keep; }
    // A highlighted row is drawn as a selected one (a source that is moving,
    // say); true when the state changed. Rows beyond the list are ignored.
    bool SetRowHighlighted(int32_t row, bool highlighted);
    bool IsRowHighlighted(int32_t row) const;
    void ClearHighlights() { highlightedRows.clear(); }
    int32_t GetStretchColumn() const { return stretchColumn; }

private:
    bool invalidating = false;
    int32_t fittingDepth = 0;
    int32_t stretchColumn = -1;
    int32_t stretchBaseWidth = 0;
    bool keepFirstRow = false;
    std::vector<SortComparisonResult> comparators;
    std::vector<uint8_t> highlightedRows;
};

// The column and row under a point of the list (control coordinates); true
// only when both lie inside the list's columns and rows, never on the header.
bool CellAtPoint(const OV::VUX::ListControl2& list, OV::GP::Point point, int32_t& column, int32_t& row);
// Scrolls the list vertically just enough that the whole row shows.
void RevealRow(OV::VUX::ListControl2& list, int32_t row);
