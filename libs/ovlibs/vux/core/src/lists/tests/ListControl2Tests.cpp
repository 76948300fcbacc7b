/*
 * Exercises the cell list control by sending it mouse, key, wheel, drag and tick events and
 * comparing the resulting selection, geometry, sort keys and notices with fixed expectations. A
 * test list attaches itself to a recording parent, fills its cells with "row.column" texts and
 * hangs a listener on itself, which stores the notices in the order they arrive. Event helpers
 * turn a cell into a point in the control's coordinates, so a test goes through the same event
 * entry as real input. The log carries over from step to step, so tests clear it before an action
 * whose notices they compare in full. The fixture holds the parent and prepares the region
 * allocator before a list is built.
 */
#include "../../controls/tests/RecordingParent.h"

#include "uia/DragDropSupport.h"
#include "uia/KeyCodes.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/lists/ListControl2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace list2_test {

namespace UIA = OV::UIA;
namespace VUX = OV::VUX;
namespace Notice = OV::VUX::ListNotice;

// The defaulted comparison lets a whole log be compared with a literal vector, so an extra,
// missing or reordered notice fails the test. Field order matters, because the literals are
// brace-initialised by position.
struct Heard {
    int32_t code;
    int32_t row;
    int32_t column;
    void* data;
    bool operator==(const Heard&) const = default;
};

// Copies the fields out of each notice while it is being delivered, so nothing is read through the
// info pointer after the callback has returned.
class HeardLog : public VUX::ControlListener {
public:
    bool onControlEvent(int32_t, int32_t code, void* data) override
    {
        // The cast is unchecked: the listener relies on the list passing a ListEventInfo with each
        // notice it sends, and a null or differently typed payload would be misread here.
        const auto* info = static_cast<const VUX::ListEventInfo*>(data);
        heard.push_back({code, info->row, info->column, info->data});
        // The notice is recorded before the answer is worked out, so one that is refused still
        // shows in the log.
        return code == takes;
    }
    // Code, row and column of each notice.
    std::vector<std::vector<int32_t>> cells() const
    {
        std::vector<std::vector<int32_t>> result;
        for (const Heard& h : heard) result.push_back({h.code, h.row, h.column});
        return result;
    }
    std::vector<int32_t> codes() const
    {
        std::vector<int32_t> result;
        for (const Heard& h : heard) result.push_back(h.code);
        return result;
    }
    std::vector<Heard> heard;
    // The notice this listener answers true to.
    int32_t takes = 0;
};

// A list that is ready for events once constructed: sized, visible, enabled, attached, filled,
// laid out and focused. It also opens some inherited members to the tests and can replace the
// measured column width.
class TestList : public VUX::ListControl2 {
public:
    TestList(control_test::RecordingParent* parent, int32_t rowCount, int32_t columns)
    {
        rect_ = {0, 0, 400, 300};
        OV::VUX::Control::enabled_ = true;
        visible_ = true;
        attach(parent);
        // Columns are set before rows, and both before the texts, because setCellText needs an
        // existing cell: it answers false for a row past the end.
        setColumnCount(columns);
        setRowCount(rowCount, false);
        for (int32_t row = 0; row < rowCount; ++row)
            for (int32_t column = 0; column < columns; ++column)
                setCellText(row, column, std::to_string(row) + "." + std::to_string(column));
        updateLayout();
        setFocused(true);
        // The listener is added last, so notices sent during the setup do not reach the log and
        // tests start with an empty one.
        addListener(&log);
    }
    int32_t getOptimalColumnWidth(int32_t column) override
    {
        // A negative value, the default, leaves measuring to the base class. Zero or more replaces
        // the result for whichever column is asked about, which frees the divider test from font
        // metrics.
        return measured >= 0 ? measured : ListControl2::getOptimalColumnWidth(column);
    }
    std::vector<int32_t> selectedRows() const
    {
        std::vector<int32_t> result;
        for (int32_t row = 0; row < getRowCount(); ++row)
            if (isRowSelected(row)) result.push_back(row);
        return result;
    }
    // A point in the middle of a cell, in the control's coordinates.
    OV::GP::Point cellPoint(int32_t row, int32_t column) const
    {
        // The cell rectangle lies in the content below the header and ignores scrolling, so the
        // view's origin, the header height and the scroll offset are added. The offset is negative
        // once the list is scrolled down: at -200 a cell appears 200 pixels higher. Row -1 yields
        // a point in the header, and a row past the end yields one below the rows; tests use both.
        OV::GP::Rect cell = getCellRect(row, column);
        int32_t header = isHeaderVisible() ? getHeaderHeight() : 0;
        return {getView().left + (cell.left + cell.right) / 2 + getScrollOffset().x,
            getView().top + header + (cell.top + cell.bottom) / 2 + getScrollOffset().y};
    }
    bool mouse(int32_t row, int32_t column, int32_t click, uint32_t modifiers = 0)
    {
        // The point is worked out anew for each event, so a press that scrolls or resizes the
        // content does not leave the release aimed at the old place.
        OV::GP::Point point = cellPoint(row, column);
        UIA::MouseButtonRecord record{point.x, point.y, modifiers, UIA::kLeftButton, click};
        return handleEvent(UIA::WindowEvent::kMouseButton, &record, 0);
    }
    bool click(int32_t row, int32_t column, uint32_t modifiers = 0)
    {
        // The answer to the press is what counts; that of the release is dropped. Tests which need
        // to look at the state between the two call mouse() twice instead.
        bool pressed = mouse(row, column, UIA::kButtonDown, modifiers);
        mouse(row, column, UIA::kButtonUp, modifiers);
        return pressed;
    }
    bool key(uint32_t key)
    {
        // Modifiers travel inside the key value: Shift with the Down arrow is passed as kKeyDown |
        // kKeyShift. Mouse helpers take them as a separate argument.
        UIA::KeyRecord record{key};
        return handleEvent(UIA::WindowEvent::kKeyDown, &record, 0);
    }
    std::string cellText(int32_t row, int32_t column) const
    {
        std::string text;
        getCellText(row, column, text);
        return text;
    }

