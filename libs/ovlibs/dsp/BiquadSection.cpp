/*
 * Computes the coefficients of pass, shelf and peaking filters from a frequency and the section's
 * sampleRate, which must be set before a design is called. Each design works out its shared terms,
 * builds a numerator and denominator, and mostly ends in setNormalised; the first-order high pass
 * writes its already divided values directly. The two peak designs differ only in how they reach
 * the bandwidth they hand to designPeak.
 */
#include "dsp/BiquadSection.h"

#include <cmath>
#include <numbers>

namespace OV::DSP::CSL {
namespace {

constexpr double kHalfLn2 = 0.34657359027997264;
// This is the double epsilon; peak frequencies or gains no larger than it count as zero.
constexpr double kTiny = 0x1p-52;

} // namespace

// The history is kept, and process() goes on recording samples, so a later design starts from real
// past values.
void BiquadSection::setPassThrough()
{
    b0 = 1.0;
    b1 = b2 = a1 = a2 = 0.0;
}

// process() has no a0 term, so everything is divided by it here; a0 must not be 0.
void BiquadSection::setNormalised(double nb0, double nb1, double nb2, double a0, double na1, double na2)
{
    b0 = nb0 / a0;
    b1 = nb1 / a0;
    b2 = nb2 / a0;
    a1 = na1 / a0;
    a2 = na2 / a0;
}

namespace {

// The pass sections' shared terms: cos w0 and alpha for a bandwidth in octaves.
struct PassTerms {
    double c;
    double alpha;
};

PassTerms passTerms(double frequency, double sampleRate, double bandwidthOctaves)
{
    const double w0 = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double s = std::sin(w0);
    // The factor w0 / s widens the bandwidth to offset the bilinear transform's squeeze towards
    // Nyquist. At frequency 0 it would be 0 / 0, which is why the callers return before this.
    return {std::cos(w0), s * std::sinh(kHalfLn2 * bandwidthOctaves * w0 / s)};
}

} // namespace

void BiquadSection::setHighPass(double frequency, double bandwidthOctaves)
{
    if (frequency == 0.0)
        return setPassThrough();
    const auto [c, alpha] = passTerms(frequency, sampleRate, bandwidthOctaves);
    // The numerator sums to 0, so DC is blocked, and at Nyquist the gain is 1.
    setNormalised((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

void BiquadSection::setLowPass(double frequency, double bandwidthOctaves)
{
    if (frequency == 0.0)
        return setPassThrough();
    const auto [c, alpha] = passTerms(frequency, sampleRate, bandwidthOctaves);
    // The mirror of the high pass: gain 1 at DC and 0 at Nyquist.
    setNormalised((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

void BiquadSection::setHighPassFirstOrder(double frequency)
{
    if (frequency == 0.0)
        return setPassThrough();
    // At a quarter of the sample rate k is 1, which gives b0 = 0.5, b1 = -0.5 and a1 = 0.
    const double k = std::tan(std::numbers::pi * frequency / sampleRate);
    b0 = 1.0 / (1.0 + k);
    b1 = -b0;
    b2 = 0.0;
    a1 = (k - 1.0) / (k + 1.0);
    a2 = 0.0;
}

namespace {

// The shelves' shared terms: cos w0, the gain A and the slope term T.
struct ShelfTerms {
    double c;
    double a;
    double t;
};

ShelfTerms shelfTerms(double frequency, double sampleRate, double gainDb, double slope)
{
    const double w0 = 2.0 * std::numbers::pi * frequency / sampleRate;
    // The divisor is 40 because the shelf's full gain is a squared: 20 dB gives a = 3.16 and a
    // gain of 10.
    const double a = std::pow(10.0, gainDb / 40.0);
    // The root needs a slope above 0 and not too steep for the gain; at slope 1 its argument is
    // simply 2a.
    return {std::cos(w0), a, std::sin(w0) * std::sqrt((a * a + 1.0) / slope - (a - 1.0) * (a - 1.0))};
}

} // namespace

void BiquadSection::setLowShelf(double frequency, double gainDb, double slope)
{
    if (frequency == 0.0)
        return setPassThrough();
    const auto [c, a, t] = shelfTerms(frequency, sampleRate, gainDb, slope);
    // At DC the gain is a squared, at Nyquist 1.
    setNormalised(a * ((a + 1.0) - (a - 1.0) * c + t), 2.0 * a * ((a - 1.0) - (a + 1.0) * c),
        a * ((a + 1.0) - (a - 1.0) * c - t), (a + 1.0) + (a - 1.0) * c + t, -2.0 * ((a - 1.0) + (a + 1.0) * c),
        (a + 1.0) + (a - 1.0) * c - t);
}

void BiquadSection::setHighShelf(double frequency, double gainDb, double slope)
{
    if (frequency == 0.0)
        return setPassThrough();
    const auto [c, a, t] = shelfTerms(frequency, sampleRate, gainDb, slope);
    // Here the ends are swapped: 1 at DC, a squared at Nyquist.
    setNormalised(a * ((a + 1.0) + (a - 1.0) * c + t), -2.0 * a * ((a - 1.0) + (a + 1.0) * c),
        a * ((a + 1.0) + (a - 1.0) * c - t), (a + 1.0) - (a - 1.0) * c + t, 2.0 * ((a - 1.0) - (a + 1.0) * c),
        (a + 1.0) - (a - 1.0) * c - t);
}

void BiquadSection::setPeak(double frequency, double gainDb, double q)
{
    // With no gain the differences in designPeak would all be 0 and its divisions 0 / 0.
    if (frequency <= kTiny || std::fabs(gainDb) <= kTiny)
        return setPassThrough();
    const double w0 = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double u = 1.0 / (2.0 * q);
    const double asinhU = std::log(u + std::sqrt(u * u + 1.0));
    // For low frequencies this comes close to w0 / q, so a q of 2 gives a bandwidth of about half
    // the centre frequency.
    designPeak(w0, gainDb, 2.0 * w0 * std::sinh(asinhU * std::sin(w0) / w0));
}

void BiquadSection::setPeakIterative(double frequency, double gainDb, double q)
{
    if (frequency <= kTiny || std::fabs(gainDb) <= kTiny)
        return setPassThrough();
    const double w0 = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double t = std::asinh(0.5 / q);
    const double u = std::tan(w0 / 2.0);
    const double s = std::sin(w0);
    double r = std::pow(2.0, t * w0 / s);
    const double k = std::pow(2.0, -2.0 * t);
    // Each pass takes the upper band edge from r, scales it by k to get the lower edge, and
    // derives r again. It settles where the edges' tangents are u * r and u / r, with the edges 2t
    // octaves apart. The count is fixed, without a test for convergence.
    for (int i = 0; i < 6; ++i)
        r = u / std::tan(std::atan(r * u) * k);
    // This is the distance between those two edges in radians.
    designPeak(w0, gainDb, 2.0 * std::atan(std::sinh(std::log(r)) * s));
}

// Orfanidis's peaking design with a prescribed Nyquist gain (1997).
void BiquadSection::designPeak(double w0, double gainDb, double dw)
{
    constexpr double pi2 = std::numbers::pi * std::numbers::pi;
    const double g2 = std::pow(10.0, gainDb / 10.0);
    const double gb2 = std::pow(10.0, gainDb / 20.0);
    // Absolute differences let cuts use the same formulas as boosts: at 20 dB g2 is 100 and gb2 is
    // 10, at -20 dB they are 0.01 and 0.1.
    const double f = std::fabs(g2 - gb2);
    const double g00 = std::fabs(g2 - 1.0);
    const double f00 = std::fabs(gb2 - 1.0);
    const double detune = (w0 * w0 - pi2) * (w0 * w0 - pi2);
    // The squared gain at Nyquist: near 1 for a narrow peak far below it, and rising towards g2 as
    // w0 nears pi.
    const double g1sq = (g2 * pi2 * dw * dw * f00 / f + detune) / (pi2 * dw * dw * f00 / f + detune);
    const double g1 = std::sqrt(g1sq);
    const double g11 = std::fabs(g2 - g1sq);
    const double f11 = std::fabs(gb2 - g1sq);
    const double g01 = std::fabs(g2 - g1);
    const double f01 = std::fabs(gb2 - g1);
    const double tanHalf = std::tan(w0 / 2.0);
    const double w2 = std::sqrt(g11 / g00) * tanHalf * tanHalf;
    const double bigDw = (1.0 + std::sqrt(f00 / f11) * w2) * std::tan(dw / 2.0);
    const double c = f11 * bigDw * bigDw - 2.0 * w2 * (f01 - std::sqrt(f00 * f11));
    const double d = 2.0 * w2 * (g01 - std::sqrt(g00 * g11));
    const double aCoef = std::sqrt((c + d) / f);
    const double bCoef = std::sqrt((g2 * c + gb2 * d) / f);
    // The gain comes out as exactly 1 at DC and g1 at Nyquist.
    setNormalised(g1 + w2 + bCoef, -2.0 * (g1 - w2), g1 + w2 - bCoef, 1.0 + w2 + aCoef, -2.0 * (1.0 - w2),
        1.0 + w2 - aCoef);
}

} // namespace OV::DSP::CSL
