#pragma once
// The engine's legacy reverb (effect type 40): per channel a pre-delay,
// eight parallel damped feedback combs and four all-passes in series, the
// Freeverb lengths scaled to the rate and spread per channel. Before it the
// input passes a stereo-width stage, a fixed gain and a two-pole low-pass.
// It sounds at three times the output gain it is given.
//
// The lines are sized for the rate, so that no comb wraps to a shorter
// length at high rates, and allocated for every channel when the instance
// gets its rate (editing thread): the audio thread never allocates. Values
// from the editing thread through the transfer, to the sounding instance
// through CopyState.

#include "engine/effects/BDelayMemory.h"
#include "engine/effects/EffectTransfer.h"
#include "engine/filters/BFilter2Pole.h"
#include "engine/units/BEffectBase.h"

#include <cstdint>

class BEffectReverb : public BEffectBase,
                      public effect_transfer::KindSetter<effect_transfer::LegacyReverbValues> {
public:
    static constexpr float kOutputGainFactor = 3.0f;
    static constexpr int32_t kAllPasses = 4;
    static constexpr int32_t kCombs = 8;
    static constexpr int32_t kLines = kAllPasses + kCombs;
    static constexpr float kInputGain = 0.015f;
    static constexpr float kAllPassGain = 0.5f;
    // The running magnitude sum above which a channel keeps sounding.
    static constexpr float kSilence = 13.0f / 65536.0f;
    // Input beyond this, and anything not finite, enters as silence.
    static constexpr float kLargestInput = 1.0e6f;
    // The line times in ms (all-passes first) and the spread per channel.
    static const double kLineMs[kLines];
    static constexpr double kChannelSpreadMs = 0.5215419501133787;

    void ApplyTransfer(const effect_transfer::LegacyReverbValues& values) override;
    void SetOutputGain(float gain) override { BEffectBase::SetOutputGain(kOutputGainFactor * gain); }
    // Base rate and reset, the low-pass's rate and the lines for every channel.
    void SetValue(float sampleRate) override;
    // The lines anew for the rate, cleared; the settings are kept.
    void SetValueDirect(float sampleRate) override;
    void CopyState(const BSoundObj& other) override;
    void Reset() override;
    void SetChannelCount(int32_t count) override;
    void SetInputChannelCount(int32_t count) override;
    void SetInputActive(bool active) override;
    bool IsSounding() const override { return soundingChannels > 0; }
    bool AcceptsBusInput() const override { return true; }
    void HoldParametersOnly() override
    {
        for (BDelayMemory& line : lines)
            line.noStorage = true;
        predelayLine.noStorage = true;
    }
    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override;

    float CombFeedback() const { return feedback; }
    float CombDamping() const { return combDamping; }
    float Width() const { return width; }
    // Frames between a line's write and the shared read index for a channel.
    int32_t LineFrames(int32_t line, int32_t channel) const;
    int32_t PredelayFrames() const { return (predelayWrite - readIndex) & mask; }
    int32_t RingLength() const { return mask + 1; }

private:
    // Lines of a power of two that holds the longest line of channel 15.
    void AllocateLines();
    void PlaceLines();
    void SetPredelay(int32_t frames);
    void ApplyDampingCutoff();
    void PrepareInputs(int32_t channels, int32_t frames);
    void DropTailsFrom(int32_t channel);

    BDelayMemory lines[kLines];
    BDelayMemory predelayLine;
    int32_t writeIndices[kLines][kMaxChannels] = {};
    int32_t readIndex = 0;
    int32_t predelayWrite = 0;
    int32_t mask = 8191;
    float combStates[kMaxChannels][kCombs] = {};
    int32_t tailMarkers[kMaxChannels] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t soundingChannels = 0;
    float feedback = 0.875f;
    float combDamping = 0.825f;
    float width = 0.9f;
    float predelayMs = 25.0f;
    float dampingCutoff = 0.625f;
    BFilter2PoleLP inputLowPass;
    float prepared[kMaxChannels][kProcessFrames] = {};
};
