/*
 * Exercises the pool allocator: how it grows, what it counts as used, what it does when memory
 * runs out, and whether it holds up under several threads. RecordingPool and MessageCapture work
 * as a pair, the message handler reading the pool's held flag at the moment a box would appear.
 * The threaded tests share one workload, run once with each of two locking variants. Several tests
 * end with Check returning 0, the sign that the pool's structures are still consistent.
 */
#include "memory/BPoolMem.h"

#include "gp/MessageBox.h"
#include "gp/tlsf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = 1024 * 1024;

// A pool that records its lock, so that tests can see when it is held.
class RecordingPool : public BPoolMem {
public:
    // Counts and flags without excluding anyone, so this pool suits single-threaded tests.
    void Lock() override
    {
        ++lockCount;
        held = true;
    }
    void Unlock() override { held = false; }

    int lockCount = 0;
    bool held = false;
};

// Captures message boxes and whether the pool's lock was held while one showed.
class MessageCapture {
public:
    // The handler captures this object and the pool by pointer, so both must stay in place while
    // it is installed. Without a pool, just the texts and icons are recorded.
    explicit MessageCapture(const RecordingPool* pool = nullptr)
    {
        OV::GP::setMessageBoxHandler([this, pool](std::string_view text, int32_t, int32_t, int32_t icon, const char*) {
            messages.emplace_back(text);
            icons.push_back(icon);
            if (pool != nullptr && pool->held)
                shownWhileLocked = true;
            return int32_t{OV::GP::kButtonOK};
        });
    }
    // An empty handler takes the place of the lambda, whose pointer to this object is about to
    // dangle.
    ~MessageCapture() { OV::GP::setMessageBoxHandler({}); }

    std::vector<std::string> messages;
    std::vector<int32_t> icons;
    bool shownWhileLocked = false;
};

const std::string kRunningOut = "Warning: Memory is running out.\nTessaro will crash when out of memory.";
const std::string kNoMemoryLeft = "Looks like there is no memory left.\nI'm afraid we are about to crash, soldier.";

TEST(BPoolMem, SizeZeroGivesNullWithoutLocking)
{
    RecordingPool pool;
    EXPECT_EQ(pool.Alloc(0, 64), nullptr);
    EXPECT_EQ(pool.Allocate(0), nullptr);
    EXPECT_EQ(pool.lockCount, 0);
    EXPECT_EQ(pool.GetTotalBytes(), 0u);
}

