#include "engine/renderdata/BRecordList.h"
#include "engine/renderdata/BRecordList.h"

#include "memory/BPoolMem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <vector>

namespace {

// Resident bytes of this process (the second field of statm, in pages).
uint64_t firstUseResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0;
    uint64_t resident = 0;
    statm >> size >> resident;
    return resident * 4096;
}

std::vector<int32_t> firstUseOrder(const BRecordList& list)
{
    std::vector<int32_t> order;
    for (void* r = list.GetHead(); r != nullptr; r = BRecordList::Next(r))
        order.push_back(BRecordList::IndexOf(r));
    return order;
}

} // namespace

// A list whose links are set up on first use answers every operation as one
// set up at once: the same records taken, in the same order, with the same
// indexes and free marks, also for records looked at before they were taken.
TEST(RecordListFirstUse, BehavesAsAListSetUpAtOnce)
{
    BPoolMemInstance<PMThreadSync::None> pool;
    BRecordList eager;
    BRecordList onFirstUse;
    ASSERT_EQ(eager.Build(&pool, 300, 64), 0);
    ASSERT_EQ(onFirstUse.Build(&pool, 300, 64, nullptr, true), 0);
    EXPECT_EQ(onFirstUse.GetCapacity(), 300);
    EXPECT_EQ(onFirstUse.GetRecordSize(), 64);
    // Looked at before any was taken: free, with its own index.
    for (const int32_t index : {299, 0, 150}) {
        ASSERT_NE(onFirstUse.GetRecord(index), nullptr);
        EXPECT_TRUE(BRecordList::IsFree(onFirstUse.GetRecord(index)));
        EXPECT_EQ(BRecordList::IndexOf(onFirstUse.GetRecord(index)), index);
    }
    std::mt19937 random(7);
    std::vector<int32_t> taken;
    for (int step = 0; step < 2000; ++step) {
        if (!taken.empty() && random() % 3 == 0) {
            const size_t at = random() % taken.size();
            eager.Free(eager.GetRecord(taken[at]));
            onFirstUse.Free(onFirstUse.GetRecord(taken[at]));
            taken[at] = taken.back();
            taken.pop_back();
        } else {
            void* a = eager.Allocate();
            void* b = onFirstUse.Allocate();
            ASSERT_EQ(a == nullptr, b == nullptr) << "step " << step;
            if (a == nullptr)
                continue;
            ASSERT_EQ(BRecordList::IndexOf(a), BRecordList::IndexOf(b)) << "step " << step;
            taken.push_back(BRecordList::IndexOf(a));
        }
        ASSERT_EQ(eager.GetUsed(), onFirstUse.GetUsed());
    }
    EXPECT_EQ(firstUseOrder(eager), firstUseOrder(onFirstUse));
    for (int32_t i = 0; i < 300; ++i)
        EXPECT_EQ(BRecordList::IsFree(eager.GetRecord(i)), BRecordList::IsFree(onFirstUse.GetRecord(i))) << i;
    onFirstUse.FreeAll();
    EXPECT_EQ(onFirstUse.GetUsed(), 0);
    EXPECT_TRUE(firstUseOrder(onFirstUse).empty());
}

// The engine's largest list (8,192 records of 1 KiB) holds no physical memory
// until its records are used; set up at once, it holds all of it.
TEST(RecordListFirstUse, UnusedStorageStaysOutOfMemory)
{
    constexpr int32_t kRecords = 8192;
    constexpr int32_t kBytes = 1024;
    constexpr uint64_t kStorage = uint64_t{kRecords} * kBytes;
    for (const bool onFirstUse : {true, false}) {
        BPoolMemInstance<PMThreadSync::None> pool;
        pool.AddChunk();
        BRecordList list;
        const auto before = static_cast<int64_t>(firstUseResidentBytes());
        ASSERT_EQ(list.Build(&pool, kRecords, kBytes, nullptr, onFirstUse), 0);
        const int64_t grown = static_cast<int64_t>(firstUseResidentBytes()) - before;
        if (onFirstUse)
            EXPECT_LT(grown, static_cast<int64_t>(kStorage / 4));
        else
            EXPECT_GE(grown, static_cast<int64_t>(kStorage / 2));
        ASSERT_NE(list.Allocate(), nullptr);
        EXPECT_EQ(list.GetUsed(), 1);
    }
}

namespace {

void firstUseMarkRecord(void* record, int32_t index)
{
    static_cast<uint8_t*>(record)[sizeof(BRecordLink)] = uint8_t(index | 1);
}

} // namespace

// A list made and grown by Grow, as the reserved voice work lists are, waits
// for first use when it has no init and is set up at once when it has one;
// both hand out their records the same way.
TEST(RecordListFirstUse, AListGrownWithoutInitHoldsNoMemoryUntilUsed)
{
    constexpr int32_t kRecords = 8192;
    constexpr int32_t kBytes = 1024;
    constexpr uint64_t kStorage = uint64_t{kRecords} * kBytes;
    for (const bool withInit : {false, true}) {
        BPoolMemInstance<PMThreadSync::None> pool;
        pool.AddChunk();
        BRecordList list;
        const auto before = static_cast<int64_t>(firstUseResidentBytes());
        // Reserved small, then grown to its size, as the engine does.
        ASSERT_EQ(list.Grow(&pool, 16, kBytes, withInit ? &firstUseMarkRecord : nullptr), 0);
        ASSERT_EQ(list.Grow(&pool, kRecords, kBytes, withInit ? &firstUseMarkRecord : nullptr), 0);
        const int64_t grown = static_cast<int64_t>(firstUseResidentBytes()) - before;
        if (withInit)
            EXPECT_GE(grown, static_cast<int64_t>(kStorage / 2));
        else
            EXPECT_LT(grown, static_cast<int64_t>(kStorage / 4));
        EXPECT_EQ(list.GetCapacity(), kRecords);
        void* first = list.Allocate();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(BRecordList::IndexOf(first), 0);
        EXPECT_TRUE(BRecordList::IsFree(list.GetRecord(kRecords - 1)));
        EXPECT_EQ(BRecordList::IndexOf(list.GetRecord(kRecords - 1)), kRecords - 1);
        EXPECT_EQ(firstUseOrder(list), std::vector<int32_t>{0});
    }
}
