// The parametric equalisers: the frequency curve and its inverse, band set-up,
// the heard response of each class measured from rendered impulses against a
// double-precision design, the display response, pass-through, smoothing,
// modulation timing, limits, non-finite input, tails and rate changes; the
// section response of the display and the legacy reverb's level.

#include "FilterTestSupport.h"

#include "engine/filters/ProductVariant.h"
#include "engine/effects/reverbs/BEffectReverb.h"
#include "engine/filters/BEQBands.h"
#include "engine/filters/EqualizerResponse.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace eq_test {

using namespace filter_test;

constexpr double kPi = std::numbers::pi;
// One cycle is 592 frames, or 18.5 ticks, so the block edges fall at other places within a tick on
// the next cycle.
constexpr int32_t kOddBlocks[] = {1, 17, 33, 100, 441};

// --- The reference, from the bands' formulas, in double where they allow it.

// The engine's fast 2^x, single precision by definition.
double RefFastExp2(float y)
{
    // Writes y + 127 into the exponent and mantissa bits, with a parabola correcting the straight
    // line between powers of two. It is exact at whole y: 3 gives 8. At a fraction of 0.5 the
    // mantissa is 1.4151 instead of 1.4142. Float arithmetic is needed to reproduce the engine's
    // rounding.
    const float f = y - std::floor(y);
    const float scaled = (y + 127.0f - (f - f * f) * 0.33971f) * 8388608.0f;
    return std::bit_cast<float>(static_cast<int32_t>(scaled));
}

double RefCurve(double n)
{
    // At n = 0.5 the power is about 21.7 and v about 0.044, which gives some 903 Hz. At n = 1 v
    // passes 1 slightly, and the clamp makes the top exactly 20000 Hz.
    const double v = (RefFastExp2(static_cast<float>(8.8826065 * n)) - 1.0) * 0.0021335112;
    return 20.0 + 19980.0 * std::clamp(v, 0.0, 1.0);
}

double RefInverse(double hz)
{
    const float x = static_cast<float>(std::clamp((hz - 20.0) * 5.005005e-5, 0.0, 1.0));
    const float v = x * 468.71094f + 1.0f;
    // Reads log2 from the float's bits: exponent plus linear mantissa, the reverse of RefFastExp2.
    // The term in m - m^2 below corrects the line between powers of two and vanishes at them; v =
    // 4 gives b = 2 and n = 0.2252.
    const double b = std::bit_cast<int32_t>(v) / 8388608.0 - 127.0;
    const double m = b - std::floor(b);
    return (m - m * m) * 0.039020866 + b * 0.11257956;
}

// One second-order section with its leading denominator coefficient scaled to 1. The feedback
// signs here are opposite to those in BEQBand, which stores f1 and f2 negated.
struct Section {
    double b0, b1, b2, a1, a2; // denominator 1 + a1 z^-1 + a2 z^-2

    std::complex<double> At(double hz, double rate) const
    {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / rate);
        return (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1);
    }
};

// Normalised frequency, bandwidth and gain of a band at a rate.
Section RefDesign(double n, double w, double g, double rate)
{
    // The centre stops at 0.49 of the rate. Beyond half the rate the sine would change sign, and
    // with it alpha, which must stay positive for a stable section.
    const double omega = 2.0 * kPi * std::min(RefCurve(n) / rate, 0.49);
    // a is the square root of the centre gain: the section gives a^2 there, so g = 1 means a = 8
    // and a gain of 64.
    const double a = RefFastExp2(static_cast<float>(3.0 * std::clamp(g, -1.0, 1.0)));
    // c is 2 to the bandwidth in octaves: w = 0 gives a third of an octave, w = 1 three octaves.
    // It stays above 1, so c - 1/c is positive.
    const double c = std::pow(2.0, 8.0 / 3.0 * w + 1.0 / 3.0);
    const double alpha = std::sin(omega) * 0.5 * (c - 1.0 / c);
    const double d = 1.0 / (alpha / a + 1.0);
    // The two middle coefficients are equal, and with a = 1 the numerator equals the denominator,
    // so zero gain is the identity. At DC both sums are equal for any a, which keeps the level at
    // 0 dB there.
    return {(1.0 + alpha * a) * d, -2.0 * std::cos(omega) * d, (1.0 - alpha * a) * d, -2.0 * std::cos(omega) * d,
            -(alpha / a - 1.0) * d};
}

// A band in the units SetBand takes. The gain runs from -18 to 18 but is not the level in dB: 18
// makes the centre 64 times louder, about 36.1 dB.
struct BandSetting {
    double hz, octaves, gain;

    double Normalized() const { return std::clamp(RefInverse(hz), 0.0, 1.0); }
    // Undoes the bandwidth formula in RefDesign: 1 octave gives 0.25, 3 octaves give 1, and
    // anything from a third of an octave down gives 0.
    double Width() const { return std::clamp((octaves - 1.0 / 3.0) * 0.375, 0.0, 1.0); }
    double Gain() const { return std::clamp(gain / 18.0, -1.0, 1.0); }
    // The first render after a reset sets the band again from its targets,
    // through the curve and its inverse.
    double RenderedNormalized() const { return std::clamp(RefInverse(RefCurve(Normalized())), 0.0, 1.0); }
    // The frequency the rendered band really sits at. It differs slightly from hz, because the
    // curve and its inverse are approximations, so measurements at a band's centre must use this
    // one.
    double CentreHz() const { return RefCurve(RenderedNormalized()); }
    Section Design(double rate) const { return RefDesign(RenderedNormalized(), Width(), Gain(), rate); }
};

double Db(double magnitude)
{
    return 20.0 * std::log10(magnitude);
}

// --- Rendering.

struct Rig {
    std::unique_ptr<BlockBuffers> buffers = std::make_unique<BlockBuffers>();
    std::unique_ptr<BRenderThreadArea> context = MakeRenderContext();
};

template <int N>
void Configure(BFilterBase_MEQ<N>& eq, float rate, const BandSetting* settings)
{
    // The rate goes first because SetBand computes the coefficients at once. settings must hold at
    // least N entries; the tests pass the three of kBands also for one or two bands.
    eq.SetValue(rate);
    for (int32_t b = 0; b < N; ++b)
        eq.SetBand(b, static_cast<float>(settings[b].hz), static_cast<float>(settings[b].octaves),
                   static_cast<float>(settings[b].gain));
}

