#pragma once

#include "engine/parameters/EffectValueConversions.h"

#include <cstddef>
#include <cstdint>

// Display texts of parameter values and the reading of typed text. Every
// family is a struct with a ToText and a FromText function that descriptors
// point at.
//
// ToText writes a zero-terminated text (the number without its unit) into
// the caller's buffer. FromText returns false, leaving the value untouched,
// when the text holds no number (or none of the family's words): typed
// nonsense never turns into a silent minimum. A number is the leading decimal
// number of the text after NormalizeValueText.
namespace ValueDisplay
{
// Leading decimal number of an already normalised text (no blanks, '.' as
// the decimal point, independent of the C locale). False when the text does
// not begin with a finite number.
bool ReadLeadingNumber(const char* normalized, double& number, const char** end = nullptr);
// Normalises the text, then reads its leading number.
bool ReadNumberText(const char* text, double& number);
// Normalises the text and reads a number with an optional trailing "k"
// (thousands): "2.5k", "2,5 K" and "2500" all give 2500.
bool ReadKiloNumberText(const char* text, double& number);

// "%5.1fk" of v / 1000 from 1000, "%5.1f" from 1, else "%5.2f", chosen on the
// value itself (so negative values print with two decimals). Returns the
// length of the text.
int FormatParameterValue(char* buffer, std::size_t size, float value);
// The same choice made on the magnitude, so -2500 prints as "-2.5k".
void FormatKiloMagnitudeText(float value, char* buffer, std::size_t size);

// Sample rate that the lo-fi sample-rate text converts with. The parameter
// reader sets the engine's rate just before formatting; a rate that is not
// positive is ignored, so the conversion never divides by zero.
void SetDisplaySampleRate(float sampleRate);
float GetDisplaySampleRate();

#define VALUE_TEXT_FAMILY(Name)                                          \
    struct Name                                                          \
    {                                                                    \
        static void ToText(float value, char* buffer, std::size_t size); \
        static bool FromText(const char* text, float& value);            \
    }

VALUE_TEXT_FAMILY(PercentText);
VALUE_TEXT_FAMILY(PlainText);
VALUE_TEXT_FAMILY(KiloText);
VALUE_TEXT_FAMILY(KiloDisplayOnlyText);  // values the effect computes; typed text is refused
VALUE_TEXT_FAMILY(SignedKiloText);       // the same rules on the signed value
VALUE_TEXT_FAMILY(DecibelText);          // 6 dB per doubling
VALUE_TEXT_FAMILY(DecibelTextPrecise);   // the same in double
VALUE_TEXT_FAMILY(PanText);
VALUE_TEXT_FAMILY(SemitoneText);
VALUE_TEXT_FAMILY(FineSemitoneText);
VALUE_TEXT_FAMILY(CentredPercentText);       // (v - 0.5) x 200
VALUE_TEXT_FAMILY(CentredPercentTextOffset); // v x 200 - 100
VALUE_TEXT_FAMILY(PercentOrOffText);
VALUE_TEXT_FAMILY(PercentOrMonoText);
VALUE_TEXT_FAMILY(EnvelopeOrderText);
VALUE_TEXT_FAMILY(FormantShiftText);
VALUE_TEXT_FAMILY(Degrees360Text);
VALUE_TEXT_FAMILY(Degrees180Text);
VALUE_TEXT_FAMILY(ScaledTextTimes80);
VALUE_TEXT_FAMILY(ScaledText60Minus30Clamped);
VALUE_TEXT_FAMILY(ScaledText60Minus30);
VALUE_TEXT_FAMILY(ScaledTextTimes95);
VALUE_TEXT_FAMILY(ScaledText9Plus1);
VALUE_TEXT_FAMILY(ScaledTextTimes100Clamped);
VALUE_TEXT_FAMILY(ScaledText40Minus40);
VALUE_TEXT_FAMILY(ScaledText39_7Minus40);
VALUE_TEXT_FAMILY(ScaledText99Plus1);
VALUE_TEXT_FAMILY(ScaledTextTimes20);
VALUE_TEXT_FAMILY(ScaledTextTimes300);
VALUE_TEXT_FAMILY(RatioText);
VALUE_TEXT_FAMILY(NotchesText);
VALUE_TEXT_FAMILY(PowerText);
VALUE_TEXT_FAMILY(KiloText3Plus1);
VALUE_TEXT_FAMILY(KiloTextCubic);  // 7.4 v^3 + 0.25
VALUE_TEXT_FAMILY(KiloText2Plus1);
VALUE_TEXT_FAMILY(TimesText);
VALUE_TEXT_FAMILY(IntegerPercentText);
VALUE_TEXT_FAMILY(SpeedLabelText);    // "slow" / "fast"
VALUE_TEXT_FAMILY(QualityLabelText);  // "Crunch", "Low", "Medium", "High"
VALUE_TEXT_FAMILY(BbdTypeLabelText);  // "Grunge", "Dark", "Warm", "Clean"
VALUE_TEXT_FAMILY(BitsText);
VALUE_TEXT_FAMILY(SampleRateText);
VALUE_TEXT_FAMILY(FilterGainText);
VALUE_TEXT_FAMILY(FilterBandwidthText);
VALUE_TEXT_FAMILY(ModPhaseText);
VALUE_TEXT_FAMILY(FlangerPitchText);
VALUE_TEXT_FAMILY(FlangerRateText);

#undef VALUE_TEXT_FAMILY

// Effects whose knobs the effect converts to a physical value itself.
enum class EffectScale
{
    Tape,
    Transient,
    FeedbackComp,
    GraphicEq,
    BusComp,
    Plate,
    Quorin,
    Echora,
    Filter,     // the filter's plain conversions
    FilterAlt,  // the filter's alternative conversions
};

float EffectPlainFromNormalized(EffectScale scale, int32_t index, float n);
float EffectNormalizedFromPlain(EffectScale scale, int32_t index, float x);
void FormatEffectRangeText(EffectScale scale, int32_t index, float value, char* buffer, std::size_t size);
// Typed text at or below 0 on a logarithmic scale is refused.
bool ParseEffectRangeText(EffectScale scale, int32_t index, const char* text, float& value);
bool IsLogarithmicDisplay(EffectScale scale, int32_t index);

// The physical value of the knob position, in kilo form; typed text is read
// as kilo text and converted back.
template <EffectScale Scale, int32_t Index>
struct EffectRangeText
{
    static void ToText(float value, char* buffer, std::size_t size)
    {
        FormatEffectRangeText(Scale, Index, value, buffer, size);
    }
    static bool FromText(const char* text, float& value) { return ParseEffectRangeText(Scale, Index, text, value); }
};

// The label as the display text, cut to the buffer.
void FormatLabelText(const char* label, char* buffer, std::size_t size);

// One of six labels per step of the bus compressor.
template <const char* (*StepText)(float), float (*StepFromText)(const char*)>
struct SteppedEffectText
{
    static void ToText(float value, char* buffer, std::size_t size) { FormatLabelText(StepText(value), buffer, size); }
    static bool FromText(const char* text, float& value)
    {
        const float step = StepFromText(text);
        if (step < 0.0f)
            return false;
        value = step;
        return true;
    }
};
} // namespace ValueDisplay
