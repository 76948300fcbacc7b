#pragma once
// The default list: selection mode, spacing, header, sorting by header
// clicks, draggable cells, and the edit protocol by column kind. Rows come
// from the subclass through getCell and getColumnKind. UI thread only.

#include "vux/core/src/controls/AlphaNumericalValue.h"
#include "vux/core/src/detail/SelectableTextPanelItem.h"
#include "vux/core/src/lists/ListControlBase.h"

namespace OV::VUX {
class ListTextEditControl;
class ValueEditControl;
} // namespace OV::VUX

#include <string>

namespace OV::VUX::DETAIL {

class ListControlDefImpl : public ListControlBase {
public:
    // The inner form's ids of the two editors.
    static constexpr int32_t kTextEditorId = 123;
    static constexpr int32_t kValueEditorId = 124;

    ListControlDefImpl();
    ~ListControlDefImpl() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(ControlParent* parent) override;
    void detach() override;
    void draw(UIA::Picture& picture) override;
    // The cell list record, after the Control record: versions 9 to 12 are
    // read, any other fails without a report.
    bool load(GP::Stream& stream) override;
    bool save(GP::Stream& stream) override;
    int32_t getVerticalLineStep() override { return rowSpacing + getLineHeight(); }
    int32_t getHeaderHeight() const override;

    bool isHeaderVisible() const override { return headerVisible != 0; }
    bool hasCellText(int32_t row, int32_t column) const override;
    bool isRowResizable(int32_t /*row*/) const override { return false; }
    bool isSortable(int32_t /*column*/) const override { return sortable != 0; }
    bool cellHandlesPress(int32_t row, int32_t column) const override;
    bool acceptsDropOnCell(int32_t /*row*/, int32_t /*column*/) const override { return dropOnCells != 0; }
    int32_t getRowSpacing() const override { return rowSpacing; }
    int32_t getColumnSpacing() const override { return columnSpacing; }
    bool isMultipleSelection() const override { return selectionMode == 2; }
    bool isSelectable() const override { return selectionMode != 0; }
    bool startEditing(int32_t row, int32_t column) override;
    void stopEditing(bool notify, int32_t reason, void* event) override;
    using ListControlBase::stopEditing;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    int32_t getOptimalColumnWidth(int32_t column) override;
    bool handleMousePress(const UIA::MouseButtonRecord& mouse) override;
    bool handleMouseMove(const UIA::MouseMoveRecord& mouse) override;

    virtual int32_t viewColumnFromData(int32_t column) const { return column; }
    virtual int32_t dataColumnFromView(int32_t column) const { return column; }
    virtual std::string getColumnTitle(int32_t column) const = 0;
    virtual void getCell(int32_t row, int32_t dataColumn, AlphaNumericalValue& value) const = 0;
    virtual int32_t getColumnKind(int32_t dataColumn) const = 0;
    virtual int32_t getRowIconA(int32_t /*row*/) const { return -1; }
    virtual int32_t getRowIconB(int32_t /*row*/) const { return -1; }
    virtual void setSortable(bool /*flag*/) {}
    virtual bool isRowEnabled(int32_t /*row*/) const { return true; }
    virtual void getCellText(int32_t row, int32_t column, std::string& text) const;
    virtual bool setRowIconA(int32_t /*row*/, int32_t /*frame*/) { return false; }
    virtual bool setRowIconB(int32_t /*row*/, int32_t /*frame*/) { return false; }
    virtual TextPanelItem& getHeaderItem() { return headerItem; }
    virtual SelectableTextPanelItem& getCellItem(int32_t /*column*/) { return cellItem; }
    virtual SelectableTextPanelItem& getEditorStyleItem(int32_t /*column*/) { return cellItem; }
    virtual void placeTextEditor(ListTextEditControl& editor, int32_t row, int32_t column);
    virtual void placeValueEditor(ValueEditControl& editor, int32_t row, int32_t column);
    virtual ListTextEditControl* createTextEditor();
    virtual ValueEditControl* createValueEditor();
    // The editors in the inner form; null while the list is detached.
    ListTextEditControl* getTextEditor() const;
    ValueEditControl* getValueEditor() const;

