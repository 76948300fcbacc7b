/*
 * Turns parameter values into display text and typed text back into values, at the level the text
 * families build on. Typed text goes through NormalizeValueText first, then ReadLeadingNumber, and
 * outputs are written only once a usable number is found. Effect ranges add a step: the knob
 * position is converted to a physical value before formatting, and a typed physical value is
 * converted back to a position. The sample rate is the one piece of shared state, and it should be
 * set before a text that depends on it is formatted or read.
 */
#include "engine/parameters/ValueDisplay.h"

#include "memory/BPoolString.h"

#include "engine/parameters/FilterValueConversions.h"
#include "engine/parameters/NormalizeValueText.h"
#include "engine/parameters/ValueDisplayDetail.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>

namespace ValueDisplay
{
namespace
{
// Starts at a usable rate so that divisions work before the first set call. Relaxed order is
// enough because no other data is published along with it.
std::atomic<float> gDisplaySampleRate{44100.0f};
} // namespace

using namespace detail;

// Writes number and end only on success. Text after the number is not an error: "12db" gives 12,
// with end pointing at the 'd' inside the caller's buffer.
bool ReadLeadingNumber(const char* normalized, double& number, const char** end)
{
    if (normalized == nullptr)
        return false;
    const char* first = normalized;
    const char* last = normalized + std::strlen(normalized);
    // from_chars takes no plus sign; the C conversion did.
    if (first != last && *first == '+')
        ++first;
    double parsed = 0.0;
    const auto result = std::from_chars(first, last, parsed, std::chars_format::general);
    // from_chars also accepts the words "inf" and "nan", so the finite check is what refuses them.
    // A number too large for a double fails through ec.
    if (result.ec != std::errc() || !std::isfinite(parsed))
        return false;
    number = parsed;
    if (end != nullptr)
        *end = result.ptr;
    return true;
}

bool ReadNumberText(const char* text, double& number)
{
    char normalized[kNormalizedValueTextCapacity];
    NormalizeValueText(text, normalized, sizeof normalized);
    return ReadLeadingNumber(normalized, number);
}

bool ReadKiloNumberText(const char* text, double& number)
{
    char normalized[kNormalizedValueTextCapacity];
    const std::size_t length = NormalizeValueText(text, normalized, sizeof normalized);
    double parsed = 0.0;
    if (!ReadLeadingNumber(normalized, parsed))
        return false;
    // The suffix counts only as the very last character of the normalised text. Testing lower case
    // is enough because the normaliser has already folded "K".
    number = (length > 0 && normalized[length - 1] == 'k') ? parsed * 1000.0 : parsed;
    return true;
}

// Takes the buffer first, unlike the ToText functions. A null or empty buffer returns 0 and
// nothing is written.
int FormatParameterValue(char* buffer, std::size_t size, float value)
{
    if (buffer == nullptr || size == 0)
        return 0;
    BPoolString::FormatWithKiloSuffix(buffer, size, value);
    detail::UsePointDecimals(buffer);
    return static_cast<int>(std::strlen(buffer));
}

void FormatKiloMagnitudeText(float value, char* buffer, std::size_t size)
{
    // The magnitude picks the form while the signed value is printed, so -0.5 gives "-0.50". The
    // form is picked before rounding: 999.97 is still below 1000 and prints as "1000.0".
    FormatKiloChoice(value, std::fabs(value), buffer, size);
}

void SetDisplaySampleRate(float sampleRate)
{
    // NaN fails the first comparison and infinity the second. A refused rate leaves the previous
    // one in force.
    if (sampleRate > 0.0f && std::isfinite(sampleRate))
        gDisplaySampleRate.store(sampleRate, std::memory_order_relaxed);
}

float GetDisplaySampleRate()
{
    return gDisplaySampleRate.load(std::memory_order_relaxed);
}

// --- Texts the effects and filters define ---

void FilterGainText::ToText(float v, char* b, std::size_t s) { FormatFilterGainText(v, b, s); }
bool FilterGainText::FromText(const char* t, float& v) { return ParseFilterGainText(t, v); }

void FilterBandwidthText::ToText(float v, char* b, std::size_t s) { FormatFilterBandwidthText(v, b, s); }
bool FilterBandwidthText::FromText(const char* t, float& v) { return ParseFilterBandwidthText(t, v); }

void ModPhaseText::ToText(float v, char* b, std::size_t s) { FormatModPhaseText(v, b, s); }
bool ModPhaseText::FromText(const char* t, float& v) { return ParseModPhaseText(t, v); }

void FlangerPitchText::ToText(float v, char* b, std::size_t s) { FormatFlangerPitchText(v, b, s); }
bool FlangerPitchText::FromText(const char* t, float& v) { return ParseFlangerPitchText(t, v); }

void FlangerRateText::ToText(float v, char* b, std::size_t s) { FormatFlangerRateText(v, b, s); }
bool FlangerRateText::FromText(const char* t, float& v) { return ParseFlangerRateText(t, v); }

// --- Effect-backed ranges ---

float EffectPlainFromNormalized(EffectScale scale, int32_t index, float n)
{
    // Without a default label, a compiler that checks enum switches can report a forgotten scale.
    // Each case here needs its inverse in EffectNormalizedFromPlain, or shown text will not read
    // back to the same position.
    switch (scale)
    {
    case EffectScale::Tape: return TapePlainFromNormalized(index, n);
    case EffectScale::Transient: return transientToDisplay(index, n);
    case EffectScale::FeedbackComp: return feedbackCompToDisplay(index, n);
    case EffectScale::GraphicEq: return equaliserToDisplay(index, n);
    case EffectScale::BusComp: return busCompToDisplay(index, n);
    case EffectScale::Plate: return plateToDisplay(index, n);
    case EffectScale::Quorin: return quorinToDisplay(index, n);
    case EffectScale::Echora: return delayToDisplay(index, n);
    case EffectScale::Filter: return FilterPlainFromNormalized(index, n);
    case EffectScale::FilterAlt: return FilterPlainFromNormalizedAlt(index, n);
    }
    return -1.0f;
}

float EffectNormalizedFromPlain(EffectScale scale, int32_t index, float x)
{
    switch (scale)
    {
    case EffectScale::Tape: return TapeNormalizedFromPlain(index, x);
    case EffectScale::Transient: return transientFromDisplay(index, x);
    case EffectScale::FeedbackComp: return feedbackCompFromDisplay(index, x);
    case EffectScale::GraphicEq: return equaliserFromDisplay(index, x);
    case EffectScale::BusComp: return busCompFromDisplay(index, x);
    case EffectScale::Plate: return plateFromDisplay(index, x);
    case EffectScale::Quorin: return quorinFromDisplay(index, x);
    case EffectScale::Echora: return delayFromDisplay(index, x);
    case EffectScale::Filter: return FilterNormalizedFromPlain(index, x);
    case EffectScale::FilterAlt: return FilterNormalizedFromPlainAlt(index, x);
    }
    return -1.0f;
}

void FormatEffectRangeText(EffectScale scale, int32_t index, float value, char* buffer, std::size_t size)
{
    FormatKiloMagnitudeText(EffectPlainFromNormalized(scale, index, value), buffer, size);
}

void FormatLabelText(const char* label, char* buffer, std::size_t size)
{
    // The label goes through "%s" so that a percent sign in it is not taken as a format directive.
    Print(buffer, size, "%s", label);
}

bool IsLogarithmicDisplay(EffectScale scale, int32_t index)
{
    switch (scale)
    {
    case EffectScale::Echora: return delayDisplayIsLogarithmic(index);
    case EffectScale::Quorin: return quorinDisplayIsLogarithmic(index);
    case EffectScale::GraphicEq: return equaliserDisplayIsLogarithmic(index);
    // For the other scales, ParseEffectRangeText lets zero and negative numbers through to the
    // conversion.
    default: return false;
    }
}

bool ParseEffectRangeText(EffectScale scale, int32_t index, const char* text, float& value)
{
    float physical = 0.0f;
    // The number is already narrowed to float here, so a positive number too small for a float
    // becomes 0 and is refused on a logarithmic scale too.
    if (!ReadKiloFloatText(text, physical))
        return false;
    // No knob position stands for 0 or less on a logarithmic scale.
    if (!(physical > 0.0f) && IsLogarithmicDisplay(scale, index))
        return false;
    // Nothing is clamped at this point; Store refuses NaN only, so limits are up to the effect's
    // own conversion.
    return Store(EffectNormalizedFromPlain(scale, index, physical), value);
}
} // namespace ValueDisplay
