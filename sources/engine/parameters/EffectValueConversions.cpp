/*
 * Turns knob positions into shown values and back in three ways: formulas picked by a switch,
 * range tables evaluated through CurveParameter, and six-step text tables. The switch families do
 * not limit linear values, so one outside the range gives a position outside 0..1, while the
 * table-driven inverses clamp. The two directions of a family carry matching constants, so a range
 * has to be changed on both sides. The text parsers for phase, pitch and rate write their output
 * only when they succeed.
 */
#include "engine/parameters/EffectValueConversions.h"

#include "engine/parameters/ValueDisplay.h"
#include "engine/parameters/ValueDisplayDetail.h"
#include "engine/parameters/ValueScaling.h"

#include "dsp/CurveParameter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
using ValueDisplay::detail::Print;
using ValueScaling::Clamp;
using ValueScaling::Clamp01;

using OV::DSP::CSL::CurveParameter;

CurveParameter DisplayEntry(double minimum, double maximum, bool logarithmic)
{
    CurveParameter entry;
    entry.minimum = minimum;
    entry.maximum = maximum;
    entry.logarithmic = logarithmic;
    return entry;
}

// The descriptors' display ranges; read-only, so any thread may convert.
const CurveParameter kBusCompDisplayTable[] = {
    DisplayEntry(-20.0, 20.0, false),  // "Threshold"
    DisplayEntry(-5.0, 20.0, false),   // "Makeup"
};

// Two rows differ from the core's own ranges (200..2000 and 40..600 Hz).
const CurveParameter kEqualiserDisplayTable[] = {
    DisplayEntry(-20.0, 20.0, false),                         // "HF Gain"
    DisplayEntry(1500.0, 22000.0, true),                      // "HF Frq"
    DisplayEntry(0.0, 1.0, false),                            // switch
    DisplayEntry(-20.0, 20.0, false),                         // "HMF Gain"
    DisplayEntry(600.0, 7000.0, true),                        // "HMF Frq"
    DisplayEntry(0.7, 2.5, false),                            // "HMF Q"
    DisplayEntry(-20.0, 20.0, false),                         // "LMF Gain"
    DisplayEntry(static_cast<double>(199.96f), 2500.0, true), // "LMF Frq"
    DisplayEntry(0.7, 2.5, false),                            // "LMF Q"
    DisplayEntry(-20.0, 20.0, false),                         // "LF Gain"
    DisplayEntry(static_cast<double>(40.02f), 600.0, true),   // "LF Frq"
};

template <std::size_t N>
const CurveParameter* EntryOf(const CurveParameter (&table)[N], int32_t kind)
{
    // N is deduced from the table, so the bound follows when a row is added. The row order is the
    // kind numbering and must not be rearranged.
    return kind >= 0 && static_cast<std::size_t>(kind) < N ? &table[kind] : nullptr;
}

float RangeToDisplay(const CurveParameter* entry, float x)
{
    if (entry == nullptr)
        return -1.0f;
    // setValue changes the object, so it works on a copy and the shared row stays constant for
    // other callers.
    CurveParameter knob = *entry;
    knob.setValue(x);
    return static_cast<float>(knob.rangeValue());
}

// The knob position of a shown value, clamped to 0..1; 0 at or below 0 on a
// logarithmic range, and for NaN.
float RangeFromDisplay(const CurveParameter* entry, float v)
{
    if (entry == nullptr)
        return -1.0f;
    const double shown = v;
    double x = 0.0;
    if (!entry->logarithmic) {
        // For the bus threshold, 10 dB on -20..20 gives (10 + 20) / 40 = 0.75.
        x = (shown - entry->minimum) / (entry->maximum - entry->minimum);
    } else if (shown > 0.0) {
        const double low = std::log10(entry->minimum);
        // Equal frequency ratios take equal knob travel: on 1500..22000 Hz the middle position 0.5
        // is the geometric mean, about 5745 Hz.
        x = (std::log10(shown) - low) / (std::log10(entry->maximum) - low);
    }
    // std::clamp would pass a NaN through, so NaN is tested first. It can arrive here from the
    // linear branch; in the logarithmic one the comparison with 0 is false for NaN and x stays 0.
    return std::isnan(x) ? 0.0f : static_cast<float>(std::clamp(x, 0.0, 1.0));
}

