#pragma once
// The engine's classic feedback delay (effect type 44): one line of 262144
// samples per channel, a one-pole damping filter in the feedback path and,
// for exactly two channels, a cross-feedback that makes the echoes alternate
// between the channels. The input enters the line already scaled by the
// feedback, so the first echo has the feedback's level and arrives
// distance + 1 frames after the input.
//
// The memory is allocated for every channel when the instance gets its rate
// (editing thread): a channel count changing between blocks never allocates
// on the audio thread. Values from the editing thread through the transfer,
// to the sounding instance through CopyState.

#include "engine/effects/BDelayMemory.h"
#include "engine/effects/EffectTransfer.h"
#include "engine/units/BEffectBase.h"

#include <cstdint>

class BEffectDelay final : public BEffectBase,
                           public effect_transfer::KindSetter<effect_transfer::LegacyDelayValues> {
public:
    static constexpr int32_t kLineLength = effect_transfer::LegacyDelayValues::kMaxFrames;
    static constexpr int32_t kLineMask = kLineLength - 1;
    // A sample read above this keeps its channel sounding.
    static constexpr float kSilence = 1.0f / 65536.0f;
    // Input beyond this, and anything not finite, enters the line as silence.
    static constexpr float kLargestInput = 1.0e6f;

    BEffectDelay();

    void ApplyTransfer(const effect_transfer::LegacyDelayValues& values) override;
    // Base rate and reset, then the memory for every channel.
    void SetValue(float sampleRate) override;
    // Keeps the delay in milliseconds at the new rate and clears the memory.
    void SetValueDirect(float sampleRate) override;
    void CopyState(const BSoundObj& other) override;
    void Reset() override;
    void SetChannelCount(int32_t count) override;
    void SetInputChannelCount(int32_t count) override;
    // Arms the tail: every input channel sounds until a whole line passes
    // without a sample above silence being read.
    void SetInputActive(bool active) override;
    bool IsSounding() const override { return soundingChannels > 0; }
    bool AcceptsBusInput() const override { return true; }
    // A synced time keeps to the host's beat from this block on.
    void FollowHostTempo(float bpm) override;
    void HoldParametersOnly() override { memory.noStorage = true; }
    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override;

    // Frames from the read index to the write index.
    int32_t Distance() const { return (memory.writeIndex - memory.scanIndex) & kLineMask; }
    int32_t WritePosition() const { return memory.writeIndex; }
    bool HoldsLine() const { return memory.IsAllocated(); }
    float DampingCoefficient() const { return damping; }
    float Feedback() const { return feedback; }
    float Pan() const { return pan; }

private:
    void SetDistance(double frames);
    void ProcessStereo(const float* inL, const float* inR, float* outL, float* outR, int32_t frames);
    void ProcessChannel(int32_t channel, const float* in, float* out, int32_t frames);
    void TrackTail(int32_t channel, float read, int32_t index);
    void DropTailsFrom(int32_t channel);
    static float Stored(float sample) { return sample >= -kLargestInput && sample <= kLargestInput ? sample : 0.0f; }

    BDelayMemory memory;
    BSyncedNoteValue<BNoteValueTime> time;
    float damping = 1.0f;
    float feedback = 0.0f;
    float pan = 0.0f;
    float states[kMaxChannels] = {};
    int32_t tailMarkers[kMaxChannels] = {};
    int32_t soundingChannels = 0;
};
