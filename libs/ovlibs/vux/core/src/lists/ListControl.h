/*
 * Declares the list with its rows, per-column arrays and tracking state, and the notices it sends.
 * Rows are reached by index, and the index methods check the range and return false, an empty
 * text, 0 or nothing done when it is wrong. The mode setters only store a value; they neither
 * repaint nor touch the current selection. User input comes in through onEvent and goes out as a
 * notice with a SimpleListEventInfo. A derived list can change how rows look by overriding
 * paintRow.
 */
#pragma once
// The self-contained list: up to 48 text columns over rows it owns, single or
// multiple selection with Shift ranges, Ctrl toggles and a rubber band, column
// resizing and sorting from the header, row icons, drags out and drops in.
// The dialogs' lists derive from it. UI thread only.

#include "vux/core/src/controls/ScrollablePaneControl.h"
#include "vux/core/src/detail/TextPanelItem.h"
#include "vux/resource/ResourceRef.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace OV::UIA {
class Picture;
struct MouseButtonRecord;
}

namespace OV::VUX {

class PictureManager;

namespace SimpleListNotice {
constexpr int32_t kPointer = 100101;
constexpr int32_t kDragStart = 100102;
constexpr int32_t kDragEnded = 100103;
// The listener's answer counts here: a false result refuses the row as a drop target.
constexpr int32_t kDragOver = 100104;
constexpr int32_t kDrop = 100105;
constexpr int32_t kRowSelected = 100106;
// Row -1 means the whole selection was cleared by a press on the empty space.
constexpr int32_t kRowDeselected = 100107;
// Comes from a press on a row that was already selected, not from the press that selects it.
constexpr int32_t kRowActivated = 100108;
constexpr int32_t kEditEnded = 100109;
constexpr int32_t kColumnResized = 100111;
constexpr int32_t kSorted = 100112;
} // namespace SimpleListNotice

// Travels with a notice; -1 in row or column means that none applies.
struct SimpleListEventInfo {
    // The window or drag event behind the notice, not the notice's own code; 0 when setRowSelected
    // or deselectAll reports a change.
    int32_t code = 0;
    void* event = nullptr;
    int32_t row = -1;
    int32_t column = -1;
    uint8_t onHeader = 0;
    uint8_t onIcon = 0;
};

class ListControl : public ScrollablePaneControl {
public:
    static constexpr int32_t kMaxColumns = 48;
    static const char* getTypeName() { return "List"; }

    // Held through a unique_ptr, so sorting swaps pointers instead of 96 strings, and a Row stays
    // at its address while the vector grows.
    struct Row {
        std::array<std::string, kMaxColumns> cells;
        std::array<std::string, kMaxColumns> sortKeys;
        int64_t userData = 0;
        uint8_t selected = 0;
        // Rises with each selection and is 0 while unselected. Deselecting a row leaves a gap, so
        // the numbers give an order and not a count.
        int32_t selectionOrder = 0;
        int32_t rowValue = 0;
    };

    ListControl();
    ~ListControl() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(ControlParent* parent) override;
    void detach() override;
    void draw(UIA::Picture& picture) override;
    void invalidate(uint32_t bits) override;
    void getContentSize(int32_t& width, int32_t& height) override;
    // One line step of the vertical scrolling is one row with its gap.
    int32_t getVerticalLineStep() override { return rowPitch(); }

    // Appends a row of empty cells; its index.
    int32_t addRow();
    void clearRows();
    void removeRow(int32_t row);
    int32_t getRowCount() const { return static_cast<int32_t>(rows.size()); }
    void setColumn(int32_t column, const std::string& title, int32_t width);
    void setColumnWidth(int32_t column, int32_t width);
    void setColumnMinimumWidth(int32_t column, int32_t width);
    int32_t getColumnWidth(int32_t column) const;
    int32_t getColumnSortDirection(int32_t column) const;
    bool setCellText(int32_t row, int32_t column, const char* text, const char* sortKey);
    std::string getCellText(int32_t row, int32_t column) const;
    bool setRowData(int32_t row, int64_t value);
    bool setRowValue(int32_t row, int32_t value);
    int64_t getRowData(int32_t row) const;
    int32_t getRowValue(int32_t row) const;
    void setRowSelected(int32_t row, bool selected, bool notify, bool onIcon);
    bool isRowSelected(int32_t row) const;
    void deselectAll(bool notify);
    std::vector<int32_t> getSelectedRows() const;
    // By the column's current direction; no notice, no repaint.
    void sortByColumn(int32_t column);
    bool scrollToRow(int32_t row, bool centre);
    // The row, column and icon under a point of the control.
    void hitTest(GP::Point point, int32_t& row, int32_t& column, bool& onHeader, bool& onIcon) const;
    int32_t getRowHeight() const;
    // A hidden header has height 0, which lets layout, hit test and painting use the same sums in
    // both cases.
    int32_t getHeaderHeight() const { return headerHidden != 0 ? 0 : getRowHeight(); }
    int32_t getColumnLeft(int32_t column) const;

