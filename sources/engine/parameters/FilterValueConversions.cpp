/*
 * Converts filter settings between normalized knob values and plain units, and gain and bandwidth
 * to and from text. Each conversion switches on a parameter index, and both index layouts share
 * the same two cutoff helpers. The functions keep no state, so call order does not matter.
 */
#include "engine/parameters/FilterValueConversions.h"

#include "engine/parameters/ValueDisplay.h"
#include "engine/parameters/ValueDisplayDetail.h"

#include <cfloat>
#include <cmath>

namespace
{
using ValueDisplay::detail::Print;
constexpr int kTopPosition = 2400;

// Entry k of the frequency scale, rounded to float as a table of it would be.
float ScaleEntry(int k)
{
    return static_cast<float>(std::exp2(static_cast<double>(k) / 60.0 - 20.0));
}

// Maps 0..1 linearly onto scale positions 1281.88 to 2080.97, about 2.6 Hz to 26.3 kHz. The
// constants pair with those in NormalizedFromCutoff, so change both together.
float CutoffFromNormalized(float n)
{
    return FilterFrequencyAtPosition(n * 799.085f + 1281.8816f);
}

// Closed-form inverse of CutoffFromNormalized. The floor at FLT_MIN keeps the logarithm finite:
// zero, negative and NaN input give about -9.56, which is not clamped to 0..1.
float NormalizedFromCutoff(float x)
{
    return std::log(x >= FLT_MIN ? x : FLT_MIN) * 0.10832602f - 0.1024692f;
}

} // namespace

float FilterFrequencyAtPosition(float position)
{
    // Compared as floats before any integer conversion, so a huge position
    // cannot wrap around into the table.
    if (!(position >= 0.0f))
        return 0.0f;
    if (position >= static_cast<float>(kTopPosition))
        return ScaleEntry(kTopPosition);
    // Here i is at most 2399, so i + 1 stays on the scale. Position 1200.5 lies halfway between 1
    // and 1.0116 Hz and gives about 1.0058.
    const int i = static_cast<int>(position);
    const float value = ScaleEntry(i);
    const float slope = ScaleEntry(i + 1) - value;
    return value + (position - static_cast<float>(i)) * slope;
}

float FilterNormalizedFromPlain(int32_t index, float x)
{
    switch (index)
    {
    case 0: return NormalizedFromCutoff(x);
    case 1: return x;
    case 2: return x / 9.0f;
    default: return -1.0f;
    }
}

float FilterNormalizedFromPlainAlt(int32_t index, float x)
{
    switch (index)
    {
    case 0: return x / 12.0f;
    case 1: return NormalizedFromCutoff(x);
    case 2:
    {
        // Undoes 1 - (1 - n)^2: 0.75 gives 0.5. An x above 1 would make the root NaN, so the
        // result is held at 1.
        const float rest = 1.0f - x;
        return 1.0f - std::sqrt(rest > 0.0f ? rest : 0.0f);
    }
    case 3: return x;
    default: return -1.0f;
    }
}

float FilterPlainFromNormalized(int32_t index, float n)
{
    switch (index)
    {
    case 0: return CutoffFromNormalized(n);
    case 1: return n;
    case 2: return n * 8.0f;
    default: return -1.0f;
    }
}

float FilterPlainFromNormalizedAlt(int32_t index, float n)
{
    switch (index)
    {
    case 0: return n * 12.0f;
    case 1: return CutoffFromNormalized(n);
    case 2: return 1.0f - (1.0f - n) * (1.0f - n);
    case 3: return n;
    default: return -1.0f;
    }
}

void FormatFilterGainText(float value, char* buffer, std::size_t size)
{
    Print(buffer, size, "%3.1f", static_cast<double>(value * 12.0f));
}

bool ParseFilterGainText(const char* text, float& value)
{
    double number = 0.0;
    if (!ValueDisplay::ReadNumberText(text, number))
        return false;
    value = FilterNormalizedFromPlainAlt(0, static_cast<float>(number));
    return true;
}

void FormatFilterBandwidthText(float value, char* buffer, std::size_t size)
{
    Print(buffer, size, "%3.1f", static_cast<double>((value * 63.0f + 1.0f) / 12.0f));
}

// Leaves `value` untouched when no number can be read. One octave gives 11 / 63, about 0.175; the
// result is not clamped.
bool ParseFilterBandwidthText(const char* text, float& value)
{
    double number = 0.0;
    if (!ValueDisplay::ReadNumberText(text, number))
        return false;
    value = (static_cast<float>(number) * 12.0f - 1.0f) / 63.0f;
    return true;
}
