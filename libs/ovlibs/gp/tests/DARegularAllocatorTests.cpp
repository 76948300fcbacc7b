#include "gp/DARegularAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <set>
#include <vector>

namespace {

using LockedPool = OV::GP::DA::RegularAllocator;

std::vector<void*> take(LockedPool& pool, size_t count)
{
    std::vector<void*> taken;
    for (size_t i = 0; i < count; ++i)
        taken.push_back(pool.allocate());
    return taken;
}

// Each block at least as large as any before doubles the next one, up to the
// maximum; the region nodes' sizes first, then a small maximum that cuts in.
TEST(DARegularAllocator, GrowthDoublesUpToTheMaximum)
{
    const struct {
        size_t growth, maximum;
        std::vector<size_t> growthAfterEachBlock;
    } cases[] = {
        {8192, 6710886, {16384, 32768, 65536}},
        {3, 10, {6, 10, 10, 10}},
        {1, 1, {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.growth);
        LockedPool pool(32, c.growth, c.maximum);
        EXPECT_EQ(pool.getGrowthCount(), c.growth);
        size_t nodes = 0;
        size_t blockNodes = c.growth;
        for (size_t block = 0; block < c.growthAfterEachBlock.size(); ++block) {
            const std::vector<void*> taken = take(pool, blockNodes);
            nodes += blockNodes;
            EXPECT_EQ(pool.getBlockCount(), block + 1);
            EXPECT_EQ(pool.getGrowthCount(), c.growthAfterEachBlock[block]);
            blockNodes = c.growthAfterEachBlock[block];
        }
        EXPECT_GE(pool.getTotalBytes(), nodes * pool.getNodeSize());
    }
}

// The last node back empties a later block, which goes (and the growth count
// falls back to its size); the oldest block stays when it empties.
TEST(DARegularAllocator, EmptiedLaterBlockIsGivenBackAndTheOldestKept)
{
    LockedPool pool(40, 2, 100);
    EXPECT_EQ(pool.getNodeSize(), 48u);
    const std::vector<void*> first = take(pool, 2);
    const size_t firstBytes = pool.getTotalBytes();
    const std::vector<void*> second = take(pool, 3); // a block of 4
    EXPECT_EQ(pool.getBlockCount(), 2u);
    EXPECT_EQ(pool.getGrowthCount(), 8u);

    for (void* object : second) {
        std::memset(object, 0x5A, 40);
        pool.deallocate(object);
    }
    EXPECT_EQ(pool.getBlockCount(), 1u);
    EXPECT_EQ(pool.getTotalBytes(), firstBytes);
    EXPECT_EQ(pool.getGrowthCount(), 4u);

    for (void* object : first)
        pool.deallocate(object);
    pool.deallocate(nullptr);
    EXPECT_EQ(pool.getBlockCount(), 1u);
    EXPECT_EQ(pool.getTotalBytes(), firstBytes);

    // The kept block serves again, its nodes all distinct.
    const std::vector<void*> again = take(pool, 2);
    EXPECT_EQ(std::set<void*>(again.begin(), again.end()), std::set<void*>(first.begin(), first.end()));
    EXPECT_EQ(pool.getBlockCount(), 1u);
    for (void* object : again)
        pool.deallocate(object);
}

// A block's pages become resident as its nodes are taken: the region nodes'
// first block (8192 nodes), with a few nodes taken, keeps the rest of its
// pages untouched. The block is larger than the allocator maps apart, so its
// untouched pages are fresh ones.
TEST(DARegularAllocator, UntakenNodesLeaveTheirPagesUntouched)
{
    LockedPool pool(32, 8192, 8192);
    std::vector<void*> taken = take(pool, 4);
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    const auto firstPage = reinterpret_cast<uintptr_t>(taken.front()) & ~uintptr_t(page - 1);
    const size_t pages = pool.getTotalBytes() / page;
    std::vector<unsigned char> resident(pages);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(firstPage), pages * page, resident.data()), 0);
    size_t touched = 0;
    for (const unsigned char flags : resident)
        touched += flags & 1;
    EXPECT_LT(touched, pages / 4) << touched << " of " << pages << " pages";

    // Nodes handed back are taken again before new ones, and every node of
    // the block comes out once before a second block is made.
    pool.deallocate(taken[1]);
    EXPECT_EQ(pool.allocate(), taken[1]);
    std::set<void*> all(taken.begin(), taken.end());
    for (size_t i = taken.size(); i < 8192; ++i)
        all.insert(pool.allocate());
    EXPECT_EQ(all.size(), 8192u);
    EXPECT_EQ(pool.getBlockCount(), 1u);
    for (void* object : all)
        pool.deallocate(object);
}

TEST(DARegularAllocator, AlignedNodesAndASingleBlockPool)
{
    LockedPool aligned(64, 4, 4, LockedPool::kAlignTo32);
    EXPECT_EQ(aligned.getNodeSize(), 96u);
    std::set<void*> objects;
    for (void* object : take(aligned, 9)) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(object) % 32, 0u);
        std::memset(object, 0x33, 64);
        objects.insert(object);
    }
    EXPECT_EQ(objects.size(), 9u);
    for (void* object : objects)
        aligned.deallocate(object);

    LockedPool single(16, 2, 64, LockedPool::kSingleBlock);
    const std::vector<void*> taken = take(single, 2);
    EXPECT_THROW(single.allocate(), std::bad_alloc);
    single.deallocate(taken[0]);
    EXPECT_EQ(single.allocate(), taken[0]);
    single.releaseAll();
    EXPECT_EQ(single.getBlockCount(), 0u);
    EXPECT_EQ(single.getTotalBytes(), 0u);
    EXPECT_NE(single.allocate(), nullptr);
}

} // namespace
