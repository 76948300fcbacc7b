#include "gp/Region.h"

#include <gtest/gtest.h>

#include <bitset>
#include <random>
#include <string>
#include <vector>

namespace region_test {

using OV::GP::Rect;
using OV::GP::Region;
using OV::GP::RegionNode;

std::vector<Rect> rectsOf(const Region& region)
{
    if (region.first() == nullptr) {
        if (region.isEmpty()) return {};
        return {region.bounds()};
    }
    std::vector<Rect> rects;
    for (const RegionNode* node = region.first(); node != nullptr; node = node->next)
        rects.push_back(node->rect);
    return rects;
}

// Empty: zero bounds. Otherwise sorted bands, maximal x-ranges, coalesced,
// consistent links, count and bounds.
::testing::AssertionResult isCanonical(const Region& region)
{
    auto fail = [](const std::string& why) { return ::testing::AssertionFailure() << why; };
    if (region.first() == nullptr) {
        if (region.last() != nullptr || region.count() != 0) return fail("stale list ends");
        if (region.bounds().isEmpty() && !(region.bounds() == Rect{}))
            return fail("empty bounds not zero");
        return ::testing::AssertionSuccess();
    }
    int count = 0;
    const RegionNode* previous = nullptr;
    Rect box = region.first()->rect;
    std::vector<std::pair<int, int>> band, previousBand;
    int bandTop = 0, bandBottom = 0, previousBottom = 0;
    bool havePrevious = false;
    auto closeBand = [&]() -> bool {
        if (havePrevious && bandTop < previousBottom) return false;
        if (havePrevious && bandTop == previousBottom && band == previousBand) return false;
        previousBand = band;
        previousBottom = bandBottom;
        havePrevious = true;
        band.clear();
        return true;
    };
    for (const RegionNode* node = region.first(); node != nullptr; node = node->next) {
        ++count;
        const Rect& r = node->rect;
        if (node->previous != previous) return fail("broken back link");
        if (r.isEmpty()) return fail("empty node");
        if (!band.empty() && r.top != bandTop) {
            if (!closeBand()) return fail("bands overlap or are not coalesced");
        }
        if (!band.empty()) {
            if (r.bottom != bandBottom) return fail("band with two bottoms");
            if (r.left <= band.back().second) return fail("rectangles of a band touch or overlap");
        }
        bandTop = r.top;
        bandBottom = r.bottom;
        band.emplace_back(r.left, r.right);
        box = {std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
               std::max(box.bottom, r.bottom)};
        previous = node;
    }
    if (!closeBand()) return fail("bands overlap or are not coalesced");
    if (previous != region.last()) return fail("last is not the last node");
    if (count != region.count()) return fail("count differs from the list");
    if (!(box == region.bounds())) return fail("bounds differ from the nodes");
    return ::testing::AssertionSuccess();
}

TEST(Region, BandedCasesGiveTheirExactRectangles)
{
    struct Case {
        const char* name;
        char op; // u unite, i intersect, s subtract
        Rect a, b;
        std::vector<Rect> expected;
    };
    const std::vector<Case> cases = {
        {"touching rectangles intersect to nothing", 'i', {0, 0, 10, 10}, {10, 0, 20, 10}, {}},
        {"side by side unite to one", 'u', {0, 0, 10, 10}, {10, 0, 20, 10}, {{0, 0, 20, 10}}},
        {"stacked unite coalesces", 'u', {0, 0, 10, 10}, {0, 10, 10, 20}, {{0, 0, 10, 20}}},
        {"hole leaves three bands",
         's',
         {0, 0, 10, 10},
         {2, 2, 8, 8},
         {{0, 0, 10, 2}, {0, 2, 2, 8}, {8, 2, 10, 8}, {0, 8, 10, 10}}},
        {"middle third leaves one band of two",
         's',
         {0, 0, 30, 10},
         {10, 0, 20, 10},
         {{0, 0, 10, 10}, {20, 0, 30, 10}}},
        {"disjoint subtrahend changes nothing", 's', {0, 0, 10, 10}, {20, 20, 30, 30},
         {{0, 0, 10, 10}}},
        {"overlapping corners unite in three bands",
         'u',
         {0, 0, 10, 10},
         {5, 5, 15, 15},
         {{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}}},
        {"crossing bars intersect to the centre", 'i', {0, 4, 10, 6}, {4, 0, 6, 10},
         {{4, 4, 6, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Region a(c.a), b(c.b), result;
        if (c.op == 'u') result.unite(a, b);
        if (c.op == 'i') result.intersect(a, b);
        if (c.op == 's') result.subtract(a, b);
        EXPECT_TRUE(isCanonical(result));
        EXPECT_EQ(rectsOf(result), c.expected);
    }
}

TEST(Region, RectangleTestAnswersInsideOutsidePartly)
{
    Region ring;
    ring.subtract(Region({0, 0, 30, 30}), Region({10, 10, 20, 20}));
    const Region single({0, 0, 10, 10});
    struct Case {
        const Region* region;
        Rect rect;
        int expected;
    };
    const Case cases[] = {
        {&single, {0, 0, 10, 10}, 0},   {&single, {5, 5, 15, 8}, 2},
        {&single, {10, 0, 20, 10}, 1},  {&single, {3, 3, 3, 9}, 1}, // empty rectangle
        {&ring, {0, 0, 30, 10}, 0},     {&ring, {0, 0, 10, 30}, 0},
        {&ring, {11, 11, 19, 19}, 1},   {&ring, {5, 5, 15, 15}, 2},
        {&ring, {0, 5, 30, 15}, 2},     {&ring, {25, 0, 30, 30}, 0},
        {&ring, {40, 40, 50, 50}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rect.left << "," << c.rect.top << ","
                                          << c.rect.right << "," << c.rect.bottom);
        EXPECT_EQ(int(c.region->containsRect(c.rect)), c.expected);
    }
    EXPECT_EQ(int(Region().containsRect({0, 0, 1, 1})), 1);
}

TEST(Region, BoundsFollowTheNodesDownToEmpty)
{
    Region region;
    region.subtract(Region({0, 0, 10, 10}), Region({2, 2, 8, 8}));
    ASSERT_EQ(region.count(), 4);
    while (region.first() != nullptr) {
        region.removeNode(const_cast<RegionNode*>(region.first()));
        region.updateBounds();
        if (region.first() != nullptr) {
            EXPECT_TRUE(isCanonical(region));
        }
    }
    EXPECT_EQ(region.count(), 0);
    EXPECT_EQ(region.bounds(), Rect{});
    EXPECT_TRUE(region.isEmpty());

    Region empty;
    empty.offset(5, 7);
    EXPECT_EQ(empty.bounds(), Rect{});

    Region moved;
    moved.subtract(Region({0, 0, 10, 10}), Region({2, 2, 8, 8}));
    moved.offset(-3, 4);
    EXPECT_TRUE(isCanonical(moved));
    EXPECT_EQ(moved.bounds(), (Rect{-3, 4, 7, 14}));
    EXPECT_EQ(rectsOf(moved)[1], (Rect{-3, 6, -1, 12}));
}

TEST(Region, SplitBandCutsEveryRectangleOfTheRun)
{
    Region region;
    region.subtract(Region({0, 0, 30, 10}), Region({10, 0, 20, 10}));
    auto* first = const_cast<RegionNode*>(region.first());
    RegionNode* copy = region.splitBand(first, nullptr, 4);
    EXPECT_EQ(copy, region.first());
    EXPECT_EQ(region.count(), 4);
    EXPECT_EQ(rectsOf(region),
              (std::vector<Rect>{{0, 0, 10, 4}, {20, 0, 30, 4}, {0, 4, 10, 10}, {20, 4, 30, 10}}));
    EXPECT_EQ(region.splitBand(first, first, 2), nullptr);
}

TEST(Region, CopyAndTakeKeepTheArea)
{
    Region ring;
    ring.subtract(Region({0, 0, 30, 30}), Region({10, 10, 20, 20}));
    Region target;
    target.unite(Region({0, 0, 5, 5}), Region({10, 10, 50, 50})); // nodes to reuse
    ring.copyTo(target);
    EXPECT_EQ(rectsOf(target), rectsOf(ring));
    EXPECT_TRUE(isCanonical(target));

    Region single({1, 2, 3, 4});
    single.copyTo(target);
    EXPECT_EQ(rectsOf(target), (std::vector<Rect>{{1, 2, 3, 4}}));
    EXPECT_TRUE(isCanonical(target));

    Region taken;
    taken.takeFrom(ring);
    EXPECT_EQ(taken.count(), 4);
    EXPECT_TRUE(ring.isEmpty());
    EXPECT_TRUE(isCanonical(ring));
    EXPECT_TRUE(isCanonical(taken));

    Region unchanged({0, 0, 4, 4});
    unchanged.setRect({5, 5, 5, 9});
    EXPECT_TRUE(unchanged.isEmpty());
    EXPECT_EQ(unchanged.bounds(), Rect{});
}

// Pixel bitmap over a small plane; rectangles stay inside it.
constexpr int kSide = 24;
using Pixels = std::bitset<kSide * kSide>;

Pixels pixelsOf(const std::vector<Rect>& rects)
{
    Pixels pixels;
    for (const Rect& r : rects)
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                pixels.set(size_t(y * kSide + x));
    return pixels;
}

Pixels pixelsOf(const Region& region) { return pixelsOf(rectsOf(region)); }

struct RandomArea {
    Region region;
    Pixels pixels;
};

Rect randomRect(std::mt19937& random)
{
    std::uniform_int_distribution<int> coordinate(0, kSide);
    int x1 = coordinate(random), x2 = coordinate(random);
    int y1 = coordinate(random), y2 = coordinate(random);
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

RandomArea randomArea(std::mt19937& random)
{
    RandomArea area;
    const int rects = std::uniform_int_distribution<int>(0, 5)(random);
    std::vector<Rect> list;
    for (int i = 0; i < rects; ++i) {
        list.push_back(randomRect(random));
        Region united;
        united.unite(area.region, Region(list.back()));
        area.region.addRect(list.back());
        EXPECT_TRUE(isCanonical(area.region));
        EXPECT_EQ(rectsOf(area.region), rectsOf(united)); // in place, same list
    }
    area.pixels = pixelsOf(list);
    EXPECT_EQ(pixelsOf(area.region), area.pixels);
    return area;
}

TEST(Region, RandomSetOperationsMatchPixels)
{
    std::mt19937 random(20261220);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const RandomArea a = randomArea(random);
        const RandomArea b = randomArea(random);
        struct Op {
            const char* name;
            void (Region::*apply)(const Region&, const Region&);
            Pixels expected;
        };
        const Op ops[] = {
            {"unite", &Region::unite, a.pixels | b.pixels},
            {"intersect", &Region::intersect, a.pixels & b.pixels},
            {"subtract", &Region::subtract, a.pixels & ~b.pixels},
        };
        for (const Op& op : ops) {
            SCOPED_TRACE(op.name);
            Region fresh;
            (fresh.*op.apply)(a.region, b.region);
            EXPECT_TRUE(isCanonical(fresh));
            EXPECT_EQ(pixelsOf(fresh), op.expected);

            // The result as either operand gives the same list as a fresh object.
            Region left = a.region;
            (left.*op.apply)(left, b.region);
            EXPECT_TRUE(isCanonical(left));
            EXPECT_EQ(rectsOf(left), rectsOf(fresh));
            Region right = b.region;
            (right.*op.apply)(a.region, right);
            EXPECT_TRUE(isCanonical(right));
            EXPECT_EQ(rectsOf(right), rectsOf(fresh));
        }

        Region self = a.region;
        self.unite(self, self);
        EXPECT_EQ(rectsOf(self), rectsOf(a.region));
        self.intersect(self, self);
        EXPECT_EQ(rectsOf(self), rectsOf(a.region));
        self.subtract(self, self);
        EXPECT_TRUE(self.isEmpty());
        EXPECT_TRUE(isCanonical(self));

        for (int probe = 0; probe < 4; ++probe) {
            const Rect rect = randomRect(random);
            const Pixels inRect = pixelsOf(std::vector<Rect>{rect});
            const Pixels covered = inRect & a.pixels;
            const int expected = covered.none() ? 1 : (covered == inRect ? 0 : 2);
            EXPECT_EQ(int(a.region.containsRect(rect)), expected)
                << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
        }
    }
}

} // namespace region_test

namespace region_test {

// More nodes than one block of the node store holds.
TEST(Region, CheckerboardBeyondOneNodeBlock)
{
    OV::GP::initRegionNodeAllocator();
    constexpr int side = 130;
    Region board;
    for (int y = 0; y < side; ++y)
        for (int x = y % 2; x < side; x += 2)
            board.addRect({x, y, x + 1, y + 1});
    ASSERT_TRUE(isCanonical(board));
    EXPECT_EQ(board.count(), side * side / 2);
    EXPECT_EQ(int(board.containsRect({4, 4, 5, 5})), 0);
    EXPECT_EQ(int(board.containsRect({5, 4, 6, 5})), 1);
    EXPECT_EQ(int(board.containsRect({4, 4, 6, 5})), 2);

    Region other;
    other.subtract(Region({0, 0, side, side}), board);
    ASSERT_TRUE(isCanonical(other));
    EXPECT_EQ(other.count(), side * side / 2);
    Region whole;
    whole.unite(board, other);
    EXPECT_EQ(rectsOf(whole), (std::vector<Rect>{{0, 0, side, side}}));
    Region none;
    none.intersect(board, other);
    EXPECT_TRUE(none.isEmpty());
}

} // namespace region_test
