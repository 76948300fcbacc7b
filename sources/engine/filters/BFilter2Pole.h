#pragma once
// "Legacy LP2" and "Legacy HP2": one resonant biquad from a Butterworth pole
// pair designed at 1 radian per sample and moved to the cutoff on every
// coefficient update. Resonance scales the prototype's second feedback term
// and lowers the passband gain to compensate. Render thread for the span and
// the update, preparation thread for SetValue and Reset; no locks.

#include "engine/filters/BFilterBase_MF.h"
#include "engine/filters/BFilterChebychev.h"

#include <cstdint>

class BFilter2Pole : public BFilterBase_MF, public BFilterChebychev<float, 1> {
public:
    // The prototype is designed at once: it does not depend on the rate, and
    // an update before the first SetValue must not divide by zero.
    BFilter2Pole();

    // Stores the rate and resets, then designs the prototype section.
    void SetValue(float sampleRate) override;
    // Stores the rate and retunes the coefficients to it; the state is kept.
    void SetValueDirect(float sampleRate) override;
    void Reset() override;
    bool IsSounding() const override;
    void ProcessSpan(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite) override;
    void GetMagnitudeResponse(double* values, int32_t count) override;

protected:
    // The early-exit test; stores the inputs when either moved.
    bool InputsUnchanged(float cutoff, float resonance);
    // Shared steps of both classes: q, the gain compensation and the section.
    void Design(float resonance, double K, float& compensation);
};

class BFilter2PoleLP : public BFilter2Pole {
public:
    void UpdateCoefficients(float cutoff, float resonance) override;
    float CutoffFromHz(float hz) override;
};

class BFilter2PoleHP : public BFilter2Pole {
public:
    // Also forgets a section given by ApplyCoefficients.
    void SetValue(float sampleRate) override;
    void UpdateCoefficients(float cutoff, float resonance) override;
    float CutoffFromHz(float hz) override;
    // A section designed by the filter's owner (the tone machine's DC filter)
    // in place of the cutoff design. The block render's coefficient updates
    // leave it alone until the next SetValue, so a reset cannot swap it for
    // the cutoff-0 design.
    void ApplyCoefficients(const BBiquadCoefficients<float>& section);

private:
    uint8_t sectionGiven = 0;
};
