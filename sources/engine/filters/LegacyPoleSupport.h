#pragma once
// Pieces the legacy pole filters share: the span bounds check and the
// inverse of the cutoff curve for a class's frequency factors.

#include "engine/filters/BFilterBase_MF.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace LegacyPoleSupport {

// Channels a span may touch: 0 when the span leaves the block buffers, so a
// bad offset or count reads and writes nothing.
inline int32_t SpanChannels(const BEffectBase& filter, int32_t offset, int32_t count)
{
    if (offset < 0 || count <= 0 || count > BEffectBase::kProcessFrames - offset)
        return 0;
    return std::clamp(std::min(filter.inputChannelCount, filter.outputChannelCount), 0, BEffectBase::kMaxChannels);
}

// Channels whose state the tail test reads.
inline int32_t UsedChannels(const BEffectBase& filter)
{
    return std::clamp(filter.inputChannelCount, 0, BEffectBase::kMaxChannels);
}

// First guess from the angle times `multiplier`, then the walk over the curve
// with the factors f1 x f2 the class applies.
inline float CutoffFromHz(const BFilterBase_MF& filter, float hz, double multiplier, float f1, float f2)
{
    const auto guess = static_cast<float>(filter.CutoffGuessFromOmega(hz, multiplier));
    return filter.RefineCutoff(guess, hz, f1, f2);
}

// After a rate change without reset: the coefficients follow the new rate at
// once, from the current cutoff and resonance, so an idle filter keeps its
// cutoff in Hz; the channel state is kept.
inline void Retune(BFilterBase_MF& filter)
{
    filter.lastCutoff = -1.0f;
    filter.lastResonance = -1.0f;
    filter.UpdateCoefficients(filter.cutoffCurrent, filter.resonanceCurrent);
}

// A modulation value that is not a number counts as 0.
inline float Finite(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

// Multipliers of the first guess: the inverses of the class's factor.
inline constexpr double kGuessLowPass = 1.010101;
inline constexpr double kGuessHighPass = 1.2195122;
inline constexpr double kGuessHighPass2 = 1.0869565 * 1.0869565;

// Angle corrections of the two transformations.
inline constexpr double kLowPassCorrection = 0.9987809049669;
inline constexpr double kHighPassCorrection = 0.99713317384107;

} // namespace LegacyPoleSupport
