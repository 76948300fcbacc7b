#include "memory/ZeroPageArray.h"

#include <gtest/gtest.h>

#include "ResidentPages.h"

#include <cstdint>
#include <utility>

namespace {

struct ZeroPageRecord {
    uint64_t words[32];
};

// A megabyte-sized table holds no memory until an element is written, then
// only that element's page; every other element reads as zero.
TEST(ZeroPageArray, HoldsMemoryOnlyWhereWrittenAndReadsZeroElsewhere)
{
    ZeroPageArray<ZeroPageRecord> table(4096);
    ASSERT_NE(table.get(), nullptr);
    ASSERT_EQ(table.size(), 4096u);
    const size_t bytes = table.size() * sizeof(ZeroPageRecord);
    EXPECT_EQ(testing_support::ResidentPages(table.get(), bytes), 0u);

    table[1000].words[5] = 77;
    EXPECT_EQ(testing_support::ResidentPages(table.get(), bytes), 1u);
    EXPECT_EQ(table[1000].words[5], 77u);
    EXPECT_EQ(table[1000].words[4], 0u);
    EXPECT_EQ(table[999].words[31], 0u);
    EXPECT_EQ(table[4095].words[31], 0u);
}

// The pages go with the array that holds them: a move leaves the source
// empty, and a move-assignment gives the target's old pages back.
TEST(ZeroPageArray, AMoveHandsThePagesOver)
{
    ZeroPageArray<ZeroPageRecord> first(64);
    first[3].words[0] = 9;
    ZeroPageRecord* pages = first.get();
    ZeroPageArray<ZeroPageRecord> second(std::move(first));
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_EQ(first.size(), 0u);
    EXPECT_EQ(second.get(), pages);
    EXPECT_EQ(second[3].words[0], 9u);

    ZeroPageArray<ZeroPageRecord> third(8);
    third = std::move(second);
    EXPECT_EQ(third.get(), pages);
    EXPECT_EQ(third.size(), 64u);
    EXPECT_EQ(third[3].words[0], 9u);

    const ZeroPageArray<ZeroPageRecord> none(0);
    EXPECT_EQ(none.get(), nullptr);
}

} // namespace
