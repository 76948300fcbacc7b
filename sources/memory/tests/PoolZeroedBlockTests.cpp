#include "memory/BHeapMem.h"
#include "memory/BPoolMem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

namespace {

constexpr size_t kZeroMiB = 1024 * 1024;

bool zeroBlockIsZero(const void* block, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(block);
    return std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; });
}

// Resident bytes of this process (the second field of statm, in pages).
uint64_t zeroBlockResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0;
    uint64_t resident = 0;
    statm >> size >> resident;
    return resident * 4096;
}

} // namespace

// Blocks handed out again after their memory was written, and blocks that end
// at the chunk's end, must come back zero: only untouched memory may skip the
// clearing.
TEST(PoolZeroedBlock, ReusedAndEdgeBlocksComeBackZero)
{
    struct Case {
        size_t size;
        size_t alignment;
    };
    const Case cases[] = {{1, 8}, {24, 16}, {4096, 64}, {4100, 4096}, {300000, 64}, {kZeroMiB - 4096, 64}};
    for (const Case& c : cases) {
        BPoolMemInstance<PMThreadSync::None> pool;
        pool.SetDefaultChunkSize(kZeroMiB);
        pool.AddChunk();
        // Dirty every byte the pool can hand out, then give it back.
        std::vector<void*> blocks;
        while (void* block = pool.Alloc(c.size, c.alignment)) {
            std::memset(block, 0xA5, BPoolMem::BlockSize(block));
            blocks.push_back(block);
            if (pool.GetChunkCount() > 1)
                break;
        }
        for (void* block : blocks)
            pool.Free(block);
        for (size_t i = 0; i < blocks.size(); ++i) {
            void* block = pool.AllocZeroed(c.size, c.alignment);
            ASSERT_NE(block, nullptr) << c.size;
            EXPECT_TRUE(zeroBlockIsZero(block, c.size)) << "size " << c.size << " alignment " << c.alignment;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.alignment, 0u);
        }
        EXPECT_EQ(pool.Check(), 0);
    }
}

// Mixed traffic: blocks written in full, freed in random order, and zeroed
// blocks taken in between, next to and over what the allocator's own headers
// and free lists wrote.
TEST(PoolZeroedBlock, ZeroedBlocksStayZeroUnderMixedTraffic)
{
    BPoolMemInstance<PMThreadSync::None> pool;
    pool.SetDefaultChunkSize(4 * kZeroMiB);
    std::mt19937 random(45);
    std::vector<void*> live;
    for (int step = 0; step < 4000; ++step) {
        const size_t size = 1 + random() % 20000;
        if (!live.empty() && random() % 3 == 0) {
            const size_t at = random() % live.size();
            pool.Free(live[at]);
            live[at] = live.back();
            live.pop_back();
            continue;
        }
        const bool zeroed = random() % 2 == 0;
        void* block = zeroed ? pool.AllocZeroed(size) : pool.Alloc(size, 64);
        ASSERT_NE(block, nullptr);
        if (zeroed) {
            ASSERT_TRUE(zeroBlockIsZero(block, size)) << "step " << step;
        }
        std::memset(block, 0x5A, BPoolMem::BlockSize(block));
        live.push_back(block);
    }
    for (void* block : live)
        pool.Free(block);
    EXPECT_EQ(pool.Check(), 0);
}

// A zero-filled work area that is mostly unused (render memory sized for every
// possible thread) holds address space, not physical memory, until written.
TEST(PoolZeroedBlock, LargeZeroedAreaStaysOutOfMemoryUntilWritten)
{
    constexpr uint32_t kArea = 64 * kZeroMiB;
    for (const bool fromPool : {true, false}) {
        BPoolMemInstance<PMThreadSync::None> pool;
        pool.AddChunk();
        BHeapMem area;
        if (fromPool)
            area.SetAllocator(&pool);
        const uint64_t before = zeroBlockResidentBytes();
        ASSERT_EQ(area.Allocate(kArea, true), kMemOK);
        const uint64_t after = zeroBlockResidentBytes();
        EXPECT_LT(after, before + 4 * kZeroMiB) << (fromPool ? "pool" : "heap");
        // Zero where it was never written, and its own where it was.
        auto* bytes = static_cast<uint8_t*>(area.GetData());
        bytes[kArea / 2] = 7;
        EXPECT_EQ(bytes[kArea - 1], 0);
        EXPECT_EQ(bytes[0], 0);
        EXPECT_EQ(bytes[kArea / 2], 7);
    }
}
