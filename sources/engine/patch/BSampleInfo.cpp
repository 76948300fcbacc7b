#include "engine/patch/BSampleInfo.h"

#include "engine/memory/BPoolMem.h"
#include "engine/memory/SampleMemory.h"

#include <cstring>
#include <limits>

void BSampleInfo::Reset()
{
    valid = 0;
    formatCode = -1;
    sampleRate = 0;
    channelCount = 0;
    frameCount = 0;
    dataOffset = 0;
    headerOffset = 0;
    rootKey = 60;
    tuneFactor = 1.0f;
    bigEndian = 0;
    dataLength = 0;
    blockDataOffset = 0;
    ReleaseBlockOffsets();
}

void BSampleInfo::Clear()
{
    readAheadOff = 0;
    readAheadSize = 0;
    readAheadStartFrame = 0;
    Reset();
}

void BSampleInfo::CopyValuesFrom(const BSampleInfo& other)
{
    if (&other == this) return;
    readAheadOff = other.readAheadOff;
    readAheadSize = other.readAheadSize;
    readAheadStartFrame = other.readAheadStartFrame;
    valid = other.valid;
    formatCode = other.formatCode;
    sampleRate = other.sampleRate;
    channelCount = other.channelCount;
    frameCount = other.frameCount;
    dataOffset = other.dataOffset;
    headerOffset = other.headerOffset;
    rootKey = other.rootKey;
    tuneFactor = other.tuneFactor;
    bigEndian = other.bigEndian;
    dataLength = other.dataLength;
    blockDataOffset = other.blockDataOffset;
}

namespace {

// Room in front of the table for its pool pointer; keeps the table on the
// pool's 64-byte alignment.
constexpr size_t kTableHeader = 64;

} // namespace

int32_t* BSampleInfo::AllocateBlockOffsets(int64_t count, BPoolMem* pool)
{
    if (pool == nullptr) pool = GetGlobalEnginePool();
    if (count <= 0 || pool == nullptr) return nullptr;
    if (static_cast<uint64_t>(count) > (std::numeric_limits<size_t>::max() - kTableHeader) / sizeof(int32_t)) {
        return nullptr;
    }
    const size_t bytes = static_cast<size_t>(count) * sizeof(int32_t);
    auto* block = static_cast<char*>(pool->Allocate(kTableHeader + bytes));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &pool, sizeof(pool));
    auto* table = reinterpret_cast<int32_t*>(block + kTableHeader);
    std::memset(table, 0, bytes);
    ReleaseBlockOffsets();
    blockOffsets_.store(table, std::memory_order_release);
    return table;
}

void BSampleInfo::ReleaseBlockOffsets()
{
    int32_t* table = blockOffsets_.exchange(nullptr, std::memory_order_acq_rel);
    if (table == nullptr) return;
    char* block = reinterpret_cast<char*>(table) - kTableHeader;
    BPoolMem* pool = nullptr;
    std::memcpy(&pool, block, sizeof(pool));
    pool->Free(block);
}
