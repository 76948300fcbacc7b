/*
 * Implements the display families, each pairing a formatter with a parser that undoes its formula.
 * Formatters scale the stored value and print it, or print a word for special ranges. Parsers read
 * a number through the shared readers, apply the inverse scale and hand the result to Store, which
 * leaves the caller's value alone on NaN. Some parsers clamp to the knob range and others pass
 * typed numbers on as they are, so check each pair before relying on a limit. Apart from the
 * sample-rate text, which depends on the current display rate, the conversions keep no state.
 */
#include "engine/parameters/ValueDisplay.h"

#include "engine/parameters/NormalizeValueText.h"
#include "engine/parameters/ValueDisplayDetail.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ValueDisplay
{
using namespace detail;

// --- Plain numbers ---

void PercentText::ToText(float v, char* b, std::size_t s) { FormatOneDecimal(v * 100.0f, b, s); }
// "50" gives 0.5. There is no clamp, so "150" gives 1.5; the families that fall back on this
// parser inherit that.
bool PercentText::FromText(const char* t, float& v)
{
    float n = 0.0f;
    return ReadFloatText(t, n) && Store(n * 0.01f, v);
}

void PlainText::ToText(float v, char* b, std::size_t s) { FormatOneDecimal(v, b, s); }
bool PlainText::FromText(const char* t, float& v)
{
    float n = 0.0f;
    return ReadFloatText(t, n) && Store(n, v);
}

void KiloText::ToText(float v, char* b, std::size_t s) { FormatKiloMagnitudeText(v, b, s); }
bool KiloText::FromText(const char* t, float& v)
{
    float n = 0.0f;
    return ReadKiloFloatText(t, n) && Store(n, v);
}

void KiloDisplayOnlyText::ToText(float v, char* b, std::size_t s) { FormatKiloMagnitudeText(v, b, s); }
// Refuses all text, so the caller's value stays as it was.
bool KiloDisplayOnlyText::FromText(const char*, float&) { return false; }

// The form is chosen on the signed value, so -2500 does not get the "k" form that KiloText gives
// it. The returned length is not needed here.
void SignedKiloText::ToText(float v, char* b, std::size_t s) { FormatParameterValue(b, s, v); }
bool SignedKiloText::FromText(const char* t, float& v) { return KiloText::FromText(t, v); }

// --- Gains: 6 dB per doubling ---

void DecibelText::ToText(float v, char* b, std::size_t s)
{
    // The floor keeps zero and negative values away from the logarithm; NaN fails the comparison
    // and also prints "-inf". The factor is 6 / ln 2, so 0.5 shows as -6.0 and 2 as 6.0.
    if (v >= 1e-9f)
        FormatOneDecimal(std::log(v) * 8.65617f, b, s);
    else
        PrintWord(b, s, "-inf");
}

namespace
{
// Shared by both decibel families, which differ only in the precision of their formatting.
bool ReadDecibelText(const char* t, float& v)
{
    // "-inf" in any spelling the normaliser folds gives silence, as the
    // exponential of minus infinity did.
    char normalized[kNormalizedValueTextCapacity];
    NormalizeValueText(t, normalized, sizeof normalized);
    // This test has to come before the number parser, which refuses infinities.
    if (Equals(t, "-inf") || Equals(normalized, "-inf"))
    {
        v = 0.0f;
        return true;
    }
    double n = 0.0;
    if (!ReadLeadingNumber(normalized, n))
        return false;
    // The factor is ln 2 / 6, the inverse of the display: 6 gives exp(0.693) = 2 and -6 gives 0.5.
    return Store(static_cast<float>(std::exp(n * 0.11552453009332421)), v);
}
} // namespace

bool DecibelText::FromText(const char* t, float& v) { return ReadDecibelText(t, v); }

void DecibelTextPrecise::ToText(float v, char* b, std::size_t s)
{
    // The same formula in double, since 1.4426950408889634 is 1 / ln 2.
    if (v >= 1e-9f)
        Print(b, s, "%3.1f", std::log(static_cast<double>(v)) * 6.0 * 1.4426950408889634);
    else
        PrintWord(b, s, "-inf");
}
bool DecibelTextPrecise::FromText(const char* t, float& v) { return ReadDecibelText(t, v); }

// --- Pan ---

void PanText::ToText(float v, char* b, std::size_t s)
{
    // Both sides round by adding a half before truncation. The centre band ends where that already
    // yields 1 (0.75 + 0.5 = 1.25), so 0.0075 shows as "1 R" and -0.3 as "30 L".
    if (std::fabs(static_cast<double>(v)) < 0.0075)
        PrintWord(b, s, "center");
    else if (v >= 0.0f)
        Print(b, s, "%d R", TruncToInt(v * 100.0f + 0.5f));
    else
        Print(b, s, "%d L", TruncToInt(0.5f - v * 100.0f));
}

// Accepts the side before or after the number: "30 L" and "L30" both give -0.3. Without a side
// letter the sign decides, so "-30" gives -0.3 and "30" gives 0.3. Text starting with 'c' is the
// centre.
bool PanText::FromText(const char* t, float& v)
{
    char normalized[kNormalizedValueTextCapacity];
    std::size_t length = NormalizeValueText(t, normalized, sizeof normalized);
    if (length > 0 && normalized[0] == 'c')
    {
        v = 0.0f;
        return true;
    }
    const char* number = normalized;
    char side = 0;
    if (length > 0 && (normalized[0] == 'l' || normalized[0] == 'r'))
    {
        side = normalized[0];
        // The letter has to be skipped because ReadLeadingNumber needs the number at the start.
        ++number;
    }
    else if (length > 0)
    {
        // This may just be a digit. Only 'l' changes the result, so other characters leave the
        // sign as typed.
        side = normalized[length - 1];
    }
    double n = 0.0;
    if (!ReadLeadingNumber(number, n))
        return false;
    const float amount = static_cast<float>(n) * 0.01f;
    return Store(side == 'l' ? -amount : amount, v);
}

// --- Pitch ---

void SemitoneText::ToText(float v, char* b, std::size_t s) { FormatOneDecimal(v * 12.0f, b, s); }
// One unit of the value is 12 semitones, so "6" gives 0.5.
bool SemitoneText::FromText(const char* t, float& v)
{
    float n = 0.0f;
    return ReadFloatText(t, n) && Store(n * 0.083333336f, v);
}

void FineSemitoneText::ToText(float v, char* b, std::size_t s)
{
    Print(b, s, "%3.2f", static_cast<double>(v * 12.0f));
}
// Only the printed precision differs between the two families, so one parser serves both.
bool FineSemitoneText::FromText(const char* t, float& v) { return SemitoneText::FromText(t, v); }

// --- Percent variants ---

void CentredPercentText::ToText(float v, char* b, std::size_t s) { FormatOneDecimal((v - 0.5f) * 200.0f, b, s); }
// The centre 0.5 shows as 0: "-100" gives 0 and "50" gives 0.75. The offset family shares this
// parser because (v - 0.5) x 200 and v x 200 - 100 are the same line.
bool CentredPercentText::FromText(const char* t, float& v)
{
    float n = 0.0f;
    return ReadFloatText(t, n) && Store(n * 0.005f + 0.5f, v);
}

void CentredPercentTextOffset::ToText(float v, char* b, std::size_t s) { FormatOneDecimal(v * 200.0f - 100.0f, b, s); }
bool CentredPercentTextOffset::FromText(const char* t, float& v) { return CentredPercentText::FromText(t, v); }

void PercentOrOffText::ToText(float v, char* b, std::size_t s)
{
    if (v >= 0.0f)
        FormatOneDecimal(v * 100.0f, b, s);
    else
        PrintWord(b, s, "off");
}
bool PercentOrOffText::FromText(const char* t, float& v)
{
    // The word must match the raw text exactly. Other text goes to the percent parser, which
    // refuses it unless it begins with a number.
    if (Equals(t, "off"))
    {
        v = 0.0f;
        return true;
    }
    return PercentText::FromText(t, v);
}

void PercentOrMonoText::ToText(float v, char* b, std::size_t s)
{
    // The threshold sits slightly above -1 so that a value a rounding error away from it still
    // shows the word. -0.999 itself shows as -99.9.
    if (v >= -0.999f)
        FormatOneDecimal(v * 100.0f, b, s);
    else
        PrintWord(b, s, "mono");
}
bool PercentOrMonoText::FromText(const char* t, float& v)
{
    if (Equals(t, "mono"))
    {
        v = -1.0f;
        return true;
    }
    return PercentText::FromText(t, v);
}

// The percentage is cut, not rounded: 0.999 shows as 99.
void IntegerPercentText::ToText(float v, char* b, std::size_t s) { Print(b, s, "%d", TruncToInt(v * 100.0f)); }
bool IntegerPercentText::FromText(const char* t, float& v) { return PercentText::FromText(t, v); }

// --- Source-mode specials ---

void EnvelopeOrderText::ToText(float v, char* b, std::size_t s)
{
    // Two straight lines that meet at 0.25, where both give 128. The first quarter of the range
    // covers 8 to 128 and the rest 128 to 512.
    const float w = v >= 0.25f ? v * 512.0f : v * 480.0f + 8.0f;
    Print(b, s, "%3.0f", static_cast<double>(Clamp(w, 8.0f, 512.0f)));
}
bool EnvelopeOrderText::FromText(const char* t, float& v)
{
    float number = 0.0f;
    if (!ReadFloatText(t, number))
        return false;
    const float p = Clamp(number, 8.0f, 512.0f);
    // The branch point must stay at 128, the display value at 0.25. The factors are 1/512 and
    // 1/480, so 68 gives 60 / 480 = 0.125 and 256 gives 0.5.
    const float n = p >= 128.0f ? p * 0.001953125f : (p - 8.0f) * 0.0020833334f;
    return Store(Clamp01(n), v);
}

void FormantShiftText::ToText(float v, char* b, std::size_t s)
{
    // The slopes differ so that -1, 0 and 1 show as 25, 100 and 400.
    const float w = v >= 0.0f ? v * 300.0f + 100.0f : v * 75.0f + 100.0f;
    Print(b, s, "%3.0f", static_cast<double>(Clamp(w, 25.0f, 400.0f)));
}
bool FormantShiftText::FromText(const char* t, float& v)
{
    float number = 0.0f;
    if (!ReadFloatText(t, number))
        return false;
    // Clamping first keeps the result within -1 to 1: "1000" reads as 400 and gives 1. On the way
    // back 250 gives 0.5 and 62.5 gives -0.5.
    const float p = Clamp(number, 25.0f, 400.0f);
    return Store(p >= 100.0f ? (p - 100.0f) * 0.0033333334f : (p - 100.0f) * 0.013333334f, v);
}

// --- Angles ---

void Degrees360Text::ToText(float v, char* b, std::size_t s) { Print(b, s, "%5.0f", static_cast<double>(v * 360.0f)); }
// Angles are not wrapped: "90" gives 0.25 and "450" gives 1.25.
bool Degrees360Text::FromText(const char* t, float& v)
{
    float n = 0.0f;
    return ReadFloatText(t, n) && Store(n * 0.0027777778f, v);
}

void Degrees180Text::ToText(float v, char* b, std::size_t s) { Print(b, s, "%5.1f", static_cast<double>(v * 180.0f)); }
bool Degrees180Text::FromText(const char* t, float& v)
{
    float n = 0.0f;
    return ReadFloatText(t, n) && Store(n * 0.0055555557f, v);
}

// --- Linear displays a x v + b ---

void ScaledTextTimes80::ToText(float v, char* b, std::size_t s) { FormatOneDecimal(v * 80.0f, b, s); }
bool ScaledTextTimes80::FromText(const char* t, float& v)
{
    // Scales in double and narrows to float once, at the end; "40" gives 0.5.
    double n = 0.0;
    return ReadNumberText(t, n) && Store(static_cast<float>(n * 0.0125), v);
}

void ScaledText60Minus30Clamped::ToText(float v, char* b, std::size_t s) { FormatOneDecimal(Clamp01(v) * 60.0f - 30.0f, b, s); }
// "0" gives 30 / 60 = 0.5, and numbers outside -30 to 30 land on the nearest end.
// ScaledText60Minus30 reads through this too, so its typed values are clamped although its display
// is not.
bool ScaledText60Minus30Clamped::FromText(const char* t, float& v)
{
    float n = 0.0f;
    return ReadFloatText(t, n) && Store(Clamp01((n + 30.0f) * 0.016666668f), v);
}

void ScaledText60Minus30::ToText(float v, char* b, std::size_t s) { FormatOneDecimal(v * 60.0f - 30.0f, b, s); }
bool ScaledText60Minus30::FromText(const char* t, float& v) { return ScaledText60Minus30Clamped::FromText(t, v); }

void ScaledTextTimes95::ToText(float v, char* b, std::size_t s) { FormatOneDecimal(v * 95.0f, b, s); }
bool ScaledTextTimes95::FromText(const char* t, float& v)
{
    float n = 0.0f;
    return ReadFloatText(t, n) && Store(n * 0.010526316f, v);
}

void ScaledText9Plus1::ToText(float v, char* b, std::size_t s) { FormatOneDecimal(Clamp01(v) * 9.0f + 1.0f, b, s); }
// The display runs from 1 to 10, so the offset comes off before scaling: "5.5" gives 4.5 / 9 =
// 0.5.
bool ScaledText9Plus1::FromText(const char* t, float& v)
{
    float n = 0.0f;
    return ReadFloatText(t, n) && Store(Clamp01((n - 1.0f) * 0.11111111f), v);
}

void ScaledTextTimes100Clamped::ToText(float v, char* b, std::size_t s) { FormatOneDecimal(Clamp01(v) * 100.0f, b, s); }
bool ScaledTextTimes100Clamped::FromText(const char* t, float& v)
{
    float n = 0.0f;
    return ReadFloatText(t, n) && Store(Clamp01(n * 0.01f), v);
}

void ScaledText40Minus40::ToText(float v, char* b, std::size_t s) { FormatOneDecimal(v * 40.0f - 40.0f, b, s); }
// "-10" gives 30 / 40 = 0.75. Typed numbers above 0 clamp to 1.
bool ScaledText40Minus40::FromText(const char* t, float& v)
{
    float n = 0.0f;
    return ReadFloatText(t, n) && Store(Clamp01((n + 40.0f) * 0.025f), v);
}

void ScaledText39_7Minus40::ToText(float v, char* b, std::size_t s) { FormatOneDecimal(v * 39.7f - 40.0f, b, s); }
// The display ends at -0.3, not 0. Typing "0" gives about 1.0076 before the clamp, which brings it
// to 1.
bool ScaledText39_7Minus40::FromText(const char* t, float& v)
{
    float n = 0.0f;
    return ReadFloatText(t, n) && Store(Clamp01((n + 40.0f) * 0.025188917f), v);
}

void ScaledText99Plus1::ToText(float v, char* b, std::size_t s) { FormatOneDecimal(v * 99.0f + 1.0f, b, s); }
// The inverse (n - 1) / 99 is written as two products with 1/99: "50.5" gives 0.5.
bool ScaledText99Plus1::FromText(const char* t, float& v)
{
    float n = 0.0f;
    return ReadFloatText(t, n) && Store(Clamp01(n * 0.01010101f - 0.01010101f), v);
}

void ScaledTextTimes20::ToText(float v, char* b, std::size_t s) { Print(b, s, "%5.1f", static_cast<double>(v * 20.0f)); }
bool ScaledTextTimes20::FromText(const char* t, float& v)
{
    float n = 0.0f;
    return ReadFloatText(t, n) && Store(n * 0.05f, v);
}

void ScaledTextTimes300::ToText(float v, char* b, std::size_t s) { Print(b, s, "%5.1f", static_cast<double>(v * 300.0f)); }
bool ScaledTextTimes300::FromText(const char* t, float& v)
{
    float n = 0.0f;
    return ReadFloatText(t, n) && Store(n * 0.0033333334f, v);
}

// --- Dynamics ---

void RatioText::ToText(float v, char* b, std::size_t s) { Print(b, s, "1:%4.1f", static_cast<double>(1.0f / v)); }

// The value is the reciprocal of the ratio, so "1:4" and "4" both give 0.25. A dash, alone or
// after "1:", stands for 1.
bool RatioText::FromText(const char* t, float& v)
{
    if (t == nullptr)
        return false;
    double number = 0.0;
    // The second character is read only after the first matched '1', so short text is never read
    // past its terminator.
    if (t[0] == '1' && t[1] == ':')
    {
        if (t[2] == '-')
        {
            v = 1.0f;
            return true;
        }
        char rest[127];
        // Copies what follows the colon, cut to 126 characters. The blank that the "%4.1f" padding
        // puts into "1: 4.0" goes away in the normaliser, so shown text reads back.
        std::snprintf(rest, sizeof rest, "%s", t + 2);
        if (!ReadNumberText(rest, number))
            return false;
    }
    else if (t[0] == '-')
    {
        v = 1.0f;
        return true;
    }
    else if (!ReadNumberText(t, number))
    {
        return false;
    }
    // 1:0 is no ratio; its reciprocal would be infinite.
    if (number == 0.0)
        return false;
    return Store(1.0f / static_cast<float>(number), v);
}

void PowerText::ToText(float v, char* b, std::size_t s) { FormatOneDecimal(std::pow(500.0f, v), b, s); }
// Inverts 500^v with ln(n) / ln 500; about 22.4 gives 0.5. Clamping to at least 1 before the
// logarithm makes zero and negative numbers read as position 0.
bool PowerText::FromText(const char* t, float& v)
{
    float n = 0.0f;
    return ReadFloatText(t, n) && Store(Clamp01(std::log(Clamp(n, 1.0f, 500.0f)) * 0.16091119f), v);
}

// --- Modulation effects ---

void NotchesText::ToText(float v, char* b, std::size_t s)
{
    // The range splits into eleven equal steps for 2 to 12: 0.5 gives 7.5, cut to 7. Only the very
    // top reaches 13, so the limit below is needed.
    int k = TruncToInt(Clamp01(v) * 11.0f + 2.0f);
    k = k < 2 ? 2 : (k > 12 ? 12 : k);
    Print(b, s, "%d", k);
}
bool NotchesText::FromText(const char* t, float& v)
{
    double number = 0.0;
    if (!ReadNumberText(t, number))
        return false;
    // The clamp keeps lround within the range of long for huge input.
    const long k = std::lround(Clamp(static_cast<float>(number), -1.0e6f, 1.0e6f));
    // Counts above 12 keep this full value. Steps of 0.1 read back to the count they came from: 7
    // gives 0.5, which shows as 7 again, and 12 gives 1.
    float n = 1.0f;
    if (k < 2)
        n = 0.0f;
    else if (k <= 12)
        n = static_cast<float>(k - 2) * 0.1f;
    return Store(Clamp01(n), v);
}

void KiloText3Plus1::ToText(float v, char* b, std::size_t s) { FormatKiloMagnitudeText(3.0f * v + 1.0f, b, s); }
// "2.5" gives 0.5. A "k" suffix is accepted although the display stays far below 1000 for
// positions up to 1.
bool KiloText3Plus1::FromText(const char* t, float& v)
{
    float w = 0.0f;
    return ReadKiloFloatText(t, w) && Store((w - 1.0f) * 0.33333334f, v);
}

void KiloTextCubic::ToText(float v, char* b, std::size_t s) { FormatKiloMagnitudeText(7.4f * v * v * v + 0.25f, b, s); }
bool KiloTextCubic::FromText(const char* t, float& v)
{
    float w = 0.0f;
    if (!ReadKiloFloatText(t, w))
        return false;
    const float scaled = (w - 0.25f) * 0.13513513f;
    // The cube root undoes v^3: 1.175 scales to 0.125 and gives 0.5. A negative base with a
    // fractional exponent would yield NaN and be refused; limiting it to 0 makes numbers below
    // 0.25 read as position 0.
    return Store(Clamp01(std::pow(scaled > 0.0f ? scaled : 0.0f, 0.33333334f)), v);
}

void KiloText2Plus1::ToText(float v, char* b, std::size_t s) { FormatKiloMagnitudeText(2.0f * v + 1.0f, b, s); }
bool KiloText2Plus1::FromText(const char* t, float& v)
{
    float w = 0.0f;
    return ReadKiloFloatText(t, w) && Store((w - 1.0f) * 0.5f, v);
}

void TimesText::ToText(float v, char* b, std::size_t s) { Print(b, s, "x %1.1f", static_cast<double>(v * 5.0f + 0.1f)); }
bool TimesText::FromText(const char* t, float& v)
{
    if (t == nullptr)
        return false;
    // The raw text has not been normalised yet, so leading blanks must go before the 'x' can be
    // seen. Blanks after the 'x' are left to the normaliser: "x 2.6" gives 2.5 x 0.2 = 0.5.
    while (*t != '\0' && std::isspace(static_cast<unsigned char>(*t)))
        ++t;
    if (*t == 'x' || *t == 'X')
        ++t;
    float w = 0.0f;
    return ReadKiloFloatText(t, w) && Store(Clamp01((w - 0.1f) * 0.2f), v);
}

// --- Words for steps ---

void SpeedLabelText::ToText(float v, char* b, std::size_t s) { PrintWord(b, s, v > 0.5f ? "fast" : "slow"); }
bool SpeedLabelText::FromText(const char* t, float& v)
{
    if (Equals(t, "slow"))
        v = 0.0f;
    else if (Equals(t, "fast"))
        v = 1.0f;
    else
        return false;
    return true;
}

namespace
{
// A boundary belongs to the upper quarter: 0.25 gives the second label. Values below 0 give the
// first label and values from 0.75 up the last.
const char* QuarterLabel(float v, const char* const (&labels)[4])
{
    if (v < 0.25f)
        return labels[0];
    if (v < 0.5f)
        return labels[1];
    if (v < 0.75f)
        return labels[2];
    return labels[3];
}

// A shown label reads back as the start of its quarter; other text as percent.
bool QuarterFromText(const char* text, const char* const (&labels)[4], float& v)
{
    for (int i = 0; text != nullptr && i < 4; ++i)
        if (std::strcmp(text, labels[i]) == 0) {
            // Multiples of 0.25 are exact in float, so label 2 gives exactly 0.5 and QuarterLabel
            // returns the same label.
            v = 0.25f * static_cast<float>(i);
            return true;
        }
    return PercentText::FromText(text, v);
}

// The position in the array is the quarter, so reordering the labels changes what stored values
// show. Typed labels must match the case exactly.
constexpr const char* kQualityLabels[4] = {"Crunch", "Low", "Medium", "High"};
constexpr const char* kBbdTypeLabels[4] = {"Grunge", "Dark", "Warm", "Clean"};
} // namespace

void QualityLabelText::ToText(float v, char* b, std::size_t s) { PrintWord(b, s, QuarterLabel(v, kQualityLabels)); }
bool QualityLabelText::FromText(const char* t, float& v) { return QuarterFromText(t, kQualityLabels, v); }

void BbdTypeLabelText::ToText(float v, char* b, std::size_t s) { PrintWord(b, s, QuarterLabel(v, kBbdTypeLabels)); }
bool BbdTypeLabelText::FromText(const char* t, float& v) { return QuarterFromText(t, kBbdTypeLabels, v); }

// --- Lo-fi ---

void BitsText::ToText(float v, char* b, std::size_t s)
{
    // At least one bit is shown, even at 0. Above 15 bits the text becomes "off", while 0.9375
    // still shows 15.0.
    const float w = std::fmax(v * 16.0f, 1.0f);
    if (w > 15.0f)
        PrintWord(b, s, "off");
    else
        Print(b, s, "%5.1f", static_cast<double>(w));
}
bool BitsText::FromText(const char* t, float& v)
{
    // "off" is what full depth shows, so it reads back as full depth.
    if (Equals(t, "off"))
    {
        v = 1.0f;
        return true;
    }
    float n = 0.0f;
    // One bit is 1/16 of the range, so "8" gives 0.5; the result is not clamped.
    return ReadFloatText(t, n) && Store(n * 0.0625f, v);
}

void SampleRateText::ToText(float v, char* b, std::size_t s)
{
    // Read once so that both uses below agree even if another thread changes the rate in between.
    const float rate = GetDisplaySampleRate();
    const float w = std::fmax(rate * v, 50.0f);
    // The test is relative to the rate, so "off" starts above 99 percent of it whatever the rate
    // is. At 44100, 0.1 shows as 4.4k.
    if (w / rate > 0.99f)
        PrintWord(b, s, "off");
    else
        FormatKiloMagnitudeText(w, b, s);
}
bool SampleRateText::FromText(const char* t, float& v)
{
    char normalized[kNormalizedValueTextCapacity];
    const std::size_t length = NormalizeValueText(t, normalized, sizeof normalized);
    // "off" is what the full rate shows, so it reads back as the full rate.
    if (Equals(normalized, "off"))
    {
        v = 1.0f;
        return true;
    }
    double number = 0.0;
    if (!ReadLeadingNumber(normalized, number))
        return false;
    // The result depends on the rate at the time of reading: "22050" gives 0.5 at 44100 but 0.25
    // at 88200. Display and reading therefore match only while the rate stays the same.
    const float rate = GetDisplaySampleRate();
    const float n = static_cast<float>(number);
    // The suffix is checked here because the text was already normalised for the "off" test:
    // "4.41k" at 44100 gives 4410 / 44100 = 0.1.
    if (length > 1 && normalized[length - 1] == 'k')
        return Store(n * 1000.0f / rate, v);
    return Store(n / rate, v);
}
} // namespace ValueDisplay
