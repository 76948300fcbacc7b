#pragma once
// The voice render and the ends of a voice: one voice, one sub-block, in a
// fixed order (modulation, pitch, source, insert effects, volume, pan, fade,
// routing, meters), and the release, fade-out and retirement that the event
// stage and the block render ask for. The render threads call the render,
// each with its own area; the rest runs on the audio thread (or under the
// processing lock). The block render holds it by reference: a voice costs no
// call through a table.

#include "engine/processing/BProcessingLocks.h"
#include "engine/render/BGroupChannelLevels.h"
#include "engine/render/BModulationMonitor.h"
#include "engine/processing/BVoiceWrite.h"

#include <atomic>
#include <cstdint>
#include <memory>

class BBank;
class BContMod;
class BEffectSends;
class BFXDataCollector;
class BGroup;
class BGroupOutputRoutingBase;
class BRenderThreadArea;
class BVoicePool;
struct BEngineRenderState;
struct BStreamingControl;
struct BVoice;
namespace sampler_voice {
struct RenderContext;
}

// The processing locks end and fade voices through it.
class BVoiceRenderer final : public BProcessingLocks::Voices {
public:
    // The rack is read through its owner's pointer: it is built after the
    // renderer and gone before it.
    BVoiceRenderer(BEngineRenderState& render, BVoicePool& voices, BStreamingControl& streaming,
                   const std::unique_ptr<BBank>& rack)
        : render_(render), voices_(voices), streaming_(streaming), rack_(rack)
    {
    }
    BVoiceRenderer(const BVoiceRenderer&) = delete;
    BVoiceRenderer& operator=(const BVoiceRenderer&) = delete;

    // --- The render of one voice (a render thread, its own area).
    void RenderVoice(BRenderThreadArea& area, uint32_t blockStamp, uint32_t voiceStamp, float* const* destination,
                     BVoice& voice, int32_t frames, BVoiceWrite write);
    // A render outside a block: it reads the master tune setting first, as a block does.
    void RenderLoneVoice(BRenderThreadArea& area, uint32_t blockStamp, uint32_t voiceStamp, float* const* destination,
                         BVoice& voice, int32_t frames, BVoiceWrite write)
    {
        HoldMasterTune(area);
        RenderVoice(area, blockStamp, voiceStamp, destination, voice, frames, write);
    }
    void RenderVoiceModulators(BRenderThreadArea& area, uint32_t blockStamp, uint32_t voiceStamp, BVoice& voice,
                               int32_t frames, int32_t startOffset = 0);
    void RenderAudioFedModulators(BRenderThreadArea& area, uint32_t voiceStamp, BVoice& voice, int32_t frames,
                                  int32_t phase);
    float GetTargetBaseValue(const BVoice& voice, int32_t targetId, int32_t slotIndex) const;
    bool ConnectModulatorInputs(BRenderThreadArea& area, BVoice& voice, uint32_t voiceStamp, int32_t position);
    bool BindZoneEnvelope(BRenderThreadArea& area, BVoice& voice, bool plainPath, uint32_t voiceStamp,
                          int32_t position, int32_t frames);
    void ApplySampleStartModulation(BRenderThreadArea& area, BVoice& voice, uint32_t voiceStamp);
    static const BContMod* FindVoiceModule(const BVoice& voice, int32_t moduleId);
    // The plain path of the voice render: the sample in memory or from disk,
    // following the zone's loops, at the block's held master tune.
    bool RenderSamplerVoice(BRenderThreadArea& area, BVoice& voice, const float* loopStart, const float* loopLength,
                            int32_t frames, int32_t* framesAdvanced = nullptr);
    sampler_voice::RenderContext GetSamplerRenderContext() const;
    sampler_voice::RenderContext GetSamplerRenderContext(BRenderThreadArea& area) const;
    // The context the block's render began with: its held master tune.
    sampler_voice::RenderContext GetBlockRenderContext(BRenderThreadArea& area) const;
    // The area's master tune ratio follows the setting; its voices play at it
    // until the next call. Once a block, before the voices.
    void HoldMasterTune(BRenderThreadArea& area) const;
    void SetupVoiceMachine(BGroup& group, BVoice& voice);
    int32_t RenderVoiceInsertChain(BRenderThreadArea& area, BVoice& voice, int32_t frames, int32_t channels,
                                   bool beforeAmplifier);
    static int32_t ProcessVoiceSendLevels(BRenderThreadArea& area, uint32_t voiceStamp, BVoice& voice, int32_t frames,
                                          int32_t sourceChannels, BEffectSends& module, int32_t moduleSlot,
                                          BFXDataCollector* meter);
    // The source could not render: the voice is retired after the voice stage.
    void OnVoiceRenderFailed(BVoice& voice);
    uint32_t GetVoiceRenderFailures(bool reset);
    bool TakeVoiceKilled() { return voiceKilled_.exchange(false, std::memory_order_relaxed); }
    float GetMasterTuneRatio() const;
    // Null for a missing program or group, and for a channel count without a matrix.
    BGroupOutputRoutingBase* FindGroupRouting(int32_t instrumentIndex, int32_t groupIndex) const;
    // A group's routing cell, addressed by instrument index (slot x 128 + entry): 0 where
    // there is no matrix, and a write there does nothing.
    int32_t GetRoutingCode(int32_t instrumentIndex, int32_t groupIndex, int32_t voiceChannel, int32_t outputChannel) const;
    void SetRoutingCode(int32_t instrumentIndex, int32_t groupIndex, int32_t voiceChannel, int32_t outputChannel,
                        int32_t code);

