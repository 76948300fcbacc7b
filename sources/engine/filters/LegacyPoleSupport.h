#pragma once
// Pieces the legacy pole filters share: the span bounds check, the channel
// loop with its four-lane form, and the inverse of the cutoff curve for a
// class's frequency factors. Render thread, except CutoffFromHz (editors).

#include "engine/filters/BFilterBase_MF.h"
#include "engine/filters/BFilterChebychev.h"
#include "engine/filters/FilterVectorSwitches.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace LegacyPoleSupport {

// Channels a span may touch: 0 when the span leaves the block buffers, so a
// bad offset or count reads and writes nothing.
inline int32_t SpanChannels(const BEffectBase& filter, int32_t offset, int32_t count)
{
    if (offset < 0 || count <= 0 || count > BEffectBase::kProcessFrames - offset)
        return 0;
    return std::clamp(std::min(filter.inputChannelCount, filter.outputChannelCount), 0, BEffectBase::kMaxChannels);
}

// Runs a span loop over every channel that has buffers. `kernel` (lanes,
// records, source, destination, frames, overwrite) filters `lanes` channels
// whose values sit interleaved `lanes` apart, each with its state record. With
// the vector switch on and 32 frames or more, channels go four at a time
// through the context's scratch; otherwise one at a time straight from the
// buffers. Both run the same loop, so they give the same results.
template <int32_t Values, class Kernel>
void RunChannels(const BEffectBase& filter, BRenderThreadArea& context, float (*state)[Values], int32_t offset,
                 int32_t count, bool overwrite, bool allowLanes, const Kernel& kernel)
{
    static_assert(BRenderThreadArea::kChannels * BRenderThreadArea::kFrames >= 4 * BEffectBase::kProcessFrames);
    const int32_t channels = SpanChannels(filter, offset, count);
    int32_t used[BEffectBase::kMaxChannels];
    int32_t usedCount = 0;
    for (int32_t ch = 0; ch < channels; ++ch)
        if (filter.inputs[ch] != nullptr && filter.outputs[ch] != nullptr)
            used[usedCount++] = ch;
    if (allowLanes && count >= 32 && IsVectorSwitchOn())
    {
        float* scratch = &context.scratch[0][0];
        for (int32_t first = 0; first < usedCount; first += 4)
        {
            const int32_t lanes = std::min<int32_t>(4, usedCount - first);
            float spare[4][Values] = {};
            float* records[4];
            for (int32_t lane = 0; lane < 4; ++lane)
                records[lane] = lane < lanes ? state[used[first + lane]] : spare[lane];
            LegacyFilterMath::GatherChannelsInterleaved(scratch, filter.inputs, used + first, lanes, offset, count);
            kernel(std::integral_constant<int32_t, 4>{}, records, scratch, scratch, count, true);
            LegacyFilterMath::ScatterChannelsInterleaved(scratch, filter.outputs, used + first, lanes, offset, count,
                                                         overwrite);
            for (int32_t lane = 0; lane < lanes; ++lane)
                LegacyFilterMath::SanitizeState(records[lane], Values);
        }
        return;
    }
    for (int32_t k = 0; k < usedCount; ++k)
    {
        const int32_t ch = used[k];
        float* records[1] = {state[ch]};
        kernel(std::integral_constant<int32_t, 1>{}, records, filter.inputs[ch] + offset, filter.outputs[ch] + offset,
               count, overwrite);
        LegacyFilterMath::SanitizeState(state[ch], Values);
    }
}

// A kernel's working copy of its lanes' records, value-major so one value of
// every lane sits together; the arithmetic may run in T, the records stay float.
template <class T, int32_t Values, int32_t Lanes>
void LoadRecords(float* const* records, T (&st)[Values][Lanes])
{
    for (int32_t l = 0; l < Lanes; ++l)
        for (int32_t v = 0; v < Values; ++v)
            st[v][l] = records[l][v];
}

template <class T, int32_t Values, int32_t Lanes>
void StoreRecords(const T (&st)[Values][Lanes], float* const* records)
{
    for (int32_t l = 0; l < Lanes; ++l)
        for (int32_t v = 0; v < Values; ++v)
            records[l][v] = static_cast<float>(st[v][l]);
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

// The cutoff's angle on the curve times the class's frequency factor, rounded
// to float; a cutoff that is not a number counts as 0.
inline float ClassAngle(const BFilterBase_MF& filter, float cutoff, double classFactor)
{
    const float w = filter.CurveAngle(std::clamp(Finite(cutoff), 0.0f, 1.0f));
    return static_cast<float>(static_cast<double>(w) * classFactor);
}

// Multipliers of the first guess: the inverses of the class's factor.
inline constexpr double kGuessLowPass = 1.010101;
inline constexpr double kGuessHighPass = 1.2195122;
inline constexpr double kGuessHighPass2 = 1.0869565 * 1.0869565;

// Angle corrections of the two transformations.
inline constexpr double kLowPassCorrection = 0.9987809049669;
inline constexpr double kHighPassCorrection = 0.99713317384107;

} // namespace LegacyPoleSupport
