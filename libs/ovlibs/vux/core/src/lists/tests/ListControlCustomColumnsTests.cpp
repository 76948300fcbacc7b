#include "../../controls/tests/RecordingParent.h"

#include "vux/core/src/lists/ListControlCustomColumns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace custom_columns_test {

namespace VUX = OV::VUX;
using State = VUX::DETAIL::ListControlCustomColumns::ColumnState;

// Three data columns over two rows; cell text "row.column" by data column.
class ColumnList : public VUX::DETAIL::ListControlCustomColumns {
public:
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
        value.setText(std::to_string(row) + "." + std::to_string(dataColumn));
    }
    int32_t getColumnKind(int32_t) const override { return 1; }
    void storeRowSelected(int32_t row, bool selected) override { this->selected[static_cast<size_t>(row)] = selected; }
    bool isRowSelected(int32_t row) const override { return selected[static_cast<size_t>(row)]; }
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
    ASSERT_TRUE(list.restoreColumnLayout("3; 2 120, 0 -80, 1 60"));

    EXPECT_EQ(list.getVisibleColumns(), (std::vector<int32_t>{2, 1}));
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

    EXPECT_EQ(list.getColumnLayout(), "3; 2 120, 0 -80, 1 60");
}

TEST_F(CustomColumnsTest, ABadLayoutLeavesTheCurrentOne)
{
    ColumnList list(&form);
    ASSERT_TRUE(list.restoreColumnLayout("3; 1 50, 2 70, 0 -40"));
    const std::string saved = list.getColumnLayout();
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
