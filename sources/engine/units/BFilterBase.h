#pragma once
// Root of every engine filter: an effect with a display response, a span
// render and a coefficient update on top of the effect base.

#include "engine/units/BEffectBase.h"

#include <cstdint>

class BFilterBase : public BEffectBase {
public:
    // Magnitudes at 2^(4.4285 + 10 k / count) Hz, k = 0 .. count - 1.
    virtual void GetMagnitudeResponse(double* values, int32_t count) = 0;
    // Filters frames offset .. offset + count - 1 from the inputs into the outputs.
    virtual void ProcessSpan(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite) = 0;
    virtual bool IsEqualizer() const { return false; }
    virtual bool HasBandCutoffs() const { return false; }
    virtual void UpdateCoefficients(float cutoff, float resonance) = 0;
    // The parameter targets become the smoothed values: the next block starts
    // at the targets without a glide.
    virtual void SnapParameters() = 0;
};
