/*
 * Checks how a program container sets up its large list arrays: they must read as empty even in
 * dirty storage, yet cost no resident memory until something writes to them. The first test
 * constructs a container over a filled buffer; the second builds 64 of them and compares the
 * process's resident size before and after writing the lists.
 */
#include "engine/patch/BProgramContainer.h"
#include "memory/SampleMemory.h"
#include "platform/MemoryLock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <vector>

namespace {

class ContainerStorageTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitSampleMemory(), 0); }
    void TearDown() override { ReleaseSampleMemory(); }
};

bool containerListsEmpty(const BProgramContainer& slot)
{
    for (const BSlotListHead& head : slot.controllerLists)
        if (head.count != 0 || head.first != nullptr || head.last != nullptr)
            return false;
    for (const BSlotListHead& head : slot.automationLists)
        if (head.count != 0 || head.first != nullptr || head.last != nullptr)
            return false;
    return true;
}

// The first two fields of statm are the total and the resident size in pages, so the second times
// the page size gives bytes. If the file cannot be read the result is 0.
int64_t containerResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0;
    int64_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<int64_t>(platform::pageSize());
}

// Storage that held something else: the lists still start empty.
TEST_F(ContainerStorageTest, ListsStartEmptyInUsedStorage)
{
    // The extra alignof bytes guarantee that std::align finds an aligned address with a whole
    // container's room behind it.
    auto storage = std::make_unique<unsigned char[]>(sizeof(BProgramContainer) + alignof(BProgramContainer));
    void* at = storage.get();
    size_t room = sizeof(BProgramContainer) + alignof(BProgramContainer);
    ASSERT_NE(std::align(alignof(BProgramContainer), sizeof(BProgramContainer), at, room), nullptr);
    std::memset(at, 0xA5, sizeof(BProgramContainer));
    auto* slot = ::new (at) BProgramContainer(nullptr);
    EXPECT_TRUE(containerListsEmpty(*slot));
    EXPECT_EQ(slot->meterBlocks[0].flag, 1);
    // The unique_ptr knows the storage as plain bytes, so the object placed in it has to be
    // destroyed by hand first.
    slot->~BProgramContainer();
}

// A rack's 64 slots: their lists hold no memory until written. Writing them
// afterwards must add about their whole size to the resident set.
TEST_F(ContainerStorageTest, SlotListsHoldNoMemoryUntilWritten)
{
    constexpr int kSlots = 64;
    std::vector<std::unique_ptr<BProgramContainer>> slots;
    for (int i = 0; i < kSlots; ++i)
        slots.push_back(std::make_unique<BProgramContainer>(nullptr));
    for (const auto& slot : slots) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(slot.get()) % platform::pageSize(), 0u);
        EXPECT_TRUE(containerListsEmpty(*slot));
    }
    // Taken after the lists were read above. If construction or reading had already made their
    // pages resident, the growth measured below would be too small.
    const int64_t before = containerResidentBytes();
    size_t listBytes = 0;
    for (const auto& slot : slots) {
        // Writing zeros leaves the lists' contents empty but still touches their pages, which is
        // what makes them resident.
        std::memset(static_cast<void*>(slot->controllerLists), 0, sizeof slot->controllerLists);
        std::memset(static_cast<void*>(slot->automationLists), 0, sizeof slot->automationLists);
        listBytes += sizeof slot->controllerLists + sizeof slot->automationLists;
    }
    // Pages shared with the rest of each container were resident already.
    const int64_t wholePages = int64_t(kSlots) * 4 * static_cast<int64_t>(platform::pageSize());
    EXPECT_GE(containerResidentBytes() - before, static_cast<int64_t>(listBytes) - wholePages);
}

} // namespace
