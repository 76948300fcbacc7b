/*
 * Turns a cabinet type into a normalised cascade of digital second-order sections. DesignCabinet
 * looks up the type's row, sends the analog sections of its speaker family and then of its
 * microphone through AnalogOf and Bilinear, and scans the result with MagnitudeAt to find the
 * level that brings its peak to unity. The tables are constant and the functions keep no state, so
 * a design depends on its arguments alone.
 */
#include "engine/effects/rotary/CabinetModel.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace cabinet_model {

// The first number selects the microphone in MicrophoneOf, the second is a row of kFamilies, so it
// must stay within 0..6.
constexpr CabinetType kCabinetTypes[kCabinetTypeCount] = {
    {0, 0, "2x12", "Tweed Green", "(On Axis)"},
    {0, 1, "2x12", "Brit 60s", "(On Axis)"},
    {0, 2, "2x12", "Chief V-30", "(On Axis)"},
    {4, 2, "2x12", "Chief V-30", "(Back)"},
    {0, 3, "4x10", "Tweed Alnico", "(On Axis)"},
    {3, 3, "4x10", "Tweed Alnico", "(Far)"},
    {0, 4, "4x12", "UK 70s", "(On Axis)"},
    {3, 4, "4x12", "UK 70s", "(Far)"},
    {0, 5, "4x10", "Bass-WR", "(On Axis)"},
    {4, 5, "4x10", "Bass-WR", "(Horn)"},
    {0, 6, "Closed", "Leslie 122", "(On Axis)"},
};

enum class Shape { None, HighPass, LowPass, Peak };

// An analog second-order section: corner or centre in Hz, its Q, and the
// peak's gain in dB.
struct AnalogSection {
    // Table rows with fewer entries than their array are filled up with None, which DesignCabinet
    // skips.
    Shape shape = Shape::None;
    double hertz = 0.0, q = 0.7071, decibels = 0.0;
};

// Together with the microphone sections this makes 12, exactly CabinetDesign::kSections.
// DesignCabinet stores without a bounds check, so raising either count means raising that one too.
constexpr int32_t kFamilySections = 8;
constexpr int32_t kMicrophoneSections = 4;

using S = Shape;

// Speaker and box: the cone's resonance as a high-pass, the box and cone
// break-up as peaks and dips, the cone's roll-off as low-passes.
constexpr AnalogSection kFamilies[7][kFamilySections] = {
    // open-back 2x12, loose lows
    {{S::HighPass, 75, 0.9}, {S::Peak, 1800, 1.2, 3}, {S::Peak, 3200, 2, 2}, {S::LowPass, 5600, 0.8},
     {S::LowPass, 8500, 0.6}},
    {{S::HighPass, 95, 1.3}, {S::Peak, 750, 1, -2}, {S::Peak, 2400, 1.6, 4}, {S::Peak, 4200, 3, 3},
     {S::LowPass, 6000, 1.1}, {S::LowPass, 8500, 0.6}},
    {{S::HighPass, 85, 1.6}, {S::Peak, 110, 2, 2}, {S::Peak, 600, 1.2, -4}, {S::Peak, 2500, 1.8, 6},
     {S::Peak, 4300, 3, 3}, {S::LowPass, 5500, 1.0}, {S::LowPass, 8000, 0.6}},
    {{S::HighPass, 70, 1.1}, {S::Peak, 400, 0.8, 2}, {S::Peak, 1500, 1.4, 3}, {S::Peak, 3000, 2.2, 4},
     {S::LowPass, 5000, 0.9}, {S::LowPass, 9000, 0.6}},
    // closed 4x12, the box's thump
    {{S::HighPass, 80, 1.8}, {S::Peak, 100, 2.5, 3}, {S::Peak, 450, 1, -3}, {S::Peak, 1800, 1.5, 3},
     {S::Peak, 3500, 2.5, 5}, {S::LowPass, 5200, 1.2}, {S::LowPass, 7500, 0.7}},
    {{S::HighPass, 45, 1.2}, {S::Peak, 80, 1.5, 3}, {S::Peak, 800, 0.9, -3}, {S::Peak, 2000, 1.2, 2},
     {S::LowPass, 3500, 0.8}, {S::LowPass, 6000, 0.6}},
    // the rotating speaker's closed cabinet
    {{S::HighPass, 60, 1.0}, {S::Peak, 200, 1.2, 3}, {S::Peak, 900, 1, 2}, {S::LowPass, 2800, 0.8},
     {S::LowPass, 4500, 0.6}},
};

// The microphone: far off loses presence and gains room; behind an open back
// the box booms and the highs go; at a bass cabinet's horn the highs return.
constexpr AnalogSection kFarMicrophone[kMicrophoneSections] = {
    {S::Peak, 250, 0.7, 2}, {S::Peak, 1200, 0.9, -3}, {S::LowPass, 3800, 0.7}};
constexpr AnalogSection kBackMicrophone[kMicrophoneSections] = {
    {S::Peak, 150, 1, 3}, {S::Peak, 4300, 1, -6}, {S::LowPass, 2400, 0.7}};
constexpr AnalogSection kHornMicrophone[kMicrophoneSections] = {{S::Peak, 3500, 0.8, 9}, {S::Peak, 7000, 1, 6}};

// Row of kFamilies whose variant 4 is a horn pick-up; for other families variant 4 is the back of
// the box.
constexpr int32_t kHornFamily = 5;

const AnalogSection* MicrophoneOf(const CabinetType& type)
{
    switch (type.variant) {
    case 3: return kFarMicrophone;
    case 4: return type.family == kHornFamily ? kHornMicrophone : kBackMicrophone;
    // Null means on axis: the speaker sections stand alone.
    default: return nullptr;
    }
}

