#pragma once
// "3x2 Versatile": three two-pole state-variable stages in series, the
// second and third offset upwards in semitones. Each stage has its own
// resonance, a mode that crossfades low-pass, band-pass and high-pass, and an
// amount that blends it with its own input; a resonance-dependent gain
// normalisation and a smoothed output level come last. It has its own block
// render with three extra per-tick modulation inputs (offset, mode, amount).
// Render thread: ProcessBlock; setters on the editing thread, between renders.

#include "engine/filters/BFilterBase_MF.h"

#include <cstdint>

class BFilterVersatile : public BFilterBase_MF {
public:
    static constexpr int32_t kStages = 3;
    static constexpr float kMaxOffset = 80.0f;

    // Rate-dependent fields first: the reset inside recomputes the stages.
    void SetValue(float sampleRate) override;
    // Keeps the state but recomputes the stages, so their frequencies in Hz survive.
    void SetValueDirect(float sampleRate) override;
    void CopyState(const BSoundObj& other) override;
    void Reset() override;
    bool IsSounding() const override;
    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override;
    void GetMagnitudeResponse(double* values, int32_t count) override;
    void ProcessSpan(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite) override;
    bool HasBandCutoffs() const override { return true; }
    // Cutoff and stage-1 resonance; recomputes on every call.
    void UpdateCoefficients(float cutoff, float resonance) override;
    // (note - 20) / 111, clamped to 0..1; no positive frequency gives 0.
    float CutoffFromHz(float hz) override;
    bool AreModulationsHeld() const override;
    bool IsModulated() const override;

    // Parameters of the group computation, each clamped to 0..1. Stages are 0, 1, 2.
    void SetOffset2(float p);
    void SetOffset3(float p);
    void SetStageResonance(int32_t stage, float x, bool normalise);
    void SetStageMode(int32_t stage, float p);
    void SetStageAmount(int32_t stage, float p);
    // 10^(3 (p - 0.5)): -30 dB .. +30 dB.
    void SetLevel(float p);
    void UpdateNormGain();

    void BindOffsetModulation(const float* values, uint8_t hold);
    void BindModeModulation(const float* values, uint8_t hold);
    void BindAmountModulation(const float* values, uint8_t hold);

    // Hz of a stage at the unmodulated offsets.
    double StageHz(int32_t stage) const;

    float band[kStages][kMaxChannels] = {};
    float low[kStages][kMaxChannels] = {};
    float smoothedGain[kMaxChannels] = {};
    float stageFrequency[kStages] = {};
    float stageDamping[kStages] = {};
    // Per stage: low-pass, band-pass and high-pass weight.
    float modeWeights[kStages][3] = {};
    float stageAmount[kStages] = {};
    float amountBase[kStages] = {};
    float normGain = 1.0f;
    float level = 1.0f;
    float baseNote = 20.0f;
    float offset2 = 0.0f;
    float offset3 = 0.0f;
    float stageResonance[kStages] = {};
    float appliedResonance[kStages] = {};
    float frequencyLimit[kStages] = {};
    float gainCompensation[kStages] = {1.0f, 1.0f, 1.0f};
    float modeBase[kStages] = {};
    float radiansPerHz = 0.0f;
    float gainSmoothingRate = 0.0f;
    const float* offsetModulation = nullptr;
    const float* modeModulation = nullptr;
    const float* amountModulation = nullptr;
    uint8_t offsetModulationHold = 0;
    uint8_t modeModulationHold = 0;
    uint8_t amountModulationHold = 0;
    // The offset modulation of the last tick; it holds until the next one.
    float offsetModulationValue = 0.0f;

private:
    void SetRateFields(float sampleRate);
    // W of a stage at a note, within its limit.
    float StageW(int32_t stage, double note) const;
    void ApplyOffsets(float o2, float o3);
    void UpdateCompensation(int32_t stage);
    void ClearState();
};
