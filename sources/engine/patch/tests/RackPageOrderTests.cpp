/*
 * Moves slots within a rack page and repairs damaged pages, then compares whole pages of
 * displayOrder. An entry is indexed by page and slot and holds the position at which that slot is
 * shown. A new rack shows each slot at its own index, which is the state kUntouched describes.
 * Each test changes a rack of its own.
 */
#include "engine/patch/BBank.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

const std::vector<int32_t> kUntouched = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

std::vector<int32_t> PageOf(const BBank& rack, int32_t page)
{
    return std::vector<int32_t>(std::begin(rack.displayOrder[page]), std::end(rack.displayOrder[page]));
}

TEST(RackPageOrder, ADraggedSlotLandsBeforeTheDropPointAndTheOthersCloseUp)
{
    struct Case {
        // position is a drop point counted before the slot is lifted out. Moving slot 2 to drop
        // point 5 therefore puts it at position 4, and slots 3 and 4 close up to 2 and 3.
        const char* what;
        int32_t item, position;
        std::array<int32_t, 4> wantFirstFour;  // positions of slots 0..3
        int32_t wantLast;
    };
    const Case cases[] = {
        {"down past two", 2, 5, {0, 1, 4, 2}, 15},
        {"up to the top", 3, 0, {1, 2, 3, 0}, 15},
        {"onto itself", 2, 2, {0, 1, 2, 3}, 15},
        {"just behind itself", 2, 3, {0, 1, 2, 3}, 15},
        {"after the last", 0, 16, {15, 0, 1, 2}, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BBank rack(nullptr);
        ASSERT_TRUE(rack.MoveInRackPageOrder(1, c.item, c.position));
        const std::vector<int32_t> page = PageOf(rack, 1);
        EXPECT_EQ(std::vector<int32_t>(page.begin(), page.begin() + 4),
                  std::vector<int32_t>(c.wantFirstFour.begin(), c.wantFirstFour.end()));
        EXPECT_EQ(page[15], c.wantLast);
        // The other pages are not touched.
        EXPECT_EQ(PageOf(rack, 0), kUntouched);
    }
}

TEST(RackPageOrder, ABrokenPageHoldsEveryPositionOnceAfterAMove)
{
    BBank rack(nullptr);
    rack.displayOrder[2][4] = 3;   // twice 3
    rack.displayOrder[2][9] = 77;  // stray
    // Dropping slot 0 at point 1 leaves it where it is, so the page can only become whole if the
    // move also repairs it. Positions 4 and 9 have no holder beforehand.
    ASSERT_TRUE(rack.MoveInRackPageOrder(2, 0, 1));
    std::vector<int32_t> seen(16, 0);
    for (int32_t p : rack.displayOrder[2]) {
        ASSERT_GE(p, 0);
        ASSERT_LT(p, 16);
        ++seen[p];
    }
    EXPECT_EQ(seen, std::vector<int32_t>(16, 1));
}

// Every page becomes a permutation: the first holder of a position keeps it,
// the others take the free positions in ascending order.
TEST(RackPageOrder, NormalisingGivesEachPageEveryPositionOnce)
{
    BBank rack(nullptr);
    for (int32_t& p : rack.displayOrder[0])
        p = -1;
    for (int32_t& p : rack.displayOrder[3])
        p = 15;
    rack.displayOrder[1][0] = 5;
    rack.displayOrder[1][1] = 5;   // taken by slot 0
    rack.displayOrder[1][5] = 77;  // outside
    rack.NormaliseReorderTables();
    EXPECT_EQ(PageOf(rack, 0), kUntouched);
    // Slot 0 keeps 5. Positions 0 and 1 are free, so slot 1 takes 0 and slot 5 takes 1.
    EXPECT_EQ(PageOf(rack, 1), (std::vector<int32_t>{5, 0, 2, 3, 4, 1, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(PageOf(rack, 2), kUntouched);
    EXPECT_EQ(PageOf(rack, 3), (std::vector<int32_t>{15, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
}

TEST(RackPageOrder, IndexesOutsideChangeNothing)
{
    BBank rack(nullptr);
    // Drop point 16 is valid and means after the last slot, so 17 is the first one refused; for
    // items the limit is 16.
    for (auto [page, item, position] : {std::array{-1, 0, 0}, std::array{4, 0, 0}, std::array{0, -1, 0},
                                        std::array{0, 16, 0}, std::array{0, 0, -1}, std::array{0, 0, 17}})
        EXPECT_FALSE(rack.MoveInRackPageOrder(page, item, position));
    for (int32_t page = 0; page < BBank::kRackPageCount; ++page)
        EXPECT_EQ(PageOf(rack, page), kUntouched);
}

} // namespace
