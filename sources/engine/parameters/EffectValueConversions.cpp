#include "engine/parameters/EffectValueConversions.h"

#include "engine/parameters/ValueDisplay.h"
#include "engine/parameters/ValueDisplayDetail.h"
#include "engine/parameters/ValueScaling.h"

#include "dsp/BusCompParameters.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
using ValueDisplay::detail::Print;
using ValueScaling::Clamp;
using ValueScaling::Clamp01;

// Logarithms of physical values that cannot be 0 or below; a typed 0 or a
// negative number gives the bottom of the scale instead of -inf or NaN.
float SafeLog(float x) { return std::log(x >= FLT_MIN ? x : FLT_MIN); }
float SafeLog10(float x) { return std::log10(x >= FLT_MIN ? x : FLT_MIN); }
double SafeLog10(double x) { return std::log10(x >= DBL_MIN ? x : DBL_MIN); }

// Ranges as the cores set them up.
constexpr BParameterRange kGraphicEqRanges[16] = {
    {-20.0, 20.0, false},     // HF gain dB
    {1500.0, 22000.0, true},  // HF frequency Hz
    {0.0, 1.0, false},        // HF bell switch
    {-20.0, 20.0, false},     // HMF gain dB
    {600.0, 7000.0, true},    // HMF frequency Hz
    {0.7, 2.5, false},        // HMF Q
    {-20.0, 20.0, false},     // LMF gain dB
    {200.0, 2000.0, true},    // LMF frequency Hz
    {0.7, 2.5, false},        // LMF Q
    {-20.0, 20.0, false},     // LF gain dB
    {40.0, 600.0, true},      // LF frequency Hz
    {0.0, 1.0, false},        // LF bell switch
    {30.0, 600.0, true},      // high-pass frequency Hz
    {50000.0, 3000.0, true},  // low-pass frequency Hz (falling)
    {0.0, 1.0, false},        // high-pass switch
    {0.0, 1.0, false},        // low-pass switch
};

// The bus compressor's display ranges are those of its core's records.
const BParameterRange* BusCompRanges()
{
    static const std::array<BParameterRange, 11> ranges = [] {
        std::array<BParameterRange, 11> r{};
        const auto& records = OV::DSP::CSL::busCompParameters();
        for (std::size_t i = 0; i < r.size(); ++i)
            r[i] = {records[i].minimum, records[i].maximum, records[i].logarithmic};
        return r;
    }();
    return ranges.data();
}

// The steps as the core times them: attack and release in ms, the ratio.
constexpr const char* kBusCompStepLabels[3][6] = {
    {"0.1", "0.3", "1", "3", "10", "30"},
    {"12.5", "18.75", "25", "50", "100", "Auto"},
    {"1.5", "2", "3", "4", "5", "10"},
};

constexpr float kBusCompStepPositions[6] = {0.0f, 0.16666666f, 0.33333334f, 0.5f, 0.6666667f, 0.8333333f};

int StepIndex(float quantized)
{
    for (int i = 5; i > 0; --i)
        if (quantized >= kBusCompStepPositions[i])
            return i;
    return 0;
}

constexpr const char* kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// 2^e as the flanger computes it: a polynomial for the fraction around the
// nearest integer exponent.
float FlangerPowerOfTwo(float e)
{
    const float k = std::nearbyint(e);
    const float r = e - k;
    const float r2 = r * r;
    const float poly = (0.05657042f * r + 0.24042428f) * r2 + 0.6929876f * r + 0.009428403f * r2 * r2 + 1.0f;
    return std::ldexp(poly, static_cast<int>(Clamp(k, -200.0f, 200.0f)));
}
} // namespace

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

float TransientPlainFromNormalized(int32_t index, float n)
{
    switch (index)
    {
    case 0:
    case 1: return (n - 0.5f) * 200.0f;
    case 2: return n >= 0.5f ? (n - 0.5f) * 12.0f : (n - 0.5f) * 48.0f;
    default: return -1.0f;
    }
}

float TransientNormalizedFromPlain(int32_t index, float x)
{
    switch (index)
    {
    case 0:
    case 1: return x * 0.005f + 0.5f;
    case 2: return x >= 0.0f ? x * 0.083333336f + 0.5f : x * 0.020833334f + 0.5f;
    default: return -1.0f;
    }
}

float FbCompPlainFromNormalized(int32_t index, float n)
{
    switch (index)
    {
    case 0: return n * 50.0f - 10.0f;
    case 1: return n * 50.0f - 40.0f;
    case 2: return n * 49.896603f + 0.1034f;
    case 3: return n * 1150.0001f + 50.000004f;
    case 4: return n * 19.0f + 1.0f;
    case 5: return n * 100.0f;
    default: return -1.0f;
    }
}

float FbCompNormalizedFromPlain(int32_t index, float x)
{
    switch (index)
    {
    case 0: return (x + 10.0f) * 0.02f;
    case 1: return (x + 40.0f) * 0.02f;
    case 2: return x * 0.020041445f - 0.0020722854f;
    case 3: return x * 0.0008695652f - 0.04347826f;
    case 4: return (x - 1.0f) * 0.05263158f;
    case 5: return x * 0.01f;
    default: return -1.0f;
    }
}

float EchoraPlainFromNormalized(int32_t index, float n)
{
    switch (index)
    {
    case 2: return std::pow(10.0f, 2.0f * n + 1.0f);
    case 3: return n * 19800.0f + 200.0f;
    case 5: return n * 120.0f;
    case 91: return std::pow(10.0f, 2.0f * n - 1.0f);
    case 110: return n * 9.0f + 1.0f;
    case 111: return n * 10.0f;
    default: return n * 100.0f;
    }
}