    using ListControl2::rows;
    using ListControl2::columnTitles;
    using ListControl2::columnKinds;
    HeardLog log;
    // Pixels reported as the optimal width of a column, or -1 to measure normally.
    int32_t measured = -1;
};

// The parent is a fixture member and the lists are locals of the test bodies, so a list is
// destroyed before the parent it is attached to.
class ListControl2Test : public ::testing::Test {
protected:
    void SetUp() override { OV::GP::initRegionNodeAllocator(); }
    control_test::RecordingParent form;
};

// Follows the anchor through a chain of selections, where each step starts from the state the last
// one left. The three flags of selectCell are, in order, toggle or add (Ctrl), extend (Shift) and
// open an edit.
TEST_F(ListControl2Test, ShiftSelectsTheRangeFromTheAnchorAndCtrlTogglesInMultipleSelection)
{
    TestList list(&form, 8, 2);
    list.setSelectionMode(2);
    list.selectCell(3, 0, false, false, false);
    list.log.heard.clear();

    EXPECT_TRUE(list.key(UIA::kKeyDown | UIA::kKeyShift));
    EXPECT_EQ(list.selectedRows(), (std::vector<int32_t>{3, 4}));
    // Row 3 was selected already, so extending from 3 to 4 tells only of row 4.
    EXPECT_EQ(list.log.heard,
        (std::vector<Heard>{{Notice::kRowSelected, 4, 0, nullptr}, {Notice::kFocusCellChanged, 4, 0, nullptr}}));

    // A shift range replaces the selection; with Ctrl it adds to it.
    list.selectCell(6, 0, true, false, false);
    EXPECT_EQ(list.selectedRows(), (std::vector<int32_t>{3, 4, 6}));
    // The Ctrl selection of row 6 moved the anchor there, so this range runs upwards from 6 to 0
    // and takes in row 5, which had not been selected.
    list.selectCell(0, 0, false, true, false);
    EXPECT_EQ(list.selectedRows(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
    // The anchor is still 6, not 0, so the range added is 6 to 7. Without Ctrl the result would be
    // just those two rows.
    list.selectCell(7, 0, true, true, false);
    EXPECT_EQ(list.selectedRows(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));

    list.log.heard.clear();
    // Row 4 is selected, so Ctrl takes it out. The focus cell still moves, from column 0 of row 7
    // to the clicked cell, which is why a deselection is followed by a focus notice.
    EXPECT_TRUE(list.click(4, 1, UIA::kKeyCtrl));
    EXPECT_EQ(list.selectedRows(), (std::vector<int32_t>{0, 1, 2, 3, 5, 6, 7}));
    EXPECT_EQ(list.log.codes(), (std::vector<int32_t>{Notice::kCellPressed, Notice::kRowDeselected, Notice::kFocusCellChanged}));
}

// With no earlier selection there is no row to extend from, and row 0 serves as the anchor: a
// Shift-click on row 3 selects four rows.
TEST_F(ListControl2Test, AShiftClickBeforeAnyOtherExtendsFromTheFirstRow)
{
    TestList list(&form, 6, 2);
    list.setSelectionMode(2);
    EXPECT_TRUE(list.click(3, 1, UIA::kKeyShift));
    EXPECT_EQ(list.selectedRows(), (std::vector<int32_t>{0, 1, 2, 3}));
    // The cell lists' own codes: pressed, selected per row with column 0, the focus cell.
    EXPECT_EQ(list.log.cells(), (std::vector<std::vector<int32_t>>{{100101, 3, 1}, {100107, 0, 0}, {100107, 1, 0},
                                                                    {100107, 2, 0}, {100107, 3, 0}, {100114, 3, 1}}));
    // The anchor stays where it was: a second Shift-click replaces the range.
    EXPECT_TRUE(list.click(1, 0, UIA::kKeyShift));
    EXPECT_EQ(list.selectedRows(), (std::vector<int32_t>{0, 1}));
}

// Four rows with no columns are rows without a single cell. Selecting, editing, clicking and
// painting must each cope with that without touching a cell.
TEST_F(ListControl2Test, WithoutColumnsNothingIsSelectedEditedOrPainted)
{
    TestList list(&form, 4, 0);
    list.log.heard.clear();
    EXPECT_FALSE(list.selectCell(0, 0, false, false, false));
    EXPECT_FALSE(list.startEditing(0, 0));
    EXPECT_FALSE(list.isEditing());
    EXPECT_FALSE(list.click(1, 0));
    EXPECT_EQ(list.selectedRows(), (std::vector<int32_t>{}));
    // Only the asking is told.
    EXPECT_EQ(list.log.codes(), (std::vector<int32_t>{Notice::kEditRequested}));

    OV::UIA::Picture canvas;
    ASSERT_TRUE(canvas.setSize(400, 300, true));
    canvas.clear(0xFF000000);
    // The background is switched off because it would fill the view whatever the rows do; any
    // changed pixel then comes from painting content.
    list.getBackground().setFillMode(0);
    list.paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, 400, 300}));
    const OV::GP::Rect area = list.getView();
    // Samples one pixel in 7 both ways. The buffer is indexed as 400 pixels per line, so that
    // factor must match the width given to setSize. The assertion stops at the first changed pixel
    // instead of reporting thousands.
    for (int32_t y = area.top; y < area.bottom; y += 7)
        for (int32_t x = area.left; x < area.right; x += 7)
            ASSERT_EQ(canvas.pixels()[y * 400 + x], 0xFF000000u) << x << "," << y;
}

