#pragma once
// The lo-fi effect (type 9): sample-rate reduction by holding samples, bit
// reduction by truncation and coloured noise. Fully wet: no dry path; with
// every stage off the input is copied.
//
// The values come from the editing thread through the transfer and reach the
// sounding instance through CopyState; ProcessBlock runs on the audio thread.

#include "engine/effects/EffectTransfer.h"
#include "engine/units/BEffectBase.h"

#include <cstdint>

class BEffectLoFi final : public BEffectBase, public effect_transfer::KindSetter<effect_transfer::LoFiValues> {
public:
    // Below this a noise level or a held value is silence.
    static constexpr float kSilentLevel = 0.00001f;

    void ApplyTransfer(const effect_transfer::LoFiValues& values) override;
    void CopyState(const BSoundObj& other) override;
    // Clears the held samples and the noise, and seeds the noise anew from the clock.
    void Reset() override;
    bool IsSounding() const override;
    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override;

    // The noise generator's next value in -1..1 for `seed`, which it advances.
    static float NextNoise(uint32_t& seed);

    float HoldPeriod() const { return holdPeriod; }

    // One "Bits", one "S.Rate" (as the share of the rate) and one "Noise"
    // value per 32 frames of the blocks to come; null to follow that knob.
    void AttachBuffers(const float* bits, const float* rate, const float* noise);
    bool HasBuffers() const;
    // The knobs as the transfer gave them.
    float Bits() const { return knobBits; }
    float RateShare() const { return knobRate; }
    float NoiseLevel() const { return noiseLevel; }

private:
    // A row's values for the period starting at `tick`.
    void TakeModulation(int32_t tick);
    // Frames [offset, offset + frames) of the block.
    void RenderSpan(BRenderThreadArea& context, int32_t offset, int32_t frames, int32_t channels);
    void HoldRate(const float* in, float* out, int32_t frames, int32_t channel, float& counter);
    void ReduceBits(float* samples, int32_t frames) const;
    void AddNoise(float* samples, int32_t frames, int32_t channel);

    float bitScale = 256.0f;
    float inverseBitScale = 1.0f / 256.0f;
    float holdPeriod = 10.0f;
    float holdCounter = 0.0f;
    bool bitsOn = true;
    bool rateOn = true;
    float held[kMaxChannels] = {};
    float noiseState[kMaxChannels] = {};
    float noiseColour = 0.82f;
    float noiseLevel = 0.0f;
    uint32_t noiseSeed = 0;
    float knobBits = 1.0f;
    float knobRate = 1.0f;
    bool wholePeriod = false;
    // Bits, rate, noise.
    const float* rows[3] = {};
};
