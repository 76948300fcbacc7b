/*
 * Turns rates into the per-tick phase advance of a cyclic modulator. The control rate is kept as a
 * period, and a frequency times that period is the increment. SetFrequency bakes the current
 * period in, so the control rate is set first and the frequency again after a rate change.
 */
#include "engine/modulation/BContModWithFreq.h"

#include <algorithm>
#include <cmath>
#include <cstring>

BContModWithFreq::BContModWithFreq()
{
    capabilityFlags |= kFrequencyInput;
}

void BContModWithFreq::SetValue(float controlRate)
{
    BContMod::SetValue(controlRate);
    SetValueDirect(controlRate);
}

void BContModWithFreq::SetValueDirect(float controlRate)
{
    rate = controlRate;
    // A rate that is no rate stops the cycle rather than poisoning it.
    period = controlRate > 0.0f && std::isfinite(controlRate) ? 1.0f / controlRate : 0.0f;
}

double BContModWithFreq::ReducePhase(double value)
{
    if (!std::isfinite(value))
        return 0.0;
    // floor also lifts negative phases: -0.25 becomes 0.75.
    return value - std::floor(value);
}

void BContModWithFreq::SetPhase(const BModPhase& state)
{
    phase = ReducePhase(state.value);
}

void BContModWithFreq::GetPhase(BModPhase& state)
{
    phase = ReducePhase(phase);
    state.value = phase;
}

void BContModWithFreq::SetFrequency(float hz)
{
    if (!(hz >= 0.0f) || !std::isfinite(hz))
        hz = 0.0f;
    increment = static_cast<double>(hz) * period;
    normalizedFrequency = NormalizedFromFrequency(hz);
}

float BContModWithFreq::FrequencyFromInput(float normalized)
{
    // NaN reads as the lowest rate.
    const float v = normalized >= 0.0f ? std::min(normalized, 1.0f) : 0.0f;
    // c is log2 of the frequency: 0.5 gives 0.574, about 1.49 Hz. Its whole part lands in the
    // exponent bits, and the f term bends the linear mantissa toward the true curve.
    const float c = 14.316152f * v - 6.584316f;
    const float f = c - std::floor(c);
    const auto bits = static_cast<int32_t>((c + 127.0f - (f - f * f) * 0.33971f) * 8388608.0f);
    float hz = 0.0f;
    std::memcpy(&hz, &bits, sizeof hz);
    return hz;
}

float BContModWithFreq::NormalizedFromFrequency(float hz)
{
    if (!(hz > 0.0f))
        return 0.0f;
    int32_t bits = 0;
    std::memcpy(&bits, &hz, sizeof bits);
    // y approximates log2(hz): 1 Hz gives y = 0 and returns about 0.46.
    const float y = static_cast<float>(bits) * (1.0f / 8388608.0f) - 127.0f;
    const float g = y - std::floor(y);
    return std::clamp(((g - g * g) * 0.24024966f + y * 0.6931472f + 4.567714f) * 0.10066117f, 0.0f, 1.0f);
}