constexpr const char* kBusAttackTexts[6] = {"0.1", "0.3", "1", "3", "10", "30"};
// What the core runs for each step, in ms.
constexpr const char* kBusReleaseTexts[6] = {"12.5", "18.75", "25", "50", "100", "Auto"};
constexpr const char* kBusRatioTexts[6] = {"1.5", "2", "3", "4", "5", "10"};
// Shared by the threshold search and the text lookup, so the value returned for a text always
// reads back as that same text.
constexpr float kSixthSteps[6] = {0.0f, 0.16666666f, 0.33333334f, 0.5f, 0.6666667f, 0.8333333f};

// Searches from the top, so the first threshold reached is the right step: 0.49 gives step 2 and
// 0.5 gives step 3. Anything below the first threshold, including negative values and NaN, ends at
// step 0, and values above 1 stay at step 5, so the result is always a valid index into the
// six-entry tables.
int SixthStepOf(float x)
{
    for (int i = 5; i > 0; --i)
        if (x >= kSixthSteps[i])
            return i;
    return 0;
}

float StepFromText(const char* const (&texts)[6], const char* text)
{
    if (text == nullptr)
        return -1.0f;
    // The comparison is by characters, not by number: "1" matches an attack step, "1.0" does not.
    for (int i = 0; i < 6; ++i)
        if (std::strcmp(text, texts[i]) == 0)
            return kSixthSteps[i];
    return -1.0f;
}

constexpr const char* kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// 2^e as the flanger computes it: a polynomial for the fraction around the
// nearest integer exponent.
float FlangerPowerOfTwo(float e)
{
    // Splitting off the nearest integer leaves r within -0.5..0.5, where the polynomial is
    // accurate. For e = 2.25, k is 2 and r is 0.25; the polynomial gives about 1.1892, and scaling
    // by 2^2 gives about 4.757.
    const float k = std::nearbyint(e);
    const float r = e - k;
    const float r2 = r * r;
    const float poly = (0.05657042f * r + 0.24042428f) * r2 + 0.6929876f * r + 0.009428403f * r2 * r2 + 1.0f;
    return std::ldexp(poly, static_cast<int>(Clamp(k, -200.0f, 200.0f)));
}
} // namespace

// The ranges are 0..48, -3..3 and 12000..20000. For index 2, n = 0.25 gives 14000, and the inverse
// turns it back with 2000 * 1.25e-4 = 0.25.
float TapePlainFromNormalized(int32_t index, float n)
{
    switch (index)
    {
    case 0: return n * 48.0f;
    case 1: return n * 6.0f - 3.0f;
    case 2: return n * 8000.0f + 12000.0f;
    default: return -1.0f;
    }
}

float TapeNormalizedFromPlain(int32_t index, float x)
{
    switch (index)
    {
    case 0: return x * 0.020833334f;
    case 1: return (x + 3.0f) * 0.16666667f;
    case 2: return (x - 12000.0f) * 1.25e-4f;
    default: return -1.0f;
    }
}

float transientToDisplay(int32_t kind, float x)
{
    switch (kind)
    {
    case 0:
    case 1: return (x - 0.5f) * 100.0f * 2.0f;
    // The two halves have different slopes: the lower spans -24..0 dB, the upper 0..6 dB, and they
    // meet at 0 dB in the centre. So 0.25 shows -12 and 0.75 shows 3.
    case 2: return x >= 0.5f ? (x - 0.5f) * 12.0f : (x - 0.5f) * 48.0f;
    default: return -1.0f;
    }
}

float transientFromDisplay(int32_t kind, float v)
{
    switch (kind)
    {
    case 0:
    case 1: return v * 0.005f + 0.5f;
    // The sign of v picks the half, which matches the split at x = 0.5 because both slopes pass
    // through 0 there.
    case 2: return v >= 0.0f ? v * 0.083333336f + 0.5f : v * 0.020833334f + 0.5f;
    default: return -1.0f;
    }
}

// Over the knob the kinds run -10..40, -40..10, about 0.1..50, 50..1200, 1..20 and 0..100. The
// inverse multiplies by rounded reciprocals of these slopes, so a round trip is close but need not
// be bit-exact.
float feedbackCompToDisplay(int32_t kind, float x)
{
    switch (kind)
    {
    case 0: return 50.0f * x - 10.0f;
    case 1: return 50.0f * x - 40.0f;
    case 2: return 49.896603f * x + 0.1034f;
    case 3: return 1150.0001f * x + 50.000004f;
    case 4: return 19.0f * x + 1.0f;
    case 5: return 100.0f * x;
    default: return -1.0f;
    }
}

float feedbackCompFromDisplay(int32_t kind, float v)
{
    switch (kind)
    {
    case 0: return (v + 10.0f) * 0.02f;
    case 1: return (v + 40.0f) * 0.02f;
    case 2: return 0.020041445f * v - 0.0020722854f;
    case 3: return 0.0008695652f * v - 0.04347826f;
    case 4: return (v - 1.0f) * 0.05263158f;
    case 5: return 0.01f * v;
    default: return -1.0f;
    }
}

