#pragma once
// "Legacy Ladder": four one-pole stages with parabolic saturators and a
// global feedback path, run twice per sample (the first pass on the average
// of this and the previous input). Cutoff is a note number, 20 + 100 c.
// Render thread: ProcessSpan and UpdateCoefficients; the rest on the editing
// or preparing thread, as for every legacy filter.

#include "engine/filters/BFilterBase_MF.h"

#include <cstdint>

class BFilterLadder_legacy : public BFilterBase_MF {
public:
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

    // The note mapping of both note-based legacy filters: 25.96 Hz at 0, 8372 Hz at 1.
    static float NoteCutoffToHz(float cutoff);
    // Its inverse, clamped to 0..1; no positive frequency gives 0.
    static float NoteCutoffFromHz(float hz);

    enum StateIndex { kPreviousInput, kStage0, kStage1, kStage2, kStage3, kFeedback, kStateSize };

    float ladderState[kMaxChannels][kStateSize] = {};
    float stageCoefficient = 0.0f;
    float feedbackAmount = 0.0f;
    float radiansPerHz = 0.0f;

private:
    void ComputeCoefficients(float cutoff, float resonance);
};
