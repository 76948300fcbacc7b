#pragma once
// The "Analogue" echo line's read stage: a wide band-pass and the expander
// half of the compander (1:2 in dB). Rendering thread only.

#include "dsp/StateVariableFilter.h"
#include "dsp/echora/ColourStageHelpers.h"

#include <cstdint>

namespace OV::DSP {

class BucketBrigadeFilter {
public:
    BucketBrigadeFilter();

    // Chip type 0..3 as the write stage's; out of range is clamped.
    void setType(int32_t type, float sampleRate);
    void setSampleRate(float sampleRate) { setType(type_, sampleRate); }
    float process(float x);
    void clear();

    float damping() const { return filter_.k; }
    float levelCoefficient() const { return level_.coefficient; }

private:
    StateVariableFilter filter_;
    OnePoleRecord level_;
    int32_t type_ = 0;
};

} // namespace OV::DSP
