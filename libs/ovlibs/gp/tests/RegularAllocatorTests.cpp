#include "gp/RegularAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

using AtomicPool = OV::GP::Atomic::RegularAllocator;

uintptr_t address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Sizes from the constructor's arguments; the initial block's nodes follow
// one another at the node size.
TEST(AtomicRegularAllocator, SizesFollowTheObjectSizeCountsAndAlignment)
{
    const struct {
        size_t objectSize;
        uint32_t initial, growth;
        int32_t flags;
        size_t nodeSize, objectOffset;
        uint32_t growthCount;
        uintptr_t objectAlignment;
    } cases[] = {
        {40, 3, 0, 0, 48, 8, 3, 8},
        {64, 2, 0, AtomicPool::kAlignTo32, 96, 32, 2, 32},
        {64, 1000, 0, 0, 72, 8, 1000, 8},
        {64, 10, 5, 0, 72, 8, 5, 8},
        {0, 4, 0, 0, 8, 8, 4, 8},
        {1, 4, 0, AtomicPool::kAlignTo32, 64, 32, 4, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.objectSize << ", " << c.initial << ", " << c.growth << ", " << c.flags);
        AtomicPool pool(c.objectSize, c.initial, c.growth, c.flags);
        EXPECT_EQ(pool.getNodeSize(), c.nodeSize);
        EXPECT_EQ(pool.getObjectOffset(), c.objectOffset);
        EXPECT_EQ(pool.getGrowthCount(), c.growthCount);
        EXPECT_EQ(pool.getCapacity(), c.initial);
        void* previous = nullptr;
        for (uint32_t i = 0; i < c.initial; ++i) {
            void* object = pool.tryAllocate();
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(address(object) % c.objectAlignment, 0u);
            if (previous != nullptr) {
                EXPECT_EQ(address(object) - address(previous), c.nodeSize);
            }
            EXPECT_EQ(pool.objectAt(pool.indexOf(object)), object);
            std::memset(object, 0xA5, c.objectSize);
            previous = object;
        }
        EXPECT_EQ(pool.tryAllocate(), nullptr);
    }
}

// A pool sized up front answers null once dry and never grows, the form the
// audio thread uses; allocate grows by the growth count.
TEST(AtomicRegularAllocator, TryAllocateAnswersNullWhenDryAndAllocateGrowsByTheGrowthCount)
{
    AtomicPool pool(40, 3);
    std::set<void*> taken;
    for (int i = 0; i < 3; ++i)
        taken.insert(pool.tryAllocate());
    EXPECT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken.count(nullptr), 0u);
    EXPECT_EQ(pool.tryAllocate(), nullptr);
    EXPECT_EQ(pool.getCapacity(), 3u);
    EXPECT_EQ(pool.getBlockCount(), 1u);

    for (int i = 0; i < 4; ++i)
        taken.insert(pool.allocate());
    EXPECT_EQ(taken.size(), 7u);
    EXPECT_EQ(pool.getCapacity(), 9u);
    EXPECT_EQ(pool.getBlockCount(), 3u);

    // A node given back is the next one out; null is ignored.
    void* back = *taken.begin();
    pool.release(back);
    pool.release(nullptr);
    EXPECT_EQ(pool.tryAllocate(), back);
    for (void* object : taken)
        pool.release(object);
    std::set<void*> all;
    while (void* object = pool.tryAllocate())
        all.insert(object);
    EXPECT_EQ(all.size(), 9u);
}

// grow takes any count, also more than a block held before, and refuses
// counts whose nodes could not be numbered.
TEST(AtomicRegularAllocator, GrowAddsBlocksOfAnyCountAndRefusesTooManyNodes)
{
    AtomicPool pool(16, 2);
    EXPECT_TRUE(pool.grow(5));
    EXPECT_TRUE(pool.grow(0));
    EXPECT_EQ(pool.getCapacity(), 7u);
    EXPECT_FALSE(pool.grow(0xFFFFFFFFu));
    EXPECT_EQ(pool.getCapacity(), 7u);
    std::set<uint32_t> indices;
    while (void* object = pool.tryAllocate())
        indices.insert(pool.indexOf(object));
    EXPECT_EQ(indices.size(), 7u);
}

// Eight threads take and give back a million nodes between them, holding a
// few each, while the pool grows under them: no node is ever held twice, and
// every node is back at the end.
TEST(AtomicRegularAllocator, EightThreadsNeverHoldOneNodeTwiceWhileThePoolGrows)
{
    constexpr int kThreads = 8;
    constexpr int kEach = 1000000 / kThreads;
    constexpr int kHeld = 4;
    AtomicPool pool(sizeof(uint64_t), 8);
    std::atomic<int> clashes{0};
    auto worker = [&](uint64_t me) {
        uint64_t* held[kHeld] = {};
        for (int i = 0; i < kEach; ++i) {
            uint64_t*& slot = held[i % kHeld];
            if (slot != nullptr) {
                if (*slot != me) clashes.fetch_add(1);
                pool.release(slot);
            }
            // One in four from the non-growing form, as an audio thread would.
            slot = static_cast<uint64_t*>(i % 4 == 0 ? pool.tryAllocate() : pool.allocate());
            if (slot != nullptr) *slot = me;
        }
        for (uint64_t* object : held) {
            if (object == nullptr) continue;
            if (*object != me) clashes.fetch_add(1);
            pool.release(object);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(worker, uint64_t(t + 1));
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(clashes.load(), 0);
    const uint32_t capacity = pool.getCapacity();
    EXPECT_GE(capacity, 8u);
    EXPECT_LE(capacity, uint32_t(kThreads * kHeld + 8));
    // Every node once, then none; bounded, as a free list that lost its
    // shape may run in a circle.
    std::vector<void*> back;
    while (back.size() <= capacity) {
        void* object = pool.tryAllocate();
        if (object == nullptr) break;
        back.push_back(object);
    }
    EXPECT_EQ(back.size(), capacity);
    EXPECT_EQ(std::set<void*>(back.begin(), back.end()).size(), back.size());
}

} // namespace
