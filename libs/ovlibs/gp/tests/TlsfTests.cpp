#include "gp/tlsf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// 8-byte aligned backing memory.
struct Region {
    explicit Region(size_t bytes) : words(new uint64_t[(bytes + 7) / 8 + 1]), size(bytes) {}
    char* data() const { return reinterpret_cast<char*>(words.get()); }
    std::unique_ptr<uint64_t[]> words;
    size_t size;
};

struct BlockInfo {
    char* ptr;
    size_t size;
    bool used;
};

std::vector<BlockInfo> walk(void* pool)
{
    std::vector<BlockInfo> blocks;
    tlsf_walk_pool(
        pool,
        [](void* ptr, size_t size, int used, void* user) {
            static_cast<std::vector<BlockInfo>*>(user)->push_back({static_cast<char*>(ptr), size, used != 0});
        },
        &blocks);
    return blocks;
}

size_t usableBytes(size_t poolBytes) { return (poolBytes - tlsf_pool_overhead()) & ~size_t{7}; }
// The first block's size word sits at the pool's start; its memory follows.
char* firstBlock(char* pool) { return pool + tlsf_alloc_overhead(); }

std::string captureStdout(const std::function<void()>& action)
{
    testing::internal::CaptureStdout();
    action();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// An allocator with one pool made fresh for each test.
class TlsfFixture : public testing::Test {
protected:
    static constexpr size_t kPoolBytes = 64 * 1024;
    TlsfFixture() : region_(tlsf_size() + kPoolBytes), tlsf_(tlsf_create_with_pool(region_.data(), region_.size)) {}
    char* pool() const { return region_.data() + tlsf_size(); }
    std::vector<BlockInfo> blocks() const { return walk(pool()); }
    void expectConsistent() const
    {
        EXPECT_EQ(tlsf_check(tlsf_), 0);
        EXPECT_EQ(tlsf_check_pool(pool()), 0);
    }

    Region region_;
    tlsf_t tlsf_;
};

TEST(Tlsf, ControlStructureAndMinimumBlockMatchTheLayout)
{
    EXPECT_EQ(tlsf_size(), 6536u);
    EXPECT_EQ(tlsf_block_size_min(), 24u);
    EXPECT_EQ(tlsf_block_size_max(), size_t{1} << 32);
    EXPECT_EQ(tlsf_pool_overhead(), 16u);
    EXPECT_EQ(tlsf_alloc_overhead(), 8u);
}

TEST_F(TlsfFixture, FreshPoolIsOneFreeBlockOfTheUsableSize)
{
    ASSERT_NE(tlsf_, nullptr);
    const auto list = blocks();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].ptr, firstBlock(pool()));
    EXPECT_EQ(list[0].size, usableBytes(kPoolBytes));
    EXPECT_FALSE(list[0].used);
    expectConsistent();
}

TEST_F(TlsfFixture, SmallAndDegenerateSizes)
{
    EXPECT_EQ(tlsf_memalign(tlsf_, 8, 0), nullptr);
    EXPECT_EQ(tlsf_malloc(tlsf_, 0), nullptr);
    EXPECT_EQ(tlsf_memalign(tlsf_, 8, size_t{1} << 32), nullptr);
    EXPECT_EQ(tlsf_memalign(tlsf_, 8, SIZE_MAX), nullptr);
    EXPECT_EQ(tlsf_memalign(tlsf_, 64, (size_t{1} << 32) - 8), nullptr);
    EXPECT_EQ(tlsf_block_size(nullptr), 0u);
    tlsf_free(tlsf_, nullptr);

    void* one = tlsf_memalign(tlsf_, 8, 1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(tlsf_block_size(one), 24u);
    void* odd = tlsf_malloc(tlsf_, 25);
    EXPECT_EQ(tlsf_block_size(odd), 32u);
    expectConsistent();
}

TEST_F(TlsfFixture, FreeBlockBelowSplitThresholdIsHandedOutWhole)
{
    // A free block is split only when the remainder can hold a block of its own.
    struct Case {
        size_t freeSize;
        size_t expected;
    };
    for (const Case c : {Case{24, 24}, Case{32, 32}, Case{40, 40}, Case{48, 48}, Case{56, 24}, Case{80, 24}}) {
        SCOPED_TRACE(c.freeSize);
        void* hole = tlsf_malloc(tlsf_, c.freeSize);
        void* guard = tlsf_malloc(tlsf_, 8);
        tlsf_free(tlsf_, hole);
        void* got = tlsf_malloc(tlsf_, 24);
        EXPECT_EQ(got, hole);
        EXPECT_EQ(tlsf_block_size(got), c.expected);
        expectConsistent();
        tlsf_free(tlsf_, got);
        tlsf_free(tlsf_, guard);
    }
    EXPECT_EQ(blocks().size(), 1u);
}

TEST_F(TlsfFixture, AlignedRequestsNeverLeaveSmallGaps)
{
    std::mt19937 random(7);
    for (size_t align : {16, 32, 64, 128, 256, 4096}) {
        std::vector<void*> live;
        for (int i = 0; i < 12; ++i) {
            // A small block first shifts where the next free block starts.
            live.push_back(tlsf_malloc(tlsf_, 8 + 8 * (random() % 12)));
            const size_t size = 1 + random() % 200;
            void* p = tlsf_memalign(tlsf_, align, size);
            ASSERT_NE(p, nullptr) << align;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u) << align;
            EXPECT_GE(tlsf_block_size(p), size);
            live.push_back(p);
        }
        for (const BlockInfo& b : blocks())
            EXPECT_GE(b.size, 24u);
        expectConsistent();
        for (void* p : live)
            tlsf_free(tlsf_, p);
        ASSERT_EQ(blocks().size(), 1u);
        EXPECT_EQ(blocks()[0].size, usableBytes(kPoolBytes));
    }
}

