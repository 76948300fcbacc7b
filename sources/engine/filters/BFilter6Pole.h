#pragma once
// "Legacy LP6": three low-pass sections from a six-pole Butterworth
// prototype in series, with a soft knee after the second. Render thread for
// the spans and the update, preparation thread for SetValue and Reset; no locks.

#include "engine/filters/BFilterBase_MF.h"
#include "engine/filters/BFilterChebychev.h"

#include <cstdint>

class BFilter6Pole : public BFilterBase_MF, public BFilterChebychev<float, 3> {
public:
    // The prototypes are designed at once: they do not depend on the rate, and
    // an update before the first SetValue must not divide by zero.
    BFilter6Pole();

    // Stores the rate and resets, then designs the three prototype sections.
    void SetValue(float sampleRate) override;
    // Stores the rate and retunes the coefficients to it; the state is kept.
    void SetValueDirect(float sampleRate) override;
    void Reset() override;
    bool IsSounding() const override;
    void GetMagnitudeResponse(double* values, int32_t count) override;

    float outputGain = 1.0f;
};

class BFilter6PoleLP : public BFilter6Pole {
public:
    void ProcessSpan(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite) override;
    void UpdateCoefficients(float cutoff, float resonance) override;
    float CutoffFromHz(float hz) override;
};