// Runs `input` through the filter in place on every channel, in blocks
// cycling through the odd lengths; every channel must come out as channel 0
// (each has its own state). Returns channel 0.
std::vector<float> Render(BEffectBase& filter, Rig& rig, const std::vector<float>& input, int32_t channels = 2)
{
    std::vector<float> out;
    out.reserve(input.size());
    size_t position = 0;
    // The block counter starts again with each call, so two renders of the same length are split
    // in the same way. Tests comparing two filters bit by bit rely on this.
    for (int32_t block = 0; position < input.size(); ++block)
    {
        const int32_t frames =
            static_cast<int32_t>(std::min<size_t>(kOddBlocks[block % 5], input.size() - position));
        rig.buffers->WireInPlace(filter, channels, frames);
        for (int32_t ch = 0; ch < channels; ++ch)
            std::copy_n(input.data() + position, frames, rig.buffers->samples[ch]);
        filter.ProcessBlock(*rig.context, true);
        for (int32_t ch = 1; ch < channels; ++ch)
            for (int32_t i = 0; i < frames; ++i)
            {
                const float a = rig.buffers->samples[0][i];
                const float b = rig.buffers->samples[ch][i];
                // NaN is unequal to itself, so two NaN samples are accepted as a match explicitly.
                // The renders of spoiled input need that.
                EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b)))
                    << "channel " << ch << " frame " << position + i;
            }
        // The output is taken out before the next round overwrites the buffers, since the filter
        // works in place.
        out.insert(out.end(), rig.buffers->samples[0], rig.buffers->samples[0] + frames);
        position += static_cast<size_t>(frames);
    }
    return out;
}

// The amplitude is 1, so the spectrum of the output is the response itself with nothing to divide
// out. frames must be at least 1.
std::vector<float> Impulse(size_t frames)
{
    std::vector<float> x(frames, 0.0f);
    x[0] = 1.0f;
    return x;
}

// DFT of a decayed impulse response at one frequency.
std::complex<double> Spectrum(const std::vector<float>& h, double hz, double rate)
{
    // The response must have died away within h; a tail that is cut off would bend the result. The
    // rotating factor is only multiplied on, which in double precision stays accurate enough over
    // the 32768 frames used here.
    std::complex<double> sum = 0.0;
    const std::complex<double> step = std::polar(1.0, -2.0 * kPi * hz / rate);
    std::complex<double> z = 1.0;
    for (float v : h)
    {
        sum += static_cast<double>(v) * z;
        z *= step;
    }
    return sum;
}

// Deterministic noise in -1..1.
std::vector<float> Noise(size_t frames, uint32_t seed = 12345)
{
    std::vector<float> x(frames);
    for (float& v : x)
    {
        // The unsigned product wraps modulo 2^32, which is well defined, so each seed gives the
        // same sequence everywhere. Reading the bits as signed centres the noise on zero.
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
    }
    return x;
}

// --- The frequency curve.

TEST(EqFrequencyCurve, MapsTheEndsExactlyAndFollowsTheExponentialBetween)
{
    EXPECT_EQ(EqNormalizedToFrequency(0.0f), 20.0f);
    // The inner value passes 1 at the top and is clamped.
    EXPECT_EQ(EqNormalizedToFrequency(1.0f), 20000.0f);
    EXPECT_NEAR(EqNormalizedToFrequency(0.5f), 903.0, 1.5);
    for (int32_t k = 0; k <= 20; ++k)
    {
        const double n = k / 20.0;
        const double exact = 20.0 + 19980.0 * std::min((std::exp2(8.8826065 * n) - 1.0) * 0.0021335112, 1.0);
        // The fast 2^x is within 0.3 % of the exponential.
        const double tolerance = 0.003 * 19980.0 * 0.0021335112 * std::exp2(8.8826065 * n) + 0.01;
        EXPECT_NEAR(EqNormalizedToFrequency(static_cast<float>(n)), exact, tolerance) << n;
        // Much tighter than the check against the true exponential, because the reference uses the
        // same fast power of two as the engine.
        EXPECT_NEAR(EqNormalizedToFrequency(static_cast<float>(n)), RefCurve(n), 1e-3 * RefCurve(n)) << n;
        // The inverse undoes the curve within its own approximation.
        EXPECT_NEAR(EqFrequencyToNormalized(EqNormalizedToFrequency(static_cast<float>(n))), n, 1.5e-3) << n;
    }
}

TEST(EqFrequencyCurve, InverseClampsOutsideTheRangeAndTheDrumSamplerStopsShortOfTheTop)
{
    const struct {
        float hz;
        double normalized;
        double tolerance;
    } cases[] = {{20.0f, 0.0, 0.0},       {5.0f, 0.0, 0.0},      {-1e9f, 0.0, 0.0},
                 {std::nanf(""), 0.0, 0.0}, {20000.0f, 1.0, 2e-3}, {1e9f, 1.0, 2e-3}};
    for (const auto& c : cases)
        EXPECT_NEAR(EqFrequencyToNormalized(c.hz), c.normalized, c.tolerance) << c.hz;
    // Exact equality: the input is limited before the curve is inverted, so any frequency above
    // the range takes the same path as 20000 Hz.
    EXPECT_EQ(EqFrequencyToNormalized(1e9f), EqFrequencyToNormalized(20000.0f));

    // The product variant is shared by the whole process. It is restored at the end, and the
    // checks between are EXPECT, which do not leave the function, so a failure here cannot change
    // the curve for later tests.
    const int32_t saved = GetProductVariant();
    SetProductVariant(1);
    // Left unclamped, unlike in RefCurve: v is about 1.007 at the top, so the drum variant ends
    // near 19999.9 Hz.
    const double v = (RefFastExp2(8.8826065f) - 1.0) * 0.0021335112;
    EXPECT_NEAR(EqNormalizedToFrequency(1.0f), 20000.0 - 0.1 * v, 1e-3);
    EXPECT_NEAR(EqNormalizedToFrequency(1.0f), 19999.9, 0.01);
    EXPECT_EQ(EqNormalizedToFrequency(0.0f), 20.0f);
    SetProductVariant(saved);
}

// --- Band set-up.

