#pragma once
// The output channels' records, two per channel of the capacity, taken once
// from a pool and handed back when the engine goes.

#include <cstdint>

class BPoolMem;

class BOutputChannelRecords {
public:
    BOutputChannelRecords() = default;
    BOutputChannelRecords(const BOutputChannelRecords&) = delete;
    BOutputChannelRecords& operator=(const BOutputChannelRecords&) = delete;
    ~BOutputChannelRecords() { Release(); }

    // Zero-filled records for `channelCapacity` channels; throws
    // BEngineConstructionError when the pool has no room.
    void Allocate(BPoolMem* pool, int32_t channelCapacity);
    void Release();
    const void* Records() const { return records_; }
    int32_t Count() const { return count_; }

private:
    BPoolMem* pool_ = nullptr;
    void* records_ = nullptr;
    int32_t count_ = 0;
};