TEST_F(ListControl2Test, AnEditOfACellOutsideTheGridIsRefused)
{
    TestList list(&form, 3, 2);
    // Both columns get an editable kind, so a refusal below can come only from the position and
    // not from the column.
    list.setColumnKind(0, 2);
    list.setColumnKind(1, 2);
    // The first element is spelled as a std::pair because the element type is deduced from it; the
    // bare braces after it take that type. The cases cover one step outside each edge, {3, 0} and
    // {0, 2} being the counts themselves, and a cell far away.
    for (auto [row, column] : {std::pair{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {9, 9}})
        EXPECT_FALSE(list.startEditing(row, column)) << row << "," << column;
    EXPECT_FALSE(list.isEditing());
    // The last valid cell is accepted, which shows that the bounds are not too tight.
    EXPECT_TRUE(list.startEditing(2, 1));
}

// Checks that one larger row and one narrower column shift the cells after them, and that hit
// testing uses the same shifted geometry as the rectangles.
TEST_F(ListControl2Test, StoredRowHeightsAndColumnWidthsMoveWhatLiesPastThem)
{
    TestList list(&form, 6, 4);
    const int32_t height = list.getDefaultRowHeight();
    // Distance from the top of one default row to the next. The spacing belongs to the pitch and
    // not to the row's own height.
    const int32_t pitch = height + list.getRowSpacing();
    list.setRowHeight(1, height + 30);
    list.setColumnWidth(1, 30);
    EXPECT_EQ(list.getCellRect(1, 0).height(), height + 30);
    EXPECT_EQ(list.getCellRect(2, 0).top, 2 * pitch + 30);
    EXPECT_EQ(list.getCellRect(0, 2).left, list.getColumnLeft(1) + 30 + list.getColumnSpacing());
    int32_t width = 0;
    int32_t contentHeight = 0;
    list.getContentSize(width, contentHeight);
    // Six rows have five gaps, so one spacing is taken off six pitches. The extra 30 pixels of row
    // 1 and the header are part of the content height.
    EXPECT_EQ(contentHeight, 6 * pitch - list.getRowSpacing() + 30 + list.getHeaderHeight());

    // A press low in the tall row is that row's; the first pixel of a column is its own.
    const OV::GP::Rect tall = list.getCellRect(1, 2);
    // The last pixel row inside the tall row, moved from content to control coordinates. With the
    // default height this point would already belong to a later row or gap if 30 pixels reach that
    // far, so a lookup that divides by the pitch can go wrong here.
    const int32_t y = list.getView().top + list.getHeaderHeight() + tall.bottom - 1;
    UIA::MouseButtonRecord press{list.getView().left + tall.left, y, 0, UIA::kLeftButton, UIA::kButtonDown};
    list.handleEvent(UIA::WindowEvent::kMouseButton, &press, 0);
    EXPECT_EQ(list.selectedRows(), (std::vector<int32_t>{1}));
    EXPECT_EQ(list.getFocusColumn(), 2);
    EXPECT_EQ(list.getRowAt(y), 1);
    // From the last pixel of row 1, one step leaves the row and the spacing crosses the gap, which
    // lands on the first pixel of row 2.
    EXPECT_EQ(list.getRowAt(y + list.getRowSpacing() + 1), 2);
    EXPECT_TRUE(list.click(2, 3));
    EXPECT_EQ(list.selectedRows(), (std::vector<int32_t>{2}));

    // The default size again stores nothing.
    list.setRowHeight(1, height);
    EXPECT_EQ(list.getCellRect(2, 0).top, 2 * pitch);
}

// Uses the list's initial selection mode, in which Ctrl does not toggle or add: the click on row 2
// replaces row 1, where mode 2 would keep both.
TEST_F(ListControl2Test, SingleSelectionKeepsOneRowWhateverTheModifiers)
{
    TestList list(&form, 4, 1);
    list.click(1, 0);
    list.log.heard.clear();
    list.click(2, 0, UIA::kKeyCtrl);
    EXPECT_EQ(list.selectedRows(), (std::vector<int32_t>{2}));
    ASSERT_FALSE(form.focusRequests.empty());
    // A press also asks the parent for the keyboard focus, naming the list and passing true.
    EXPECT_EQ(form.focusRequests.back().first, &list);
    EXPECT_TRUE(form.focusRequests.back().second);
    // Deselections come first, in row order.
    EXPECT_EQ(list.log.codes(), (std::vector<int32_t>{Notice::kCellPressed, Notice::kRowDeselected,
                                    Notice::kRowSelected, Notice::kFocusCellChanged}));

    // Mode 0 refuses new selections but does not drop the existing one: row 2 is still selected at
    // the end, after the change to 0 and back to 1.
    list.setSelectionMode(0);
    EXPECT_FALSE(list.selectCell(0, 0, false, false, false));
    list.setSelectionMode(1);
    for (auto [row, column] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 1}})
        EXPECT_FALSE(list.selectCell(row, column, false, false, false)) << row << "," << column;
    EXPECT_EQ(list.selectedRows(), (std::vector<int32_t>{2}));
}

