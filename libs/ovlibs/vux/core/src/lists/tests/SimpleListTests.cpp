/*
 * Sends mouse and drag events to a list without a font and checks sorting, selection, the rubber
 * band, column resizing and drag and drop. The fixed row and column sizes let the tests work out
 * the point to press by arithmetic. A listener logs the notices as {code, row, column}, with -1
 * where a notice names no row or no column, and it also answers whether a drag may drop on a row.
 */
#include "../../controls/tests/RecordingParent.h"

#include "uia/DragDropSupport.h"
#include "uia/Event.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/lists/ListControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace simple_list_test {

namespace UIA = OV::UIA;
namespace VUX = OV::VUX;

// The defaulted comparison lets EXPECT_EQ compare whole vectors, so the order and number of
// notices are checked along with their contents.
struct Notice {
    int32_t code;
    int32_t row;
    int32_t column;
    bool operator==(const Notice&) const = default;
};

class NoticeLog : public VUX::ControlListener {
public:
    bool onControlEvent(int32_t, int32_t code, void* data) override
    {
        const auto* info = static_cast<const VUX::SimpleListEventInfo*>(data);
        if (code != VUX::SimpleListNotice::kPointer) heard.push_back({code, info->row, info->column});
        // Matters for drag-over notices: false turns the drop down for the row in refuse. The
        // initial -2 equals neither a row index nor the -1 for no row, so nothing is refused until
        // a test sets it.
        return code != VUX::SimpleListNotice::kDragOver || info->row != refuse;
    }
    std::vector<Notice> heard;
    int32_t refuse = -2;
};

// Rows 10 high and 2 apart under a 10-pixel header, without a font; two
// columns 60 wide, 3 apart.
class TestSimpleList : public VUX::ListControl {
public:
    TestSimpleList(control_test::RecordingParent* parent, const std::vector<std::string>& names)
    {
        rect_ = {0, 0, 200, 100};
        enabled_ = true;
        visible_ = true;
        attach(parent);
        setColumn(0, "Name", 60);
        setColumn(1, "Other", 60);
        for (const std::string& name : names) setCellText(addRow(), 0, name.c_str(), nullptr);
        // Added after the rows, so the log starts without notices from filling them. The layout
        // comes last, because the points below depend on the finished view.
        addListener(&log);
        updateLayout();
    }
    OV::GP::Point rowPoint(int32_t row, int32_t column = 0) const
    {
        // The middle of a row: 10 for the header, 12 for each row with its gap, 5 for half a row.
        // Row 3 is hit at 10 + 36 + 5 = 51 below the view's top. The row need not exist, so this
        // also gives points in the empty space below.
        return {getView().left + getColumnLeft(column) + 20, getView().top + 10 + row * 12 + 5};
    }
    bool mouse(OV::GP::Point point, int32_t click, uint32_t modifiers = 0)
    {
        UIA::MouseButtonRecord record{point.x, point.y, modifiers, UIA::kLeftButton, click};
        return handleEvent(UIA::WindowEvent::kMouseButton, &record, 0);
    }
    bool move(OV::GP::Point point, uint32_t modifiers = 0)
    {
        UIA::MouseMoveRecord record{point.x, point.y, modifiers};
        return handleEvent(UIA::WindowEvent::kMouseMove, &record, 0);
    }
    std::vector<std::string> column0() const
    {
        std::vector<std::string> out;
        for (int32_t row = 0; row < getRowCount(); ++row) out.push_back(getCellText(row, 0));
        return out;
    }
    NoticeLog log;
};

class SimpleListTest : public ::testing::Test {
protected:
    void SetUp() override { OV::GP::initRegionNodeAllocator(); }
    // The lists are locals of the tests, so they are destroyed before the parent they are attached
    // to.
    control_test::RecordingParent form;
};