TEST(BPoolMem, GrowsByTheDefaultChunkOrTwiceTheRequestInWholeMiB)
{
    struct Case {
        uint64_t defaultChunk;
        size_t request;
        uint64_t growth;
    };
    // A chunk has the default size while twice the request fits in it; otherwise twice the request
    // is rounded up to whole MiB. With a 1 MiB default, 400 KiB needs 800 KiB and gets the
    // default, while 700 KiB needs 1400 KiB and gets 2 MiB. The default itself is not rounded, as
    // the last case shows.
    const Case cases[] = {
        {1 * MiB, 400 * KiB, 1 * MiB}, {1 * MiB, 700 * KiB, 2 * MiB},  {1 * MiB, 3 * MiB, 6 * MiB},
        {512 * KiB, 600 * KiB, 2 * MiB}, {512 * KiB, 100, 512 * KiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        MessageCapture capture;
        BPoolMemInstance<PMThreadSync::None> pool;
        pool.SetDefaultChunkSize(c.defaultChunk);
        void* block = pool.Allocate(c.request);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(pool.GetTotalBytes(), c.growth);
        EXPECT_EQ(pool.GetChunkCount(), 1u);
        // Growing a pool that has chunks works the same way.
        void* second = pool.Allocate(c.request);
        // In the 3 MiB case two blocks would fill the 6 MiB chunk completely, and the chunk also
        // holds the allocator's control structure, so here the pool has to grow a second time.
        ASSERT_NE(second, nullptr);
        pool.Free(block);
        pool.Free(second);
        EXPECT_EQ(pool.GetUsedBytes(), 0u);
        EXPECT_EQ(pool.Check(), 0);
        EXPECT_TRUE(capture.messages.empty());
    }
}

TEST(BPoolMem, UsedCountsTheAllocatorsBlockSizes)
{
    BPoolMemInstance<PMThreadSync::None> pool;
    pool.AddChunk();
    EXPECT_EQ(pool.GetTotalBytes(), 1 * MiB);
    void* a = pool.Alloc(1, 8);
    void* b = pool.Allocate(100);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // A block has a least size: one byte asked for takes 24, and used bytes count that, not the
    // request.
    EXPECT_EQ(BPoolMem::BlockSize(a), 24u);
    EXPECT_GE(BPoolMem::BlockSize(b), 100u);
    EXPECT_EQ(pool.GetUsedBytes(), BPoolMem::BlockSize(a) + BPoolMem::BlockSize(b));
    pool.Free(nullptr);
    pool.Free(a);
    EXPECT_EQ(pool.GetUsedBytes(), BPoolMem::BlockSize(b));
    pool.Free(b);
    EXPECT_EQ(pool.GetUsedBytes(), 0u);
}

TEST(BPoolMem, BlocksHonourTheirAlignment)
{
    BPoolMemInstance<PMThreadSync::None> pool;
    for (size_t alignment : {size_t{8}, size_t{64}, size_t{256}, size_t{4096}}) {
        for (size_t size : {size_t{1}, size_t{33}, size_t{1000}}) {
            void* block = pool.Alloc(size, alignment);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << alignment << " " << size;
            std::memset(block, 0xAB, size);
        }
    }
    EXPECT_EQ(pool.Alloc(16, 48), nullptr); // not a power of two
    EXPECT_EQ(pool.Check(), 0);
}

TEST(BPoolMem, ANinthChunkLeavesTheInlineListAndIsReleased)
{
    BPoolMemInstance<PMThreadSync::None> pool;
    pool.SetDefaultChunkSize(64 * KiB);
    for (int i = 0; i < 12; ++i)
        pool.AddChunk();
    EXPECT_EQ(pool.GetChunkCount(), 12u);
    EXPECT_EQ(pool.GetTotalBytes(), 12 * 64 * KiB);
    // Blocks come from every chunk, and chunks never merge.
    std::vector<void*> blocks;
    // Two blocks of 40 KiB don't fit in one 64 KiB chunk, so twelve blocks need all twelve chunks;
    // a count still at 12 shows that none was passed over.
    for (int i = 0; i < 12; ++i)
        blocks.push_back(pool.Allocate(40 * KiB));
    for (void* block : blocks)
        EXPECT_NE(block, nullptr);
    EXPECT_EQ(pool.GetChunkCount(), 12u);
    for (void* block : blocks)
        pool.Free(block);
    EXPECT_EQ(pool.Check(), 0);
}

TEST(BPoolMem, FixedPoolNeverGrowsAndFailsQuietly)
{
    MessageCapture capture;
    BPoolMemInstance<PMThreadSync::None> pool;
    pool.SetDefaultChunkSize(64 * KiB);
    pool.AddChunk();
    pool.SetFixed(true);
    EXPECT_EQ(pool.Allocate(128 * KiB), nullptr);
    void* fits = pool.Allocate(16 * KiB);
    EXPECT_NE(fits, nullptr);
    EXPECT_EQ(pool.GetTotalBytes(), 64 * KiB);
    EXPECT_TRUE(capture.messages.empty());

    // An empty fixed pool has nothing to give.
    BPoolMemInstance<PMThreadSync::None> empty;
    empty.SetFixed(true);
    EXPECT_EQ(empty.Allocate(16), nullptr);
    EXPECT_EQ(empty.GetTotalBytes(), 0u);
    EXPECT_TRUE(capture.messages.empty());
}

// A message box waits for an answer, so it must appear after the lock is gone or other threads
// would wait along with it. The sizes are shifted in a wider type, since 5 << 30 does not fit a
// 32-bit int.
TEST(BPoolMem, OutOfMemoryIsToldAfterTheLockIsReleased)
{
    RecordingPool pool;
    MessageCapture capture(&pool);
    // More than the allocator can ever hold in one block: no chunk can serve it.
    EXPECT_EQ(pool.Alloc(size_t{5} << 30, 64), nullptr);
    EXPECT_FALSE(pool.held);
    EXPECT_FALSE(capture.shownWhileLocked);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0], kNoMemoryLeft);
    EXPECT_EQ(capture.icons[0], OV::GP::kIconError);
    EXPECT_EQ(pool.GetTotalBytes(), 0u);

    // A chunk that cannot be had: the warning, the pool unchanged.
    pool.SetDefaultChunkSize(uint64_t{8} << 30);
    pool.AddChunk();
    EXPECT_FALSE(capture.shownWhileLocked);
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[1], kRunningOut);
    EXPECT_EQ(pool.GetTotalBytes(), 0u);
    EXPECT_EQ(pool.GetChunkCount(), 0u);
}

