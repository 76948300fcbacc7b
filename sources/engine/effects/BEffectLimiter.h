#pragma once
// The engine's brick-wall limiter (effect type 3): the input gain, a 32-frame
// look-ahead over the loudest channel, an instant-attack envelope with a
// release, a smoothing low-pass at 1/32 of the rate, and a gain that brings
// peaks above 2 to 1 and compresses lower ones softly (1 / (1 + y^2/4)).
// The output never exceeds +-1; the signal is delayed by 32 frames, which the
// effect reports as its latency. Up to 16 channels, no dry path.
//
// Parameters from the editing thread through the transfer, to the sounding
// instance through CopyState; ProcessBlock on the audio thread, allocation-free.

#include "engine/effects/DynamicsCurves.h"
#include "engine/effects/EffectTransfer.h"
#include "engine/units/BEffectBase.h"

#include <cstdint>

class BEffectLimiter final : public BEffectBase,
                             public effect_transfer::KindSetter<effect_transfer::PlainValues<BParFXLimiter>> {
public:
    static constexpr int32_t kLookAhead = 32;

    // Input gain in dB, release in ms (the distance to the peak halves in it).
    void SetParameters(float inputGainDb, float releaseMs);
    void ApplyTransfer(const effect_transfer::PlainValues<BParFXLimiter>& values) override;

    // The factors for the new rate; the state is kept.
    void SetValueDirect(float sampleRate) override;
    // Clears every state but the parameters and designs the factors anew
    // (SetValue's base resets through it).
    void Reset() override;
    void CopyState(const BSoundObj& other) override;
    // Also while the look-ahead line still holds input.
    bool IsSounding() const override;
    int32_t GetLatency() const override { return kLookAhead; }
    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override;

    float InputGain() const { return inputGain; }
    float ReleaseFactor() const { return releaseFactor; }

    // The last gain in dB (<= 0).
    float gainMeterDb = 0.0f;
    float TakeGainMeterDb() override { return gainMeterDb; }

private:
    void DesignForRate();

    float inputGainDb = 0.0f;
    float releaseMs = 20.0f;
    float inputGain = 1.0f;
    float releaseFactor = 0.0f;
    float outputGain = 1.0f;
    dynamics_curves::SmoothingLowPass smoothing;
    float delayLines[kMaxChannels][kLookAhead] = {};
    int32_t delayPosition = 0;
    float envelope = 0.0f;
    float peakWindow[kLookAhead] = {};
    int32_t windowPosition = 0;
    double w1 = 0.0;
    double w2 = dynamics_curves::kDenormalGuard;
    // Frames since the last that was not silent, up to the look-ahead: the
    // line is empty when it reaches it.
    int32_t silentRun = 0;
};
