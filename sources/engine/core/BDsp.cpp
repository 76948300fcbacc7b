#include "engine/core/BDsp.h"

#include "engine/core/BVoiceListGuard.h"
#include "formats/files/BAppSettings.h"
#include "memory/BPoolMem.h"
#include "memory/SampleMemory.h"

#include <algorithm>
#include <mutex>
#include <new>

namespace {
constexpr int32_t kScratchBuffersPerThread = BDsp::kScratchTableABuffers + BDsp::kScratchTableBBuffers + 1;
static_assert(kScratchBuffersPerThread * BDsp::kScratchBufferBytes +
                      BModBufferManager::kBufferCount * BModBufferManager::kBufferBytes ==
                  static_cast<int32_t>(BDsp::kScratchBytesPerThread),
              "a thread's scratch share holds its 33 scratch buffers and 769 modulation buffers");
} // namespace

BDsp::BDsp()
    : globalPool_(GetGlobalEnginePool()), threadCount_(BAppSettings::Get().GetProcessingThreadCount())
{
    if (globalPool_ == nullptr)
        throw BEngineConstructionError("the engine memory pools are not set up");

    try {
        modBuffers_ = ZeroPageArray<BModBufferManager>(static_cast<size_t>(std::max(threadCount_, 0)));
    } catch (const std::bad_alloc&) {
        throw BEngineConstructionError("no memory for the modulation buffers");
    }

    for (int32_t& flag : enableFlags_)
        flag = 1;

    scratch_.SetAllocator(globalPool_);
    if (scratch_.Allocate(static_cast<uint32_t>(threadCount_) * kScratchBytesPerThread, false) != kMemOK)
        throw BEngineConstructionError("no memory for the scratch buffers");

    auto* next = static_cast<uint8_t*>(scratch_.GetData());
    for (int32_t t = 0; t < threadCount_; ++t) {
        for (float*& buffer : scratchA_[t]) {
            buffer = reinterpret_cast<float*>(next);
            next += kScratchBufferBytes;
        }
        for (float*& buffer : scratchB_[t]) {
            buffer = reinterpret_cast<float*>(next);
            next += kScratchBufferBytes;
        }
        scratchC_[t] = reinterpret_cast<float*>(next);
        next += kScratchBufferBytes;
        BModBufferManager& manager = modBuffers_[t];
        for (float*& buffer : manager.buffers) {
            buffer = reinterpret_cast<float*>(next);
            next += BModBufferManager::kBufferBytes;
        }
    }
}

BDsp::~BDsp() = default;

BLevelMeter& BDsp::GetHistoryRing(int32_t index)
{
    BLevelMeter& ring = historyRings_[index];
    const uint64_t behind = meterPeriods_ - ringPeriods_[index];
    ringPeriods_[index] = meterPeriods_;
    // Past a full turn every entry is cleared: the rest only moves the cursor.
    const uint64_t cleared = std::min<uint64_t>(behind, 32);
    for (uint64_t k = 0; k < cleared; ++k)
        ring.Advance();
    ring.writeIndex = static_cast<int32_t>((uint64_t(ring.writeIndex) + (behind - cleared)) & 31u);
    return ring;
}

BModBufferManager* BDsp::GetModBufferManager(int32_t thread)
{
    if (thread < 0 || thread >= GetModBufferManagerCount())
        return nullptr;
    return &modBuffers_[thread];
}

int32_t BDsp::Prepare()
{
    BVoiceListGuard* guard = GetVoiceListGuard();
    std::unique_lock<std::recursive_mutex> lock;
    if (guard != nullptr)
        lock = std::unique_lock<std::recursive_mutex>(guard->mutex);
    for (int32_t t = 0; t < threadCount_; ++t) {
        for (int32_t kind = 0; kind < kVoiceWorkListKinds; ++kind) {
            if (voiceWorkLists_[kind][t].Grow(globalPool_, voiceCapacity_, kVoiceWorkRecordBytes) != kMemOK)
                return kMemOutOfMemory;
        }
    }
    return kMemOK;
}