TEST_F(TlsfFixture, BadAlignmentValues)
{
    EXPECT_EQ(tlsf_memalign(tlsf_, 24, 16), nullptr);
    for (size_t align : {0, 1, 2, 4}) {
        void* p = tlsf_memalign(tlsf_, align, 16);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        tlsf_free(tlsf_, p);
    }
    EXPECT_EQ(tlsf_memalign(tlsf_, size_t{1} << 63, 16), nullptr);
    expectConsistent();
}

TEST_F(TlsfFixture, NeighboursMergeWhicheverIsFreedFirst)
{
    for (bool firstA : {true, false}) {
        void* a = tlsf_malloc(tlsf_, 40);
        void* b = tlsf_malloc(tlsf_, 64);
        void* guard = tlsf_malloc(tlsf_, 8);
        const size_t sizeA = tlsf_block_size(a);
        const size_t sizeB = tlsf_block_size(b);
        tlsf_free(tlsf_, firstA ? a : b);
        tlsf_free(tlsf_, firstA ? b : a);
        const auto list = blocks();
        ASSERT_GE(list.size(), 2u);
        EXPECT_EQ(list[0].ptr, a);
        EXPECT_FALSE(list[0].used);
        EXPECT_EQ(list[0].size, sizeA + sizeB + 8);
        EXPECT_EQ(tlsf_malloc(tlsf_, sizeA + sizeB + 8), a);
        expectConsistent();
        tlsf_free(tlsf_, a);
        tlsf_free(tlsf_, guard);
    }
    EXPECT_EQ(blocks().size(), 1u);
}

