/*
 * Pins down how the heap buffer classes answer allocation, reallocation, detaching and freeing,
 * with and without a pool behind them. bufferKinds supplies factories, so the general tests can
 * run one scenario on a new buffer of each kind, using the fixture's pool. Where a block must
 * return to its origin, the pool's used-byte count is the witness: it has to be back at zero once
 * the buffers have let go. The LockedPagesTest group works on shared lock state instead, which its
 * fixture saves and resets around a test.
 */
#include "memory/BHeapMem.h"
#include "memory/BHeapMemAligned.h"
#include "memory/BPoolMem.h"
#include "memory/SampleMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Every buffer kind, on the heap and on a pool, behaves alike for the result codes.
struct BufferKind {
    const char* name;
    // Every factory takes the pool, even those that ignore it, so that a test can call them all
    // alike. The pool has to outlive a pooled buffer.
    std::function<std::unique_ptr<BHeapMemBase>(BPoolMem*)> make;
};

std::vector<BufferKind> bufferKinds()
{
    return {
        {"base", [](BPoolMem*) -> std::unique_ptr<BHeapMemBase> { return std::make_unique<BHeapMemBase>(); }},
        {"heap", [](BPoolMem*) -> std::unique_ptr<BHeapMemBase> { return std::make_unique<BHeapMem>(); }},
        {"pooled",
         [](BPoolMem* pool) -> std::unique_ptr<BHeapMemBase> {
             auto buffer = std::make_unique<BHeapMem>();
             buffer->SetAllocator(pool);
             return buffer;
         }},
        {"aligned", [](BPoolMem*) -> std::unique_ptr<BHeapMemBase> { return std::make_unique<BHeapMemAligned>(); }},
        {"aligned pooled",
         [](BPoolMem* pool) -> std::unique_ptr<BHeapMemBase> {
             auto buffer = std::make_unique<BHeapMemAligned>();
             buffer->SetAllocator(pool);
             return buffer;
         }},
    };
}

unsigned char* bytes(BHeapMemBase& buffer)
{
    return static_cast<unsigned char*>(buffer.GetData());
}

class BHeapMemTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so usage starts at zero. The pool is
    // destroyed after the test body's local buffers, which may still hold its blocks.
    BPoolMemInstance<PMThreadSync::None> pool;
};

// The steps run on one buffer in table order, and each relies on the state the previous one left.
// A refused call must change nothing: allocating 50 bytes while 100 are held reports
// kMemAlreadyAllocated and the size stays 100. Reallocating to 0 acts as a release, after which
// reallocation is refused again but allocation works.
TEST_F(BHeapMemTest, ResultCodes)
{
    for (const BufferKind& kind : bufferKinds()) {
        SCOPED_TRACE(kind.name);
        auto buffer = kind.make(&pool);
        struct Step {
            const char* operation;
            uint32_t size;
            int32_t result;
            bool allocatedAfter;
            uint32_t sizeAfter;
        };
        const Step steps[] = {
            {"reallocate", 100, kMemNotAllocated, false, 0},
            {"allocate", 100, kMemOK, true, 100},
            {"allocate", 50, kMemAlreadyAllocated, true, 100},
            {"reallocate", 300, kMemOK, true, 300},
            {"reallocate", 0, kMemOK, false, 0},
            {"reallocate", 10, kMemNotAllocated, false, 0},
            {"allocate", 10, kMemOK, true, 10},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.operation) + " " + std::to_string(step.size));
            const int32_t result = std::strcmp(step.operation, "allocate") == 0 ? buffer->Allocate(step.size, true)
                                                                                  : buffer->Reallocate(step.size, true);
            EXPECT_EQ(result, step.result);
            EXPECT_EQ(buffer->IsAllocated(), step.allocatedAfter);
            EXPECT_EQ(buffer->GetSize(), step.sizeAfter);
        }
        buffer->Free();
        EXPECT_FALSE(buffer->IsAllocated());
        EXPECT_EQ(buffer->GetSize(), 0u);
    }
    EXPECT_EQ(pool.GetUsedBytes(), 0u);
}

// The pattern 1 to 64 contains no zero, so a byte cleared by mistake can't pass for kept content.
// Growing from 64 to 200 must clear offsets 64 to 199 and leave the rest alone.
TEST_F(BHeapMemTest, GrowingZeroesOnlyTheTailAndShrinkingKeepsTheStart)
{
    for (const BufferKind& kind : bufferKinds()) {
        SCOPED_TRACE(kind.name);
        auto buffer = kind.make(&pool);
        ASSERT_EQ(buffer->Allocate(64, false), kMemOK);
        for (int i = 0; i < 64; ++i)
            bytes(*buffer)[i] = static_cast<unsigned char>(i + 1);
        ASSERT_EQ(buffer->Reallocate(200, true), kMemOK);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(bytes(*buffer)[i], i + 1);
        for (int i = 64; i < 200; ++i)
            ASSERT_EQ(bytes(*buffer)[i], 0);
        ASSERT_EQ(buffer->Reallocate(10, true), kMemOK);
        EXPECT_EQ(buffer->GetSize(), 10u);
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(bytes(*buffer)[i], i + 1);
    }
}