float plateToDisplay(int32_t kind, float x)
{
    switch (kind)
    {
    case 0: return 250.0f * x;
    case 1: return 6400.0f * x + 556.0f;
    // Kinds 9 and 10 fall as the knob rises, from 5.625 to -28.75 and from 10851 to 6000, which is
    // why their inverses subtract v from the top value.
    case 9: return 5.625f - 34.375f * x;
    case 10: return 10851.0f - 4851.0f * x;
    default: return -1.0f;
    }
}

float plateFromDisplay(int32_t kind, float v)
{
    switch (kind)
    {
    case 0: return 0.004f * v;
    case 1: return (v - 556.0f) * 1.5625e-4f;
    case 9: return (5.625f - v) * 0.02909091f;
    case 10: return (10851.0f - v) * 0.00020614306f;
    default: return -1.0f;
    }
}

bool delayDisplayIsLogarithmic(int32_t kind) { return kind == 2 || kind == 91; }

float delayToDisplay(int32_t kind, float x)
{
    switch (kind)
    {
    // Two decades over the knob: x = 0.5 gives 10^2 = 100, and the inverse returns (2 - 1) * 0.5 =
    // 0.5. Kind 91 has the same shape two decades lower.
    case 2: return std::pow(10.0f, 2.0f * x + 1.0f);
    case 3: return 19800.0f * x + 200.0f;
    case 5: return 120.0f * x;
    case 91: return std::pow(10.0f, 2.0f * x - 1.0f);
    case 110: return 9.0f * x + 1.0f;
    case 111: return 10.0f * x;
    default: return 100.0f * x;
    }
}

float delayFromDisplay(int32_t kind, float v)
{
    // The logarithmic rows have no position for 0 and below: their bottom.
    if (delayDisplayIsLogarithmic(kind) && !(v > 0.0f))
        return 0.0f;
    switch (kind)
    {
    case 2: return (std::log10(v) - 1.0f) * 0.5f;
    case 3: return (v - 200.0f) * 5.0505052e-5f;
    case 5: return 0.008333334f * v;
    case 91: return (std::log10(v) + 1.0f) * 0.5f;
    case 110: return (v - 1.0f) * 0.11111111f;
    case 111: return 0.1f * v;
    default: return 0.01f * v;
    }
}

bool quorinDisplayIsLogarithmic(int32_t kind) { return kind == 0; }

float quorinToDisplay(int32_t kind, float x)
{
    switch (kind)
    {
    // Exponential from 500 at x = 0 to about 20224 at x = 1; the centre shows about 3180.
    case 0: return 500.0f * std::exp(3.7f * x);
    case 5: return 250.0f * x;
    // Falling scale: 21000 at x = 0, 11500 in the middle and 2000 at x = 1.
    case 6: return 19000.0f * (1.0f - x) + 2000.0f;
    case 7: return -12.0f * x;
    default: return 100.0f * x;
    }
}

float quorinFromDisplay(int32_t kind, float v)
{
    switch (kind)
    {
    // The logarithm in single precision, the division in double.
    case 0: return v > 0.0f ? static_cast<float>(static_cast<double>(std::log(0.002f * v)) / 3.7) : 0.0f;
    case 5: return 0.004f * v;
    case 6: return 1.0f - (v - 2000.0f) * 5.2631578e-5f;
    case 7: return -0.083333336f * v;
    default: return 0.01f * v;
    }
}

float busCompToDisplay(int32_t kind, float x) { return RangeToDisplay(EntryOf(kBusCompDisplayTable, kind), x); }
float busCompFromDisplay(int32_t kind, float v) { return RangeFromDisplay(EntryOf(kBusCompDisplayTable, kind), v); }
float equaliserToDisplay(int32_t kind, float x) { return RangeToDisplay(EntryOf(kEqualiserDisplayTable, kind), x); }
float equaliserFromDisplay(int32_t kind, float v)
{
    return RangeFromDisplay(EntryOf(kEqualiserDisplayTable, kind), v);
}

bool equaliserDisplayIsLogarithmic(int32_t kind)
{
    const CurveParameter* entry = EntryOf(kEqualiserDisplayTable, kind);
    // An unknown kind counts as not logarithmic.
    return entry != nullptr && entry->logarithmic;
}