    void paintRows(UIA::Picture& picture, int32_t row, int32_t firstColumn, int32_t lastColumn);
    virtual void paintCell(UIA::Picture& picture, int32_t row, int32_t column, const GP::Rect& rect);
    virtual void paintHeaderCell(UIA::Picture& picture, int32_t column, const GP::Rect& rect);
    // Every column at its optimal width, then the rectangle shrunk to the
    // content (with the bars it then needs), never beyond the size given.
    void fitToContent(UIA::Size size);
    // A cell's rectangle in the control's coordinates, as it is drawn now.
    GP::Rect getCellScreenRect(int32_t row, int32_t column) const;
    // The height a row needs: the tallest of the icons and the cell text.
    int32_t getLineHeight() const;

    void setSelectionMode(int32_t mode) { selectionMode = mode; }
    void setSelectionButtons(int32_t mask) { selectionButtons = mask; }
    void setHeaderHidden(bool hidden);
    void storeSortable(bool flag) { sortable = flag ? 1 : 0; }
    void setRowSpacing(int32_t pixels);
    void setCellsDraggable(bool flag) { cellsDraggable = flag ? 1 : 0; }
    void setDropOnCells(bool flag) { dropOnCells = flag ? 1 : 0; }
    void setRowIconSpacing(int32_t pixels) { rowIconSpacing = pixels; }
    void setRowIconPictureIdA(uint32_t id) { rowIconPictureIdA = id; }
    void setRowIconPictureIdB(uint32_t id) { rowIconPictureIdB = id; }
    void setBackgroundMode(int32_t mode);
    void setBackgroundColor(uint32_t colour);
    void setBackgroundPictureId(uint32_t id);
    void setHeaderBackgroundMode(int32_t mode);
    void setHeaderFontId(uint32_t id);
    void setCellBackgroundMode(int32_t mode);
    void setCellBackgroundPictureId(uint32_t id);
    void setCellFontId(uint32_t id);
    void setCellHighlightFontId(uint32_t id);
    void setHighlightColor(uint32_t colour);
    void setCellInsetLeft(int32_t pixels);
    void setCellInsetRight(int32_t pixels);
    void setCellInsetTop(int32_t pixels);
    void setCellInsetBottom(int32_t pixels);

    int32_t getSelectionMode() const { return selectionMode; }
    bool cellsAreDraggable() const { return cellsDraggable != 0; }
    bool dropsOnCells() const { return dropOnCells != 0; }
    uint32_t getGridColor() const { return gridColor; }
    int32_t getRowIconSpacing() const { return rowIconSpacing; }
    uint32_t getRowIconPictureIdA() const { return rowIconPictureIdA; }
    uint32_t getRowIconPictureIdB() const { return rowIconPictureIdB; }
    PanelItem& getBackground() { return background; }
    const PanelItem& getBackground() const { return background; }
    int32_t getIconGap() const { return rowIconSpacing; }
    int32_t getCellMarginLeft() const { return cellItem.insetLeft(); }
    int32_t getCellMarginRight() const { return cellItem.insetRight(); }
    void setGridColor(uint32_t colour) { gridColor = colour; }
    void setColumnSpacing(int32_t pixels) { columnSpacing = pixels; }

protected:
    // The row height the fonts and icons ask for, without the spacing.
    void measureRowHeight() { defaultRowHeight = getLineHeight(); }
    void resolveListResources();
    void leaveResizeMode();
    void addEditors();
    void removeEditors();
    // Gives an editor the look of the column's cells and the form's fonts.
    void styleEditor(TextPanelItem& target, int32_t column);
    void paintDropIndicator(UIA::Picture& picture, int32_t firstColumn, int32_t lastColumn);
    void releaseListResources();

    TextPanelItem headerItem;
    SelectableTextPanelItem cellItem;
    PanelItem background;
    int32_t selectionMode = 1;
    int32_t columnSpacing = 2;
    int32_t rowSpacing = 2;
    uint32_t gridColor = 0xFF808080;
    uint8_t sortable = 1;
    uint8_t headerVisible = 1;
    uint8_t cellsDraggable = 0;
    uint8_t dropOnCells = 0;
    int32_t rowIconSpacing = 1;
    uint32_t rowIconPictureIdA = 0;
    ResourceRef<UIA::Picture, PictureManager> rowIconPictureA;
    ResourceRef<UIA::Picture, PictureManager> rowIconPictureB;
    uint32_t rowIconPictureIdB = 0;
    int32_t lastEventCode = 0;
    // Carried by the record for the lists that read them; written back as read.
    uint8_t recordFlag = 0;
    int32_t recordValue = 0;

};

} // namespace OV::VUX::DETAIL
