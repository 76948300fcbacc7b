// The cells of a scripted panel: the grid's rows from the script's setting,
// which areas are free, and where the first free area of a size lies.

#include "tessaroui/editor/ScriptUIGrid.h"

#include <gtest/gtest.h>

namespace script_ui_grid_test {
namespace {

TEST(ScriptUIGrid, RowsComeInPairsPerUIRowUpToEight)
{
    for (const auto& [setting, rows] : {std::pair{12, 16}, {8, 16}, {1, 2}, {3, 6}, {0, 6}, {-1, 6}}) {
        ScriptUIGrid grid;
        grid.Reset(setting);
        EXPECT_EQ(grid.GetRows(), rows) << setting;
    }
}

TEST(ScriptUIGrid, FreeAreasStayInsideTheGridAndOffOccupiedCells)
{
    ScriptUIGrid grid;
    grid.Reset(-1);
    grid.Fill(0, 0, 1, 1, 1000);
    const struct {
        int32_t column, row, width, height;
        bool free;
    } cases[] = {
        {0, 0, 1, 1, false}, // the first button's cell
        {1, 0, 1, 1, true},  {4, 0, 3, 2, false}, // columns 4 to 6: one too many
        {3, 0, 3, 2, true},  {0, 5, 1, 2, false}, // below the sixth row
        {2, 2, 0, 0, true},  {2, 2, 0, 1, false}, {2, 2, 1, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(grid.IsAreaFree(c.column, c.row, c.width, c.height), c.free)
            << c.column << "," << c.row << " " << c.width << "x" << c.height;

    // The first free 3 x 2 area after a button at (0, 0): row 0 from column 1.
    int32_t column = -1;
    int32_t row = -1;
    ASSERT_TRUE(grid.FindFreeArea(3, 2, column, row));
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 0);
    grid.Fill(0, 0, 6, 6, 1);
    EXPECT_FALSE(grid.FindFreeArea(1, 1, column, row)) << "a full grid";
}

// Auto placement with the six cells across: a block goes to the first free
// place of the top row, and a taken first cell moves a single cell along the
// six before the next row is tried.
TEST(ScriptUIGrid, AutoPlacementFillsTheSixCellsAcrossBeforeTheNextRow)
{
    const struct {
        bool firstTaken;
        int32_t width, height, column, row;
    } cases[] = {{false, 2, 3, 0, 0}, {false, 3, 2, 0, 0}, {true, 1, 1, 1, 0}, {true, 6, 1, 0, 1}};
    for (const auto& c : cases) {
        ScriptUIGrid grid;
        grid.Reset(-1);
        if (c.firstTaken) grid.Fill(0, 0, 1, 1, 1000);
        int32_t column = -1;
        int32_t row = -1;
        ASSERT_TRUE(grid.FindFreeArea(c.width, c.height, column, row)) << c.width << "x" << c.height;
        EXPECT_EQ(column, c.column) << c.width << "x" << c.height;
        EXPECT_EQ(row, c.row) << c.width << "x" << c.height;
    }
}

TEST(ScriptUIGrid, UsedRowsCountFromTheLastOccupiedRow)
{
    ScriptUIGrid grid;
    grid.Reset(-1);
    EXPECT_EQ(grid.UsedUIRows(), 1);
    grid.Fill(2, 3, 1, 1, 5000);
    EXPECT_EQ(grid.UsedUIRows(), 2);
    grid.Fill(0, 5, 1, 1, 1000);
    EXPECT_EQ(grid.UsedUIRows(), 3);
}

} // namespace
} // namespace script_ui_grid_test
