/*
 * Checks a list whose columns can be reordered, hidden and resized while the data behind them
 * stays put. A small list supplies titles and cells by data column, and the tests then ask for
 * widths, cells and sort keys by visible position, so a wrong mapping between the two shows up as
 * a wrong number. Layouts are set from text and read back as text. The header drag runs through a
 * replaced drag delegate that keeps the payload from the start of the drag until the drop.
 */
#include "../../controls/tests/RecordingParent.h"

#include "uia/DragDropSupport.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/lists/ListControlCustomColumns.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace custom_columns_test {

namespace VUX = OV::VUX;
using State = VUX::DETAIL::ListControlCustomColumns::ColumnState;

// Three data columns over two rows; cell text "row.column" by data column.
class ColumnList : public VUX::DETAIL::ListControlCustomColumns {
public:
    // The base class is told the number of data columns, and widths keep their defaults until a
    // test changes them.
    explicit ColumnList(control_test::RecordingParent* parent) : ListControlCustomColumns(3)
    {
        rect_ = {0, 0, 400, 200};
        OV::VUX::Control::enabled_ = true;
        visible_ = true;
        attach(parent);
        updateLayout();
    }
    int32_t getRowCount() const override { return 2; }
    std::string getColumnTitle(int32_t column) const override { return std::to_string(column); }
    void getCell(int32_t row, int32_t dataColumn, VUX::AlphaNumericalValue& value) const override
    {
        // The text names the data column, not the position, so it reveals which column a visible
        // cell was mapped to.
        value.setText(std::to_string(row) + "." + std::to_string(dataColumn));
    }
    int32_t getColumnKind(int32_t) const override { return 1; }
    // The parameter hides the member of the same name, hence this->. The index is not checked, so
    // the vector must have as many entries as getRowCount() answers.
    void storeRowSelected(int32_t row, bool selected) override { this->selected[static_cast<size_t>(row)] = selected; }
    bool isRowSelected(int32_t row) const override { return selected[static_cast<size_t>(row)]; }
    // Records the criteria without moving any rows, so tests can see what the list asked for.
    void sortRows(const std::vector<SortKey>& criteria) override { sorted.push_back(criteria); }

    std::vector<bool> selected = {false, false};
    std::vector<std::vector<SortKey>> sorted;
};

class CustomColumnsTest : public ::testing::Test {
protected:
    void SetUp() override { OV::GP::initRegionNodeAllocator(); }
    control_test::RecordingParent form;
};

TEST_F(CustomColumnsTest, ALayoutReordersHidesAndSizesTheColumns)
{
    ColumnList list(&form);
    list.setSortColumn(0, 1);
    list.setSortColumn(1, 0);
    // The text holds a count, then a data column and a width for each position. A negative width
    // hides the column and keeps the amount for later, so column 0 is hidden and remembers 80.
    ASSERT_TRUE(list.restoreColumnLayout("3; 2 120, 0 -80, 1 60"));

    EXPECT_EQ(list.getVisibleColumns(), (std::vector<int32_t>{2, 1}));
    // The second number is the width remembered while hidden and is 0 for a shown column, whose
    // width is asked for by position instead.
    EXPECT_EQ(list.getColumnStates(), (std::vector<State>{{2, 0}, {0, 80}, {1, 0}}));
    EXPECT_EQ(list.getColumnWidth(0), 120);
    EXPECT_EQ(list.getColumnWidth(1), 60);
    std::string text;
    list.getCellText(1, 0, text);
    EXPECT_EQ(text, "1.2");
    // The key on the hidden column goes; the other follows its column.
    using Key = ColumnList::SortKey;
    EXPECT_EQ(list.getSortKeys(), (std::vector<Key>{{1, 0}}));
    EXPECT_EQ(list.sorted.back(), (std::vector<Key>{{1, 0}}));

    EXPECT_EQ(list.getColumnLayout(), "3 2 120 0 -80 1 60 ");
}

