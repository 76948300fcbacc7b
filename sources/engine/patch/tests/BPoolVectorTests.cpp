/*
 * Checks a vector that takes its memory from a given pool, or from the heap when it has none.
 * Integers test positions and copying, strings test elements that own memory, and the pool must be
 * empty once its vectors are gone.
 */
#include "engine/patch/BPoolVector.h"
#include "memory/BPoolMem.h"
#include "memory/BPoolString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies into a standard vector, which can be compared and printed by the test library.
template <class T>
std::vector<T> Items(const BPoolVector<T>& v)
{
    return std::vector<T>(v.begin(), v.end());
}

TEST(BPoolVector, GrowsInsertsAndErasesOnItsPool)
{
    BPoolMemInstance<PMThreadSync::None> pool;
    {
        BPoolVector<int> v(&pool);
        EXPECT_EQ(v.GetAllocator(), &pool);
        for (int i = 0; i < 100; ++i)
            v.push_back(i);
        EXPECT_EQ(v.size(), 100u);
        EXPECT_GT(pool.GetUsedBytes(), 0u);
        // Traced: 0 makes way for -1, 1000 goes to the end, and erasing position 50 moves 51
        // there, leaving 100 items.
        v.erase(0);
        v.insert(0, -1);
        v.insert(v.size(), 1000);
        v.erase(50);
        EXPECT_EQ(v[0], -1);
        EXPECT_EQ(v[50], 51);
        EXPECT_EQ(v.back(), 1000);
        EXPECT_EQ(v.size(), 100u);

        BPoolVector<int> copy(v);
        EXPECT_EQ(copy.GetAllocator(), &pool);
        EXPECT_EQ(Items(copy), Items(v));
        v.clear();
        EXPECT_TRUE(v.empty());
        v = copy;
        EXPECT_EQ(Items(v), Items(copy));
    }
    EXPECT_EQ(pool.GetUsedBytes(), 0u);
}

TEST(BPoolVector, MovesElementsThatOwnMemory)
{
    BPoolMemInstance<PMThreadSync::None> pool;
    BPoolVector<std::string> heap; // no pool: the heap
    BPoolVector<std::string> pooled(&pool);
    for (int i = 0; i < 20; ++i) {
        heap.emplace_back(std::string(40, static_cast<char>('a' + i)));
        pooled.push_back(heap.back());
    }
    EXPECT_EQ(heap.GetAllocator(), nullptr);
    EXPECT_EQ(Items(heap), Items(pooled));
    // Drops the string of d's, so the one of e's moves up to position 3.
    pooled.erase(3);
    EXPECT_EQ(pooled[3], std::string(40, 'e'));
    pooled.pop_back();
    EXPECT_EQ(pooled.size(), 18u);
}

} // namespace