TEST(Tlsf, PoolArgumentsAreCheckedBeforeAnythingIsWritten)
{
    Region control(tlsf_size());
    tlsf_t tlsf = tlsf_create(control.data());
    ASSERT_EQ(tlsf, control.data());
    Region memory(256);
    const std::string sizeMessage = "tlsf_add_pool: Memory size must be between 0x28 and 0x100000000 bytes.\n";

    struct Case {
        size_t offset;
        size_t bytes;
        std::string message;
    };
    const Case cases[] = {
        {0, 39, sizeMessage},
        {0, 8, sizeMessage},
        {0, 0, sizeMessage},
        {4, 128, "tlsf_add_pool: Memory must be aligned by 8 bytes.\n"},
        {0, (size_t{1} << 32) + 16, sizeMessage}, // one usable block of 2^32 would overflow the classes
        {0, SIZE_MAX, sizeMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        void* result = reinterpret_cast<void*>(1);
        EXPECT_EQ(captureStdout([&] { result = tlsf_add_pool(tlsf, memory.data() + c.offset, c.bytes); }), c.message);
        EXPECT_EQ(result, nullptr);
    }
    EXPECT_EQ(tlsf_malloc(tlsf, 8), nullptr);

    // The smallest pool: 40 bytes give one block of 24.
    ASSERT_EQ(tlsf_add_pool(tlsf, memory.data(), 40), memory.data());
    void* p = tlsf_malloc(tlsf, 1);
    EXPECT_EQ(p, firstBlock(memory.data()));
    EXPECT_EQ(tlsf_block_size(p), 24u);
    EXPECT_EQ(tlsf_malloc(tlsf, 1), nullptr);
    EXPECT_EQ(tlsf_check(tlsf), 0);
}

TEST(Tlsf, CreationRefusesUnalignedOrTooSmallMemory)
{
    Region region(tlsf_size() + 1024);
    void* result = reinterpret_cast<void*>(1);
    EXPECT_EQ(captureStdout([&] { result = tlsf_create_with_pool(region.data() + 4, 1000 + tlsf_size()); }),
              "tlsf_create: Memory must be aligned to 8 bytes.\n"
              "tlsf_add_pool: Memory must be aligned by 8 bytes.\n");
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(captureStdout([&] { result = tlsf_create(region.data() + 2); }),
              "tlsf_create: Memory must be aligned to 8 bytes.\n");
    EXPECT_EQ(result, nullptr);

    // Too small for the control structure itself: nothing may be written.
    EXPECT_NE(captureStdout([&] { result = tlsf_create_with_pool(region.data(), tlsf_size() - 8); }), "");
    EXPECT_EQ(result, nullptr);

    // Room for the control structure but not for a pool: usable without a pool.
    EXPECT_NE(captureStdout([&] { result = tlsf_create_with_pool(region.data(), tlsf_size() + 16); }), "");
    ASSERT_EQ(result, region.data());
    EXPECT_EQ(tlsf_malloc(result, 8), nullptr);
    EXPECT_EQ(tlsf_add_pool(result, region.data() + tlsf_size(), 1024), region.data() + tlsf_size());
    EXPECT_NE(tlsf_malloc(result, 8), nullptr);
}

TEST(Tlsf, AdjacentPoolsAreNeverMerged)
{
    Region control(tlsf_size());
    tlsf_t tlsf = tlsf_create(control.data());
    constexpr size_t kPart = 512;
    Region memory(2 * kPart);
    char* first = memory.data();
    char* second = memory.data() + kPart;
    ASSERT_EQ(tlsf_add_pool(tlsf, first, kPart), first);
    ASSERT_EQ(tlsf_add_pool(tlsf, second, kPart), second);

    const size_t usable = usableBytes(kPart);
    void* a = tlsf_malloc(tlsf, usable);
    void* b = tlsf_malloc(tlsf, usable);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(tlsf_malloc(tlsf, usable + 8), nullptr);
    tlsf_free(tlsf, a);
    tlsf_free(tlsf, b);
    EXPECT_EQ(tlsf_malloc(tlsf, usable + 8), nullptr);
    for (char* pool : {first, second}) {
        const auto list = walk(pool);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].size, usable);
        EXPECT_FALSE(list[0].used);
        EXPECT_EQ(tlsf_check_pool(pool), 0);
    }
    EXPECT_EQ(tlsf_check(tlsf), 0);
}