void ExpectCoefficients(const BEQBand& band, const Section& s, const char* what)
{
    // A boost can lift b0 well above 1, and the float error grows with it, so the numerator
    // tolerance scales. The denominator coefficients stay within 2 and keep a fixed one.
    const double scale = std::max({1.0, std::fabs(s.b0), std::fabs(s.b2)});
    EXPECT_NEAR(band.b0, s.b0, 2e-6 * scale) << what;
    EXPECT_NEAR(band.b1, s.b1, 2e-6 * scale) << what;
    EXPECT_NEAR(band.b2, s.b2, 2e-6 * scale) << what;
    EXPECT_NEAR(band.f1, -s.a1, 2e-6) << what;
    EXPECT_NEAR(band.f2, -s.a2, 2e-6) << what;
}

TEST(EqSetBand, StoresClampedNormalisedValuesAndTheirCoefficientsAtOnce)
{
    const struct {
        float hz, octaves, gain;
        double frequency, width, gain01, tolerance;
    } cases[] = {
        {20.0f, 1.0f / 3.0f, 0.0f, 0.0, 0.0, 0.0, 0.0},
        {20000.0f, 3.0f, 18.0f, 1.0, 1.0, 1.0, 2e-3},
        {1000.0f, 1.0f, -9.0f, RefInverse(1000.0), 0.25, -0.5, 1e-6},
        // Beyond the ranges: clamped, never rejected.
        {1.0f, 0.01f, -40.0f, 0.0, 0.0, -1.0, 0.0},
        {1e6f, 12.0f, 40.0f, 1.0, 1.0, 1.0, 2e-3},
        {std::nanf(""), std::nanf(""), std::nanf(""), 0.0, 0.0, -1.0, 0.0},
    };
    for (const auto& c : cases)
    {
        BEQ1Band eq;
        eq.SetValue(48000.0f);
        eq.SetBand(0, c.hz, c.octaves, c.gain);
        const BEQBand& band = eq.bands[0];
        EXPECT_NEAR(band.coefFrequency, c.frequency, c.tolerance) << c.hz;
        EXPECT_NEAR(band.bandwidth, c.width, 1e-6) << c.octaves;
        EXPECT_NEAR(band.coefGain, c.gain01, 1e-6) << c.gain;
        EXPECT_EQ(band.frequencyTarget, band.coefFrequency);
        EXPECT_EQ(band.gainTarget, band.coefGain);
        // The render moves the smoothed values; SetBand leaves them.
        EXPECT_EQ(band.frequencyCurrent, 0.0f);
        EXPECT_EQ(band.gainCurrent, 0.0f);
        // The reference is fed the values the band stored, not the requested ones. An error of the
        // frequency curve therefore cannot hide or cause a coefficient error.
        ExpectCoefficients(band, RefDesign(band.coefFrequency, band.bandwidth, band.coefGain, 48000.0), "SetBand");
    }
}

TEST(EqSetBand, ZeroGainIsTheIdentityAndOtherBandIndexesAreIgnored)
{
    BEQ2Band eq;
    eq.SetValue(44100.0f);
    eq.SetBand(1, 2500.0f, 0.7f, 0.0f);
    const BEQBand& band = eq.bands[1];
    EXPECT_EQ(band.b0, 1.0f);
    // Exact equality of numerator and denominator, not just closeness, is what makes the band a
    // true identity and lets it count as inactive.
    EXPECT_EQ(band.b1, -band.f1);
    EXPECT_EQ(band.b2, -band.f2);
    EXPECT_FALSE(band.IsActive());

    for (int32_t index : {-1, 2, 1000})
    {
        eq.SetBand(index, 100.0f, 2.0f, 12.0f);
        // 12 / 18 is the gain the refused call would have stored. Checking both bands also catches
        // an index that was wrapped or clamped into the range.
        for (const BEQBand& b : eq.bands)
            EXPECT_NE(b.coefGain, 12.0f / 18.0f) << index;
    }
}

TEST(EqSetNormalized, TakesOnlyTheMaskedComponentsAndRecomputesForAnyOfThem)
{
    // Bit 1 selects the frequency, 2 the bandwidth and 4 the gain. Mask 3 changes the first two,
    // mask 7 all of them, and mask 0 must leave the band as it was.
    for (uint32_t mask : {0u, 1u, 2u, 4u, 3u, 7u})
    {
        BEQBand band;
        band.sampleRate = 96000.0f;
        band.SetNormalized(0.3f, 0.4f, 0.5f, 7);
        const float before[] = {band.b0, band.b1, band.b2, band.f1, band.f2};
        band.SetNormalized(0.9f, 0.8f, -0.7f, mask);
        // The float literals are widened on purpose: the band stores floats, and a double 0.9
        // would not compare equal after the round trip.
        const double n = (mask & 1) != 0 ? 0.9f : 0.3f;
        const double w = (mask & 2) != 0 ? 0.8f : 0.4f;
        const double g = (mask & 4) != 0 ? -0.7f : 0.5f;
        EXPECT_EQ(band.coefFrequency, static_cast<float>(n)) << mask;
        EXPECT_EQ(band.bandwidth, static_cast<float>(w)) << mask;
        EXPECT_EQ(band.coefGain, static_cast<float>(g)) << mask;
        if (mask == 0)
        {
            EXPECT_EQ(band.b0, before[0]);
        }
        ExpectCoefficients(band, RefDesign(n, w, g, 96000.0), "SetNormalized");
    }
    BEQBand band;
    band.SetNormalized(2.0f, -1.0f, 5.0f, 7);
    EXPECT_EQ(band.coefFrequency, 1.0f);
    EXPECT_EQ(band.bandwidth, 0.0f);
    EXPECT_EQ(band.coefGain, 1.0f);
}

