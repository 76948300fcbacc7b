#pragma once
// The processing root of the engine: what every processing thread owns for
// itself (scratch buffers, modulation buffers, voice work lists) so that the
// threads never share scratch memory and never allocate while rendering.

#include "engine/core/BModBufferManager.h"
#include "engine/renderdata/BRecordList.h"
#include "engine/renderdata/BRecordList.h"
#include "dsp/BLevelMeter.h"
#include "memory/BHeapMem.h"
#include "memory/ZeroPageArray.h"

#include <cstdint>
#include <stdexcept>

class BPoolMem;
struct BVoice;
struct BVoiceListGuard;

// A fixed structure of the engine could not be built; the engine cannot run.
class BEngineConstructionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class alignas(64) BDsp {
public:
    static constexpr int32_t kMaxProcessingThreads = 16;
    static constexpr int32_t kScratchBufferBytes = 4096; // one sub-block of 1024 floats
    static constexpr int32_t kScratchTableABuffers = 16;
    static constexpr int32_t kScratchTableBBuffers = 16;
    static constexpr uint32_t kScratchBytesPerThread = 233600;
    static constexpr int32_t kVoiceWorkListKinds = 4;
    static constexpr int32_t kVoiceWorkRecordBytes = 64;
    static constexpr int32_t kHistoryRingCount = 16;
    static constexpr int32_t kEnableFlagCount = 32;

    BDsp(const BDsp&) = delete;
    BDsp& operator=(const BDsp&) = delete;
    virtual ~BDsp();

    virtual BVoiceListGuard* GetVoiceListGuard() = 0;
    // The voice render calls this for a voice whose source render failed;
    // the root has nothing to end or count.
    virtual void OnVoiceRenderFailed(BVoice& voice) {}
    // Builds or grows the per-thread voice work lists for the voice capacity;
    // only while processing is stopped. 0 ok, 1 out of memory.
    virtual int32_t Prepare();

    int32_t GetProcessingThreadCount() const { return threadCount_; }
    BPoolMem* GetGlobalPool() const { return globalPool_; }

    // Scratch buffers of thread t (null for threads at or above the count).
    float* GetScratchA(int32_t thread, int32_t buffer) const { return scratchA_[thread][buffer]; }
    float* GetScratchB(int32_t thread, int32_t buffer) const { return scratchB_[thread][buffer]; }
    float* GetScratchC(int32_t thread) const { return scratchC_[thread]; }
    const BHeapMem& GetScratchMemory() const { return scratch_; }
    BModBufferManager* GetModBufferManager(int32_t thread);
    int32_t GetModBufferManagerCount() const { return static_cast<int32_t>(modBuffers_.size()); }

    BRecordList& GetVoiceWorkList(int32_t kind, int32_t thread) { return voiceWorkLists_[kind][thread]; }
    // Brought up to the periods ended so far before it is handed out.
    BLevelMeter& GetHistoryRing(int32_t index);
    // Once per block: every history ring moves on to a cleared entry. The
    // rings catch up when they are next asked for, so a block pays for the
    // rings in use only.
    virtual void AdvanceMeters() { ++meterPeriods_; }
    // Meter steps taken: one a block.
    uint64_t GetMeterPeriods() const { return meterPeriods_; }

    int32_t GetVoiceCapacity() const { return voiceCapacity_; }
    int32_t GetOutputChannelCapacity() const { return outputChannelCapacity_; }
    int32_t GetEnableFlag(int32_t index) const { return enableFlags_[index]; }

protected:
    // Takes the processing-thread count and the process-wide engine pool as
    // they are now; throws BEngineConstructionError when the pool is missing or
    // the per-thread memory cannot be had.
    BDsp();

    BPoolMem* globalPool_;
    int32_t threadCount_;

    BHeapMem scratch_{true};
    float* scratchA_[kMaxProcessingThreads][kScratchTableABuffers] = {};
    float* scratchB_[kMaxProcessingThreads][kScratchTableBBuffers] = {};
    float* scratchC_[kMaxProcessingThreads] = {};
    // Zeroed pages, as Clear leaves a manager: its slot table, mostly unused,
    // holds no memory until written.
    ZeroPageArray<BModBufferManager> modBuffers_;

    int32_t counter_ = 0;
    uint16_t flags_ = 0;
    int32_t enableFlags_[kEnableFlagCount];
    int32_t voiceCapacity_ = 0;
    int32_t outputChannelCapacity_ = 0;
    uint16_t flags2_ = 0;

    BRecordList voiceWorkLists_[kVoiceWorkListKinds][kMaxProcessingThreads];
    BLevelMeter historyRings_[kHistoryRingCount];
    uint64_t meterPeriods_ = 0;
    uint64_t ringPeriods_[kHistoryRingCount] = {};
};
