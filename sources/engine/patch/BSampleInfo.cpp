#include "engine/patch/BSampleInfo.h"

#include "memory/BPoolMem.h"
#include "memory/SampleMemory.h"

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

// Room in front of the table for its pool and its entry count; keeps the table
// on the pool's 64-byte alignment.
constexpr size_t kTableHeader = 64;
constexpr size_t kTableCountAt = sizeof(BPoolMem*);

} // namespace

const int32_t* BSampleInfo::InstallBlockOffsets(const int32_t* entries, int64_t count, BPoolMem* pool)
{
    if (pool == nullptr) pool = GetGlobalEnginePool();
    if (entries == nullptr || count <= 0 || pool == nullptr) return nullptr;
    if (static_cast<uint64_t>(count) > (std::numeric_limits<size_t>::max() - kTableHeader) / sizeof(int32_t)) {
        return nullptr;
    }
    // Filled completely before anyone can see it: header reads of one record
    // may run on several threads, and readers take the table as it is.
    const size_t bytes = static_cast<size_t>(count) * sizeof(int32_t);
    auto* block = static_cast<char*>(pool->Allocate(kTableHeader + bytes));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &pool, sizeof(pool));
    std::memcpy(block + kTableCountAt, &count, sizeof(count));
    auto* table = reinterpret_cast<int32_t*>(block + kTableHeader);
    std::memcpy(table, entries, bytes);
    int32_t* installed = nullptr;
    if (blockOffsets_.compare_exchange_strong(installed, table, std::memory_order_acq_rel)) return table;
    // Another thread was first: its table stays, this copy goes back.
    pool->Free(block);
    return installed;
}

int64_t BSampleInfo::GetBlockOffsetCount() const
{
    const int32_t* table = GetBlockOffsets();
    if (table == nullptr) return 0;
    int64_t count = 0;
    std::memcpy(&count, reinterpret_cast<const char*>(table) - kTableHeader + kTableCountAt, sizeof(count));
    return count;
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
