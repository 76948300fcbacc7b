#pragma once
// The per-program pool of time-stretch kit instances. Entries are made and
// destroyed under the pool's lock on the editing thread while the program is
// suspended; voices claim and give back entries on the processing threads
// through each entry's atomic state, without the lock.

#include "engine/units/BTimeStretchPool.h"
#include "memory/BHeapMemAligned.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class BPoolMem;
class BTM3ElastiqueBaseWrapper;
class BTM3ElastiqueEfficientWrapper;
class BTM3ElastiqueProWrapper;
struct BVoice;

// One pool entry: a ready kit instance with its channel buffers.
struct TM3VoiceData {
    static constexpr int32_t kClaimed = 0;
    static constexpr int32_t kFree = 1;
    static constexpr int32_t kEmpty = 2;
    static constexpr int32_t kMaxChannels = 16;

    TM3VoiceData() = default;
    TM3VoiceData(const TM3VoiceData&) = delete;
    TM3VoiceData& operator=(const TM3VoiceData&) = delete;
    ~TM3VoiceData() { DestroyInstance(); }

    // Makes the instance of `kind` (0 efficient, 1 pro) from `pool` in an
    // empty entry; false leaves the entry empty.
    bool CreateInstance(int32_t kind, BPoolMem* pool);
    void DestroyInstance();
    // The wrapper of the entry's kind, null when empty.
    BTM3ElastiqueBaseWrapper* GetWrapper() const;
    // Claimed to free. The owner is cleared first, so that a voice that
    // claims the entry the moment it is free is never cleared out.
    void Release();

    std::atomic<BVoice*> owner{nullptr};
    std::atomic<int32_t> state{kEmpty};
    float sampleRate = 44100.0f;
    int32_t frames = 0;
    int32_t kind = 0;
    float* channelBuffers[kMaxChannels] = {};
    BTM3ElastiqueProWrapper* proWrapper = nullptr;
    BTM3ElastiqueEfficientWrapper* efficientWrapper = nullptr;
    std::unique_ptr<BHeapMemAligned> bufferOwner;
    int32_t channelCount = 2;
    int64_t ownBytes = 0;
    int64_t kitBytes = 0;

private:
    BPoolMem* pool_ = nullptr;
};

class TM3ResourceManager final : public BTimeStretchPool {
public:
    static constexpr int32_t kEntryCount = 256;
    static constexpr int32_t kSpareInstances = 2;
    static constexpr int32_t kMaxVoices = 128;
    static constexpr float kMinFactor = 0.05f;
    static constexpr float kMaxFactor = 2.0f;

    // Kit instances for `sampleRate`, a scratch region for each of
    // `processingThreads`, memory from `pool`.
    TM3ResourceManager(float sampleRate, int32_t processingThreads, BPoolMem* pool);
    ~TM3ResourceManager() override;
    TM3ResourceManager(const TM3ResourceManager&) = delete;
    TM3ResourceManager& operator=(const TM3ResourceManager&) = delete;

    bool Initialise(int32_t channels) override;
    bool ReleaseAll() override;
    int32_t SetInstanceCount(int32_t kind, int32_t voices) override;
    // Instances of the kind less the two spare, at least 0.
    int32_t CountInstances(int32_t kind) const;
    // Free instances of the kind, less the two spare unless `includeSpare`:
    // negative when a voice start should steal.
    int32_t CountFreeInstances(int32_t kind, bool includeSpare) const;
    // The voice that holds an instance of `kind` and is best to end for the
    // stealing mode (0 any, 1 oldest, 2 newest, 3 highest, 4 lowest); never
    // `asking` nor a voice in release. Null when none.
    BVoice* FindVoiceToSteal(const BVoice* asking, int32_t kind, int32_t mode) const;
    void SetSampleRate(float rate) override;
    bool ExchangeInstancesForRate(float rate, const BetweenBlocks& runBetweenBlocks) override;
    // Scratch bytes plus the bytes of every instance and its buffers.
    uint64_t GetMemoryUsed() const;
    int32_t GetVoiceCount(int32_t selector) const override;
    // Selectors other than 0 and 1 are not written.
    void SetVoiceCount(int32_t selector, int32_t value) override;

    // The first free entry of `kind` turned claimed by `owner`; null when
    // none or not ready. No lock: any processing thread.
    TM3VoiceData* ClaimEntry(int32_t kind, BVoice* owner);
    // Processing thread `thread`'s kit input for `channel`; null when not ready.
    float* GetScratchInput(int32_t thread, int32_t channel) const;

    bool IsReady() const override { return ready_.load(std::memory_order_acquire); }
    float GetSampleRate() const override { return sampleRate_; }
    int32_t GetFrames() const { return frames_; }
    int32_t GetChannelCount(int32_t kind) const { return kind == kProKind ? proChannels_ : efficientChannels_; }
    // Entry 0..255 while initialised, else null.
    TM3VoiceData* GetEntry(int32_t index) const;

private:
    bool ProbeFrameCount();
    int32_t CountEntries(int32_t kind, int32_t state) const;
    void DestroyEntriesLocked();
    bool InitialiseLocked(int32_t channels);
    int32_t SetInstanceCountLocked(int32_t kind, int32_t voices);

    int32_t frames_ = 0;
    int32_t efficientVoices_ = 8;
    int32_t efficientChannels_ = 2;
    int32_t proVoices_ = 4;
    int32_t proChannels_ = 2;
    float sampleRate_;
    int32_t processingThreads_;
    int32_t scratchChannels_ = 0;
    std::atomic<bool> ready_{false};
    std::mutex lock_;
    uint64_t scratchBytes_ = 0;
    uint64_t instanceBytes_ = 0;
    BHeapMemAligned scratch_;
    float* scratchData_ = nullptr;
    std::unique_ptr<TM3VoiceData[]> entries_;
    BPoolMem* pool_;
};

// The program's pool as the voices use it: the unit creation table makes only this kind.
inline TM3ResourceManager* TimeStretchResources(BTimeStretchPool* pool) { return static_cast<TM3ResourceManager*>(pool); }
inline const TM3ResourceManager* TimeStretchResources(const BTimeStretchPool* pool)
{
    return static_cast<const TM3ResourceManager*>(pool);
}
