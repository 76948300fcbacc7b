#pragma once
// What the filter cores share about their ramps and states.

#include "dsp/CoefficientRamp.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace OV::TESSAROFX {

// Below this a filter state only keeps the FPU in denormals after the input stopped.
inline constexpr float kTinyFilterState = 1e-20f;

// A state left after a block: tiny values become 0.
inline float FlushTiny(float state) { return std::fabs(state) < kTinyFilterState ? 0.0f : state; }

// A ramp's length in control blocks from the rounded count (count + 0.5): at
// least one. The comparison also keeps NaN rates out of the integer.
inline int32_t RampBlockCount(float roundedBlocks)
{
    return roundedBlocks >= 1.0f ? static_cast<int32_t>(std::min(roundedBlocks, 1.0e6f)) : 1;
}

// A ramp over the rounded count of control blocks of stepsPerBlock steps
// each; the lanes settle at their targets with the next tick.
template <std::size_t N>
void SetRampLength(CoefficientRamp<N>& smoother, float roundedBlocks, int32_t stepsPerBlock)
{
    smoother.rampTicks = RampBlockCount(roundedBlocks);
    smoother.stepFactor = 1.0f / static_cast<float>(smoother.rampTicks * stepsPerBlock);
    smoother.snapToTarget();
}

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
