#include "engine/renderdata/BRecordList.h"
#include "engine/renderdata/BRecordList.h"

#include "memory/BPoolMem.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TestRecord {
    BRecordLink link;
    int32_t payload;
};

class RecordListTest : public testing::Test {
protected:
    BPoolMemInstance<PMThreadSync::None> pool;

    static std::vector<int32_t> Order(const BRecordList& list)
    {
        std::vector<int32_t> order;
        for (void* r = list.GetHead(); r != nullptr; r = BRecordList::Next(r))
            order.push_back(BRecordList::IndexOf(r));
        return order;
    }
};

TEST_F(RecordListTest, BuildsFreeRecordsWithTheirIndexesAndDefaults)
{
    BRecordList list;
    ASSERT_EQ(list.Build(&pool, 5, 64, [](void* record, int32_t index) {
        static_cast<TestRecord*>(record)->payload = 100 + index;
    }),
              0);
    EXPECT_EQ(list.GetCapacity(), 5);
    EXPECT_EQ(list.GetUsed(), 0);
    EXPECT_EQ(list.GetRecordSize(), 64);
    for (int32_t i = 0; i < 5; ++i) {
        auto* record = static_cast<TestRecord*>(list.GetRecord(i));
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(BRecordList::IsFree(record));
        EXPECT_EQ(record->link.index, i);
        EXPECT_EQ(record->link.prev, nullptr);
        EXPECT_EQ(record->link.next, nullptr);
        EXPECT_EQ(record->payload, 100 + i);
    }
    EXPECT_EQ(list.GetRecord(5), nullptr);
    EXPECT_EQ(list.GetRecord(-1), nullptr);
}

TEST_F(RecordListTest, TakesAndReturnsRecordsInListOrder)
{
    BRecordList list;
    ASSERT_EQ(list.Build(&pool, 4, 64), 0);
    void* a = list.Allocate();
    void* b = list.Allocate();
    void* c = list.Allocate(a); // before the head
    EXPECT_EQ(Order(list), (std::vector<int32_t>{2, 0, 1}));
    EXPECT_EQ(list.GetHead(), c);
    EXPECT_EQ(list.GetTail(), b);
    EXPECT_EQ(list.GetUsed(), 3);
    EXPECT_TRUE(list.IsChanged());

    list.Free(a);
    EXPECT_EQ(Order(list), (std::vector<int32_t>{2, 1}));
    EXPECT_TRUE(BRecordList::IsFree(a));
    list.Free(a); // a second free changes nothing
    EXPECT_EQ(list.GetUsed(), 2);

    // The search goes on from the cursor and wraps to the record freed above.
    void* d = list.Allocate();
    EXPECT_EQ(BRecordList::IndexOf(d), 3);
    void* e = list.Allocate();
    EXPECT_EQ(e, a);
    EXPECT_EQ(list.Allocate(), nullptr); // full
    EXPECT_EQ(list.GetUsed(), 4);

    list.FreeAll();
    EXPECT_EQ(list.GetUsed(), 0);
    EXPECT_EQ(list.GetHead(), nullptr);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(BRecordList::IsFree(list.GetRecord(i)));
}

// The note-event list's shape: 8192 records of 1024 bytes. The 8193rd
// request is refused and counted and leaves the list exactly as it was.
TEST_F(RecordListTest, AFullListRefusesCountsAndChangesNothing)
{
    BRecordList list;
    ASSERT_EQ(list.Build(&pool, 8192, 1024, nullptr, true), 0);
    void* first = nullptr;
    for (int32_t i = 0; i < 8192; ++i) {
        void* record = list.Allocate();
        ASSERT_NE(record, nullptr) << i;
        if (i == 0)
            first = record;
    }
    void* const head = list.GetHead();
    void* const tail = list.GetTail();
    list.SetChanged(false);
    EXPECT_EQ(list.GetRefusedCount(), 0);
    EXPECT_EQ(list.Allocate(), nullptr);
    EXPECT_EQ(list.Allocate(first), nullptr);
    EXPECT_EQ(list.GetRefusedCount(), 2);
    EXPECT_EQ(list.GetUsed(), 8192);
    EXPECT_EQ(list.GetHead(), head);
    EXPECT_EQ(list.GetTail(), tail);
    EXPECT_FALSE(list.IsChanged());

    // Freed again, a record is taken; building anew forgets the refusals.
    list.Free(first);
    EXPECT_EQ(list.Allocate(), first);
    ASSERT_EQ(list.Build(&pool, 4, 64), 0);
    EXPECT_EQ(list.GetRefusedCount(), 0);
}