const char* busAttackToText(float x) { return kBusAttackTexts[SixthStepOf(x)]; }
const char* busReleaseToText(float x) { return kBusReleaseTexts[SixthStepOf(x)]; }
const char* busRatioToText(float x) { return kBusRatioTexts[SixthStepOf(x)]; }
float busAttackFromText(const char* text) { return StepFromText(kBusAttackTexts, text); }
float busReleaseFromText(const char* text) { return StepFromText(kBusReleaseTexts, text); }
float busRatioFromText(const char* text) { return StepFromText(kBusRatioTexts, text); }
// Returns the stored threshold itself, so snapping a second time changes nothing.
float snapToSixth(float x) { return kSixthSteps[SixthStepOf(x)]; }

void FormatModPhaseText(float value, char* buffer, std::size_t size)
{
    Print(buffer, size, "%5.1f", static_cast<double>(value * 90.0f));
}

bool ParseModPhaseText(const char* text, float& value)
{
    double number = 0.0;
    if (!ValueDisplay::ReadNumberText(text, number))
        return false;
    // The factor is 1/90 and the result is not limited to 0..1: a text of 180 yields about 2.
    value = static_cast<float>(number) * 0.011111111f;
    return true;
}

void FormatFlangerPitchText(float value, char* buffer, std::size_t size)
{
    // Each of the 97 notes gets an equal share of the knob. A value of 1 would give 97, one past
    // the last note, so the clamp brings it to 96, shown as C6; 0 shows C-2.
    const float scaled = Clamp(value * 97.0f, 0.0f, 96.0f);
    const int k = static_cast<int>(scaled);
    Print(buffer, size, "%s%d", kNoteNames[k % 12], k / 12 - 2);
}

bool ParseFlangerPitchText(const char* text, float& value)
{
    if (text == nullptr)
        return false;
    while (*text == ' ' || *text == '\t')
        ++text;
    static constexpr int kSemitones[7] = {9, 11, 0, 2, 4, 5, 7};  // A to G
    double k = 0.0;
    // Only the note letter is case-insensitive. It is consumed before the accidental is looked at,
    // so "b3" is the note B and "bb3" is B flat.
    const char letter = static_cast<char>(*text >= 'a' && *text <= 'z' ? *text - 'a' + 'A' : *text);
    if (letter >= 'A' && letter <= 'G')
    {
        int semitone = kSemitones[letter - 'A'];
        ++text;
        if (*text == '#')
        {
            ++semitone;
            ++text;
        }
        else if (*text == 'b')
        {
            // C flat makes the semitone -1, which the octave sum resolves: "Cb3" becomes -1 + 60 =
            // 59, shown as B2.
            --semitone;
            ++text;
        }
        double octave = 0.0;
        if (!ValueDisplay::ReadNumberText(text, octave))
            return false;
        // The lowest octave is -2, hence the offset: "C#3" gives 1 + 12 * 5 = 61.
        k = semitone + 12.0 * (std::trunc(octave) + 2.0);
    }
    else if (!ValueDisplay::ReadNumberText(text, k))
    {
        return false;
    }
    const float clamped = Clamp(static_cast<float>(std::trunc(k)), 0.0f, 96.0f);
    // Divides by 96 although the display multiplies by 97. The surplus keeps truncation on the
    // same note: 61 / 96 * 97 is about 61.6, which shows as note 61 again.
    value = Clamp01(clamped * 0.010416667f);
    return true;
}

float FlangerRateFromNormalized(float value)
{
    // The knob covers 11.5 octaves, from about 0.0056 Hz at 0 to about 16.35 Hz at 1.
    return 440.0f * FlangerPowerOfTwo(value * 11.5f - 16.25f);
}

void FormatFlangerRateText(float value, char* buffer, std::size_t size)
{
    ValueDisplay::FormatKiloMagnitudeText(FlangerRateFromNormalized(value), buffer, size);
}

bool ParseFlangerRateText(const char* text, float& value)
{
    double hertz = 0.0;
    if (!ValueDisplay::ReadKiloNumberText(text, hertz))
        return false;
    const float f = static_cast<float>(hertz);
    // Counts semitones with 440 Hz at 57, so the range -138..0 matches the 11.5 octaves of the
    // forward function. For 1 Hz, s is about -48.4 and the knob value about 0.649. The floor of
    // 1e-30 keeps zero and negative input out of the logarithm, and the clamp then puts them at
    // the bottom of the knob.
    const float s = Clamp(std::log(std::fmax(f, 1e-30f) * 0.0022727272f) * 17.31234f + 57.0f, -138.0f, 0.0f);
    value = Clamp01((s + 138.0f) * 0.007246377f);
    return true;
}
