/*
 * Plays two straight slopes by adding a fixed step per tick. Settings come in as milliseconds or
 * from wired inputs, and both ways end in SetLengths, which derives each step from the slope's
 * distance and ticks. Restart loads the first slope that has a length, and Render walks on from
 * there until the end stage holds 0. SetValue has to run before a start, since it fills in the
 * starting level and the end stage.
 */
#include "engine/modulation/BEnvelopeDBD.h"

#include <algorithm>
#include <cmath>

namespace {

// A normalized decay input to milliseconds: 2 x 12501^v - 2 (0..25 s).
float DecayTimeFromInput(float v)
{
    // The constants are ln 12501 and ln 2: input 0 gives 2 - 2 = 0 ms, 0.5 about 222 ms and 1
    // gives 25002 - 2 = 25000 ms.
    return std::exp(std::clamp(v, 0.0f, 1.0f) * 9.433565f + 0.6931472f) - 2.0f;
}

float LinearStep(double distance, int32_t ticks)
{
    return ticks > 0 ? static_cast<float>(distance / ticks) : 0.0f;
}

} // namespace

BEnvelopeDBD::BEnvelopeDBD()
{
    kind = kDBD;
    refreshMask = 1;
}

void BEnvelopeDBD::SetValue(float controlRate)
{
    start[kDecay1] = kStartLevel;
    start[kEnd] = 0.0f;
    increment[kEnd] = 0.0f;
    length[kEnd] = kForever;
    modulated = 0;
    BContMod::SetValue(controlRate);
}

void BEnvelopeDBD::CopyState(const BSoundObj& other)
{
    BContMod::CopyState(other);
    const auto* from = dynamic_cast<const BEnvelopeDBD*>(&other);
    // The break level feeds both slopes, so modulated settings stay whole.
    if (from == nullptr || from == this || modulated != 0)
        return;
    for (const int32_t s : {kDecay1, kDecay2}) {
        length[s] = from->length[s];
        increment[s] = from->increment[s];
    }
    start[kDecay2] = from->start[kDecay2];
    breakLevel = from->breakLevel;
    noBreak = from->noBreak;
}

int32_t BEnvelopeDBD::TicksFromMs(float ms) const
{
    // At a rate of 1000, 2.6 ms becomes 3.1 and truncates to 3 ticks.
    return TruncateTicks(ms * 0.001f * rate + 0.5f);
}

bool BEnvelopeDBD::SetLengths(int32_t decay1Ticks, float breakValue, int32_t decay2Ticks)
{
    // A NaN counts as no change.
    if (std::isnan(breakValue))
        breakValue = breakLevel;
    breakValue = std::clamp(breakValue, -1.0f, 1.0f);
    const bool changed = breakValue != breakLevel;
    breakLevel = breakValue;
    // Both steps depend on the break level, so a new level recomputes them even at equal tick
    // counts: level 0.5 over 100 ticks of second decay gives -0.005 per tick.
    if (decay1Ticks != length[kDecay1] || changed) {
        length[kDecay1] = decay1Ticks;
        increment[kDecay1] = LinearStep(static_cast<double>(breakValue) - kStartLevel, decay1Ticks);
    }
    if (decay2Ticks != length[kDecay2] || changed) {
        length[kDecay2] = decay2Ticks;
        increment[kDecay2] = LinearStep(-static_cast<double>(breakValue), decay2Ticks);
    }
    return changed;
}

bool BEnvelopeDBD::SetParameters(float decay1Ms, float breakLevelValue, float decay2Ms)
{
    if (noBreak != 0) {
        breakLevelValue = 0.0f;
        decay2Ms = 0.0f;
    }
    return SetLengths(TicksFromMs(decay1Ms), breakLevelValue, TicksFromMs(decay2Ms));
}

bool BEnvelopeDBD::ApplyModulation()
{
    if (std::all_of(std::begin(inputs), std::end(inputs), [](const float* p) { return p == nullptr; }))
        return false;
    // An unwired input falls back to the value in place, so one wired input changes only its own
    // setting.
    int32_t decay1 = inputs[kDecay1Input] ? TicksFromMs(DecayTimeFromInput(*inputs[kDecay1Input])) : length[kDecay1];
    int32_t decay2 = inputs[kDecay2Input] ? TicksFromMs(DecayTimeFromInput(*inputs[kDecay2Input])) : length[kDecay2];
    float level = inputs[kBreakInput] ? std::clamp(*inputs[kBreakInput], -1.0f, 1.0f) : breakLevel;
    if (noBreak != 0) {
        level = 0.0f;
        decay2 = 0;
    }
    SetLengths(decay1, level, decay2);
    modulated = 1;
    return true;
}

void BEnvelopeDBD::Restart()
{
    start[kDecay2] = breakLevel;
    stage = kDecay1;
    // With both slopes at 0 ticks this stops at kEnd, and the envelope starts out finished at 0.
    while (stage < kEnd && length[stage] == 0)
        ++stage;
    value = start[stage];
    remaining = length[stage];
}

void BEnvelopeDBD::ClearRetrigger(int32_t offset)
{
    BEnvelopeBase::ClearRetrigger(offset);
    Restart();
}

void BEnvelopeDBD::Render(float* output, int32_t count)
{
    if (pending == kStarted) {
        // ClearRetrigger entered a stage using the earlier settings; fresh inputs may change which
        // slope comes first, so the stage is chosen again.
        if (ApplyModulation())
            Restart();
        pending = kNothingPending;
    }
    int32_t done = 0;
    while (done < count) {
        if (stage == kEnd) {
            std::fill(output + done, output + count, value);
            break;
        }
        // Bounded by buffer and slope: with 64 ticks wanted and 10 left, 10 are written here and
        // the next pass continues with the following stage.
        const int32_t run = std::min(count - done, remaining);
        float v = value;
        const float step = increment[stage];
        for (int32_t i = 0; i < run; ++i) {
            output[done + i] = v;
            v += step;
        }
        value = v;
        done += run;
        remaining -= run;
        if (remaining <= 0) {
            do
                ++stage;
            while (stage < kEnd && length[stage] == 0);
            // Loading the stored start drops the rounding error summed over the slope, so the end
            // stage holds exactly 0.
            value = start[stage];
            remaining = length[stage];
        }
    }
    finished = stage == kEnd ? 1 : 0;
}