TEST_F(CustomColumnsTest, ABadLayoutLeavesTheCurrentOne)
{
    ColumnList list(&form);
    // Starts from a layout unlike the default in order, widths and a hidden column, so a failed
    // restore that reset or half applied anything would change the saved text.
    ASSERT_TRUE(list.restoreColumnLayout("3; 1 50, 2 70, 0 -40"));
    const std::string saved = list.getColumnLayout();
    // Covers empty and non-numeric text, a count above the three columns or below zero, missing
    // pairs or widths, unknown and repeated columns, left-over input, and a number too large for
    // 32 bits.
    const char* bad[] = {
        "", "x", "4; 0 10, 1 10, 2 10, 3 10", "-1", "2; 0 10", "2; 0 10, 1", "2; 0 10, 3 10", "2; 0 10, -1 10",
        "2; 1 10, 1 20", "3; 0 10, 1 10, 2 10, 9", "2; 0 10; 1 ten", "1; 99999999999 5",
    };
    for (const char* text : bad) {
        EXPECT_FALSE(list.restoreColumnLayout(text)) << text;
        EXPECT_EQ(list.getColumnLayout(), saved) << text;
    }
}

TEST_F(CustomColumnsTest, PositionsPastTheCountTakeTheColumnsNotNamed)
{
    ColumnList list(&form);
    // Column 2 takes the one named position, and the others follow in ascending order. A count of
    // 0 therefore restores the natural order.
    ASSERT_TRUE(list.restoreColumnLayout("1; 2 50"));
    EXPECT_EQ(list.getVisibleColumns(), (std::vector<int32_t>{2, 0, 1}));
    ASSERT_TRUE(list.restoreColumnLayout("0"));
    EXPECT_EQ(list.getVisibleColumns(), (std::vector<int32_t>{0, 1, 2}));
    // A width of 0 hides the column too.
    ASSERT_TRUE(list.restoreColumnLayout("2; 1 0, 0 30"));
    EXPECT_EQ(list.getVisibleColumns(), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(list.getColumnWidth(0), 30);
}

} // namespace custom_columns_test

