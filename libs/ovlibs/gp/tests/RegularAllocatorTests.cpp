#include "gp/RegularAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(AtomicRegularAllocator, HandsOutEveryNodeOnceThenNull)
{
    OV::GP::Atomic::RegularAllocator pool(60, 10);
    EXPECT_EQ(pool.getNodeSize(), 64u);
    std::set<void*> nodes;
    for (int i = 0; i < 10; ++i) {
        void* node = pool.allocate();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(node) % 32, 0u);
        EXPECT_EQ(pool.nodeAt(pool.indexOf(node)), node);
        nodes.insert(node);
    }
    EXPECT_EQ(nodes.size(), 10u);
    EXPECT_EQ(pool.allocate(), nullptr); // full: no growth
    void* back = *nodes.begin();
    pool.release(back);
    EXPECT_EQ(pool.allocate(), back);
    pool.release(nullptr);
    EXPECT_EQ(pool.allocate(), nullptr);
}

// Threads that take and give back nodes at once never share one.
TEST(AtomicRegularAllocator, ThreadsNeverHoldTheSameNode)
{
    OV::GP::Atomic::RegularAllocator pool(16, 8);
    std::vector<std::atomic<int>> owners(8);
    std::atomic<bool> clash{false};
    auto worker = [&] {
        for (int i = 0; i < 20000; ++i) {
            void* node = pool.allocate();
            if (node == nullptr) continue;
            if (owners[pool.indexOf(node)].fetch_add(1) != 0) clash = true;
            owners[pool.indexOf(node)].fetch_sub(1);
            pool.release(node);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(worker);
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(clash);
    int free = 0;
    while (pool.allocate() != nullptr)
        ++free;
    EXPECT_EQ(free, 8);
}

} // namespace