TEST_F(SimpleListTest, HeaderClicksSortDescendingThenAscendingBelowTheFirstSortedRow)
{
    TestSimpleList list(&form, {"..", "b", "C", "a", "B"});
    // Row 0 is left out of the sorting, so ".." stays on top in each order below.
    list.setFirstSortedRow(1);
    const OV::GP::Point header{list.getView().left + 20, list.getView().top + 5};

    EXPECT_TRUE(list.mouse(header, UIA::kButtonDown));
    // b and B compare equal and keep their order.
    EXPECT_EQ(list.column0(), (std::vector<std::string>{"..", "C", "b", "B", "a"}));
    EXPECT_EQ(list.log.heard, (std::vector<Notice>{{100112, -1, 0}}));
    list.mouse(header, UIA::kButtonDown);
    // b still comes before B. The rows are sorted anew with equal ones kept in place, since
    // turning the descending order round would put B first.
    EXPECT_EQ(list.column0(), (std::vector<std::string>{"..", "a", "b", "B", "C"}));
    EXPECT_EQ(list.getColumnSortDirection(0), 1);

    // Sort keys decide where both rows have one; the direction stays.
    list.setCellText(1, 0, "a", "9");
    list.setCellText(2, 0, "b", "1");
    list.sortByColumn(0);
    EXPECT_EQ(list.getColumnSortDirection(0), 1);
    // a against B has one key only: the texts decide.
    EXPECT_EQ(list.column0(), (std::vector<std::string>{"..", "b", "a", "B", "C"}));
    // A column or row out of range is refused with false. Row 5 is one past the last of the five
    // rows.
    EXPECT_FALSE(list.setCellText(0, 48, "x", nullptr));
    EXPECT_FALSE(list.setCellText(5, 0, "x", nullptr));
}

TEST_F(SimpleListTest, ShiftCtrlAndPlainClicksInMultipleSelection)
{
    TestSimpleList list(&form, {"r0", "r1", "r2", "r3", "r4"});
    list.setSelectionMode(2);
    list.mouse(list.rowPoint(1), UIA::kButtonDown);
    list.mouse(list.rowPoint(1), UIA::kButtonUp);
    list.log.heard.clear();
    // Shift and Ctrl on a row: the range from the anchor, then the clicked row toggled off.
    list.mouse(list.rowPoint(3), UIA::kButtonDown, UIA::kKeyShift | UIA::kKeyCtrl);
    EXPECT_EQ(list.getSelectedRows(), (std::vector<int32_t>{1, 2}));
    // Row 1 was selected already, so only 2 and 3 report being selected (100106), and then 3
    // reports being deselected (100107).
    EXPECT_EQ(list.log.heard, (std::vector<Notice>{{100106, 2, -1}, {100106, 3, -1}, {100107, 3, -1}}));

    list.mouse(list.rowPoint(4), UIA::kButtonDown, UIA::kKeyCtrl);
    list.mouse(list.rowPoint(4), UIA::kButtonUp, UIA::kKeyCtrl);
    EXPECT_EQ(list.getSelectedRows(), (std::vector<int32_t>{1, 2, 4}));
    // A plain press on a selected row activates it; its release keeps only that row.
    list.log.heard.clear();
    list.mouse(list.rowPoint(2), UIA::kButtonDown);
    list.mouse(list.rowPoint(2), UIA::kButtonUp);
    EXPECT_EQ(list.getSelectedRows(), (std::vector<int32_t>{2}));
    // The press sends 100108 and leaves the selection alone. Rows 1 and 4 are dropped by the
    // release.
    EXPECT_EQ(list.log.heard, (std::vector<Notice>{{100108, 2, 0}, {100107, 1, -1}, {100107, 4, -1}}));

    // Single selection: a new row replaces the old one.
    list.setSelectionMode(1);
    list.log.heard.clear();
    list.mouse(list.rowPoint(0), UIA::kButtonDown);
    EXPECT_EQ(list.getSelectedRows(), (std::vector<int32_t>{0}));
    // The old row is deselected before the new one is selected, so a listener never hears of two
    // selected rows.
    EXPECT_EQ(list.log.heard, (std::vector<Notice>{{100107, 2, -1}, {100106, 0, -1}}));
}

