#include "engine/core/BOutputChannelRecords.h"

#include "engine/core/BDsp.h"
#include "engine/core/BEngineTypes.h"
#include "memory/BPoolMem.h"

#include <cstring>

void BOutputChannelRecords::Allocate(BPoolMem* pool, int32_t channelCapacity)
{
    Release();
    count_ = 2 * channelCapacity;
    const size_t bytes = static_cast<size_t>(count_) * BEngineTypes::kOutputChannelRecordBytes;
    records_ = pool->Allocate(bytes);
    if (records_ == nullptr)
        throw BEngineConstructionError("no memory for the output channels");
    pool_ = pool;
    std::memset(records_, 0, bytes);
}

void BOutputChannelRecords::Release()
{
    if (records_ != nullptr)
        pool_->Free(records_);
    records_ = nullptr;
}