TEST(EqBandChecks, AllBandsFlaggedNeedsEveryHoldAndMovingHasItsTwoThresholds)
{
    BEQ3Band eq;
    for (BEQBand& band : eq.bands)
        band.frequencyHold = band.bandwidthHold = band.gainHold = 1;
    EXPECT_TRUE(eq.AllBandsFlagged());
    for (int32_t b = 0; b < 3; ++b)
        for (uint8_t BEQBand::*hold : {&BEQBand::frequencyHold, &BEQBand::bandwidthHold, &BEQBand::gainHold})
        {
            // Clears one of the nine hold flags at a time and sets it again, so each flag alone is
            // shown to be enough to fail the check.
            eq.bands[b].*hold = 0;
            EXPECT_FALSE(eq.AllBandsFlagged()) << b;
            eq.bands[b].*hold = 1;
        }

    // The limits lie at 1e-4 for the frequency and 1e-5 for the gain. The offsets stay 10 to 20 %
    // away from them, so float rounding around 0.5 cannot tip a case.
    const struct {
        float frequencyOffset, gainOffset;
        bool moving;
    } cases[] = {{0.0f, 0.0f, false},  {0.9e-4f, 0.0f, false}, {1.2e-4f, 0.0f, true}, {-1.2e-4f, 0.0f, true},
                 {0.0f, 0.9e-5f, false}, {0.0f, 1.2e-5f, true},  {0.0f, -1.2e-5f, true}};
    for (const auto& c : cases)
        for (int32_t b = 0; b < 3; ++b)
        {
            BEQ3Band fresh;
            // The bands start with targets and smoothed values equal, so only the offset given to
            // the one band under test can make the equaliser count as moving.
            for (BEQBand& band : fresh.bands)
                band.frequencyTarget = band.frequencyCurrent = band.gainTarget = band.gainCurrent = 0.5f;
            fresh.bands[b].frequencyTarget += c.frequencyOffset;
            fresh.bands[b].gainTarget += c.gainOffset;
            EXPECT_EQ(fresh.AnyBandMoving(), c.moving) << b << " " << c.frequencyOffset << " " << c.gainOffset;
        }
}

// --- What is heard.

const BandSetting kBands[] = {{1000.0, 1.0, 12.0}, {300.0, 2.0, -9.0}, {5000.0, 0.5, 6.0}};
// About 0.74 s at 44100 Hz and 0.34 s at 96000 Hz. The impulse response has to fade out within it,
// because Spectrum sums only these frames.
constexpr size_t kResponseFrames = 32768;

struct ResponseCase {
    int32_t bands;
    float rate;
};

class EqResponse : public ::testing::TestWithParam<ResponseCase> {
protected:
    // The number of bands is a template argument of the equaliser, so the run-time case is turned
    // into one of three instances by the switch in the test body.
    template <int N>
    void Check()
    {
        const double rate = GetParam().rate;
        BFilterBase_MEQ<N> eq;
        Configure(eq, GetParam().rate, kBands);
        Rig rig;
        const std::vector<float> h = Render(eq, rig, Impulse(kResponseFrames));
        // Bands run one after another, so the expected response is the product of the sections.
        // The argument named at is used both to design them and to evaluate them.
        const auto design = [&](double hz, double at) {
            std::complex<double> product = 1.0;
            for (int32_t b = 0; b < N; ++b)
                product *= kBands[b].Design(at).At(hz, at);
            return std::abs(product);
        };
        // Besides each band's centre, half and double it are measured, where the slopes show a
        // wrong bandwidth. DC and 0.48 of the rate cover the two ends.
        std::vector<double> points = {0.0, 0.48 * rate};
        for (int32_t b = 0; b < N; ++b)
            for (double factor : {0.5, 1.0, 2.0})
                points.push_back(kBands[b].CentreHz() * factor);
        for (double hz : points)
            EXPECT_NEAR(Db(std::abs(Spectrum(h, hz, rate))), Db(design(hz, rate)), 0.01) << hz << " Hz";

        // The display evaluates the present sections as if the rate were 44.1 kHz.
        constexpr int32_t kCount = 96;
        double display[kCount];
        eq.GetMagnitudeResponse(display, kCount);
        for (int32_t k = 0; k < kCount; ++k)
        {
            const double hz = std::exp2(4.4285 + 10.0 * k / kCount);
            std::complex<double> product = 1.0;
            for (int32_t b = 0; b < N; ++b)
                product *= kBands[b].Design(rate).At(hz, 44100.0);
            EXPECT_NEAR(Db(display[k]), Db(std::abs(product)), 0.01) << hz << " Hz";
            // Only at 44.1 kHz do the displayed and the heard curve share a frequency axis. At 96
            // kHz a band heard at 1000 Hz is drawn near 459 Hz, so comparing the two there would
            // fail.
            if (rate == 44100.0)
            {
                EXPECT_NEAR(Db(display[k]), Db(std::abs(Spectrum(h, hz, rate))), 0.01) << hz << " Hz";
            }
        }
    }
};

TEST_P(EqResponse, RenderedImpulseAndDisplayFollowTheBandDesign)
{
    switch (GetParam().bands)
    {
    case 1: Check<1>(); break;
    case 2: Check<2>(); break;
    default: Check<3>(); break;
    }
}

std::vector<ResponseCase> ResponseCases()
{
    std::vector<ResponseCase> cases;
    for (int32_t bands : {1, 2, 3})
        for (float rate : {44100.0f, 48000.0f, 96000.0f})
            cases.push_back({bands, rate});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(ClassesAndRates, EqResponse, ::testing::ValuesIn(ResponseCases()),
                         [](const auto& info) {
                             // Each case needs its own name of letters and digits, such as
                             // 2Band48000, so the rate is printed as a whole number.
                             return std::to_string(info.param.bands) + "Band" +
                                    std::to_string(static_cast<int>(info.param.rate));
                         });

TEST(EqGain, FullGainIs64TimesAtTheCentreAndFullCutOneSixtyFourth)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
        for (double gain : {18.0, -18.0})
        {
            const BandSetting band{1000.0, 1.0, gain};
            BEQ1Band eq;
            Configure(eq, rate, &band);
            Rig rig;
            const std::vector<float> h = Render(eq, rig, Impulse(kResponseFrames));
            const double measured = std::abs(Spectrum(h, band.CentreHz(), rate));
            // The section's centre gain is a^2 with a = 8 or 1/8, so about +36.1 or -36.1 dB.
            EXPECT_NEAR(Db(measured), Db(gain > 0 ? 64.0 : 1.0 / 64.0), 0.01) << rate << " " << gain;
            // Far from the band the level is untouched.
            EXPECT_NEAR(Db(std::abs(Spectrum(h, 0.0, rate))), 0.0, 0.01) << rate << " " << gain;
        }
}

TEST(EqGain, ACentreAbove049OfTheRateSitsAt049)
{
    const BandSetting band{15000.0, 1.0, 18.0};
    BEQ1Band eq;
    Configure(eq, 22050.0f, &band);
    // Makes sure the case still tests the limit: 15000 / 22050 is 0.68, so the band has to sit at
    // 10804.5 Hz instead.
    ASSERT_GT(band.CentreHz() / 22050.0, 0.49);
    Rig rig;
    const std::vector<float> h = Render(eq, rig, Impulse(kResponseFrames));
    EXPECT_NEAR(Db(std::abs(Spectrum(h, 0.49 * 22050.0, 22050.0))), Db(64.0), 0.01);
}