// The cases form one walk, each starting at the cell where the last one ended, so reordering them
// changes the expected cells. A new list counts from row 0, which is why the first Down arrives at
// row 1. Home and End move between rows and keep the column.
TEST_F(ListControl2Test, NavigationKeysMoveTheFocusCellWithinTheList)
{
    TestList list(&form, 30, 3);
    list.setRevealSelection(true);
    struct Case {
        uint32_t key;
        int32_t row;
        int32_t column;
    };
    const Case cases[] = {
        {UIA::kKeyDown, 1, 0}, {UIA::kKeyRight, 1, 1}, {UIA::kKeyEnd, 29, 1}, {UIA::kKeyUp, 28, 1},
        {UIA::kKeyHome, 0, 1}, {UIA::kKeyLeft, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(list.key(c.key)) << c.key;
        EXPECT_EQ(list.getFocusRow(), c.row) << c.key;
        EXPECT_EQ(list.getFocusColumn(), c.column) << c.key;
        // The selected row is scrolled into the view.
        OV::GP::Rect cell = list.getCellRect(c.row, c.column);
        // Turns the cell's top from content to control coordinates. The scroll offset is read
        // after the key, so the check sees the position the key scrolled to.
        int32_t top = list.getView().top + list.getHeaderHeight() + cell.top + list.getScrollOffset().y;
        EXPECT_GE(top, list.getView().top + list.getHeaderHeight()) << c.key;
        EXPECT_LE(top + cell.height(), list.getView().bottom) << c.key;
    }
    // Moving off the grid is refused and the focus stays.
    EXPECT_TRUE(list.key(UIA::kKeyLeft));
    EXPECT_EQ(list.getFocusColumn(), 0);
    EXPECT_FALSE(list.key('a'));

    list.setFocused(false);
    EXPECT_FALSE(list.key(UIA::kKeyDown));
}

// Column 0 keeps its plain kind and column 1 gets an editable one, so the same request can be
// followed to both outcomes.
TEST_F(ListControl2Test, EditKeysOpenTheEditStateOnlyOnEditableColumns)
{
    TestList list(&form, 3, 2);
    list.setColumnKind(1, 5);
    list.selectCell(1, 0, false, false, false);

    list.log.heard.clear();
    // The function flag joined with the number 2 is F2. The key is taken and the request is told
    // even though column 0 cannot be edited; only the edit itself does not open.
    EXPECT_TRUE(list.key(UIA::kKeyFunction | 2));
    EXPECT_FALSE(list.isEditing());
    EXPECT_EQ(list.log.codes(), (std::vector<int32_t>{Notice::kEditRequested}));

    list.selectCell(1, 1, false, false, false);
    list.log.heard.clear();
    EXPECT_TRUE(list.key(UIA::kKeyEnter));
    EXPECT_TRUE(list.isEditing());
    EXPECT_EQ(list.getEditRow(), 1);
    EXPECT_EQ(list.getEditColumn(), 1);
    // The request comes before the placing, so listeners hear of the edit before its editor has a
    // position.
    EXPECT_EQ(list.log.heard,
        (std::vector<Heard>{{Notice::kEditRequested, 1, 1, nullptr}, {Notice::kEditorPlaced, 1, 1, nullptr}}));

    // The user closes the edit; a commit tells of it once, with no cancel.
    list.log.heard.clear();
    // The argument chooses commit (true) or cancel (false). The edit state is already closed when
    // the call returns.
    list.endEditing(true);
    EXPECT_FALSE(list.isEditing());
    EXPECT_EQ(list.log.codes(), (std::vector<int32_t>{Notice::kEditCommitted}));
}

// Sends the same wheel record with and without an open edit. The second half shows that the record
// can scroll this list, so the offset of 0 in the first half is due to the edit.
TEST_F(ListControl2Test, AWheelWhileEditingDoesNotScroll)
{
    TestList list(&form, 60, 2);
    list.setColumnKind(0, 4);
    OV::GP::Point point = list.cellPoint(0, 0);
    UIA::WheelRecord wheel{point.x, point.y, 0, -120, 1};

    // The last argument opens the edit right after selecting, which works because column 0 has
    // been given an editable kind.
    ASSERT_TRUE(list.selectCell(0, 0, false, false, true));
    ASSERT_TRUE(list.isEditing());
    // The event is reported as handled although nothing moves, so it is not offered further.
    EXPECT_TRUE(list.handleEvent(UIA::WindowEvent::kMouseWheel, &wheel, 0));
    EXPECT_EQ(list.getScrollOffset().y, 0);

    list.endEditing(false);
    list.handleEvent(UIA::WindowEvent::kMouseWheel, &wheel, 0);
    EXPECT_LT(list.getScrollOffset().y, 0);
}

// Widths are raised to the column's minimum, which is 10 unless set, and a width equal to the
// default of 100 is not kept as an entry.
TEST_F(ListControl2Test, ColumnWidthsAreNormalisedAndOnlyNonDefaultOnesStored)
{
    TestList list(&form, 1, 3);
    list.setColumnMinimumWidth(2, 30);
    struct Case {
        int32_t column;
        int32_t width;
        int32_t expected;
        bool stored;
    };
    // Order matters: column 0 first stores 140, so setting 100 has to remove an entry and not
    // merely avoid adding one. Column 2 has a minimum of 30, so 5 becomes 30, while column 1 turns
    // 5 and -20 into 10.
    const Case cases[] = {
        {0, 140, 140, true}, {0, 100, 100, false}, {1, 5, 10, true}, {2, 5, 30, true}, {1, -20, 10, true},
    };
    for (const Case& c : cases) {
        list.log.heard.clear();
        list.setColumnWidth(c.column, c.width);
        EXPECT_EQ(list.getColumnWidth(c.column), c.expected) << c.width;
        EXPECT_EQ(list.hasStoredColumnWidth(c.column), c.stored) << c.width;
        // The notice comes even when the result is unchanged, as in the last case, where column 1
        // is 10 before and after. Row -1 marks it as being about a column.
        EXPECT_EQ(list.log.heard, (std::vector<Heard>{{Notice::kColumnWidthChanged, -1, c.column, nullptr}}));
    }
    // A left edge moves by the stored widths before it.
    EXPECT_EQ(list.getColumnLeft(2), 10 + 2 + 100 + 2);
    // A width set again as it is marks nothing for repainting.
    list.validate();
    list.setColumnWidth(2, 30);
    EXPECT_EQ(list.dirtyFlags(), 0u);
    list.setColumnWidth(2, 31);
    EXPECT_NE(list.dirtyFlags(), 0u);
    list.setColumnWidth(2, 30);

    // Columns gone take their widths with them.
    list.setColumnCount(1);
    EXPECT_FALSE(list.hasStoredColumnWidth(1));
    EXPECT_FALSE(list.hasStoredColumnWidth(2));
}

TEST_F(ListControl2Test, ADoubleClickOnADividerSizesTheColumnUnlessBelowItsMinimum)
{
    TestList list(&form, 2, 2);
    list.measured = 150;
    OV::GP::Rect header = list.getCellRect(-1, 0);
    // One pixel past the right edge of column 0, in the gap that acts as the divider. The y lies
    // in the middle of the header.
    int32_t x = list.getView().left + header.right + 1;
    int32_t y = list.getView().top + list.getHeaderHeight() / 2;
    UIA::MouseMoveRecord move{x, y, 0};
    UIA::MouseButtonRecord twice{x, y, 0, UIA::kLeftButton, UIA::kDoubleClick};
    UIA::MouseButtonRecord up{x, y, 0, UIA::kLeftButton, UIA::kButtonUp};

    // Both double clicks are preceded by a move to the same point, as a real pointer would send.
    EXPECT_TRUE(list.handleEvent(UIA::WindowEvent::kMouseMove, &move, 0));
    EXPECT_TRUE(list.handleEvent(UIA::WindowEvent::kMouseButton, &twice, 0));
    EXPECT_EQ(list.getColumnWidth(0), 150);
    list.handleEvent(UIA::WindowEvent::kMouseButton, &up, 0);

    list.setColumnWidth(0, 100);
    // Raising the minimum does not widen the column at once. The measured 150 is then below 160,
    // so the double click leaves 100 in place; it is not raised to 160, as setColumnWidth would
    // do.
    list.setColumnMinimumWidth(0, 160);
    list.handleEvent(UIA::WindowEvent::kMouseMove, &move, 0);
    list.handleEvent(UIA::WindowEvent::kMouseButton, &twice, 0);
    EXPECT_EQ(list.getColumnWidth(0), 100);
}

TEST_F(ListControl2Test, APressOnASelectedDraggableRowWaitsForTheRelease)
{
    TestList list(&form, 5, 1);
    list.setSelectionMode(2);
    list.setCellsDraggable(true);
    list.selectCell(1, 0, false, false, false);
    list.selectCell(3, 0, true, false, false);

    // Selecting on the press would shrink the selection to row 1 before a drag of both rows could
    // begin, so the change is put off until the button comes up without a drag.
    EXPECT_TRUE(list.mouse(1, 0, UIA::kButtonDown));
    EXPECT_EQ(list.selectedRows(), (std::vector<int32_t>{1, 3}));
    list.mouse(1, 0, UIA::kButtonUp);
    EXPECT_EQ(list.selectedRows(), (std::vector<int32_t>{1}));

    // Without the flag the press selects at once.
    list.setCellsDraggable(false);
    list.selectCell(3, 0, true, false, false);
    list.mouse(3, 0, UIA::kButtonDown);
    EXPECT_EQ(list.selectedRows(), (std::vector<int32_t>{3}));
}

// A double click on a selected draggable row that opens it (a folder whose
// files replace the rows) before its release: the release selects nothing,
// neither the row nor whatever row now lies under the pointer.
TEST_F(ListControl2Test, TheReleaseOfADoubleClickSelectsNothingInTheRowsItsPressOpened)
{
    TestList list(&form, 5, 1);
    list.setSelectionMode(2);
    list.setCellsDraggable(true);
    list.click(2, 0);
    ASSERT_EQ(list.selectedRows(), (std::vector<int32_t>{2}));
    list.mouse(2, 0, UIA::kDoubleClick);
    // Empties the selection between press and release, as replacing the rows would. If the double
    // click left a put-off selection pending, as a single press does, the release below would
    // select row 2 again.
    list.clearSelection(false);
    list.mouse(2, 0, UIA::kButtonUp);
    EXPECT_TRUE(list.selectedRows().empty());
}

TEST_F(ListControl2Test, SortCriteriaKeepOneEntryPerColumnAndNoMoreThanTheColumns)
{
    TestList list(&form, 4, 3);
    const char* names[] = {"b", "a", "b", "a"};
    const char* numbers[] = {"2", "1", "1", "2"};
    for (int32_t row = 0; row < 4; ++row) {
        list.setCellText(row, 0, names[row]);
        list.setCellText(row, 1, numbers[row]);
        list.setCellText(row, 2, std::to_string(row));
    }
    using Key = TestList::SortKey;
    // The last argument is the direction: 0 ascending, 1 descending, 2 takes the column's key out.
    // The newest key goes to the front, so sorting by column 1 and then by 0 makes column 0 the
    // main key.
    list.setSortColumn(1, 0);
    list.setSortColumn(0, 1);
    EXPECT_EQ(list.getSortKeys(), (std::vector<Key>{{0, 1}, {1, 0}}));
    std::vector<std::string> order;
    for (int32_t row = 0; row < 4; ++row) order.push_back(list.cellText(row, 2));
    // Column 0 descending puts the "b" rows, 0 and 2, first. Column 1 ascending then orders them
    // as 2 ("1") and 0 ("2"), and the "a" rows as 1 and 3.
    EXPECT_EQ(order, (std::vector<std::string>{"2", "0", "1", "3"}));

    list.setSortColumn(0, 2);
    EXPECT_EQ(list.getSortKeys(), (std::vector<Key>{{1, 0}}));
    list.setSortColumn(2, 1);
    list.setSortColumn(0, 0);
    EXPECT_EQ(list.getSortKeys(), (std::vector<Key>{{0, 0}, {2, 1}, {1, 0}}));
    list.setColumnCount(4);
    list.setSortColumn(3, 0);
    list.setColumnCount(3);
    list.setSortColumn(1, 1);
    // The old key of column 1 is replaced, and the new one at the front pushes out {2, 1}, the
    // oldest left, to keep three keys for three columns. The limit is on the number of keys: the
    // one for column 3 stays although that column is gone.
    EXPECT_EQ(list.getSortKeys(), (std::vector<Key>{{1, 1}, {3, 0}, {0, 0}}));
}

TEST_F(ListControl2Test, ADropOnACellIsRefusedUnlessDropsOnCellsAreOn)
{
    TestList list(&form, 3, 2);
    OV::GP::Point onRow = list.cellPoint(1, 1);
    // Row 5 does not exist in a list of three, so the point falls in the empty area below the
    // rows.
    OV::GP::Point below = list.cellPoint(5, 0);
    auto drag = [&list](int32_t code, OV::GP::Point at) {
        UIA::Event event;
        event.x = at.x;
        event.y = at.y;
        return list.handleEvent(code, &event, 0);
    };
    // Over a row the drag is refused: nobody is asked.
    drag(UIA::DragEvent::kOver, onRow);
    EXPECT_FALSE(drag(UIA::DragEvent::kDrop, onRow));
    EXPECT_TRUE(list.log.heard.empty());
    // Behind the last row it is offered, as the row count.
    drag(UIA::DragEvent::kOver, below);
    drag(UIA::DragEvent::kDrop, below);
    using Cells = std::vector<std::vector<int32_t>>;
    EXPECT_EQ(list.log.cells(), (Cells{{Notice::kDragOver, 3, 0}, {Notice::kDrop, 3, 0}}));

    list.setDropOnCells(true);
    list.log.heard.clear();
    drag(UIA::DragEvent::kOver, onRow);
    // Half a row height less one pixel below the middle is still inside row 1, in its lower half,
    // so the drop is told as row 2.
    drag(UIA::DragEvent::kDrop, {onRow.x, onRow.y + list.getDefaultRowHeight() / 2 - 1});
    drag(1302, onRow);
    // Below a row's middle the drop goes before the next row.
    EXPECT_EQ(list.log.cells(), (Cells{{Notice::kDragOver, 1, 1}, {Notice::kDrop, 2, 1}, {Notice::kDragEnded, 1, -1}}));
}

TEST_F(ListControl2Test, RowCountsAndColumnTitlesKeepEveryRowAsWideAsTheColumns)
{
    TestList list(&form, 5, 1);
    // Shrinking with false throws the texts away: row 0 held "0.0" and is now empty. With true, as
    // further down, the remaining rows keep theirs.
    list.setRowCount(2, false);
    ASSERT_EQ(list.getRowCount(), 2);
    EXPECT_EQ(list.cellText(0, 0), "");

    list.setRowCount(5, false);
    for (int32_t row = 0; row < 5; ++row) list.setCellText(row, 0, std::to_string(row));
    list.setRowCount(2, true);
    EXPECT_EQ(list.cellText(1, 0), "1");
    // Growing keeps the rows already there even with false, and the new ones start with empty
    // cells.
    list.setRowCount(7, false);
    ASSERT_EQ(list.getRowCount(), 7);
    EXPECT_EQ(list.cellText(1, 0), "1");
    EXPECT_EQ(list.cellText(6, 0), "");

    list.setColumnTitle(0, "Name");
    // Titling a column past the end creates the columns up to it, with empty titles and kind 1,
    // and widens the existing rows to match, so that any row can be indexed by any column.
    list.setColumnTitle(3, "Size");
    EXPECT_EQ(list.getColumnCount(), 4);
    EXPECT_EQ(list.columnTitles, (std::vector<std::string>{"Name", "", "", "Size"}));
    EXPECT_EQ(list.columnKinds, (std::vector<int32_t>{1, 1, 1, 1}));
    for (const auto& row : list.rows) EXPECT_EQ(row->cells.size(), 4u);

    // Seven rows end at index 6, so 7 is refused by the setters and not added as a new row.
    EXPECT_FALSE(list.setRowIconA(7, 0));
    EXPECT_TRUE(list.setRowIconA(6, 0));
    EXPECT_EQ(list.getRowIconA(6), 0);
    EXPECT_FALSE(list.setCellText(7, 0, "x"));
}

// The value is limited to 0 through 16 when shown as a MIDI channel: 17 reads "16", and -3 falls
// to 0, which reads "omni".
TEST(AlphaNumericalValue, MidiChannelsRunFromOmniToSixteen)
{
    OV::VUX::AlphaNumericalValue value;
    struct Case {
        int32_t given;
        std::string text;
    };
    const Case cases[] = {{0, "omni"}, {1, "1"}, {16, "16"}, {17, "16"}, {-3, "omni"}};
    for (const Case& c : cases) {
        value.setInt(c.given, OV::VUX::AlphaNumericalValue::kMidiChannel);
        EXPECT_EQ(value.toText(), c.text) << c.given;
    }
}

} // namespace list2_test