    // --- What the editor shows, which the render times and meters.
    bool IsProcessTimingOn(bool ignoreSelection) const
    {
        return processTiming_.load(std::memory_order_relaxed) && (ignoreSelection || GetCurrentInstrument() >= 0);
    }
    // Any thread; the audio thread reads it each block. Relaxed: it hands
    // over no data, each block times what it renders itself.
    void SetProcessTiming(bool on) { processTiming_.store(on, std::memory_order_relaxed); }
    bool IsCurrentGroup(int32_t instrumentIndex, int32_t groupIndex) const
    {
        return instrumentIndex >= 0 && instrumentIndex == GetCurrentInstrument() && groupIndex == GetCurrentGroup();
    }
    bool IsVoiceMetered(const BVoice& voice) const;
    BVoice* FindVoiceOfGroup(int32_t instrumentIndex, int32_t groupIndex);
    // The instrument and group the editor shows (-1 none).
    // Written by the UI thread, read by the audio thread: a block that sees
    // half a change only follows or meters the wrong group for that block.
    // Another group forgets what the monitor and the meters showed of the last one.
    void SetCurrentGroup(int32_t instrumentIndex, int32_t groupIndex)
    {
        if (!IsCurrentGroup(instrumentIndex, groupIndex)) {
            monitor_.Clear();
            groupLevels_.Clear();
        }
        currentInstrument_.store(instrumentIndex, std::memory_order_relaxed);
        currentGroup_.store(groupIndex, std::memory_order_relaxed);
    }
    int32_t GetCurrentInstrument() const { return currentInstrument_.load(std::memory_order_relaxed); }
    int32_t GetCurrentGroup() const { return currentGroup_.load(std::memory_order_relaxed); }
    // The shown group's voices are measured while a panel subscribes to its levels.
    bool AreGroupMetersShown() const { return groupLevels_.IsShown(); }
    BGroupChannelLevels& GetGroupChannelLevels() { return groupLevels_; }
    // The first voice of the shown group is followed in the monitor: chosen
    // on the audio thread before the voices, published after them.
    void FollowShownVoice();
    void PublishModulation()
    {
        if (GetCurrentInstrument() >= 0)
            monitor_.Publish();
    }
    BModulationMonitor& GetModulationMonitor() { return monitor_; }
    float GetSampleRate() const { return sampleRate_; }
    void SetSampleRate(float rate) { sampleRate_ = rate; }
    float GetPreviewVolume() const { return previewVolume_; }
    void SetPreviewVolume(float volume) { previewVolume_ = volume; }

    // --- The ends of a voice. Audio thread, or under the processing lock.
    // Fade-out over 10 ms then stop; a voice without its sample stops at once.
    void ForceReleaseVoice(BVoice* voice);
    void ReleaseVoice(BVoice* voice);
    static bool IsVolumeEnvelope(BContMod& module);
    // Its pages, counts and note record let go, the record back in the pool.
    void RetireVoice(BVoice* voice);
    void UncountVoice(BVoice& voice);
    void DetachVoiceFromNote(BVoice& voice);
    // Null when no voice record is free.
    BVoice* AcquireVoice();
    BVoice* FirstActiveVoice() override;
    void FadeOutVoice(BVoice* voice) override { ForceReleaseVoice(voice); }
    void EndVoice(BVoice* voice) override { RetireVoice(voice); }

private:
    BEngineRenderState& render_;
    BVoicePool& voices_;
    BStreamingControl& streaming_;
    const std::unique_ptr<BBank>& rack_;
    std::atomic<uint32_t> voiceRenderFailures_{0};
    std::atomic<bool> voiceKilled_{false};
    std::atomic<bool> processTiming_{false};
    std::atomic<int32_t> currentInstrument_{-1};
    std::atomic<int32_t> currentGroup_{-1};
    float sampleRate_ = 44100.0f;
    float previewVolume_ = 1.0f;
    double blockTimeMs_ = 512.0 / 44.1;
    BModulationMonitor monitor_;
    BGroupChannelLevels groupLevels_;
    const BVoice* followedVoice_ = nullptr;
    uint32_t voiceStarts_ = 0;
    // The followed voice's targets as its modulators left them this block,
    // and each modulator's own last value.
    void RecordModulation(const BRenderThreadArea& area, const BVoice& voice, uint32_t voiceStamp);
    // The modulators' render where the voice's record does not answer for
    // them: each is asked whether it holds as it did.
    void RenderModulatorsAsking(BRenderThreadArea& area, uint32_t blockStamp, uint32_t voiceStamp, BVoice& voice,
                                int32_t frames, int32_t startOffset, uint32_t editStamp);
    // The modulators' passes of a render where not every one holds as it did.
    void RunModulatorPasses(BRenderThreadArea& area, uint32_t blockStamp, uint32_t voiceStamp, BVoice& voice,
                            int32_t frames, int32_t startOffset, uint32_t editStamp);
};
