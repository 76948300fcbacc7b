// Engine object arrays in a pool: zeroed, constructed, or nothing at all.

#include "memory/BBufferNode.h"
#include "memory/BPoolMem.h"
#include "memory/SampleMemory.h"
#include "engine/patch/BMidiObject.h"
#include "scrivo-common/data/DataSupport.h"
#include "engine/patch/BPoolVector.h"
#include "engine/patch/BZone.h"
#include "engine/patch/PoolArrays.h"
#include "PatchTestPools.h"

#include <gtest/gtest.h>

#include <cstring>

namespace pool_arrays_tests {

using PoolArraysTest = EngineTest;

// A pool with no chunk that never grows: every request fails.
struct ExhaustedPool : BPoolMem {
    // Forbids growth before the first request, so the pool stays without a chunk for its whole
    // life.
    ExhaustedPool() { SetFixed(true); }
    // The pool is a local of one test on one thread, so neither lock hook has anything to do.
    void Lock() override {}
    void Unlock() override {}
};

// A list node as the engine keeps them: its list on the engine pool.
struct ListNode {
    // The list's storage comes from the process-wide pool, so a node freed without running its
    // destructor would show up in EngineUsed.
    BPoolVector<int32_t> items{GetGlobalEnginePool()};
    ListNode* next = nullptr;
};

TEST_F(PoolArraysTest, ArraysComeZeroedAndConstructedFromTheirPool)
{
    BPoolMem* pool = GetGlobalEnginePool();
    const uint64_t before = EngineUsed();

    int32_t* ints = pool->AllocZeroedInts(1000);
    ASSERT_NE(ints, nullptr);
    for (int32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(ints[i], 0) << i;
    // 1000 integers of 4 bytes take at least 4000 bytes. The check is a lower bound, which leaves
    // room for what the pool may add to a block.
    EXPECT_GE(EngineUsed(), before + 4000);
    pool->Free(ints);

    BScratchRecord* scratch = PoolNewScratchRecords(pool, 3);
    ASSERT_NE(scratch, nullptr);
    for (int32_t r = 0; r < 3; ++r) {
        EXPECT_EQ(scratch[r].flag, 0);
        for (uint8_t byte : scratch[r].data)
            ASSERT_EQ(byte, 0);
    }
    PoolDeleteArray(pool, scratch, 3);

    BBufferNode* nodes = PoolNewBufferNodes(pool, 3);
    ASSERT_NE(nodes, nullptr);
    for (int32_t n = 0; n < 3; ++n) {
        // A new node's buffer already knows its pool and owns what it will hold, but has no
        // storage until Allocate is called.
        EXPECT_TRUE(nodes[n].buffer.IsOwned());
        EXPECT_EQ(nodes[n].buffer.GetAllocator(), pool);
        EXPECT_FALSE(nodes[n].buffer.IsAllocated());
        EXPECT_EQ(nodes[n].count, 0);
        EXPECT_EQ(nodes[n].next, nullptr);
    }
    PoolDeleteArray(pool, nodes, 3);

    BZone* zones = PoolNewZones(pool, 2);
    ASSERT_NE(zones, nullptr);
    for (int32_t z = 0; z < 2; ++z) {
        EXPECT_EQ(zones[z].storedVersion, 154);
        EXPECT_EQ(zones[z].groupIndex, -1);
        for (int32_t e = 0; e < BZone::kLevelEnvelopes; ++e) {
            EXPECT_EQ(zones[z].levelEnvelopes[e].pointCount, 0);
            EXPECT_EQ(zones[z].levelEnvelopes[e].target, -1);
        }
    }
    EXPECT_NE(zones[0].id, zones[1].id);
    PoolDeleteArray(pool, zones, 2);

    // The pool is passed twice, and the loop below checks that it ends up as the allocator of the
    // areas. Both objects start with one area already in place.
    BMidiObject* midi = PoolNewMidiData(pool, 2, pool);
    ASSERT_NE(midi, nullptr);
    for (int32_t m = 0; m < 2; ++m) {
        ASSERT_EQ(midi[m].areas.size(), 1u);
        EXPECT_STREQ(midi[m].areas[0].name.c_str(), "Untitled");
        EXPECT_EQ(midi[m].areas[0].bounds[0], -1);
        EXPECT_EQ(midi[m].areas[0].bounds[1], -1);
        EXPECT_EQ(midi[m].areas.GetAllocator(), pool);
    }
    BMidiObject::DestroyArray(pool, midi, 2);

    // The sum comes out even only if the arrays and everything their elements held went back to
    // the pool.
    EXPECT_EQ(EngineUsed(), before);
}

TEST_F(PoolArraysTest, AnExhaustedPoolOrNoCountGivesNoneAndConstructsNothing)
{
    ExhaustedPool empty;
    // Drawing this id moves the counter on by one itself. If it gives 41, the draw further down
    // must give 42; two constructed zones would have pushed it to 44.
    const uint64_t idBefore = ov::scrivo::data::nextUniqueId();
    EXPECT_EQ(empty.AllocZeroedInts(4), nullptr);
    EXPECT_EQ(PoolNewScratchRecords(&empty, 2), nullptr);
    EXPECT_EQ(PoolNewBufferNodes(&empty, 2), nullptr);
    EXPECT_EQ(PoolNewZones(&empty, 2), nullptr);
    EXPECT_EQ(PoolNewMidiData(&empty, 2, &empty), nullptr);
    // A zone draws an id when it is constructed: none was.
    EXPECT_EQ(ov::scrivo::data::nextUniqueId(), idBefore + 1);
    EXPECT_EQ(empty.GetUsedBytes(), 0u);

    BPoolMem* pool = GetGlobalEnginePool();
    const uint64_t before = EngineUsed();
    for (int32_t count : {0, -1}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(pool->AllocZeroedInts(count), nullptr);
        EXPECT_EQ(PoolNewScratchRecords(pool, count), nullptr);
        EXPECT_EQ(PoolNewBufferNodes(pool, count), nullptr);
        EXPECT_EQ(PoolNewZones(pool, count), nullptr);
        // Here the count is valid and the pool is missing, which must also give null.
        EXPECT_EQ(PoolNewBufferNodes(nullptr, 1), nullptr);
    }
    EXPECT_EQ(EngineUsed(), before);
}

TEST_F(PoolArraysTest, FreeingANodeFreesWhatItHolds)
{
    BPoolMem* pool = GetGlobalEnginePool();
    const uint64_t before = EngineUsed();

    BBufferNode* node = PoolNewBufferNodes(pool, 1);
    ASSERT_NE(node, nullptr);
    // The 5000 bytes belong to the buffer and come on top of the node's own block. FreeBufferNode
    // gets just the node and must return both.
    ASSERT_EQ(node->buffer.Allocate(5000, true), kMemOK);
    node->count = 5000;
    EXPECT_GE(EngineUsed(), before + 5000);
    pool->FreeBufferNode(node);
    EXPECT_EQ(EngineUsed(), before);

    ListNode* list = PoolNewArray<ListNode>(pool, 1);
    ASSERT_NE(list, nullptr);
    // Pushing 100 items one at a time makes the list outgrow its storage, so blocks it has left
    // behind must be back in the pool as well.
    for (int32_t i = 0; i < 100; ++i)
        list->items.push_back(i);
    pool->FreeListNode(list);
    EXPECT_EQ(EngineUsed(), before);

    // Both calls must accept null. The cast supplies the node type, which a bare nullptr does not
    // carry.
    pool->FreeBufferNode(nullptr);
    pool->FreeListNode(static_cast<ListNode*>(nullptr));
}

} // namespace pool_arrays_tests