TEST(BPoolMem, ChunkTooSmallForTheAllocatorIsRefused)
{
    MessageCapture capture;
    BPoolMemInstance<PMThreadSync::None> pool;
    pool.AddChunk(1024); // cannot hold the allocator's control structure
    EXPECT_EQ(pool.GetChunkCount(), 0u);
    ASSERT_EQ(capture.messages.size(), 1u);
    // A tiny default still grows enough to serve a request.
    pool.SetDefaultChunkSize(1024);
    // Twice 100 bytes is below the default, yet a 1024-byte chunk was just refused, so growth has
    // to allow for the control structure as well.
    void* block = pool.Allocate(100);
    EXPECT_NE(block, nullptr);
    pool.Free(block);
}

TEST(BPoolMem, SpinLockBacksOffFromPausesToYieldsToSleeps)
{
    using Pool = BPoolMemInstance<PMThreadSync::UnlikelyConcurrent>;
    // The pairs sit on both sides of each change: attempts 0 to 15 pause, 16 to 31 yield, and from
    // 32 on the thread sleeps.
    const std::pair<uint32_t, int> stages[] = {{0, 0}, {15, 0}, {16, 1}, {31, 1}, {32, 2}, {1000, 2}};
    for (const auto& [attempt, stage] : stages)
        EXPECT_EQ(Pool::BackoffStage(attempt), stage) << attempt;
}

// Each thread fills its blocks with its own byte, so two threads given overlapping memory would
// spoil each other's pattern. Every third round returns the oldest block, so 400 rounds with no
// failure free 133 blocks on the way and leave 267 for the end.
template <typename Pool>
void allocateFromManyThreads(Pool& pool)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 400;
    std::atomic<int> corrupt{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&pool, &corrupt, t] {
            std::vector<std::pair<unsigned char*, size_t>> held;
            for (int round = 0; round < kRounds; ++round) {
                // Sizes run from 16 to 3015 and follow from thread and round, so a run repeats the
                // same requests: thread 1 in round 2 asks for 16 + (74 + 101) = 191 bytes.
                const size_t size = 16 + static_cast<size_t>((round * 37 + t * 101) % 3000);
                auto* block = static_cast<unsigned char*>(pool.Allocate(size));
                // A failed allocation goes into the same counter, so that the main thread can
                // report it after joining.
                if (block == nullptr) {
                    ++corrupt;
                    continue;
                }
                std::memset(block, t + 1, size);
                held.emplace_back(block, size);
                if (round % 3 == 2) {
                    // Give back the oldest, checking nobody else wrote into it.
                    auto [old, oldSize] = held.front();
                    held.erase(held.begin());
                    for (size_t i = 0; i < oldSize; ++i)
                        if (old[i] != t + 1) {
                            ++corrupt;
                            break;
                        }
                    pool.Free(old);
                }
            }
            for (auto [block, size] : held)
                pool.Free(block);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(corrupt.load(), 0);
    EXPECT_EQ(pool.GetUsedBytes(), 0u);
    EXPECT_EQ(pool.Check(), 0);
}

TEST(BPoolMem, MutexPoolServesConcurrentThreads)
{
    BPoolMemInstance<PMThreadSync::LikelyConcurrent> pool;
    pool.SetDefaultChunkSize(256 * KiB); // small, so that threads also grow it concurrently
    allocateFromManyThreads(pool);
    // A single thread ends up holding 267 blocks of about 1500 bytes, roughly 400 KB, so one 256
    // KiB chunk can't suffice even if the threads happen to run one after another.
    EXPECT_GT(pool.GetChunkCount(), 1u);
}

TEST(BPoolMem, SpinPoolServesConcurrentThreads)
{
    BPoolMemInstance<PMThreadSync::UnlikelyConcurrent> pool;
    pool.SetDefaultChunkSize(256 * KiB);
    allocateFromManyThreads(pool);
}

} // namespace