    void setSelectionMode(int32_t mode) { selectionMode = mode; }
    void setSortOnHeaderClick(bool on) { sortOnHeaderClick = on ? 1 : 0; }
    void setHeaderHidden(bool hidden) { headerHidden = hidden ? 1 : 0; }
    void setRowsDraggable(bool on) { rowsDraggable = on ? 1 : 0; }
    void setAcceptsDrops(bool on) { acceptsDrops = on ? 1 : 0; }
    void setFirstSortedRow(int32_t row) { firstSortedRow = row; }
    void setIconPictureIdA(uint32_t id) { iconPictureIdA = id; }
    void setIconPictureIdB(uint32_t id) { iconPictureIdB = id; }
    uint32_t getIconPictureIdA() const { return iconPictureIdA; }
    bool hasIconPictureA() const { return iconPictureA.get() != nullptr; }
    DETAIL::TextPanelItem& getCellItem() { return cellItem; }
    DETAIL::TextPanelItem& getHeaderItem() { return headerItem; }
    int32_t getAnchorRow() const { return anchorRow; }
    int32_t getDropRow() const { return dropRow; }
    int32_t getAutoScroll() const { return autoScroll; }
    int32_t getCursorState() const { return cursorState; }

protected:
    bool send(int32_t code, int32_t cause, void* event, int32_t row, int32_t column, bool onHeader = false,
              bool onIcon = false);
    // Distance from one row's top to the next; use getRowHeight for the painted part alone.
    int32_t rowPitch() const { return getRowHeight() + rowSpacing; }
    int32_t iconAreaWidth() const;
    int32_t textWidth(const std::string& text) const;
    bool cancelTracking();
    bool handleButton(UIA::MouseButtonRecord& mouse);
    bool handleMouseMove(GP::Point point, bool shift, int32_t code, void* event);
    void updateRubberBand(bool extend);
    bool onDivider(int32_t x, int32_t& column) const;
    // The row's painter: background, icons, cells.
    virtual void paintRow(UIA::Picture& picture, int32_t row, const GP::Rect& rect);
    void paintHeader(UIA::Picture& picture);

    DETAIL::TextPanelItem headerItem;
    DETAIL::TextPanelItem cellItem;
    // 0 allows no selection, 1 a single row, 2 several.
    int32_t selectionMode = 1;
    uint8_t drawOption = 0;
    uint8_t sortOnHeaderClick = 1;
    uint8_t headerHidden = 0;
    uint8_t rowsDraggable = 0;
    uint8_t acceptsDrops = 0;
    int32_t firstSortedRow = 0;
    int32_t rowSpacing = 2;
    int32_t columnSpacing = 3;
    int32_t iconGap = 1;
    uint32_t iconPictureIdA = 0;
    DETAIL::ResourceRef<UIA::Picture, PictureManager> iconPictureA;
    uint32_t iconPictureIdB = 0;
    DETAIL::ResourceRef<UIA::Picture, PictureManager> iconPictureB;
    uint32_t selectionColour = 0x80000080;
    uint32_t textColour = 0x80FFFFFF;
    uint32_t rubberColour = 0xC0000000;
    uint32_t gridColour = 0xFF808080;
    std::vector<std::unique_ptr<Row>> rows;
    // Pixels, or -1 for a column that is not there.
    std::array<int32_t, kMaxColumns> columnWidths{};
    std::array<int32_t, kMaxColumns> columnMinimumWidths{};
    // 1 or -1, used as a factor on the comparison result.
    std::array<int32_t, kMaxColumns> columnSortDirection{};
    std::array<int32_t, kMaxColumns> columnEditable{};
    std::array<std::string, kMaxColumns> headerTexts;
    // 0 is the plain state, 1 over the header, 2 at a divider or while resizing, 4 during a rubber
    // band.
    int32_t cursorState = 0;
    int32_t editRow = -1;
    int32_t editColumn = -1;
    // The row a Shift range starts from, or -1. It follows the latest selected row and is dropped
    // when that row is deselected or the list is sorted.
    int32_t anchorRow = -1;
    // The row painted with the drop mark; dragOverRow is the candidate of the current drag event
    // and is copied here once the listener has answered.
    int32_t dropRow = -1;
    int32_t dragOverRow = -1;
    int32_t resizeColumn = -1;
    int32_t resizeStartWidth = 0;
    // resizeStartWidth and this point stay fixed during a resize, and the new width is worked out
    // from both.
    GP::Point resizePressPoint;
    // Pixels per tick, signed like the scroll offset; 0 is off.
    int32_t autoScroll = 0;
    // Set by a press that may become a drag; the next move consumes it.
    uint8_t pressArmed = 0;
    uint8_t rubberBand = 0;
    // Both corners are in control coordinates, so scrolling has to correct them.
    GP::Point rubberStart;
    GP::Point rubberCurrent;
    // Source of selectionOrder; goes back to 0 when the whole selection is cleared.
    int32_t selectionCounter = 0;
};

} // namespace OV::VUX