TEST_F(BHeapMemTest, DetachLeavesTheBlockAliveAndTheBufferEmpty)
{
    BHeapMem buffer;
    buffer.SetAllocator(&pool);
    ASSERT_EQ(buffer.Allocate(100, true), kMemOK);
    void* block = buffer.GetData();
    const uint64_t used = pool.GetUsedBytes();
    EXPECT_EQ(buffer.Detach(), kMemOK);
    EXPECT_FALSE(buffer.IsAllocated());
    EXPECT_EQ(buffer.GetSize(), 0u);
    EXPECT_EQ(pool.GetUsedBytes(), used);
    EXPECT_EQ(buffer.Allocate(20), kMemOK);
    EXPECT_NE(buffer.GetData(), block);
    pool.Free(block);

    BHeapMemAligned aligned;
    ASSERT_EQ(aligned.Allocate(100), kMemOK);
    // Qualifying the call with the base class gives the address the heap handed out. The aligned
    // pointer may lie some bytes further in, and std::free would not accept it.
    void* raw = aligned.BHeapMemBase::GetData(); // the block, not the view
    aligned.Detach();
    EXPECT_FALSE(aligned.IsAllocated());
    EXPECT_EQ(aligned.GetData(), nullptr);
    EXPECT_EQ(aligned.GetSize(), 0u);
    std::free(raw);
}

TEST_F(BHeapMemTest, AlignedViewStartsOnA64ByteBoundary)
{
    for (bool pooled : {false, true}) {
        SCOPED_TRACE(pooled ? "pool" : "heap");
        for (uint32_t size : {1u, 63u, 64u, 1000u, 4097u}) {
            BHeapMemAligned buffer;
            if (pooled)
                buffer.SetAllocator(&pool);
            ASSERT_EQ(buffer.Allocate(size, false), kMemOK);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.GetData()) % 64, 0u);
            EXPECT_EQ(buffer.GetSize(), size);
            std::memset(buffer.GetData(), 0x5A, size);
            // Both new sizes are computed from the starting size before the loop runs, so changing
            // size below doesn't affect them. Starting from 1000, the block grows to 3000 with
            // 1000 bytes kept and 2000 zeroed, then shrinks to 501 with all of those kept.
            for (uint32_t grown : {size * 3, size / 2 + 1}) {
                ASSERT_EQ(buffer.Reallocate(grown, true), kMemOK);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.GetData()) % 64, 0u);
                EXPECT_EQ(buffer.GetSize(), grown);
                const uint32_t kept = std::min(size, grown);
                for (uint32_t i = 0; i < kept; ++i)
                    ASSERT_EQ(bytes(buffer)[i], 0x5A) << i;
                for (uint32_t i = kept; i < grown; ++i)
                    ASSERT_EQ(bytes(buffer)[i], 0) << i;
                // Fills the zeroed tail as well, so that the next pass can expect 0x5A in every
                // byte it keeps.
                std::memset(buffer.GetData(), 0x5A, grown);
                size = grown;
            }
        }
    }
}

TEST_F(BHeapMemTest, ABlockGoesBackWhereItCameFrom)
{
    // The allocator changes while a heap block is held: the block still goes to
    // the heap and only the next one comes from the pool.
    BHeapMem buffer;
    ASSERT_EQ(buffer.Allocate(100), kMemOK);
    buffer.SetAllocator(&pool);
    EXPECT_EQ(pool.GetUsedBytes(), 0u);
    ASSERT_EQ(buffer.Reallocate(200), kMemOK);
    EXPECT_GT(pool.GetUsedBytes(), 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.GetData()) % 64, 0u);
    // With the allocator cleared before the free, the buffer must remember where its block came
    // from; going by the current allocator would hand a pool block to the heap.
    buffer.SetAllocator(nullptr);
    buffer.Free();
    EXPECT_EQ(pool.GetUsedBytes(), 0u);
}

// The single 64 KiB chunk can hold 1000 bytes but not 1 MiB, and a fixed pool adds no chunks on
// demand, so the larger request is bound to fail. The old block has to stay in place with its size
// and content.
TEST_F(BHeapMemTest, FailedReallocationKeepsTheOldBlock)
{
    BPoolMemInstance<PMThreadSync::None> fixed;
    fixed.SetDefaultChunkSize(64 * 1024);
    fixed.AddChunk();
    fixed.SetFixed(true);
    BHeapMem buffer;
    buffer.SetAllocator(&fixed);
    ASSERT_EQ(buffer.Allocate(1000), kMemOK);
    std::memset(buffer.GetData(), 7, 1000);
    void* block = buffer.GetData();
    EXPECT_EQ(buffer.Reallocate(1 << 20, true), kMemOutOfMemory);
    EXPECT_EQ(buffer.GetData(), block);
    EXPECT_EQ(buffer.GetSize(), 1000u);
    EXPECT_EQ(bytes(buffer)[999], 7);

    BHeapMem empty;
    empty.SetAllocator(&fixed);
    EXPECT_EQ(empty.Allocate(1 << 20), kMemOutOfMemory);
    EXPECT_FALSE(empty.IsAllocated());
}