namespace list2_test {

TEST_F(ListControl2Test, AHeaderClickSortsByItsColumnAndTheNextOneTurnsTheDirection)
{
    TestList list(&form, 3, 2);
    using Key = TestList::SortKey;
    // The first click on a column sorts ascending, the second descending, the third ascending
    // again; clicking never reaches a state without a key.
    for (int32_t direction : {0, 1, 0}) {
        list.log.heard.clear();
        list.click(-1, 1);
        EXPECT_EQ(list.getSortKeys(), (std::vector<Key>{{1, direction}}));
        // One notice per click means that row -1 is not also reported as a pressed cell, and that
        // the release adds nothing.
        ASSERT_EQ(list.log.heard.size(), 1u);
        EXPECT_EQ(list.log.heard[0].code, Notice::kHeaderClicked);
        EXPECT_EQ(list.log.heard[0].column, 1);
    }
    // Not sortable: the click is taken and nothing changes.
    list.setSortable(false);
    list.click(-1, 0);
    EXPECT_EQ(list.getSortKeys(), (std::vector<Key>{{1, 0}}));
}

} // namespace list2_test

namespace list2_test {

TEST_F(ListControl2Test, ADoubleClickOnARowSelectsItAndAsksForAnEditOfTheCell)
{
    TestList list(&form, 3, 2);
    list.click(2, 1);
    list.log.heard.clear();
    list.mouse(2, 1, UIA::kDoubleClick);
    list.mouse(2, 1, UIA::kButtonUp);
    // Plain columns cannot be edited: the request is all the list's user hears.
    EXPECT_EQ(list.log.codes(), (std::vector<int32_t>{Notice::kCellPressed, Notice::kEditRequested}));
    EXPECT_EQ(list.log.heard.back().row, 2);
    EXPECT_EQ(list.log.heard.back().column, 1);
    EXPECT_FALSE(list.isEditing());

    // A double click on a row not yet selected selects it on the way.
    list.log.heard.clear();
    // Row 2 is still selected from above, so its deselection comes first. The edit request is
    // last, when the selection and the focus cell already name the clicked row.
    list.mouse(0, 0, UIA::kDoubleClick);
    EXPECT_EQ(list.log.codes(), (std::vector<int32_t>{Notice::kCellPressed, Notice::kRowDeselected,
                                                      Notice::kRowSelected, Notice::kFocusCellChanged,
                                                      Notice::kEditRequested}));
    EXPECT_EQ(list.selectedRows(), (std::vector<int32_t>{0}));
}

} // namespace list2_test