// A long run of random allocations, releases and moves over several pools,
// checked against a plain map of the live blocks.
TEST(Tlsf, RandomisedRunMatchesReference)
{
    struct Pool {
        char* start;
        size_t bytes;
    };
    // Usable sizes on size-list boundaries, so that a whole pool can be asked for again.
    Region first(tlsf_size() + 256 * 1024 + 16);
    Region second(128 * 1024 + 16);
    Region third(40 * 1024 + 16 + 4);
    Region fourth(4096 + 16);
    tlsf_t tlsf = tlsf_create_with_pool(first.data(), first.size);
    ASSERT_NE(tlsf, nullptr);
    std::vector<Pool> pools = {{first.data() + tlsf_size(), first.size - tlsf_size()}};
    for (Region* r : {&second, &third, &fourth}) {
        ASSERT_EQ(tlsf_add_pool(tlsf, r->data(), r->size), r->data());
        pools.push_back({r->data(), r->size});
    }

    struct Live {
        size_t requested;
        size_t size;
        uint8_t pattern;
    };
    std::map<char*, Live> live;
    std::mt19937_64 random(20240611);
    uint8_t nextPattern = 1;
    size_t failures = 0;

    const auto poolOf = [&](char* p) -> const Pool* {
        for (const Pool& pool : pools)
            if (p >= pool.start && p < pool.start + pool.bytes)
                return &pool;
        return nullptr;
    };
    const auto intact = [](char* p, const Live& info) {
        for (size_t i = 0; i < info.requested; ++i)
            if (static_cast<uint8_t>(p[i]) != static_cast<uint8_t>(info.pattern + i))
                return false;
        return true;
    };
    const auto largestFree = [&] {
        size_t largest = 0;
        for (const Pool& pool : pools)
            for (const BlockInfo& b : walk(pool.start))
                if (!b.used && b.size > largest)
                    largest = b.size;
        return largest;
    };
    const auto randomSize = [&]() -> size_t {
        const uint64_t kind = random() % 100;
        if (kind < 60)
            return 1 + random() % 256;
        if (kind < 90)
            return 1 + random() % 4096;
        return 1 + random() % 40000;
    };
    const auto randomAlign = [&]() -> size_t {
        const uint64_t kind = random() % 100;
        if (kind < 75)
            return 8;
        if (kind < 99)
            return size_t{16} << (random() % 4);
        return 4096;
    };
    // Places a block and checks it against the pools and its neighbours.
    const auto allocate = [&](size_t size, size_t align) -> char* {
        char* p = static_cast<char*>(tlsf_memalign(tlsf, align, size));
        if (!p) {
            ++failures;
            if (align == 8) {
                // Good fit: only blocks inside the request's own size list may be passed over.
                const size_t adjusted = size < 24 ? 24 : (size + 7) & ~size_t{7};
                EXPECT_LT(largestFree(), adjusted + adjusted / 16 + 8) << size;
            }
            return nullptr;
        }
        const size_t blockSize = tlsf_block_size(p);
        EXPECT_GE(blockSize, size);
        EXPECT_GE(blockSize, 24u);
        EXPECT_EQ(blockSize % 8, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
        const Pool* pool = poolOf(p);
        EXPECT_NE(pool, nullptr);
        if (pool) {
            EXPECT_LE(p + blockSize, pool->start + pool->bytes);
        }
        auto next = live.lower_bound(p);
        if (next != live.end()) {
            EXPECT_LE(p + blockSize + 8, next->first);
        }
        if (next != live.begin()) {
            auto prev = std::prev(next);
            EXPECT_LE(prev->first + prev->second.size + 8, p);
        }
        const Live info{size, blockSize, nextPattern++};
        for (size_t i = 0; i < size; ++i)
            p[i] = static_cast<char>(info.pattern + i);
        live[p] = info;
        return p;
    };
    const auto pickLive = [&] {
        auto it = live.lower_bound(reinterpret_cast<char*>(random() % (uintptr_t{1} << 47)));
        return it == live.end() ? live.begin() : it;
    };

    constexpr int kOperations = 200000;
    for (int op = 0; op < kOperations && !testing::Test::HasFailure(); ++op) {
        const uint64_t action = random() % 100;
        // Fill the pools to exhaustion now and then, but mostly run below it.
        const uint64_t allocateShare = live.size() < 100 ? 55 : 40;
        if (live.empty() || action < allocateShare) {
            allocate(randomSize(), randomAlign());
        } else if (action < 85) {
            auto it = pickLive();
            ASSERT_TRUE(intact(it->first, it->second));
            tlsf_free(tlsf, it->first);
            live.erase(it);
        } else {
            // Move a block to a new size, keeping the common prefix.
            auto it = pickLive();
            char* old = it->first;
            const Live info = it->second;
            const size_t size = randomSize();
            std::vector<char> saved(old, old + info.requested);
            char* moved = allocate(size, randomAlign());
            if (moved) {
                const size_t keep = std::min(size, info.requested);
                std::memcpy(moved, saved.data(), keep);
                ASSERT_TRUE(intact(old, info));
                tlsf_free(tlsf, old);
                live.erase(old);
                ASSERT_EQ(std::memcmp(moved, saved.data(), keep), 0);
                live[moved].requested = keep;
                live[moved].pattern = info.pattern;
            }
        }
        if (op % 2000 == 0) {
            ASSERT_EQ(tlsf_check(tlsf), 0) << op;
            std::map<char*, size_t> used;
            for (const Pool& pool : pools) {
                ASSERT_EQ(tlsf_check_pool(pool.start), 0) << op;
                for (const BlockInfo& b : walk(pool.start))
                    if (b.used)
                        used[b.ptr] = b.size;
            }
            ASSERT_EQ(used.size(), live.size()) << op;
            for (const auto& [p, info] : live) {
                ASSERT_EQ(used.count(p), 1u);
                ASSERT_EQ(used[p], info.size);
            }
        }
    }
    // The pools were under pressure at times, but not most of the time.
    EXPECT_GT(failures, 0u);
    EXPECT_LT(failures, size_t{kOperations} / 4);

    for (const auto& [p, info] : live) {
        ASSERT_TRUE(intact(p, info));
        tlsf_free(tlsf, p);
    }
    EXPECT_EQ(tlsf_check(tlsf), 0);
    for (const Pool& pool : pools) {
        const auto list = walk(pool.start);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_FALSE(list[0].used);
        EXPECT_EQ(list[0].size, usableBytes(pool.bytes));
    }
    // Each pool hands out its whole usable size again, from its start.
    std::vector<char*> whole;
    for (const Pool& pool : pools) { // largest first
        char* p = static_cast<char*>(tlsf_malloc(tlsf, usableBytes(pool.bytes)));
        ASSERT_NE(p, nullptr);
        whole.push_back(p);
    }
    std::sort(whole.begin(), whole.end());
    std::vector<char*> starts;
    for (const Pool& pool : pools)
        starts.push_back(firstBlock(pool.start));
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(whole, starts);
}

} // namespace