TEST_F(BHeapMemTest, AnUnownedBufferNeverReleasesItsBlock)
{
    void* block = nullptr;
    {
        // With false the destructor leaves the block alone, so the pointer saved in the outer
        // scope stays valid and the test has to free it.
        BHeapMem buffer(false);
        buffer.SetAllocator(&pool);
        ASSERT_EQ(buffer.Allocate(100), kMemOK);
        block = buffer.GetData();
    }
    EXPECT_GT(pool.GetUsedBytes(), 0u);
    pool.Free(block);
    EXPECT_EQ(pool.GetUsedBytes(), 0u);
}

// The tests compare absolute page counts, so the total is set to 0 first and the saved values
// return afterwards; otherwise one test's changes would reach the next.
class LockedPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MemoryLockState& state = GetMemoryLockState();
        savedAvailable = state.lockingAvailable;
        savedPages = state.lockedPages;
        state.lockedPages = 0;
    }
    void TearDown() override
    {
        MemoryLockState& state = GetMemoryLockState();
        state.lockingAvailable = savedAvailable;
        state.lockedPages = savedPages;
        // Set to true, not restored, so that a lock refused in one test doesn't show up in the
        // next.
        state.allLocksSucceeded = true;
    }
    static int64_t lockedPages() { return GetMemoryLockState().lockedPages; }

    bool savedAvailable = false;
    int64_t savedPages = 0;
};

// Pages are rounded up: one page plus one byte counts as 2. After a reallocation the old count is
// replaced, giving 5 and not 2 + 5 = 7.
TEST_F(LockedPagesTest, CountingFollowsTheBlockAndNeverGoesBelowZero)
{
    const uint64_t page = GetMemoryLockState().pageSize;
    BHeapMem buffer;
    ASSERT_EQ(buffer.Allocate(static_cast<uint32_t>(page + 1)), kMemOK);
    buffer.CountLockedPages();
    buffer.CountLockedPages(); // counted once
    EXPECT_TRUE(buffer.IsCounted());
    EXPECT_EQ(lockedPages(), 2);
    ASSERT_EQ(buffer.Reallocate(static_cast<uint32_t>(5 * page)), kMemOK);
    EXPECT_EQ(lockedPages(), 5);
    buffer.Free();
    EXPECT_FALSE(buffer.IsCounted());
    EXPECT_EQ(lockedPages(), 0);

    // Someone else reset the total meanwhile: freeing stops at 0.
    ASSERT_EQ(buffer.Allocate(static_cast<uint32_t>(3 * page)), kMemOK);
    buffer.CountLockedPages();
    // The block still stands for 3 pages, so plain subtraction would give 1 - 3 = -2.
    GetMemoryLockState().lockedPages = 1;
    buffer.Free();
    EXPECT_EQ(lockedPages(), 0);

    ASSERT_EQ(buffer.Allocate(static_cast<uint32_t>(page)), kMemOK);
    buffer.CountLockedPages();
    void* block = buffer.GetData();
    buffer.Detach();
    EXPECT_EQ(lockedPages(), 0);
    std::free(block);
}

TEST_F(LockedPagesTest, LockingIsSkippedWhenUnavailable)
{
    GetMemoryLockState().lockingAvailable = false;
    BHeapMem buffer;
    EXPECT_TRUE(buffer.LockInMemory()); // nothing to lock
    ASSERT_EQ(buffer.Allocate(4096), kMemOK);
    // A true result means that no lock failed, not that memory is locked; IsLocked tells the
    // latter.
    EXPECT_TRUE(buffer.LockInMemory());
    EXPECT_FALSE(buffer.IsLocked());
    EXPECT_TRUE(GetMemoryLockState().allLocksSucceeded);
}

TEST_F(LockedPagesTest, LockedBlockStaysLockedAcrossReallocation)
{
    GetMemoryLockState().lockingAvailable = true;
    BHeapMem buffer;
    ASSERT_EQ(buffer.Allocate(8192, true), kMemOK);
    // Whether locking succeeds depends on the limits of the system running the test, so both
    // outcomes are accepted.
    if (!buffer.LockInMemory()) {
        // The system refuses (no privilege, limit reached): a failure is recorded
        // and the buffer stays usable.
        EXPECT_FALSE(GetMemoryLockState().allLocksSucceeded);
        EXPECT_FALSE(buffer.IsLocked());
        GTEST_SKIP() << "memory cannot be locked here";
    }
    EXPECT_TRUE(buffer.IsLocked());
    ASSERT_EQ(buffer.Reallocate(16384, true), kMemOK);
    EXPECT_TRUE(buffer.IsLocked());
    buffer.Free();
    EXPECT_FALSE(buffer.IsLocked());
    EXPECT_TRUE(GetMemoryLockState().allLocksSucceeded);
}

} // namespace