namespace list2_test {

TEST_F(ListControl2Test, DraggingASelectedDraggableCellAsksTheListenersToTakeTheSelection)
{
    TestList list(&form, 5, 2);
    list.setSelectionMode(2);
    list.setCellsDraggable(true);
    list.selectCell(1, 0, false, false, false);
    list.selectCell(3, 0, true, false, false);
    // Makes the listener answer true to the drag notice, which is how it says that it has taken
    // the drag over. The list passes that on as the result of the move.
    list.log.takes = Notice::kDragStart;
    auto move = [&list](OV::GP::Point at) {
        UIA::MouseMoveRecord record{at.x, at.y, 0};
        return list.handleEvent(UIA::WindowEvent::kMouseMove, &record, 0);
    };
    const OV::GP::Point press = list.cellPoint(3, 1);

    list.log.heard.clear();
    list.mouse(3, 1, UIA::kButtonDown);
    move({press.x + 1, press.y});
    EXPECT_EQ(list.log.codes(), (std::vector<int32_t>{Notice::kCellPressed})) << "a shaky click is no drag";
    EXPECT_TRUE(move({press.x + 6, press.y + 4}));
    // The notice names the pressed cell. The distance is counted from the press: one pixel is too
    // little, 6 across and 4 down is enough.
    EXPECT_EQ(list.log.cells().back(), (std::vector<int32_t>{Notice::kDragStart, 3, 1}));
    EXPECT_EQ(list.selectedRows(), (std::vector<int32_t>{1, 3})) << "the whole selection goes";

    // Cells that are not draggable offer no drag.
    list.setCellsDraggable(false);
    list.log.heard.clear();
    list.mouse(1, 0, UIA::kButtonDown);
    move({press.x + 6, press.y + 20});
    const std::vector<int32_t> codes = list.log.codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), Notice::kDragStart), 0);
}

} // namespace list2_test

