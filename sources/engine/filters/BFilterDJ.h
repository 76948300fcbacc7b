#pragma once
// The adaptive-resonance filters ("AR LP2" ... "AR HP2/4", subtypes 70 to 78)
// and the high-pass half of the simple low-/high-pass filter, each over its
// DSP core with cutoff on core parameter 0 and resonance on 1.

#include "engine/filters/BFilterTemplateIDSPCore.h"
#include "engine/filters/cores/FilterDJ.h"

#include <cstdint>

// Shared by both: a rate change starts the core at its remembered settings.
template <class Core>
class BFilterDJCoreBase : public BFilterTemplateIDSPCore<Core> {
public:
    BFilterDJCoreBase() : BFilterTemplateIDSPCore<Core>(0, 1) {}

    // Preparing anew left the ramps heading from the defaults (8 Hz, no
    // resonance) to the re-sent values; they start there instead.
    void SetValue(float sampleRate) override
    {
        BFilterTemplateIDSPCore<Core>::SetValue(sampleRate);
        this->core.snapRamps();
    }

    // The mode travels with the copy, so a later rate change keeps it too.
    void CopyState(const BSoundObj& other) override
    {
        BFilterTemplateIDSPCore<Core>::CopyState(other);
        this->filterType = static_cast<const BFilterDJCoreBase&>(other).filterType;
    }

    // Hz at or below 0 (and NaN) give the bottom of the range.
    float CutoffFromHz(float hz) override
    {
        const float v = hz > 0.0f ? BFilterTemplateIDSPCore<Core>::CutoffFromHz(hz) : 0.0f;
        return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    }
};

class BFilterDJ : public BFilterDJCoreBase<OV::TESSAROFX::FilterDJ> {
public:
    static constexpr int32_t kFirstSubtype = 70;
    static constexpr int32_t kLastSubtype = 78;

protected:
    // Subtypes 70 to 78 are modes 0 to 8; any other is mode 0.
    void ApplyFilterType(int32_t subtype) override;
};

class BFilterSimpleHP : public BFilterDJCoreBase<OV::TESSAROFX::FilterDJExtRange> {
public:
    // A two-pole high-pass without resonance.
    BFilterSimpleHP();

    // The high-pass curve, multiplied into `values` unless overwrite (the
    // combined filter multiplies it into the low-pass curve).
    void GetPartResponse(double* values, int32_t count, bool overwrite) const
    {
        core.getMagnitudeResponse(values, count, overwrite);
    }

protected:
    // It has no subtype of its own and stays a high-pass.
    void ApplyFilterType(int32_t subtype) override {}
};