// With the cursor in the middle, a free record before it is found only once
// the records from the cursor to the end were searched.
TEST_F(RecordListTest, TheSearchReachesRecordsBeforeTheCursorAfterTheTail)
{
    BRecordList list;
    ASSERT_EQ(list.Build(&pool, 8, 64), 0);
    std::vector<void*> records;
    for (int32_t i = 0; i < 8; ++i)
        records.push_back(list.Allocate());
    list.Free(records[3]);
    ASSERT_EQ(list.Allocate(), records[3]); // the cursor now stands at 4
    list.Free(records[1]);
    list.Free(records[6]);
    EXPECT_EQ(BRecordList::IndexOf(list.Allocate()), 6);
    EXPECT_EQ(BRecordList::IndexOf(list.Allocate(list.GetHead())), 1);
    EXPECT_EQ(BRecordList::IndexOf(list.GetHead()), 1); // placed before the head
    EXPECT_EQ(list.GetRefusedCount(), 0);
}

TEST_F(RecordListTest, GrowingKeepsRecordsInUseInPlace)
{
    BRecordList list;
    ASSERT_EQ(list.Grow(&pool, 2, 64), 0); // a list never built is built
    void* first = list.Allocate();
    void* second = list.Allocate();
    ASSERT_EQ(list.Grow(&pool, 5, 64), 0);
    EXPECT_EQ(list.GetCapacity(), 5);
    EXPECT_EQ(list.GetBlockCount(), 2);
    EXPECT_EQ(list.GetRecord(0), first);
    EXPECT_EQ(list.GetRecord(1), second);
    EXPECT_EQ(Order(list), (std::vector<int32_t>{0, 1}));
    for (int32_t i = 2; i < 5; ++i)
        EXPECT_EQ(BRecordList::IndexOf(list.GetRecord(i)), i);
    // The search crosses into the new block and back.
    EXPECT_EQ(BRecordList::IndexOf(list.Allocate()), 2);
    EXPECT_EQ(BRecordList::IndexOf(list.Allocate()), 3);
    EXPECT_EQ(BRecordList::IndexOf(list.Allocate()), 4);
    EXPECT_EQ(list.Allocate(), nullptr);
    EXPECT_EQ(list.Grow(&pool, 3, 64), 0); // never shrinks
    EXPECT_EQ(list.GetCapacity(), 5);
}

TEST_F(RecordListTest, HandsItsStorageBackToThePool)
{
    const uint64_t before = pool.GetUsedBytes();
    {
        BRecordList list;
        ASSERT_EQ(list.Build(&pool, 64, 128), 0);
        ASSERT_EQ(list.Grow(&pool, 100, 128), 0);
        EXPECT_GT(pool.GetUsedBytes(), before + 100u * 128u);
        ASSERT_EQ(list.Build(&pool, 10, 64), 0); // rebuilding frees the old blocks
        EXPECT_LT(pool.GetUsedBytes(), before + 64u * 128u);
        list.Reset();
        EXPECT_EQ(pool.GetUsedBytes(), before);
        EXPECT_EQ(list.GetCapacity(), 0);
        ASSERT_EQ(list.Build(&pool, 10, 64), 0);
    }
    EXPECT_EQ(pool.GetUsedBytes(), before);
}

TEST_F(RecordListTest, RefusesRecordsThatCannotHoldTheLink)
{
    BRecordList list;
    EXPECT_EQ(list.Build(&pool, 4, 8), 1);
    EXPECT_EQ(list.Build(&pool, 4, 60), 1); // not a multiple of the link's alignment
    EXPECT_EQ(list.Build(nullptr, 4, 64), 1);
    EXPECT_EQ(list.GetCapacity(), 0);
    EXPECT_EQ(list.Allocate(), nullptr);
}

} // namespace
