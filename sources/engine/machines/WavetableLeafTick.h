#pragma once
// One output sample of a wavetable voice: the phase increment, the form
// mode's read phase and level ratio, the read at the quality, in the
// inharmonic family the single-sideband shift by the second phase, the
// mode's window and the phase advance. One instance per family, mode and
// quality, so the sample path holds no switch on them.

#include "engine/machines/WavetableFormModes.h"
#include "engine/machines/WavetableReading.h"

#include <cmath>

namespace wavetable {

// The quality's reader: 0 "Lo-Fi", 1 "Medium", 2 "High", 3 "Best".
template <int32_t Quality>
inline float ReadAtQuality(const WavetableOscState& state, const WavetableFrameList& frames,
                           const WavetableReadPos& pos)
{
    if constexpr (Quality == 0)
        return ReadTableTruncated(state, frames, pos);
    else if constexpr (Quality == 1)
        return ReadTableHermite(state, frames, pos);
    else if constexpr (Quality == 2)
        return ReadTableSinc(state, frames, pos, OV::DSP::kShortSincTable);
    else
        return ReadTableSinc(state, frames, pos, OV::DSP::kLongSincTable);
}

// Cycles per sample for `frequency`, at most half the rate. A frequency
// that is not a number or below 0 stands still rather than reach the phase.
inline float PhaseIncrement(const WavetableOscState& state, float frequency)
{
    const float nyquist = 0.5f * float(state.sampleRate);
    const float f = frequency > 0.0f ? (frequency < nyquist ? frequency : nyquist) : 0.0f;
    return f * state.reciprocalRate;
}

inline void AdvancePhase(WavetableOscState& state, float p)
{
    float next = state.increment + p;
    if (next > 1.0f)
        next -= 1.0f;
    state.phase = next;
}

template <bool Inharmonic, int32_t Mode, int32_t Quality>
inline float WavetableLeafTick(WavetableOscState& state, const WavetableLeafParams& params)
{
    const float p = state.phase;
    const float a = params.form;
    const float r = FormReadPhase<Mode>(p, a);

    float played = params.frequency;
    float shiftIncrement = 0.0f;
    if constexpr (Inharmonic) {
        const float h = params.inharmonic;
        const float spacing = std::pow(2.0f, h + h - 1.0f);
        const float shift = (spacing - 1.0f) * params.frequency;
        played = params.frequency + shift;
        shiftIncrement = state.reciprocalRate * shift;
    }
    state.increment = PhaseIncrement(state, played);
    SelectMipLevel(state, FormLevelRatio<Mode>(a));
    const WavetableReadPos pos = LocateTableRead(state, params, r);
    const float v = ReadAtQuality<Quality>(state, params.tableSet->frames, pos);

    float y = v;
    if constexpr (Inharmonic) {
        const float theta = state.secondPhase * 6.2831855f;
        const float q = ReadAtQuality<Quality>(state, params.tableSet->quadratureFrames, pos);
        const auto& dc = params.tableSet->frameDc;
        const float d = dc[pos.lowerFrame] + (dc[pos.upperFrame] - dc[pos.lowerFrame]) * pos.frameFraction;
        float second = shiftIncrement + state.secondPhase;
        // Wrapped both ways: below the middle setting the shift runs back.
        if (second > 1.0f)
            second -= 1.0f;
        else if (second < 0.0f)
            second += 1.0f;
        state.secondPhase = second;
        y = ((v - d) * std::sin(theta) - q * std::cos(theta)) + d;
    }
    if constexpr (HasFormWindow(Mode))
        y *= FormWindow<Mode>(p);
    AdvancePhase(state, p);
    return y;
}

} // namespace wavetable