TEST_F(SimpleListTest, ARubberBandFromBelowTheRowsSelectsWhatItCrosses)
{
    TestSimpleList list(&form, {"r0", "r1", "r2", "r3"});
    list.setSelectionMode(2);
    list.mouse(list.rowPoint(0), UIA::kButtonDown);
    list.log.heard.clear();
    // 10 + 72 + 5 = 87 below the top: past the fourth row, which ends at 56, and still inside the
    // list's height of 100.
    const OV::GP::Point below = list.rowPoint(6);
    EXPECT_TRUE(list.mouse(below, UIA::kButtonDown));
    // Clearing the selection is one notice without a row, not one for row 0.
    EXPECT_EQ(list.log.heard, (std::vector<Notice>{{100107, -1, -1}}));
    EXPECT_TRUE(list.move(list.rowPoint(2)));
    // The band reaches from 87 up to 39. That takes in row 3 (46 to 56) and cuts row 2 (34 to 44).
    EXPECT_EQ(list.getSelectedRows(), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(list.getCursorState(), 4);
    list.move(list.rowPoint(3));
    // The band now ends at 51 and row 2 is dropped again: the selection follows the band as it
    // shrinks.
    EXPECT_EQ(list.getSelectedRows(), (std::vector<int32_t>{3}));
    EXPECT_TRUE(list.mouse(list.rowPoint(3), UIA::kButtonUp));
    EXPECT_EQ(form.capture, nullptr);
}

TEST_F(SimpleListTest, DividerDragsStopAtTheMinimumAndDragsAndDropsReport)
{
    TestSimpleList list(&form, {"r0", "r1", "r2"});
    list.setColumnMinimumWidth(0, 40);
    // Column 0 is 60 wide and the gap to the next column is 3, so 61 falls into the gap.
    const OV::GP::Point divider{list.getView().left + 61, list.getView().top + 5};
    EXPECT_TRUE(list.mouse(divider, UIA::kButtonDown));
    list.move({divider.x - 10, divider.y});
    EXPECT_EQ(list.getColumnWidth(0), 50);
    list.move({divider.x - 50, divider.y});
    // 60 - 50 would leave 10, so the minimum of 40 holds. Both moves changed the width, and each
    // sent its notice.
    EXPECT_EQ(list.getColumnWidth(0), 40);
    EXPECT_EQ(list.log.heard, (std::vector<Notice>{{100111, -1, 0}, {100111, -1, 0}}));
    list.mouse(divider, UIA::kButtonUp);

    list.setRowsDraggable(true);
    list.log.heard.clear();
    list.mouse(list.rowPoint(1), UIA::kButtonDown);
    list.mouse(list.rowPoint(1), UIA::kButtonDown);
    EXPECT_TRUE(list.move(list.rowPoint(2)));
    EXPECT_EQ(list.log.heard.back(), (Notice{100102, -1, -1}));

    list.setAcceptsDrops(true);
    UIA::Event drag;
    drag.offeredEffects = UIA::Event::kDropCopy;
    drag.x = list.rowPoint(0).x;
    drag.y = list.getView().top + 10 + 5;
    list.handleEvent(UIA::DragEvent::kOver, &drag, 0);
    // Over the first row the value is positive, and near the bottom edge it is negative.
    EXPECT_EQ(list.getAutoScroll(), 15);
    drag.y = list.getView().bottom - 5;
    list.handleEvent(UIA::DragEvent::kOver, &drag, 0);
    EXPECT_EQ(list.getAutoScroll(), -15);
    list.log.refuse = 2;
    drag.y = list.rowPoint(2).y;
    list.handleEvent(UIA::DragEvent::kOver, &drag, 0);
    // The listener refused row 2, so no drop row is left.
    EXPECT_EQ(list.getDropRow(), -1);
    drag.y = list.rowPoint(1).y;
    list.handleEvent(UIA::DragEvent::kOver, &drag, 0);
    // The drop comes after an accepted drag over row 1 and reports that row.
    list.handleEvent(UIA::DragEvent::kDrop, &drag, 0);
    EXPECT_EQ(list.log.heard.back(), (Notice{100105, 1, -1}));
}

} // namespace simple_list_test