TEST(EqPassThrough, AllGainsZeroCopyTheInputExactlyAlsoWhenAdding)
{
    const std::vector<float> input = Noise(1024);
    for (int32_t channels : {2, 16})
        for (bool overwrite : {true, false})
        {
            BEQ3Band eq;
            const BandSetting flat[] = {{100.0, 1.0, 0.0}, {1000.0, 2.0, 0.0}, {9000.0, 3.0, 0.0}};
            Configure(eq, 48000.0f, flat);
            // Input and output are separate here because adding can only be told from overwriting
            // when the earlier output is known.
            auto in = std::make_unique<BlockBuffers>();
            auto out = std::make_unique<BlockBuffers>();
            eq.SetChannelCount(channels);
            // All 16 buffers are wired even when only 2 channels are in use, so that writing to an
            // unused channel would be seen.
            for (int32_t ch = 0; ch < 16; ++ch)
            {
                eq.SetInputBuffer(in->samples[ch], ch);
                eq.SetOutputBuffer(out->samples[ch], ch);
            }
            auto context = MakeRenderContext();
            size_t position = 0;
            for (int32_t block = 0; position < input.size(); ++block)
            {
                const int32_t frames =
                    static_cast<int32_t>(std::min<size_t>(kOddBlocks[block % 5], input.size() - position));
                for (int32_t ch = 0; ch < 16; ++ch)
                    for (int32_t i = 0; i < frames; ++i)
                    {
                        // Each channel gets the noise shifted by 7 more frames, and below its own
                        // output level, so swapped channels cannot pass.
                        in->samples[ch][i] = input[(position + i + 7 * ch) % input.size()];
                        out->samples[ch][i] = 0.25f * static_cast<float>(ch + 1);
                    }
                eq.SetBlockSize(frames);
                eq.ProcessBlock(*context, overwrite);
                for (int32_t ch = 0; ch < 16; ++ch)
                    for (int32_t i = 0; i < frames; ++i)
                    {
                        const float previous = 0.25f * static_cast<float>(ch + 1);
                        // Unused channels keep their earlier content, overwriting gives the input,
                        // and adding gives the sum. With one float addition on each side the
                        // results can be compared exactly.
                        const float expected = ch >= channels ? previous
                                               : overwrite    ? in->samples[ch][i]
                                                              : previous + in->samples[ch][i];
                        ASSERT_EQ(out->samples[ch][i], expected)
                            << channels << " channels, overwrite " << overwrite << ", channel " << ch;
                    }
                position += static_cast<size_t>(frames);
            }
        }
}

TEST(EqPassThrough, InPlaceWithEveryBandIdleLeavesTheBuffer)
{
    BEQ2Band eq;
    const BandSetting flat[] = {{100.0, 1.0, 0.0}, {1000.0, 2.0, 0.0}};
    Configure(eq, 44100.0f, flat);
    Rig rig;
    const std::vector<float> input = Noise(2000);
    // Compares each sample for equality; filtering with coefficients that are merely close to the
    // identity would not pass.
    EXPECT_EQ(Render(eq, rig, input), input);
}

TEST(EqSmoothing, AFrequencyStepSettlesByOnePercentPerSpan)
{
    const BandSetting band{200.0, 1.0, 12.0};
    BEQ1Band eq;
    Configure(eq, 44100.0f, &band);
    Rig rig;
    // The first render after a reset takes the targets over at once. It must be out of the way
    // before the step, or the new target would be reached without any smoothing.
    Render(eq, rig, std::vector<float>(100, 0.0f));
    eq.bands[0].frequencyTarget = eq.bands[0].frequencyCurrent + 0.5f;
    // Spans end at the 32-frame ticks (the first at once) and at block ends;
    // each closes 1 % of the distance left until it is within 1e-4.
    constexpr int32_t kBlock = 100;
    double expected = 0.5;
    int32_t expectedSettle = -1;
    int32_t settledAt = -1;
    for (int32_t frame = 0; frame < 300 * kBlock && settledAt < 0; frame += kBlock)
    {
        if (expected <= 1e-4 && expectedSettle < 0)
            expectedSettle = frame;
        // Frames 100 to 199 are cut at 128, 160 and 192, so that block has 4 spans. The distance
        // shrinks once per span, not per frame, so the count decides the speed.
        const int32_t spans = (frame % 32 == 0 ? 1 : 0) + (frame + kBlock - 1) / 32 - frame / 32 + 1;
        for (int32_t k = 0; k < spans; ++k)
            if (expected > 1e-4)
                expected *= 0.99;
        rig.buffers->WireInPlace(eq, 2, kBlock);
        eq.ProcessBlock(*rig.context, true);
        const double left = eq.bands[0].frequencyTarget - eq.bands[0].frequencyCurrent;
        // The test takes ringing at 0 as the end of the glide. From 0.5 down to 1e-4 takes about
        // 848 steps, some 200 blocks, well within the 300 the loop allows.
        if (eq.ringing == 0)
            settledAt = frame;
        else
            ASSERT_NEAR(left, expected, 0.01 * expected + 1e-5) << "frame " << frame;
    }
    ASSERT_GT(expectedSettle, 0);
    // The model and the filter look at the limit once per block, so they may differ by one block
    // but no more.
    EXPECT_NEAR(settledAt, expectedSettle, kBlock);
    // The last recomputation used the smoothed value.
    EXPECT_NEAR(eq.bands[0].coefFrequency, eq.bands[0].frequencyTarget, 1e-4);
}

TEST(EqModulation, ArrayValueKTakesFrames32kOnAfterAReset)
{
    const BandSetting band{1000.0, 1.0, 0.0};
    float gains[BRenderThreadArea::kControlValues] = {};
    // Value k applies from frame 32 k on, so the first raised value, k = 2, begins at frame 64.
    for (int32_t k = 2; k < BRenderThreadArea::kControlValues; ++k)
        gains[k] = 1.0f;
    // Only b0 is needed: with an empty state the first output of a section is b0 times the
    // impulse.
    const double boosted = RefDesign(band.RenderedNormalized(), band.Width(), 1.0, 48000.0).b0;
    // An impulse at frame 63 meets the flat band, one at frame 64 the boosted one.
    for (int32_t at : {63, 64})
    {
        BEQ1Band eq;
        Configure(eq, 48000.0f, &band);
        eq.bands[0].gainModulation = gains;
        Rig rig;
        rig.buffers->WireInPlace(eq, 1, 100);
        rig.buffers->samples[0][at] = 1.0f;
        eq.ProcessBlock(*rig.context, true);
        EXPECT_EQ(rig.buffers->samples[0][at - 1], 0.0f);
        // Frame 64 must have the full boost at once; a gain closing 1 % of the way per span would
        // fall far short of it.
        EXPECT_NEAR(rig.buffers->samples[0][at], at == 63 ? 1.0 : boosted, 1e-5) << at;
        EXPECT_EQ(eq.bands[0].gainTarget, 1.0f);
    }
}

