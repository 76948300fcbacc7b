/*
 * Exercises page locking with retries, the start-up and release of the two global pools, their use
 * from many threads, and the limit on lockable memory. The locking test replaces the system with
 * static functions whose counters must be reset before each case. The other tests work on the real
 * process-wide lock state and pools, so their fixture releases the pools and clears most of that
 * state after each test.
 */
#include "memory/BPoolMem.h"
#include "memory/SampleMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// A scripted system: refuses the first `refusals` locks and records the
// allowance raises it is asked for.
struct FakeSystem {
    // The fields are static because the lock calls are plain function pointers and carry no object
    // with them.
    static inline int refusals = 0;
    static inline int lockCalls = 0;
    static inline uint64_t allowance = 0;
    static inline bool canRaise = true;
    static inline std::vector<uint64_t> raises;

    static void reset(int refuse, uint64_t start, bool raise)
    {
        refusals = refuse;
        lockCalls = 0;
        allowance = start;
        canRaise = raise;
        raises.clear();
    }
    static bool lock(const void*, size_t)
    {
        ++lockCalls;
        // The call is counted before the comparison: with refusals = 2, calls 1 and 2 fail and
        // call 3 succeeds.
        return lockCalls > refusals;
    }
    static bool currentAllowance(uint64_t& bytes)
    {
        bytes = allowance;
        return true;
    }
    static bool raise(uint64_t bytes)
    {
        // The raise is only recorded and allowance keeps its starting value, so the growing
        // figures the cases expect come from LockMemoryPages, not from this fake.
        raises.push_back(bytes);
        return canRaise;
    }
};

const PageLockCalls kFake{FakeSystem::lock, FakeSystem::currentAllowance, FakeSystem::raise};

TEST(LockMemoryPages, RetriesWithAGrowingAllowance)
{
    std::vector<char> range(3 * 4096);
    struct Case {
        int refusals;
        bool canRaise;
        bool locked;
        int lockCalls;
        std::vector<uint64_t> raises;
    };
    const uint64_t size = range.size();
    // With size = 12288 the expected raises are 13288, 25576 and 37864. Three raises and four lock
    // calls are the most: three refusals still end in a lock, four do not.
    const Case cases[] = {
        {0, true, true, 1, {}},
        {2, true, true, 3, {1000 + size, 1000 + 2 * size}},
        {3, true, true, 4, {1000 + size, 1000 + 2 * size, 1000 + 3 * size}},
        {4, true, false, 4, {1000 + size, 1000 + 2 * size, 1000 + 3 * size}},
        // The allowance is at its hard limit: one refused attempt is the end.
        {5, false, false, 1, {1000 + size}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusals);
        FakeSystem::reset(c.refusals, 1000, c.canRaise);
        EXPECT_EQ(LockMemoryPages(range.data(), range.size(), kFake), c.locked);
        EXPECT_EQ(FakeSystem::lockCalls, c.lockCalls);
        EXPECT_EQ(FakeSystem::raises, c.raises);
    }
    // No refusals are scripted here, so a false result must come from the argument check, and the
    // count of 0 shows that no lock was tried.
    FakeSystem::reset(0, 0, true);
    EXPECT_FALSE(LockMemoryPages(nullptr, 10, kFake));
    EXPECT_FALSE(LockMemoryPages(range.data(), 0, kFake));
    EXPECT_EQ(FakeSystem::lockCalls, 0);
}

class SampleMemoryTest : public ::testing::Test {
protected:
    // The state is shared by all tests in the process, so changed counters would reach the next
    // one. physicalPages is not restored here; a test that changes it must put it back itself.
    void TearDown() override
    {
        ReleaseSampleMemory();
        MemoryLockState& state = GetMemoryLockState();
        state.lockedPages = 0;
        state.reservePages = 0;
        state.allLocksSucceeded = true;
    }
};

