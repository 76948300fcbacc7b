#pragma once
// The per-program pool of time-stretch kit instances. Entries are made and
// destroyed under the pool's lock on the editing thread while the program is
// suspended; voices claim and give back entries on the processing threads
// through each entry's atomic state, without the lock.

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

class TM3ResourceManager {
public:
    static constexpr int32_t kEntryCount = 256;
    static constexpr int32_t kSpareInstances = 2;
    static constexpr int32_t kEfficientKind = 0;
    static constexpr int32_t kProKind = 1;
    static constexpr int32_t kMaxVoices = 128;
    static constexpr float kMinFactor = 0.05f;
    static constexpr float kMaxFactor = 2.0f;

    // Kit instances for `sampleRate`, a scratch region for each of
    // `processingThreads`, memory from `pool`.
    TM3ResourceManager(float sampleRate, int32_t processingThreads, BPoolMem* pool);
    ~TM3ResourceManager();
    TM3ResourceManager(const TM3ResourceManager&) = delete;
    TM3ResourceManager& operator=(const TM3ResourceManager&) = delete;

    // Probes the kits' frame count, sizes the scratch for `channels` (1..16)
    // and lays out 256 empty entries. False, with the pool not ready, when a
    // kit cannot be made or the scratch cannot be had.
    bool Initialise(int32_t channels);
    // Destroys every entry (claimed ones are first taken from their voices)
    // and the scratch; the pool is not ready afterwards. False when nothing
    // was held.
    bool ReleaseAll();
    // Brings the instances of `kind` to `voices` plus two spare (none for 0
    // voices); claimed instances are never taken. The instances of the kind
    // afterwards; 0 when not ready.
    int32_t SetInstanceCount(int32_t kind, int32_t voices);
    // Instances of the kind less the two spare, at least 0.
    int32_t CountInstances(int32_t kind) const;
    // Free instances of the kind, less the two spare unless `includeSpare`:
    // negative when a voice start should steal.
    int32_t CountFreeInstances(int32_t kind, bool includeSpare) const;
    // The voice that holds an instance of `kind` and is best to end for the
    // stealing mode (0 any, 1 oldest, 2 newest, 3 highest, 4 lowest); never
    // `asking` nor a voice in release. Null when none.
    BVoice* FindVoiceToSteal(const BVoice* asking, int32_t kind, int32_t mode) const;
    // A change above 0.01 Hz rebuilds every instance for the rate with the same counts.
    // Whoever calls it keeps the voices off the pool: the voices that held an
    // instance lose it.
    void SetSampleRate(float rate);
    // Runs `work` on the audio thread between two blocks (or at once while no
    // block runs) and returns once it ran.
    using BetweenBlocks = std::function<void(const std::function<void()>& work)>;
    // As SetSampleRate while voices play: every instance for the new rate is
    // made beside the one in use (editing thread), all of them are exchanged
    // between two blocks, and each voice that held one starts its new one
    // where it had got to, so that the note plays on. False, with nothing
    // changed, when an instance cannot be made (SetSampleRate is left).
    bool ExchangeInstancesForRate(float rate, const BetweenBlocks& runBetweenBlocks);
    // Scratch bytes plus the bytes of every instance and its buffers.
    uint64_t GetMemoryUsed() const;
    // Selector 0 the efficient voices, 1 the pro voices; others read 0 and
    // are not written.
    int32_t GetVoiceCount(int32_t selector) const;
    void SetVoiceCount(int32_t selector, int32_t value);

    // The first free entry of `kind` turned claimed by `owner`; null when
    // none or not ready. No lock: any processing thread.
    TM3VoiceData* ClaimEntry(int32_t kind, BVoice* owner);
    // Processing thread `thread`'s kit input for `channel`; null when not ready.
    float* GetScratchInput(int32_t thread, int32_t channel) const;

    bool IsReady() const { return ready_.load(std::memory_order_acquire); }
    float GetSampleRate() const { return sampleRate_; }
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