TEST(EqLimits, SettingsAtAndBeyondTheirEndsStayFiniteAndBounded)
{
    const float nan = std::nanf("");
    const BandSetting cases[][3] = {
        {{20.0, 1.0 / 3.0, 18.0}, {20.0, 1.0 / 3.0, 18.0}, {20.0, 1.0 / 3.0, 18.0}},
        {{20000.0, 3.0, 18.0}, {20000.0, 3.0, 18.0}, {20000.0, 3.0, 18.0}},
        {{20000.0, 1.0 / 3.0, 18.0}, {20.0, 3.0, -18.0}, {1000.0, 3.0, 18.0}},
        {{0.0, 0.0, -100.0}, {1e7, 100.0, 100.0}, {-5.0, -3.0, 1e9}},
        {{nan, nan, nan}, {1000.0, nan, 18.0}, {nan, 1.0, -18.0}},
    };
    const std::vector<float> input = Noise(4096);
    // Rates no host gives must not make a band unstable either.
    for (float rate : {22050.0f, 44100.0f, 96000.0f, 192000.0f, 0.0f, -48000.0f, std::nanf("")})
        for (const auto& settings : cases)
        {
            BEQ3Band eq;
            Configure(eq, rate, settings);
            Rig rig;
            // The limit checked below is 8 * 64^3, about 2.1 million. A NaN fails that comparison
            // too, so no separate test for finite output is needed.
            const std::vector<float> out = Render(eq, rig, input);
            // Each band lifts by at most 64, a transient by a little more.
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_LE(std::fabs(out[i]), 8.0 * 64.0 * 64.0 * 64.0) << rate << " frame " << i;
            // The response must be above zero as well as finite, since a zero would become minus
            // infinity in decibels.
            double display[64];
            eq.GetMagnitudeResponse(display, 64);
            for (double v : display)
                ASSERT_TRUE(std::isfinite(v) && v > 0.0) << rate;
        }
}

TEST(EqRobustness, ANonFiniteBlockLeavesNothingInTheStateForTheNextBlock)
{
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()})
    {
        BEQ3Band eq;
        BEQ3Band clean;
        Configure(eq, 44100.0f, kBands);
        Configure(clean, 44100.0f, kBands);
        Rig rig;
        Rig cleanRig;
        // The odd block lengths put frame 200 in the last block, with finite
        // frames after it.
        std::vector<float> poisoned = Noise(441);
        // The first four blocks cover frames 0 to 150, so frame 200 falls into the fifth, which
        // runs from 151 to 440.
        poisoned[200] = bad;
        Render(eq, rig, poisoned);
        // The second equaliser renders the same number of silent frames, so both stand at the same
        // point within a tick when the comparison begins.
        Render(clean, cleanRig, std::vector<float>(441, 0.0f));
        // From the next block on the output is that of a cleared equaliser.
        const std::vector<float> after = Noise(2048, 99);
        const std::vector<float> out = Render(eq, rig, after);
        const std::vector<float> expected = Render(clean, cleanRig, after);
        for (size_t i = 0; i < out.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(out[i])) << i;
            // Exact equality means that the state was emptied completely, including what the
            // finite noise around the bad sample had left.
            ASSERT_EQ(out[i], expected[i]) << i;
        }
    }
}

TEST(EqRobustness, NoFramesNoBuffersAndTooManyChannelsTouchNothingOutside)
{
    constexpr float kGuard = 12345.0f;
    constexpr int32_t kMargin = 64;
    // 17 rows of 1024 frames with 64 guard frames on either side, all holding the marker. A write
    // before or after a block, or on the seventeenth channel, changes a marker.
    std::vector<float> memory(17 * (1024 + 2 * kMargin), kGuard);
    const auto row = [&](int32_t ch) { return memory.data() + ch * (1024 + 2 * kMargin) + kMargin; };
    BEQ3Band eq;
    Configure(eq, 48000.0f, kBands);
    eq.SetChannelCount(17);
    EXPECT_EQ(eq.InputChannelCount(), 16);
    for (int32_t ch = 0; ch < 17; ++ch)
    {
        eq.SetInputBuffer(row(ch), ch); // the 17th is refused
        eq.SetOutputBuffer(row(ch), ch);
    }
    auto context = MakeRenderContext();
    eq.SetBlockSize(0);
    eq.ProcessBlock(*context, true);
    for (float v : memory)
        ASSERT_EQ(v, kGuard);
    // Spans outside the block are refused whole.
    eq.ProcessSpan(*context, 1000, 100, true);
    eq.ProcessSpan(*context, -1, 10, true);
    for (float v : memory)
        ASSERT_EQ(v, kGuard);

    eq.SetBlockSize(441);
    for (int32_t ch = 0; ch < 16; ++ch)
        std::fill(row(ch), row(ch) + 441, 0.0f);
    // Input and output are the same zeros, so adding gives 0 inside the block. The remaining
    // markers show exactly which frames were touched.
    eq.ProcessBlock(*context, false);
    for (int32_t ch = 0; ch < 17; ++ch)
        for (int32_t i = -kMargin; i < 1024 + kMargin; ++i)
        {
            const bool inside = ch < 16 && i >= 0 && i < 441;
            ASSERT_EQ(row(ch)[i], inside ? 0.0f : kGuard) << ch << " " << i;
        }

    // Channels without buffers are skipped.
    for (int32_t ch = 0; ch < 16; ++ch)
        eq.SetInputBuffer(ch % 2 == 0 ? nullptr : row(ch), ch);
    // There is nothing to compare here: the point is that the render gets through with every other
    // input buffer missing.
    eq.ProcessBlock(*context, true);
}

