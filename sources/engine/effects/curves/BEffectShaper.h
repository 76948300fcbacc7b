#pragma once
// The shaper (effect type 7): a static saturation curve in mode 0, a
// level-following saturator over a table of transfer curves in mode 1 and a
// driven soft clipper mixed with the input in mode 2. Fully wet: no dry path.
//
// The values come from the editing thread through the transfer and reach the
// sounding instance through CopyState; ProcessBlock runs on the audio thread.

#include "engine/effects/EffectTransfer.h"
#include "engine/units/BEffectBase.h"

#include <cstdint>

class BEffectShaper final : public BEffectBase,
                            public effect_transfer::KindSetter<effect_transfer::SaturationValues> {
public:
    // The share a one-pole smoother moves per sample to come within 1 % of
    // its target after `ms` at `rate`.
    static float SmoothingCoefficient(float rate, float ms);

    BEffectShaper();
    void ApplyTransfer(const effect_transfer::SaturationValues& values) override;
    void SetValue(float sampleRate) override;
    // A rate change keeps the states and retimes the smoothers.
    void SetValueDirect(float sampleRate) override;
    void CopyState(const BSoundObj& other) override;
    void Reset() override;
    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override;

    // One "Saturate" value (-1..1, as the knob) per 32 frames of the blocks
    // to come, smoothed; null to follow the knob again.
    void AttachAmountBuffer(const float* values) { amountRow = values; }
    // Half the "Saturate" value.
    float Amount() const { return amount; }

    // Mode 0's curve at level l = 8 amount + 4.
    static float StaticCurve(float x, float level);

private:
    void Retime(float sampleRate);
    void TakeValues(int32_t newMode, float newAmount, float newTarget, bool neutral);
    // One step of the row glide; the row and its fraction after it.
    void StepRow(int32_t lastRow, int32_t& row, float& fraction);
    // A row's value: the smoothed amount and what follows from it.
    void TakeModulation(float value);
    // Frames [begin, end) of the block.
    void RenderSpan(BRenderThreadArea& context, int32_t begin, int32_t end, int32_t channels);
    void RenderStatic(BRenderThreadArea& context, int32_t begin, int32_t end, int32_t channels) const;
    void RenderLevelFollowing(BRenderThreadArea& context, int32_t begin, int32_t end, int32_t channels);
    void RenderClipper(BRenderThreadArea& context, int32_t begin, int32_t end, int32_t channels);

    static constexpr float kModulationSmoothing = 0.125f;

    float amount = 0.0f;
    int32_t mode = 0;
    bool passThrough = true;
    float rowTarget = 0.0f;
    float rowCurrent = 0.0f;
    bool rowSmoothing = true;
    float rowCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float gainCoefficient = 0.0f;
    float envelope = 1.0f;
    float smoothedGain = 1.0f;
    const float* amountRow = nullptr;
    float smoothedModulation = 0.0f;
    bool followsRow = false;
};
