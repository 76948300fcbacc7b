#pragma once
// The engine of the grid-shaped lists: column widths, the focus cell, the
// selection rules, keyboard navigation, the edit state and the sort keys. It
// owns no cell data; row and column counts and the selection flags come from
// the classes built on it. UI thread only.

#include "uia/DropSource.h"
#include "uia/Event.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/detail/ScrollablePane.h"
#include "vux/core/src/lists/ListEvents.h"

#include <map>
#include <vector>

namespace OV::UIA {
struct KeyRecord;
struct MouseButtonRecord;
struct MouseMoveRecord;
}

namespace OV::VUX::DETAIL {

// The list is the pane's host and content; its inner form holds the in-place
// editors, laid over the cells and scrolled with them.
class ListControlBase : public ScrollablePane,
                        public ControlListener,
                        public SubFormControl,
                        public UIA::DropSource {
public:
    struct SortKey {
        int32_t column = 0;
        int32_t direction = 0; // 0 ascending, 1 descending
        bool operator==(const SortKey&) const = default;
    };

    ListControlBase();

    using SubFormControl::handleEvent;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void getContentSize(int32_t& width, int32_t& height) override;

    // The pane's host.
    void attach(ControlParent* parent) override;
    void detach() override;
    void setRect(const GP::Rect& rect) override;
    bool isTransparent() const override { return Control::isTransparent(); }
    bool getOpaqueRegion(GP::Region& region) const override { return Control::getOpaqueRegion(region); }
    // The list's body, then the editors over it.
    bool paint(UIA::Picture& picture, const GP::Region& region) override;
    // The Control record only; subclasses nest the pane's record.
    bool load(GP::Stream& stream) override { return Control::load(stream); }
    bool save(GP::Stream& stream) override { return Control::save(stream); }
    Form* createForm() override;
    void captureMouse() override { Control::captureMouse(); }
    bool hasCapture() const override { return Control::hasCapture(); }
    void releaseMouse() override;
    void addTimer(int32_t timerId, int32_t skip) override { startTimer(timerId, skip); }
    void cancelTimer(int32_t timerId) override { Control::cancelTimer(timerId); }
    void invalidatePane() override { invalidate(0); }
    bool setPartPicture(PanelItem& item, uint32_t pictureId) override;
    void updateLayout() override;
    void setScrollPosition(GP::Point offset, bool exact) override;

    // Events of the list's own editors.
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // A press on a cell, away from a column divider.
    bool canStartDrag(const UIA::MouseButtonRecord& press) override;

    virtual int32_t getColumnWidth(int32_t column) const;
    virtual int32_t getRowHeight(int32_t row) const;
    virtual bool startEditing(int32_t row, int32_t column);
    virtual void endEditing(bool commit);
    // With notify, 100110 carries what ended the edit: its event code and record.
    virtual void stopEditing(bool notify, int32_t reason, void* event);
    void stopEditing(bool notify) { stopEditing(notify, 0, nullptr); }
    void stopEditing() override { stopEditing(false); }
    virtual int32_t getOptimalColumnWidth(int32_t column) { (void)column; return defaultColumnWidth; }
    virtual int32_t getColumnCount() const { return 0; }
    virtual int32_t getRowCount() const { return 0; }
    // False where a cell shows no text (a row icon's place).
    virtual bool hasCellText(int32_t /*row*/, int32_t /*column*/) const { return true; }
    virtual bool isHeaderVisible() const { return true; }
    virtual bool isColumnResizable(int32_t /*column*/) const { return true; }
    virtual bool isRowResizable(int32_t /*row*/) const { return true; }
    virtual int32_t getHeaderHeight() const { return defaultRowHeight; }
    virtual int32_t getHeaderSpacing() const { return 0; }
    virtual bool isSortable(int32_t /*column*/) const { return false; }
    virtual int32_t normalizeRowHeight(int32_t /*row*/, int32_t height) const { return height; }
    virtual int32_t normalizeColumnWidth(int32_t column, int32_t width) const;
    virtual bool isCellEditable(int32_t /*row*/, int32_t /*column*/) const { return true; }
    // Cursors of the frame's table; -1 without a frame.
    virtual int32_t getRowResizeCursor() const { return frameCursor(7); }
    virtual int32_t getColumnResizeCursor() const { return frameCursor(9); }
    virtual int32_t getNormalCursor() const { return frameCursor(0); }
    virtual bool notify(int32_t code, ListEventInfo& info);
    virtual bool cellHandlesPress(int32_t /*row*/, int32_t /*column*/) const { return true; }
    virtual bool acceptsDropOnCell(int32_t /*row*/, int32_t /*column*/) const { return true; }
    virtual int32_t getRowSpacing() const { return 5; }
    virtual int32_t getColumnSpacing() const { return 5; }
    virtual bool routeEventsToInnerFormFirst(int32_t /*code*/, void* /*event*/) { return true; }
    virtual bool stopWhenInnerFormHandled(int32_t /*code*/, void* /*event*/) { return true; }
    virtual bool selectCell(int32_t row, int32_t column, bool ctrl, bool shift, bool activate);
    virtual void setRowSelected(int32_t row, bool selected, bool announce);
    virtual void storeRowSelected(int32_t row, bool selected) = 0;
    virtual bool isRowSelected(int32_t row) const = 0;
    virtual int32_t getSelectedRowCount() const;
    virtual bool isMultipleSelection() const { return false; }
    virtual bool isSelectable() const { return true; }
    virtual void sortRows(const std::vector<SortKey>& /*criteria*/) {}
    // How a drop shows: 1 a line above the row, 2 the whole row.
    virtual int32_t getDropMarker() const { return 1; }

    virtual bool handleMousePress(const UIA::MouseButtonRecord& /*mouse*/) { return false; }
    virtual bool handleMouseMove(const UIA::MouseMoveRecord& /*mouse*/) { return false; }
    // The list's key handling; false for keys it leaves alone.
    bool handleNavigationKey(const UIA::KeyRecord& key);
    void setColumnWidth(int32_t column, int32_t width);
    // As setColumnWidth, for the row map, without a notice.
    void setRowHeight(int32_t row, int32_t height);
    bool hasMultipleSelection() const;
    // Every selected row deselected, in row order; the anchor and focus stay.
    void deselectAll(bool notify);
    // Also forgets the focus cell: the next key starts afresh.
    void clearSelection(bool notify);
    int32_t clampColumn(int32_t column) const;
    int32_t clampRow(int32_t row) const;
    // The row or column under a point of the control, not clamped.
    int32_t getRowAt(int32_t y) const;
    int32_t getColumnAt(int32_t x) const;
    void setColumnMinimumWidth(int32_t column, int32_t width) { columnMinimumWidths[column] = width; }
    void setDefaultRowHeight(int32_t height) { defaultRowHeight = height; }
    void setDefaultColumnWidth(int32_t width) { defaultColumnWidth = width; }
    void trimColumnWidths();
    void setSortColumn(int32_t column, int32_t direction);
    void setRevealSelection(bool reveal) { revealRowOnSelect = reveal ? 1 : 0; }
    void setPaintPastLastRow(bool paint) { paintPastLastRow = paint ? 1 : 0; }
    void selectRow(int32_t row, bool selected, bool announce);
    void ensureRowVisible(int32_t row);
    void ensureCellVisible(int32_t row, int32_t column);
    // Lays an editor over the cell, shown, enabled and focusable.
    void placeEditor(Control& editor, int32_t row, int32_t column);

    // Content coordinates of a cell; row -1 is the header.
    GP::Rect getCellRect(int32_t row, int32_t column) const;
    int32_t getColumnLeft(int32_t column) const;
    int32_t getRowTop(int32_t row) const;
    // The row at a content y, clamped to the rows; 0 without rows.
    int32_t rowAtY(int32_t y) const;
    // The same, not clamped.
    int32_t rowIndexAt(int32_t y) const;
    int32_t columnAtX(int32_t x) const;
    int32_t getColumnMinimumWidth(int32_t column) const;

    bool isEditing() const { return editing != 0; }
    int32_t getEditRow() const { return editRow; }
    int32_t getEditColumn() const { return editColumn; }
    int32_t getFocusRow() const { return focusRow; }
    int32_t getFocusColumn() const { return focusColumn; }
    const std::vector<SortKey>& getSortKeys() const { return sortKeys; }
    int32_t getDefaultColumnWidth() const { return defaultColumnWidth; }
    int32_t getDefaultRowHeight() const { return defaultRowHeight; }
    bool hasStoredColumnWidth(int32_t column) const { return columnWidths.count(column) != 0; }

protected:
    bool sendNotice(int32_t code, int32_t row, int32_t column, int32_t trigger = 0, void* data = nullptr);
    // Ends a drag over the list.
    static constexpr int32_t kDragEnded = 1302;

    GP::Point toContent(int32_t x, int32_t y) const;
    int32_t frameCursor(int32_t index) const;
    // The height of the header above the rows; 0 while it is hidden.
    int32_t getHeaderBand() const { return isHeaderVisible() ? getHeaderHeight() : 0; }
    // The cell under a point of the control: row -1 in the header, (-1, -1)
    // outside the view; not clamped.
    void cellAt(GP::Point point, int32_t& row, int32_t& column) const;
    // The editors' place: the content origin and the rows' area, in the
    // control's own coordinates.
    void placeInnerForm();
    virtual bool handleDrag(int32_t event, UIA::Event* drag);
    // The drop position for a cell and the pointer; false when not acceptable.
    bool resolveDrop(GP::Point point, int32_t& row, int32_t& column) const;
    // Distance-driven autoscroll step near a view edge, 0 elsewhere.
    static int32_t edgeStep(int32_t position, int32_t low, int32_t high);

    GP::Point dragPress;
    GP::Point innerOrigin;
    GP::Rect innerViewport;
    GP::Point innerScroll;

    std::vector<SortKey> sortKeys;
    uint8_t editing = 0;
    int32_t editColumn = -1;
    int32_t editRow = -1;
    std::map<int32_t, int32_t> columnWidths;
    std::map<int32_t, int32_t> rowHeights;
    int32_t defaultColumnWidth = 100;
    int32_t defaultRowHeight = 20;
    int32_t resizeMode = 0;
    int32_t resizeIndex = 0;
    uint8_t leftButtonDown = 0;
    uint8_t pressedOnCell = 0;
    int32_t anchorColumn = 0;
    int32_t anchorRow = 0;
    int32_t focusColumn = 0;
    int32_t focusRow = 0;
    int32_t dragOverRow = 0;
    int32_t horizontalAutoScroll = 0;
    int32_t verticalAutoScroll = 0;
    // A drag begun on a row by the edge scrolls only once the pointer has
    // left the edge's band: a shaky press there must not run the rows off.
    bool edgeScrollArmed = true;
    std::map<int32_t, int32_t> columnMinimumWidths;
    uint8_t revealRowOnSelect = 0;
    uint8_t revealCellOnEdit = 1;
    int32_t dropRow = 0;
    int32_t dropMarker = 0;
    int32_t selectionButtons = 1;
    uint8_t paintPastLastRow = 0;
    uint32_t dropIndicatorColor = 0x80FF0000;
};

} // namespace OV::VUX::DETAIL