namespace list2_test {

// The notices come in row order, with column 0. The focus had been on row 3, so if it survived the
// clearing, the Down key would go to row 4.
TEST_F(ListControl2Test, ClearingTheSelectionTellsEachRowAndForgetsTheFocusCell)
{
    TestList list(&form, 5, 1);
    list.setSelectionMode(2);
    list.selectCell(1, 0, false, false, false);
    list.selectCell(3, 0, true, false, false);
    EXPECT_TRUE(list.hasMultipleSelection());
    list.log.heard.clear();
    list.clearSelection(true);
    EXPECT_EQ(list.log.cells(), (std::vector<std::vector<int32_t>>{{Notice::kRowDeselected, 1, 0},
                                                                    {Notice::kRowDeselected, 3, 0}}));
    EXPECT_TRUE(list.selectedRows().empty());
    list.key(UIA::kKeyDown);
    EXPECT_EQ(list.selectedRows(), (std::vector<int32_t>{0})) << "a fresh start at the first row";
}

TEST_F(ListControl2Test, ADragNearTheTopOfTheRowsScrollsUpOnEveryTick)
{
    TestList list(&form, 60, 1);
    // Scroll positions grow more negative downwards. Starting at -200 leaves room to scroll up by
    // 16 twice without reaching the top.
    list.setScrollPosition({0, -200}, false);
    const OV::GP::Rect rows{list.getView().left, list.getView().top + list.getHeaderHeight(), list.getView().right,
                            list.getView().bottom};
    UIA::Event over;
    over.x = rows.left + 20;
    over.y = rows.top + 4;
    EXPECT_TRUE(list.handleEvent(UIA::DragEvent::kOver, &over, 0));
    // The drag event only sets the direction and speed; the tick does the scrolling, so a pointer
    // held still goes on scrolling. The numbers fit a step of 20 less the distance from the edge:
    // 4 pixels below the top gives 16, 1 pixel above the bottom gives 19.
    list.handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
    EXPECT_EQ(list.getScrollOffset().y, -200 + 16);
    list.handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
    EXPECT_EQ(list.getScrollOffset().y, -200 + 32);
    // Leaving stops it.
    list.handleEvent(UIA::DragEvent::kLeave, nullptr, 0);
    list.handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
    EXPECT_EQ(list.getScrollOffset().y, -200 + 32);
    // Near the bottom it goes the other way.
    over.y = rows.bottom - 1;
    list.handleEvent(UIA::DragEvent::kOver, &over, 0);
    list.handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0);
    EXPECT_EQ(list.getScrollOffset().y, -200 + 32 - 19);
}

} // namespace list2_test

