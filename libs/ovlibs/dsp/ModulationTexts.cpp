/*
 * Maps normalised values to table steps, rates and display strings. The functions keep no state,
 * and indices are clamped before a table is read, so out-of-range input lands on the nearest
 * entry.
 */
#include "dsp/ModulationTexts.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace ov::fxweave::dsp {

int32_t stepIndex(float value, int32_t count)
{
    // NaN takes the first step.
    const float scaled = std::clamp(static_cast<float>(count) * value, 0.0f, static_cast<float>(count - 1));
    // std::clamp passes NaN through, and casting it to an integer is undefined. With five steps,
    // 0.5 gives 2 and 1.0 is held to 4.
    return std::isnan(scaled) ? 0 : static_cast<int32_t>(scaled);
}

double syncRatio(int32_t index)
{
    return kSyncRatios[std::clamp(index, 0, kSyncRatioCount - 1)];
}

int32_t syncDenominator(int32_t index)
{
    return kSyncDenominators[std::clamp(index, 0, kSyncDenominatorCount - 1)];
}

double syncedRateHz(double beatsPerMinute, int32_t numerator, int32_t denominator, double ratio)
{
    // At 120 bpm, 1/4 straight gives 4 x 120 / 240 = 2 Hz. A numerator below 1 counts as 1, which
    // avoids dividing by zero.
    return ratio * static_cast<double>(denominator) * beatsPerMinute / (static_cast<double>(std::max(numerator, 1)) * 240.0);
}

float noteToHz(float note)
{
    const float x = (note - 69.0f) / 12.0f;
    // Rounding to the nearest octave keeps f within half an octave of 0, where the polynomial is
    // accurate; note 81 gives r = 1, f = 0 and 880 Hz.
    const float r = std::round(x);
    const float f = x - r;
    const float poly = 1.0f + f * (0.6929876f + f * (0.24042428f + f * (0.05657042f + f * 0.009428403f)));
    // Octaves far outside any rate clamp the exponent rather than overflow it.
    const int octaves = static_cast<int>(std::clamp(r, -126.0f, 127.0f));
    return 440.0f * std::ldexp(poly, octaves);
}

std::string formatPercent(float value)
{
    return fmt::format("{:3.1f} %", static_cast<double>(value) * 100.0);
}

std::string formatOnOff(float value)
{
    return value >= 0.5f ? "On" : "Off";
}

std::string formatFrequency(float hz)
{
    const double v = hz;
    const double magnitude = std::fabs(v);
    if (magnitude >= 10000.0)
        return fmt::format("{:2.1f} kHz", v * 0.001);
    if (magnitude >= 1000.0)
        return fmt::format("{:1.2f} kHz", v * 0.001);
    if (magnitude >= 100.0)
        return fmt::format("{:3.0f} Hz", v);
    if (magnitude >= 10.0)
        return fmt::format("{:2.1f} Hz", v);
    if (magnitude >= 1.0)
        return fmt::format("{:1.2f} Hz", v);
    std::string text = fmt::format("{:.2f} Hz", v);
    // Tiny negative values round to a signed zero, which is shown without its sign.
    return text == "-0.00 Hz" ? "0.00 Hz" : text;
}

std::string syncTypeText(float value)
{
    static constexpr const char* kNames[] = {"Straight", "Dotted", "Triplet", "Quintuplet", "Septuplet"};
    // Uses the same step count as kSyncRatios, so name and ratio share an index.
    return kNames[stepIndex(value, kSyncRatioCount)];
}

} // namespace ov::fxweave::dsp