TEST(EqTail, RingsAboveTheThresholdThenDecaysToExactZero)
{
    BEQ3Band eq;
    Configure(eq, 44100.0f, kBands);
    Rig rig;
    // Wires two channels without rendering a frame, so the state is still empty and only the
    // values set by hand below count.
    rig.buffers->WireInPlace(eq, 2, 0);
    EXPECT_FALSE(eq.IsSounding());
    for (int32_t b = 0; b < 3; ++b)
        for (float value : {2e-6f, -2e-6f, 0x1p-20f})
        {
            eq.bands[b].state[1][b] = value;
            // 2^-20, about 9.5e-7, is itself still silent and 2e-6 of either sign is not. Each
            // band is tried in another state slot, so the check must look at more than one slot.
            EXPECT_EQ(eq.IsSounding(), value != 0x1p-20f) << b << " " << value;
            eq.bands[b].state[1][b] = 0.0f;
        }
    // A state on a channel beyond the used ones does not count.
    eq.bands[2].state[5][3] = 1.0f;
    EXPECT_FALSE(eq.IsSounding());
    eq.bands[2].state[5][3] = 0.0f;

    std::vector<float> input(44100, 0.0f);
    input[0] = 1.0f;
    const std::vector<float> out = Render(eq, rig, input);
    EXPECT_FALSE(eq.IsSounding());
    for (const BEQBand& band : eq.bands)
        for (const auto& channel : band.state)
            for (float v : channel)
                ASSERT_EQ(v, 0.0f);
    // The tail goes silent within half a second and does not linger in
    // subnormal numbers on the way: at most one block of them.
    size_t last = 0;
    int32_t subnormal = 0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        if (out[i] != 0.0f)
            last = i;
        if (std::fpclassify(out[i]) == FP_SUBNORMAL)
            ++subnormal;
    }
    EXPECT_LT(last, 22050u);
    EXPECT_LE(subnormal, 441);
}

TEST(EqTail, ABandTurnedIdleStopsSoundingAndPassesTheInput)
{
    const BandSetting band{1000.0, 1.0, 18.0};
    BEQ1Band eq;
    Configure(eq, 44100.0f, &band);
    Rig rig;
    Render(eq, rig, Impulse(64));
    // Guards the test: after 64 frames the band must still ring, otherwise the silence checked at
    // the end would prove nothing.
    ASSERT_TRUE(eq.IsSounding());
    eq.SetBand(0, 1000.0f, 1.0f, 0.0f);
    // Moves the smoothed values to their targets. A gain still gliding towards 0 would keep the
    // band filtering, and the output could not equal the input.
    eq.SnapParameters();
    const std::vector<float> input = Noise(300);
    EXPECT_EQ(Render(eq, rig, input), input);
    EXPECT_FALSE(eq.IsSounding());
}

TEST(EqRateChange, TheBandsKeepTheirSettingsAcrossARateChange)
{
    const BandSetting band{1000.0, 1.0, 18.0};
    // Without a reset: the state goes on, the centre stays at its frequency.
    {
        BEQ1Band eq;
        Configure(eq, 44100.0f, &band);
        Rig rig;
        Render(eq, rig, Noise(500));
        const float state = eq.bands[0].state[0][2];
        // The state must not be zero, or the comparison after the rate change would also hold for
        // a filter that had cleared it.
        ASSERT_NE(state, 0.0f);
        eq.SetValueDirect(96000.0f);
        EXPECT_EQ(eq.bands[0].state[0][2], state);
        EXPECT_EQ(eq.rate, 96000.0f);
        ExpectCoefficients(eq.bands[0],
                           RefDesign(eq.bands[0].coefFrequency, eq.bands[0].bandwidth, eq.bands[0].coefGain, 96000.0),
                           "after SetValueDirect");
        // The kept state still holds the noise, which would mix into the impulse response, so it
        // is emptied by hand before measuring.
        eq.bands[0].ClearState();
        const std::vector<float> h = Render(eq, rig, Impulse(kResponseFrames));
        EXPECT_NEAR(Db(std::abs(Spectrum(h, band.CentreHz(), 96000.0))), Db(64.0), 0.01);
    }
    // With a reset.
    {
        BEQ1Band eq;
        Configure(eq, 44100.0f, &band);
        Rig rig;
        Render(eq, rig, Noise(500));
        eq.SetValue(48000.0f);
        EXPECT_EQ(eq.bands[0].sampleRate, 48000.0f);
        // No ClearState here: the reset itself must have removed the noise, or it would show in
        // the spectrum.
        const std::vector<float> h = Render(eq, rig, Impulse(kResponseFrames));
        // The reset's render set the band from its targets once more.
        const double centre = RefCurve(std::clamp(RefInverse(band.CentreHz()), 0.0, 1.0));
        EXPECT_NEAR(Db(std::abs(Spectrum(h, centre, 48000.0))), Db(64.0), 0.01);
    }
}

TEST(EqCopy, ABandTakesTheCoefficientsOnlyWhenUnmodulatedAndAlreadyAtTheTargets)
{
    BEQBand source;
    source.SetNormalized(0.6f, 0.5f, 0.4f, 7);
    source.frequencyTarget = 0.6f;
    source.gainTarget = 0.4f;
    // The values do not matter; it is the pointer being set that marks the band as modulated.
    const float modulation[BRenderThreadArea::kControlValues] = {};
    const struct {
        float frequencyCurrent, gainCurrent;
        bool modulated, copied;
    } cases[] = {{0.6f, 0.4f, false, true},        {0.6f + 0.9e-4f, 0.4f, false, true},
                 {0.6f + 1.2e-4f, 0.4f, false, false}, {0.6f, 0.4f - 1.2e-5f, false, false},
                 {0.6f, 0.4f, true, false}};
    for (const auto& c : cases)
    {
        BEQBand band;
        band.frequencyCurrent = c.frequencyCurrent;
        band.gainCurrent = c.gainCurrent;
        band.bandwidthModulation = c.modulated ? modulation : nullptr;
        band.CopyFrom(source);
        EXPECT_EQ(band.frequencyTarget, 0.6f);
        EXPECT_EQ(band.gainTarget, 0.4f);
        EXPECT_EQ(band.coefFrequency, 0.6f);
        EXPECT_EQ(band.bandwidth, 0.5f);
        EXPECT_EQ(band.coefGain, 0.4f);
        // Targets and normalised values are taken over in each case. The filter coefficients
        // follow only if the frequency is within 1e-4 and the gain within 1e-5 of the target and
        // nothing modulates the band.
        EXPECT_EQ(band.b0 == source.b0 && band.f1 == source.f1 && band.f2 == source.f2, c.copied)
            << c.frequencyCurrent << " " << c.gainCurrent << " " << c.modulated;
    }

    // An equaliser copied into a fresh instance sounds the same.
    BEQ3Band original;
    Configure(original, 44100.0f, kBands);
    BEQ3Band copy;
    copy.SetValue(44100.0f);
    copy.CopyState(original);
    Rig a;
    Rig b;
    // Each equaliser gets its own buffers, and the outputs must match exactly, so the copy has to
    // include everything that affects the sound.
    EXPECT_EQ(Render(copy, b, Noise(1000)), Render(original, a, Noise(1000)));
}

