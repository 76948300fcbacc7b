#pragma once
// "Duvane 5": two state-variable low-pass sections in series with a
// saturated negative feedback from the output to the input. Cutoff is the
// note mapping of the legacy ladder. Render thread: ProcessSpan and
// UpdateCoefficients; the rest on the editing or preparing thread.

#include "engine/filters/BFilterBase_MF.h"

#include <cstdint>

class BFilterDuvane4 : public BFilterBase_MF {
public:
    // On the state: its band-pass values feed the output with gain, so the
    // output's own threshold of 2^-16 would end the tail while it still sounds.
    static constexpr float kTailThreshold = 0x1p-20f;

    void SetValue(float sampleRate) override;
    // Keeps the state but recomputes the coefficients, so the cutoff in Hz survives.
    void SetValueDirect(float sampleRate) override;
    void Reset() override;
    // Input present, or a used channel's state still above the threshold.
    bool IsSounding() const override;
    void GetMagnitudeResponse(double* values, int32_t count) override;
    void ProcessSpan(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite) override;
    void UpdateCoefficients(float cutoff, float resonance) override;
    float CutoffFromHz(float hz) override;

    enum StateIndex { kLow1, kLow2, kBand1, kBand2, kFeedback, kStateSize };

    float svfState[kMaxChannels][kStateSize] = {};
    float frequency1 = 0.0f;
    float frequency2 = 0.0f;
    float damping1 = 0.0f;
    float damping2 = 0.0f;
    float cutoffHz = 0.0f;
    float frequencyLimit1 = 0.0f;
    float frequencyLimit2 = 0.0f;
    float radiansPerHz = 0.0f;

private:
    void ComputeCoefficients(float cutoff, float resonance);
};