TEST_F(SampleMemoryTest, StartUpCreatesBothPoolsWhateverTheProbeFinds)
{
    EXPECT_EQ(InitSampleMemory(), 0);
    BPoolMem* engine = GetGlobalEnginePool();
    BPoolMem* buffers = GetGlobalBufferPool();
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(buffers, nullptr);
    // The total equals one default chunk (1 MiB here, 512 KiB for the buffer pool), so memory is
    // in place before the first allocation.
    EXPECT_EQ(engine->GetDefaultChunkSize(), 0x100000u);
    EXPECT_EQ(engine->GetTotalBytes(), 0x100000u);
    EXPECT_EQ(buffers->GetDefaultChunkSize(), 0x80000u);
    EXPECT_EQ(buffers->GetTotalBytes(), 0x80000u);
    EXPECT_FALSE(engine->IsFixed());

    MemoryLockState& state = GetMemoryLockState();
    // Start-up must leave the flag set and no pages counted as locked, whatever its probe met.
    EXPECT_TRUE(state.allLocksSucceeded);
    EXPECT_EQ(state.lockedPages, 0);
    EXPECT_GT(state.physicalPages, 0u);

    // A second start replaces the pools instead of leaking them.
    EXPECT_EQ(InitSampleMemory(), 0);
    ReleaseSampleMemory();
    EXPECT_EQ(GetGlobalEnginePool(), nullptr);
    EXPECT_EQ(GetGlobalBufferPool(), nullptr);
}

TEST_F(SampleMemoryTest, GlobalPoolsServeManyThreadsAtOnce)
{
    ASSERT_EQ(InitSampleMemory(), 0);
    // Workers only count failures; the main thread checks the sum after joining them.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            BPoolMem* pools[] = {GetGlobalEnginePool(), GetGlobalBufferPool()};
            std::vector<std::pair<BPoolMem*, unsigned char*>> held;
            for (int i = 0; i < 500; ++i) {
                // Even and odd threads start on different pools and switch each round, so both
                // pools are contended throughout.
                BPoolMem* pool = pools[(i + t) % 2];
                // Sizes run from 64 to 3064 bytes in steps of 500.
                auto* block = static_cast<unsigned char*>(pool->Allocate(64 + (i % 7) * 500));
                if (block == nullptr) {
                    ++failures;
                    continue;
                }
                // The thread's number marks the block; if another thread were given the same
                // memory, the mark could change before the check below.
                block[0] = static_cast<unsigned char>(t);
                held.emplace_back(pool, block);
                // Up to 20 blocks stay held and the oldest goes first, so frees mix with other
                // threads' allocations.
                if (held.size() > 20) {
                    if (held.front().second[0] != t)
                        ++failures;
                    held.front().first->Free(held.front().second);
                    held.erase(held.begin());
                }
            }
            for (auto [pool, block] : held)
                pool->Free(block);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(GetGlobalEnginePool()->GetUsedBytes(), 0u);
    EXPECT_EQ(GetGlobalBufferPool()->GetUsedBytes(), 0u);
    EXPECT_EQ(GetGlobalEnginePool()->Check(), 0);
    EXPECT_EQ(GetGlobalBufferPool()->Check(), 0);
}

TEST_F(SampleMemoryTest, LockableMemoryKeepsTheReserveFreeButAlwaysAllows512MiB)
{
    MemoryLockState& state = GetMemoryLockState();
    const uint64_t savedPhysical = state.physicalPages;
    const uint64_t page = state.pageSize;
    // 0x20000000 bytes is 512 MiB, which is 131072 pages when a page has 4096 bytes.
    const int64_t floorPages = static_cast<int64_t>(0x20000000 / page);

    state.physicalPages = 4 * static_cast<uint64_t>(floorPages); // 2 GiB
    state.reservePages = floorPages;                             // keep 512 MiB free
    state.lockedPages = floorPages;
    // Of four floors of memory one is reserved and one already locked, which leaves exactly two.
    // One byte more rounds up to another page and is refused.
    EXPECT_TRUE(CanLockMoreMemory(2 * floorPages * page));
    EXPECT_FALSE(CanLockMoreMemory(2 * floorPages * page + 1)); // one page too many

    // A reserve larger than the memory still leaves 512 MiB.
    state.reservePages = 10 * floorPages;
    state.lockedPages = 0;
    // Memory minus reserve would be 4 - 10 = -6 floors, so the 512 MiB minimum decides.
    EXPECT_TRUE(CanLockMoreMemory(floorPages * page));
    EXPECT_FALSE(CanLockMoreMemory(floorPages * page + 1));
    state.physicalPages = savedPhysical;
}

TEST_F(SampleMemoryTest, PagesRoundUp)
{
    const uint64_t page = GetMemoryLockState().pageSize;
    EXPECT_EQ(PagesFor(0), 0);
    EXPECT_EQ(PagesFor(1), 1);
    EXPECT_EQ(PagesFor(page), 1);
    EXPECT_EQ(PagesFor(page + 1), 2);
    GetMemoryLockState().lockedPages = 2;
    // Taking 5 pages from 2 stops at 0 instead of going to -3.
    SubtractLockedPages(5);
    EXPECT_EQ(GetMemoryLockState().lockedPages, 0);
}

} // namespace
