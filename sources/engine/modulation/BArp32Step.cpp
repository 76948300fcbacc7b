/*
 * Plays a table of step values by moving a fractional position through it once per tick. SetValue
 * and SetFrequency together fix the increment, which Render adds through Advance after each
 * output; rate and step inputs overwrite the increment and the table while rendering. SyncToTime
 * makes the same move for many ticks in one calculation. Looping wraps the position, while
 * one-shot mode parks it on the last step and zeroes the increment.
 */
#include "engine/modulation/BArp32Step.h"

#include "engine/parameters/ValueScaling.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace step_modulator {

// 1 / rate in double precision, stored as a float; a rate that is not
// positive leaves the scale as it was.
void StoreRateScale(float rate, float& scale)
{
    if (rate > 0.0f && std::isfinite(rate))
        scale = static_cast<float>(1.0 / static_cast<double>(rate));
}

} // namespace step_modulator

BArp32Step::BArp32Step()
{
    capabilityFlags |= kFrequencyInput;
    capabilityFlags |= kStepValueInputs | kShareable;
}

void BArp32Step::SetValue(float value)
{
    BContMod::SetValue(value);
    // The increment still reflects the old scale here; it follows the new one once SetFrequency is
    // called or a rate input recomputes it.
    step_modulator::StoreRateScale(value, rateScale);
    phase = 0.0;
}

void BArp32Step::SetValueDirect(float value)
{
    BContMod::SetValueDirect(value);
    step_modulator::StoreRateScale(value, rateScale);
}

void BArp32Step::CopyState(const BSoundObj& other)
{
    BContMod::CopyState(other);
    const auto* source = dynamic_cast<const BArp32Step*>(&other);
    if (source == nullptr)
        return;
    increment = source->increment;
    oneShot = source->oneShot;
    tempoRate = source->tempoRate;
    std::copy(std::begin(source->steps), std::end(source->steps), std::begin(steps));
}

void BArp32Step::SetPhase(const BModPhase& value)
{
    phase = value.value;
}

void BArp32Step::GetPhase(BModPhase& value)
{
    value.value = phase;
}

void BArp32Step::CopyPhaseState(const BContMod& other)
{
    if (const auto* source = dynamic_cast<const BArp32Step*>(&other)) {
        phase = source->phase;
        increment = source->increment;
    }
}

void BArp32Step::SetStepCount(int32_t count)
{
    stepCount = std::clamp(count, 1, kMaxSteps);
}

int32_t BArp32Step::SetStep(int32_t index, float value)
{
    if (index >= 0 && index < kMaxSteps)
        steps[index] = std::isfinite(value) ? value : 0.0f;
    return index;
}

void BArp32Step::SetFrequency(float hz)
{
    const bool valid = std::isfinite(hz) && hz > 0.0f;
    // With a scale of 0.001 seconds per tick, 8 Hz gives 0.008, so each step lasts 125 ticks.
    increment = valid ? static_cast<double>(hz) * static_cast<double>(rateScale) : 0.0;
    normalizedRate = valid ? ValueScaling::FastLfoFrequencyMap::ToNormalized(hz) : 0.0f;
}

float BArp32Step::GetInputBaseValue(int32_t targetId) const
{
    if (targetId == kRateTarget)
        return normalizedRate;
    if (targetId >= kFirstStepTarget && targetId <= kLastStepTarget)
        return steps[targetId - kFirstStepTarget];
    return 0.0f;
}

double BArp32Step::RateIncrement(float normalized) const
{
    return static_cast<double>(ValueScaling::FastLfoFrequencyMap::FromNormalized(normalized)) * rateScale;
}

int32_t BArp32Step::ActiveStepCount() const
{
    // stepCount is 0 until it is set; clamping here keeps the length at least 1, as the wrap takes
    // a remainder by it.
    return std::clamp(stepCount, 1, kMaxSteps);
}

void BArp32Step::UpdateStep(int32_t i)
{
    // A held one-shot gets its increment back here, but the position then only moves within the
    // last step or returns to its start, so the last step still plays.
    if (rateInput != nullptr)
        increment = RateIncrement(rateInput[i]);
    for (int32_t k = 0; k < kMaxSteps; ++k) {
        if (stepInputs[k] == nullptr)
            continue;
        const float value = stepInputs[k][i];
        // The input value replaces the stored step and stays in the table afterwards; a non-finite
        // one leaves the previous value.
        if (std::isfinite(value))
            steps[k] = value;
    }
}

void BArp32Step::SyncToTime(uint32_t ticks)
{
    if (ticks == 0 || !std::isfinite(increment) || increment <= 0.0)
        return;
    const int32_t length = ActiveStepCount();
    const auto end = static_cast<double>(length);
    // From position 6 of 8 steps, 10 ticks at 0.5 reach 11: looping gives 3, one-shot gives 7.
    const double moved = phase + double(ticks) * increment;
    if (moved < end)
        phase = moved;
    else if (oneShot != 0) {
        increment = 0.0;
        phase = end - 1.0;
    } else {
        phase = std::fmod(moved, end);
    }
}

void BArp32Step::Advance(int32_t count)
{
    phase += increment;
    const auto end = static_cast<double>(count);
    if (phase < end)
        return;
    if (oneShot != 0) {
        increment = 0.0;
        phase = end - 1.0;
        return;
    }
    // With 4 steps, 3.5 plus an increment of 9 gives 12.5, then 8.5 here, and the remainder below
    // is 0.5.
    phase -= end;
    // An increment of a whole sequence or more would leave the phase past
    // the last step after one wrap.
    if (phase >= end)
        phase = std::fmod(phase, end);
}

void BArp32Step::Render(float* output, int32_t count)
{
    const int32_t length = ActiveStepCount();
    const auto end = static_cast<double>(length);
    // A phase from another step count, or one that is not finite, starts
    // over: the integer part indexes the table.
    if (!(phase >= 0.0 && phase < end))
        phase = std::isfinite(phase) && phase >= 0.0 ? std::fmod(phase, end) : 0.0;
    // A negative increment could carry the position below 0, where it would index before the
    // table.
    if (!std::isfinite(increment) || increment < 0.0)
        increment = 0.0;

    if (stepModulated != 0) {
        for (int32_t i = 0; i < count; ++i) {
            UpdateStep(i);
            output[i] = steps[static_cast<int32_t>(phase)];
            Advance(length);
        }
    } else if (rateInput != nullptr) {
        for (int32_t i = 0; i < count; ++i) {
            increment = RateIncrement(rateInput[i]);
            output[i] = steps[static_cast<int32_t>(phase)];
            Advance(length);
        }
    } else {
        for (int32_t i = 0; i < count; ++i) {
            output[i] = steps[static_cast<int32_t>(phase)];
            Advance(length);
        }
    }

    if (sampleOffset != 0) {
        // An offset of 16 at an increment of 0.5 moves the position back 0.25 steps; crossing 0
        // goes to the sequence's end.
        phase -= static_cast<double>(sampleOffset) * 0.03125 * increment;
        if (phase < 0.0)
            phase += end;
    }
}