namespace custom_columns_test {

// Stands in for the windowing layer's drags: the drag a list starts is what
// the following drag events carry.
class HeldDrag : public OV::UIA::NOPDragDropDelegate {
public:
    OV::UIA::DragDropData* getInternalDragObject(const OV::UIA::Event&, int32_t tag) override
    {
        // Answers null when no drag was started or the tag differs. The pointer is borrowed: the
        // payload stays owned by this delegate.
        return payload != nullptr && payload->formatTag == tag ? payload.get() : nullptr;
    }
    void startInternalDrag(std::shared_ptr<OV::UIA::DragDropData> started, uint32_t effects, OV::UIA::WindowBase*,
                           OV::UIA::DragDropSupport::DragImageRef, OV::UIA::DragFinishedCallback) override
    {
        // Returns at once and does not call the finished callback, so the test itself sends the
        // drag events that follow.
        payload = std::move(started);
        allowed = effects;
    }
    std::shared_ptr<OV::UIA::DragDropData> payload;
    uint32_t allowed = 0;
};

// Installs the delegate for one scope. The caller's pointer is set before ownership moves to the
// installer and must not be used after the guard is gone.
struct DelegateGuard {
    explicit DelegateGuard(HeldDrag*& held)
    {
        auto delegate = std::make_unique<HeldDrag>();
        held = delegate.get();
        OV::UIA::installDragDropDelegate(std::move(delegate));
    }
    ~DelegateGuard() { OV::UIA::installDragDropDelegate(nullptr); }
};

TEST_F(CustomColumnsTest, DraggingAHeaderCellMovesItsColumnWithItsWidthAndSortKey)
{
    HeldDrag* held = nullptr;
    DelegateGuard guard(held);
    // Declared after the guard, so the list is destroyed while the delegate is still installed.
    ColumnList list(&form);
    list.setColumnWidth(0, 60);
    list.setSortColumn(0, 1);
    namespace UIA = OV::UIA;
    const auto headerPoint = [&list](int32_t column) {
        const OV::GP::Rect cell = list.getCellScreenRect(-1, column);
        return OV::GP::Point{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    };
    const OV::GP::Point start = headerPoint(0);
    UIA::MouseButtonRecord press{start.x, start.y, 0, UIA::kLeftButton, UIA::kButtonDown};
    UIA::MouseMoveRecord away{start.x + 10, start.y, 0};
    list.handleEvent(UIA::WindowEvent::kMouseButton, &press, 0);
    EXPECT_TRUE(list.handleEvent(UIA::WindowEvent::kMouseMove, &away, 0));
    auto* dragged = dynamic_cast<ColumnList::tDragFormat*>(held->payload.get());
    // Stops the test here if the drag did not start or carries another format, since the lines
    // below read through the pointer.
    ASSERT_NE(dragged, nullptr);
    EXPECT_EQ(dragged->source, &list);
    EXPECT_EQ(dragged->column, 0);
    EXPECT_EQ(held->allowed, UIA::Event::kDropMove);

    UIA::Event over;
    const OV::GP::Point target = headerPoint(2);
    over.x = target.x;
    over.y = target.y;
    over.offeredEffects = UIA::Event::kDropMove;
    EXPECT_TRUE(list.handleEvent(UIA::DragEvent::kOver, &over, 0));
    EXPECT_EQ(list.getDropColumn(), 2);
    // The wish to receive the rest of the drag is a flag in the same value, so it is masked out
    // before the effect is compared.
    EXPECT_EQ(over.acceptedEffect & ~UIA::Event::kWantsRestOfDrag, UIA::Event::kDropMove);
    EXPECT_TRUE(list.handleEvent(UIA::DragEvent::kDrop, &over, 0));

    // Before position 2: the column stands second.
    EXPECT_EQ(list.getVisibleColumns(), (std::vector<int32_t>{1, 0, 2}));
    EXPECT_EQ(list.getColumnWidth(0), 100);
    EXPECT_EQ(list.getColumnWidth(1), 60);
    using Key = ColumnList::SortKey;
    EXPECT_EQ(list.getSortKeys(), (std::vector<Key>{{1, 1}}));
    EXPECT_EQ(list.getDropColumn(), -1);

    // Dropped on its own place nothing moves.
    list.moveColumn(1, 1);
    EXPECT_EQ(list.getVisibleColumns(), (std::vector<int32_t>{1, 0, 2}));
    // Moving left needs no such shift: the column at position 2 is put before position 0.
    list.moveColumn(2, 0);
    EXPECT_EQ(list.getVisibleColumns(), (std::vector<int32_t>{2, 1, 0}));
}

TEST_F(CustomColumnsTest, HiddenColumnsRememberTheirWidthAndTheLayoutTextNamesThem)
{
    ColumnList list(&form);
    list.setColumnWidth(1, 80);
    list.setColumnWidth(2, 120);
    list.setSortColumn(2, 0);
    // setColumnShown takes a data column, while getColumnWidth and the sort keys use visible
    // positions. With column 1 hidden, data column 2 moves from position 2 to 1, and its key and
    // width are found there.
    ASSERT_TRUE(list.setColumnShown(1, false));
    EXPECT_EQ(list.getVisibleColumns(), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(list.getColumnWidth(1), 120) << "the next column keeps its width";
    using Key = ColumnList::SortKey;
    EXPECT_EQ(list.getSortKeys(), (std::vector<Key>{{1, 0}}));
    EXPECT_EQ(list.getColumnLayout(), "3 0 100 1 -80 2 120 ");

    // Hiding a hidden column changes nothing and is answered with false.
    EXPECT_FALSE(list.setColumnShown(1, false));
    ASSERT_TRUE(list.setColumnShown(0, false));
    EXPECT_FALSE(list.setColumnShown(2, false)) << "the last shown column stays";
    // The column returns to its old place in the full order, before column 2, with the 80 it had.
    // The sort key moves from position 0 back to 1, because it stays with data column 2.
    ASSERT_TRUE(list.setColumnShown(1, true));
    EXPECT_EQ(list.getVisibleColumns(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(list.getColumnWidth(0), 80);
    EXPECT_EQ(list.getColumnWidth(1), 120);
    EXPECT_EQ(list.getSortKeys(), (std::vector<Key>{{1, 0}}));
}

} // namespace custom_columns_test
