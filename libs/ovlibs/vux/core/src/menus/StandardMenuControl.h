#pragma once
// One open level of a list-based menu: a one-column list whose rows are the
// children of a node of its owner's entry tree. The page keeps no entries of
// its own; it asks the owner by path.

#include "vux/core/src/lists/ListControlDefImpl.h"
#include "vux/core/src/menus/MenuDataTreeNode.h"

#include <cstdint>

namespace OV::VUX {
class PopupMenuControlBase;
}

namespace OV::VUX::DETAIL {

class StandardMenuControl : public ListControlDefImpl {
public:
    // The smallest pointer travel (squared pixels) that moves the highlight.
    static constexpr int32_t kMoveThresholdSquared = 25;
    // Column widths when a picture is missing.
    static constexpr int32_t kMissingPictureWidth = 20;

    StandardMenuControl(PopupMenuControlBase& owner, MenuPath levelPath, int32_t firstIndex);
    ~StandardMenuControl() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(ControlParent* parent) override;
    void detach() override;
    void invalidate(uint32_t bits) override;
    void setScrollPosition(GP::Point offset, bool exact) override;

    int32_t getColumnCount() const override { return 1; }
    int32_t getRowCount() const override;
    std::string getColumnTitle(int32_t column) const override;
    void getCell(int32_t row, int32_t dataColumn, AlphaNumericalValue& value) const override;
    int32_t getColumnKind(int32_t dataColumn) const override;
    bool isRowEnabled(int32_t row) const override;
    bool isCellEditable(int32_t /*row*/, int32_t /*column*/) const override { return false; }
    void storeRowSelected(int32_t row, bool selected) override;
    bool isRowSelected(int32_t row) const override;
    int32_t getOptimalColumnWidth(int32_t column) override;
    int32_t getRowHeight(int32_t row) const override;
    void paintCell(UIA::Picture& picture, int32_t row, int32_t column, const GP::Rect& rect) override;

    void setCellDisabledFontId(uint32_t id);
    // The width less the pane's margins and, with the vertical bar shown, its gap.
    int32_t innerWidth();
    void setCheckPictureId(uint32_t id, PictureManager* manager);
    void setArrowPictureId(uint32_t id, PictureManager* manager);
    // Where the pictures sit: the check mark from the row's top-left corner,
    // the arrow inward from its right edge, vertically centred plus y.
    void setCheckOffset(GP::Point offset) { checkOffset_ = offset; }
    void setArrowOffset(GP::Point offset) { arrowOffset_ = offset; }
    GP::Point checkOffset() const { return checkOffset_; }
    GP::Point arrowOffset() const { return arrowOffset_; }
    // Where the labels start: `beside` pixels beyond the check mark on a
    // level that has check entries (and before the arrow on one that has
    // sub-menus), `plain` pixels from the row's edge on the others. Until
    // this is set every level keeps both columns free.
    void setLabelInsets(int32_t beside, int32_t plain);
    // The look of separator rows; a change repaints the page.
    void setSeparatorFillMode(int32_t mode)
    {
        if (separator_.setFillMode(mode)) invalidate(0);
    }
    void setSeparatorPictureId(uint32_t id)
    {
        if (setPartPicture(separator_, id)) invalidate(0);
    }

    // Moves the highlight to the next (step 1) or previous (-1) row that is
    // enabled and selectable, wrapping at the ends.
    void moveHighlight(int32_t step);
    void setHighlightedRow(int32_t row);
    // The entry path of a row of this page.
    MenuPath rowPath(int32_t row) const;
    MenuEntry* rowEntry(int32_t row) const;

    const MenuPath& levelPath() const { return levelPath_; }
    int32_t level() const { return static_cast<int32_t>(levelPath_.size()); }
    int32_t firstIndex() const { return firstIndex_; }
    int32_t highlightedRow() const { return highlightedRow_; }
    int32_t openRow() const { return openRow_; }
    void setOpenRow(int32_t row) { openRow_ = row; }

private:
    static int32_t columnWidthOf(const UIA::Picture* picture);
    bool levelHolds(int32_t kind) const;
    void placeLabels();
    bool handleMenuRelease(void* record);
    bool handleMenuMove(void* record);
    void keepOpenerHighlighted();

    PopupMenuControlBase& owner_;
    MenuPath levelPath_;
    int32_t firstIndex_ = 0;
    int32_t openRow_ = -1;
    int32_t highlightedRow_ = -1;
    bool openedPointKnown_ = false;
    GP::Point openedPoint_;
    bool movedEnough_ = false;
    ResourceRef<UIA::Picture, PictureManager> checkPicture_;
    ResourceRef<UIA::Picture, PictureManager> arrowPicture_;
    GP::Point checkOffset_;
    GP::Point arrowOffset_;
    int32_t labelBeside_ = 0;
    int32_t labelPlain_ = 0;
    bool labelInsetsSet_ = false;
    PanelItem separator_;
};

} // namespace OV::VUX::DETAIL