namespace list2_test {

// getSelectedRow answers -1 both for no selection and for several rows, so a caller cannot tell
// these two apart from it.
TEST_F(ListControl2Test, TheSelectedRowIsTheOnlySelectedOneWhereverTheAnchorIs)
{
    TestList list(&form, 5, 2);
    list.setSelectionMode(2);
    EXPECT_EQ(list.getSelectedRow(), -1);
    list.selectCell(1, 0, false, false, false);
    EXPECT_EQ(list.getSelectedRow(), 1);
    list.selectCell(3, 0, true, false, false);
    EXPECT_EQ(list.getSelectedRow(), -1);
    // The Ctrl click that drops row 3 leaves the anchor there.
    list.selectCell(3, 0, true, false, false);
    EXPECT_EQ(list.getSelectedRow(), 1);
    std::vector<std::shared_ptr<OV::VUX::DETAIL::ListRow>> selected;
    list.getSelectedRows(selected);
    ASSERT_EQ(selected.size(), 1u);
    // The pointers are compared, not the contents: the list hands out shared ownership of its own
    // rows, so a caller can change a row through them.
    EXPECT_EQ(selected[0].get(), list.getRow(1));

    // addRow answers the new row's index, which is the old row count, and the row already has a
    // cell for both columns.
    EXPECT_EQ(list.addRow(), 5);
    EXPECT_EQ(list.getRow(5)->cells.size(), 2u);
    list.setRowUserData(5, 42);
    EXPECT_EQ(list.getRowUserData(5), 42);
    EXPECT_EQ(list.getCellText(1, 1), "1.1");
    EXPECT_EQ(list.getCellText(9, 0), "");
    list.clearRows();
    EXPECT_EQ(list.getRowCount(), 0);
}

} // namespace list2_test
