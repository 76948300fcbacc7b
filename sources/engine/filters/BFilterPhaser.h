#pragma once
// "Phaser": four first-order all-pass stages with feedback, mixed half and
// half with the dry input. Cutoff moves the all-pass frequency, resonance
// sets the feedback. Render thread: ProcessSpan and UpdateCoefficients; the
// rest on the editing or preparing thread.

#include "engine/filters/BFilterBase_MF.h"

#include <cstdint>

class BFilterPhaser : public BFilterBase_MF {
public:
    // The rate the cutoff curve is laid out for; other rates keep its frequencies.
    static constexpr double kDesignRate = 44100.0;

    BFilterPhaser();

    // Keeps the state but recomputes the coefficients, so the notches stay put.
    void SetValueDirect(float sampleRate) override;
    void Reset() override;
    bool IsSounding() const override;
    void GetMagnitudeResponse(double* values, int32_t count) override;
    void ProcessSpan(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite) override;
    void UpdateCoefficients(float cutoff, float resonance) override;
    // A percentage: 50 is the middle of the range.
    float CutoffFromHz(float hz) override;

    enum StateIndex { kInput1, kInput2, kInput3, kInput4, kOutput1, kOutput2, kOutput3, kOutput4, kStateSize };

    float allpassState[kMaxChannels][kStateSize] = {};
    float allpassCoefficient = 0.0f;
    float phaserFeedback = 0.0f;
    float seriesCoefficients[9] = {};

private:
    void ComputeCoefficients(float cutoff, float resonance);
};
