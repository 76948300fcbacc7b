#pragma once
// What the oversampled filter cores share about their ramps and states.

#include "dsp/CoefficientRamp.h"

namespace OV::TESSAROFX {

// Below this a filter state only keeps the FPU in denormals after the input stopped.
inline constexpr float kTinyFilterState = 1e-20f;

// Values, steps, targets, flags and counters to 0; the ramp length stays.
inline void ClearSmoother(LinearSmoother4& smoother)
{
    smoother.current.fill(0.0f);
    smoother.increment.fill(0.0f);
    smoother.target.fill(0.0f);
    smoother.changed = false;
    smoother.ramping = false;
    smoother.ticksLeft = 0;
    smoother.state = LinearSmoother4::Idle;
}

} // namespace OV::TESSAROFX