// Numerator and denominator of H(s) in powers of s: {s^2, s, 1}, with s in
// rad/s.
struct AnalogCoefficients {
    double b[3] = {0.0, 0.0, 1.0};
    double a[3] = {0.0, 0.0, 1.0};
};

AnalogCoefficients AnalogOf(const AnalogSection& section)
{
    AnalogCoefficients c;
    // Every shape shares the denominator form s^2 + (w/Q)s + w^2; the numerator makes the
    // difference. s^2 alone passes the highs at unity, w^2 alone passes the lows at unity.
    const double w = 2.0 * std::numbers::pi * section.hertz;
    switch (section.shape) {
    case Shape::None: break;
    case Shape::HighPass:
        c.b[0] = 1.0, c.b[1] = 0.0, c.b[2] = 0.0;
        c.a[0] = 1.0, c.a[1] = w / section.q, c.a[2] = w * w;
        break;
    case Shape::LowPass:
        c.b[0] = 0.0, c.b[1] = 0.0, c.b[2] = w * w;
        c.a[0] = 1.0, c.a[1] = w / section.q, c.a[2] = w * w;
        break;
    case Shape::Peak: {
        // A is the square root of the linear peak gain, because it multiplies the numerator's
        // middle term and divides the denominator's. At the centre the s^2 and w^2 terms cancel,
        // leaving A^2: 6 dB gives A = 1.41 and a gain of 2, -6 dB a gain of one half.
        const double A = std::pow(10.0, section.decibels / 40.0);
        c.b[0] = 1.0, c.b[1] = w * A / section.q, c.b[2] = w * w;
        c.a[0] = 1.0, c.a[1] = w / (A * section.q), c.a[2] = w * w;
        break;
    }
    }
    return c;
}

// s = k (1 - 1/z) / (1 + 1/z).
CabinetSection Bilinear(const AnalogCoefficients& c, double k)
{
    // Both polynomials are multiplied by (1 + 1/z)^2 and collected by powers of 1/z, then divided
    // by a0 so that it need not be stored. The sums run in double because the terms can nearly
    // cancel; only the quotients are rounded to float.
    const double k2 = k * k;
    const double b0 = c.b[0] * k2 + c.b[1] * k + c.b[2];
    const double b1 = 2.0 * (c.b[2] - c.b[0] * k2);
    const double b2 = c.b[0] * k2 - c.b[1] * k + c.b[2];
    const double a0 = c.a[0] * k2 + c.a[1] * k + c.a[2];
    const double a1 = 2.0 * (c.a[2] - c.a[0] * k2);
    const double a2 = c.a[0] * k2 - c.a[1] * k + c.a[2];
    return {float(b0 / a0), float(b1 / a0), float(b2 / a0), float(a1 / a0), float(a2 / a0)};
}

double MagnitudeAt(const CabinetSection& s, double radians)
{
    // Evaluates the section on the unit circle, with z1 standing for 1/z. It reads the rounded
    // float coefficients, so the level matches what is stored.
    const std::complex<double> z1 = std::polar(1.0, -radians);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((double(s.b0) + double(s.b1) * z1 + double(s.b2) * z2) /
                    (1.0 + double(s.a1) * z1 + double(s.a2) * z2));
}

} // namespace cabinet_model

int32_t ClampCabinetIndex(int32_t index)
{
    return std::clamp(index, 0, kCabinetTypeCount - 1);
}

const CabinetType& CabinetTypeAt(int32_t index)
{
    using namespace cabinet_model;
    return kCabinetTypes[ClampCabinetIndex(index)];
}

CabinetDesign DesignCabinet(int32_t typeIndex, float sizeFactor, float sampleRate)
{
    using namespace cabinet_model;
    const CabinetType& type = CabinetTypeAt(typeIndex);
    // A larger k moves every corner down: a factor of 1.43 puts a 100 Hz corner near 70 Hz.
    // Corners are not prewarped, so high ones land below their table value even at factor 1; 8500
    // Hz at 44100 Hz comes out near 7640 Hz.
    const double k = 2.0 * double(sampleRate) * std::clamp(double(sizeFactor), 0.5, 2.0);
    CabinetDesign design;
    // Counts the sections filled without gaps; those after it keep their defaults and pass the
    // signal unchanged.
    int32_t used = 0;
    for (const AnalogSection& s : kFamilies[type.family])
        if (s.shape != Shape::None)
            design.sections[size_t(used++)] = Bilinear(AnalogOf(s), k);
    if (const AnalogSection* microphone = MicrophoneOf(type))
        for (int32_t i = 0; i < kMicrophoneSections; ++i)
            if (microphone[i].shape != Shape::None)
                design.sections[size_t(used++)] = Bilinear(AnalogOf(microphone[i]), k);
    // The loudest point of the audible band, on a grid of sixth octaves.
    double loudest = 0.0;
    // The 0.45 limit keeps the scan below half the sample rate: at 32000 Hz it stops at 14400 Hz
    // instead of 16000.
    for (double hertz = 40.0; hertz < std::min(16000.0, 0.45 * double(sampleRate)); hertz *= 1.122462) {
        const double radians = 2.0 * std::numbers::pi * hertz / double(sampleRate);
        double magnitude = 1.0;
        for (int32_t i = 0; i < used; ++i)
            magnitude *= MagnitudeAt(design.sections[size_t(i)], radians);
        loudest = std::max(loudest, magnitude);
    }
    // A peak magnitude of 2 gives a level of 0.5. If the rate is too low for even the 40 Hz point,
    // nothing was measured and the level stays 1.
    design.level = loudest > 0.0 ? float(1.0 / loudest) : 1.0f;
    return design;
}