float EchoraNormalizedFromPlain(int32_t index, float x)
{
    switch (index)
    {
    case 2: return (SafeLog10(x) - 1.0f) * 0.5f;
    case 3: return (x - 200.0f) * 5.0505052e-5f;
    case 5: return x * 0.008333334f;
    case 91: return (SafeLog10(x) + 1.0f) * 0.5f;
    case 110: return (x - 1.0f) * 0.11111111f;
    case 111: return x * 0.1f;
    default: return x * 0.01f;
    }
}

float PlatePlainFromNormalized(int32_t index, float n)
{
    switch (index)
    {
    case 0: return n * 250.0f;
    case 1: return n * 6400.0f + 556.0f;
    case 9: return 5.625f - n * 34.375f;
    case 10: return 10851.0f - n * 4851.0f;
    default: return -1.0f;
    }
}

float PlateNormalizedFromPlain(int32_t index, float x)
{
    switch (index)
    {
    case 0: return x * 0.004f;
    case 1: return (x - 556.0f) * 1.5625e-4f;
    case 9: return (5.625f - x) * 0.02909091f;
    case 10: return (10851.0f - x) * 0.00020614306f;
    default: return -1.0f;
    }
}

float QuorinPlainFromNormalized(int32_t index, float n)
{
    switch (index)
    {
    case 0: return 500.0f * std::exp(3.7f * n);
    case 5: return n * 250.0f;
    case 6: return (1.0f - n) * 19000.0f + 2000.0f;
    case 7: return n * -12.0f;
    default: return n * 100.0f;
    }
}

float QuorinNormalizedFromPlain(int32_t index, float x)
{
    switch (index)
    {
    case 0: return SafeLog(x * 0.002f) * 0.27027027f;
    case 5: return x * 0.004f;
    case 6: return 1.0f - (x - 2000.0f) * 5.2631578e-5f;
    case 7: return x * -0.083333336f;
    default: return x * 0.01f;
    }
}

const BParameterRange* GetCoreParameterRange(ParameterRangeSet set, int32_t index)
{
    if (set == ParameterRangeSet::GraphicEq)
        return (index >= 0 && index < 16) ? &kGraphicEqRanges[index] : nullptr;
    return (index >= 0 && index < 11) ? &BusCompRanges()[index] : nullptr;
}

float RangeNormalizedFromPlain(ParameterRangeSet set, int32_t index, float x)
{
    const BParameterRange* range = GetCoreParameterRange(set, index);
    if (range == nullptr)
        return -1.0f;
    double n = 0.0;
    if (range->logarithmic)
    {
        if (x == 0.0f)
            return 0.0f;
        const double low = std::log10(range->minimum);
        n = (SafeLog10(static_cast<double>(x)) - low) / (std::log10(range->maximum) - low);
    }
    else
    {
        n = (static_cast<double>(x) - range->minimum) / (range->maximum - range->minimum);
    }
    return Clamp01(static_cast<float>(n));
}

float RangePlainFromNormalized(ParameterRangeSet set, int32_t index, float n)
{
    const BParameterRange* range = GetCoreParameterRange(set, index);
    if (range == nullptr)
        return -1.0f;
    const double position = n;
    if (range->logarithmic)
    {
        const double low = std::log10(range->minimum);
        return static_cast<float>(std::pow(10.0, low + (std::log10(range->maximum) - low) * position));
    }
    return static_cast<float>(range->minimum + (range->maximum - range->minimum) * position);
}

float BusCompStepQuantize(float n)
{
    for (int i = 5; i > 0; --i)
        if (n >= kBusCompStepPositions[i])
            return kBusCompStepPositions[i];
    return 0.0f;
}

void FormatBusCompStepText(BusCompStep which, float value, char* buffer, std::size_t size)
{
    const int step = StepIndex(BusCompStepQuantize(value));
    Print(buffer, size, "%s", kBusCompStepLabels[static_cast<int>(which)][step]);
}

float ParseBusCompStepText(BusCompStep which, const char* text)
{
    if (text == nullptr)
        return -1.0f;
    for (int i = 0; i < 6; ++i)
        if (std::strcmp(text, kBusCompStepLabels[static_cast<int>(which)][i]) == 0)
            return kBusCompStepPositions[i];
    return -1.0f;
}

void FormatModPhaseText(float value, char* buffer, std::size_t size)
{
    Print(buffer, size, "%5.1f", static_cast<double>(value * 90.0f));
}

bool ParseModPhaseText(const char* text, float& value)
{
    double number = 0.0;
    if (!ValueDisplay::ReadNumberText(text, number))
        return false;
    value = static_cast<float>(number) * 0.011111111f;
    return true;
}

void FormatFlangerPitchText(float value, char* buffer, std::size_t size)
{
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
            --semitone;
            ++text;
        }
        double octave = 0.0;
        if (!ValueDisplay::ReadNumberText(text, octave))
            return false;
        k = semitone + 12.0 * (std::trunc(octave) + 2.0);
    }
    else if (!ValueDisplay::ReadNumberText(text, k))
    {
        return false;
    }
    const float clamped = Clamp(static_cast<float>(std::trunc(k)), 0.0f, 96.0f);
    value = Clamp01(clamped * 0.010416667f);
    return true;
}

float FlangerRateFromNormalized(float value)
{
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
    const float s = Clamp(std::log(std::fmax(f, 1e-30f) * 0.0022727272f) * 17.31234f + 57.0f, -138.0f, 0.0f);
    value = Clamp01((s + 138.0f) * 0.007246377f);
    return true;
}