// --- The settled check of the cutoff filters: both hold flags.

TEST(FilterSettled, AModulatedFilterWithBothHoldsSetRendersAnIdleBlockInOneSpan)
{
    const float values[BRenderThreadArea::kControlValues] = {};
    // Without both holds, 100 frames starting on a tick are split at 32, 64 and 96, which makes 4
    // spans. With both held there is nothing to update at the ticks, and one span covers the
    // block.
    const struct {
        uint8_t cutoffHold, resonanceHold;
        bool settled;
        int32_t spans;
    } cases[] = {{1, 1, true, 1}, {1, 0, false, 4}, {0, 1, false, 4}, {0, 0, false, 4}};
    for (const auto& c : cases)
    {
        SpanRecordingFilter filter;
        filter.SetValue(44100.0f);
        BlockBuffers buffers;
        buffers.WireInPlace(filter, 1, 100);
        filter.ProcessBlock(*MakeRenderContext(), true);
        filter.SetCutoffModulation(values);
        filter.SetResonanceModulation(values);
        filter.SetCutoffModulationHold(c.cutoffHold);
        filter.SetResonanceModulationHold(c.resonanceHold);
        EXPECT_EQ(filter.AreModulationsHeld(), c.settled);
        // Puts the block at the start of a tick; the 100 frames rendered before end in the middle
        // of one, which would change the number of spans.
        filter.controlCountdown = 32;
        filter.ClearRecord();
        filter.ProcessBlock(*MakeRenderContext(), true);
        EXPECT_EQ(filter.spanCount, c.spans) << int(c.cutoffHold) << int(c.resonanceHold);
    }
}

// --- The display response of sections.

TEST(SectionResponse, StartsAtOneMultipliesEverySectionAndSurvivesHugeCoefficients)
{
    double values[8];
    // With no sections the values are still set to 1, the start of the product, and the return
    // value counts the sections used.
    EXPECT_EQ(SectionMagnitudeResponse(nullptr, 0, 48000.0, values, 8), 0);
    for (double v : values)
        EXPECT_EQ(v, 1.0);

    EXPECT_NEAR(ResponseGridFrequency(0, 512), 21.53, 0.01);
    // The grid stops one step short of ten full octaves, because the last index is count - 1.
    EXPECT_DOUBLE_EQ(ResponseGridFrequency(511, 512), std::exp2(4.4285 + 10.0 * 511.0 / 512.0));

    // A one-pole low-pass and a two-zero notch, against their closed forms.
    const BiquadSection sections[] = {{0.25, 0.0, 0.0, -0.75, 0.0}, {1.0, -2.0 * std::cos(0.3), 1.0, 0.0, 0.0}};
    constexpr int32_t kCount = 32;
    double response[kCount];
    EXPECT_EQ(SectionMagnitudeResponse(sections, 2, 96000.0, response, kCount), 2);
    for (int32_t k = 0; k < kCount; ++k)
    {
        const double w = 2.0 * kPi * std::exp2(4.4285 + 10.0 * k / kCount) / 96000.0;
        const std::complex<double> z1 = std::polar(1.0, -w);
        const double expected = std::abs(0.25 / (1.0 - 0.75 * z1)) * std::abs(1.0 - 2.0 * std::cos(0.3) * z1 + z1 * z1);
        EXPECT_NEAR(response[k], expected, 1e-12 * std::max(1.0, expected)) << k;
    }

    // Squares of these overflow; the scaled magnitude does not.
    const BiquadSection huge[] = {{1e200, 1e200, 0.0, 0.0, 0.0}, {1e-200, 0.0, 0.0, 0.0, 0.0}};
    SectionMagnitudeResponse(huge, 2, 44100.0, response, kCount);
    for (int32_t k = 0; k < kCount; ++k)
    {
        const double w = 2.0 * kPi * std::exp2(4.4285 + 10.0 * k / kCount) / 44100.0;
        EXPECT_NEAR(response[k], 2.0 * std::cos(w / 2.0), 1e-9) << k;
    }
    const BiquadSection infinite[] = {{std::numeric_limits<double>::infinity(), 0.0, 0.0, 0.0, 0.0}};
    SectionMagnitudeResponse(infinite, 1, 44100.0, response, kCount);
    // An infinite coefficient has to come out as infinity; scaling it carelessly, infinity over
    // infinity, would give NaN.
    EXPECT_EQ(response[5], std::numeric_limits<double>::infinity());
}

// --- The legacy reverb's level.

class LevelOnlyReverb : public BEffectReverb {
public:
    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override
    {
        // Runs the output stage alone on the wired buffers, so the level can be measured without
        // any reverberation in the way.
        OutputStage(context, blockLength, overwrite, true);
    }
};

TEST(LegacyReverbLevel, SoundsAtThreeTimesTheOutputGainItIsGiven)
{
    auto reverb = std::make_unique<LevelOnlyReverb>();
    reverb->SetOutputGain(0.5f);
    EXPECT_EQ(reverb->outputLevelTarget, 1.5f);
    reverb->SetOutputGain(1.0f);
    // Brings the smoothed level to its target before rendering; otherwise the first frames would
    // still be on their way to the new gain and miss the factor 3.
    reverb->ResetSmoothing();
    Rig rig;
    const std::vector<float> input = Noise(441);
    const std::vector<float> out = Render(*reverb, rig, input, 1);
    for (size_t i = 0; i < input.size(); ++i)
        if (input[i] != 0.0f)
        {
            // Zero samples are skipped because the ratio would be undefined. A flipped sign fails
            // as well, since the logarithm of a negative ratio is NaN.
            ASSERT_NEAR(Db(out[i] / input[i]), Db(3.0), 1e-5) << i;
        }
}

} // namespace eq_test
