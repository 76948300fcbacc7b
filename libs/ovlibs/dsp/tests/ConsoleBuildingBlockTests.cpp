/*
 * Checks a biquad filter section, a spline curve, a mapped parameter and a gain-reduction meter
 * against values worked out independently of them. Filters are judged two ways: from their
 * coefficients alone, and by the level of a sine run through them, so a design error and a
 * processing error show up separately. The spline is compared with a dense solution of the same
 * equations, and the meter with closed formulas for its rise and fall. Sections carry their own
 * sample rate, which the tests store before calling a design.
 */
#include "dsp/BiquadSection.h"
#include "dsp/CurveParameter.h"
#include "dsp/GRMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

using OV::DSP::CSL::BiquadSection;
using OV::DSP::CSL::CurveParameter;
using OV::DSP::CSL::GRMeter;
using OV::DSP::CSL::SplineCurve;

double responseDb(const BiquadSection& s, double frequency)
{
    // Evaluates the transfer function on the unit circle, with z1 as a delay of one sample. The
    // denominator has a leading 1 and adds a1 and a2, so the section's coefficients must be
    // normalised and signed that way. The filter memory plays no part.
    const double w = 2.0 * std::numbers::pi * frequency / s.sampleRate;
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> h = (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
    return 20.0 * std::log10(std::abs(h));
}

// Gain of a sine run through the section sample by sample, after it settles.
double measuredDb(BiquadSection s, double frequency)
{
    // The section is a copy, so clearing and running it leaves the caller's filter memory
    // untouched.
    s.clear();
    const int settle = static_cast<int>(s.sampleRate);
    // Spans 200 periods, rounded to whole samples, so the products below average out cleanly: 100
    // Hz at 48 kHz gives 96000 samples.
    const int length = static_cast<int>(std::lround(200 * s.sampleRate / frequency));
    double sine = 0.0;
    double cosine = 0.0;
    for (int n = 0; n < settle + length; ++n) {
        const double phase = 2.0 * std::numbers::pi * frequency * n / s.sampleRate;
        const double y = s.process(std::sin(phase));
        if (n >= settle) {
            sine += y * std::sin(phase);
            cosine += y * std::cos(phase);
        }
    }
    // Correlating with both sine and cosine makes the result independent of the filter's phase
    // shift. Each sum grows by half the amplitude per sample, hence the factor 2 over the length.
    return 20.0 * std::log10(2.0 * std::hypot(sine, cosine) / length);
}

bool isPassThrough(const BiquadSection& s)
{
    // Compared without tolerance: a bypassed design has to store these exact coefficients, not
    // merely come close to them.
    return s.b0 == 1.0 && s.b1 == 0.0 && s.b2 == 0.0 && s.a1 == 0.0 && s.a2 == 0.0;
}

TEST(BiquadSection, DesignsAtFrequencyZeroOrPeaksAtZeroGainPassTheInput)
{
    struct Case {
        const char* name;
        void (*design)(BiquadSection&);
    };
    // The gain of 1e-17 dB is not zero, but as a linear factor it rounds to exactly 1.0 in double,
    // so the plain peak must also pass the input for a vanishing gain. The iterative peak is given
    // a true 0.
    const Case cases[] = {
        {"high-pass", [](BiquadSection& s) { s.setHighPass(0.0, 1.0); }},
        {"low-pass", [](BiquadSection& s) { s.setLowPass(0.0, 1.0); }},
        {"first-order high-pass", [](BiquadSection& s) { s.setHighPassFirstOrder(0.0); }},
        {"low shelf", [](BiquadSection& s) { s.setLowShelf(0.0, 6.0, 1.0); }},
        {"high shelf", [](BiquadSection& s) { s.setHighShelf(0.0, 6.0, 1.0); }},
        {"peak at 0 Hz", [](BiquadSection& s) { s.setPeak(0.0, 6.0, 1.0); }},
        {"peak at 0 dB", [](BiquadSection& s) { s.setPeak(1000.0, 1e-17, 1.0); }},
        {"iterative peak at 0 Hz", [](BiquadSection& s) { s.setPeakIterative(0.0, 6.0, 1.0); }},
        {"iterative peak at 0 dB", [](BiquadSection& s) { s.setPeakIterative(1000.0, 0.0, 1.0); }},
    };
    for (const Case& c : cases) {
        BiquadSection s;
        s.setLowPass(5000.0, 1.0); // something else first, so the design must overwrite it
        c.design(s);
        EXPECT_TRUE(isPassThrough(s)) << c.name;
        EXPECT_EQ(s.process(0.25), 0.25) << c.name;
    }
}

TEST(BiquadSection, ShelvesAtZeroDecibelsAreFlatAndReachTheirGainAtTheFarEnd)
{
    for (const double rate : {44100.0, 96000.0}) {
        BiquadSection low;
        BiquadSection high;
        low.sampleRate = high.sampleRate = rate;
        low.setLowShelf(200.0, 0.0, 1.0);
        high.setHighShelf(8000.0, 0.0, 1.0);
        for (const double f : {20.0, 200.0, 1000.0, 8000.0, 18000.0}) {
            EXPECT_NEAR(responseDb(low, f), 0.0, 1e-9) << f;
            EXPECT_NEAR(responseDb(high, f), 0.0, 1e-9) << f;
        }
        low.setLowShelf(200.0, 9.0, 1.0);
        high.setHighShelf(2000.0, -9.0, 1.0);
        EXPECT_NEAR(responseDb(low, 5.0), 9.0, 0.05);
        EXPECT_NEAR(responseDb(low, 200.0), 4.5, 0.05); // half the gain at the corner
        // Probed 1 Hz below Nyquist, at 22049 Hz or 47999 Hz, where the high shelf must have
        // reached its full cut.
        EXPECT_NEAR(responseDb(high, rate / 2.0 - 1.0), -9.0, 0.1);
        EXPECT_NEAR(measuredDb(low, 100.0), responseDb(low, 100.0), 0.01);
    }
}

TEST(BiquadSection, PassSectionsCutWhereTheyShould)
{
    BiquadSection hp;
    hp.sampleRate = 48000.0;
    hp.setHighPass(74.0, 1.0);
    // A second-order slope gives about 40·log10(74 / 20) = 22.7 dB of cut here, a little more than
    // the bound asks.
    EXPECT_LT(responseDb(hp, 20.0), -20.0);
    EXPECT_NEAR(responseDb(hp, 1000.0), 0.0, 0.1);
    BiquadSection lp;
    lp.sampleRate = 48000.0;
    lp.setLowPass(12300.0, 1.0);
    EXPECT_NEAR(responseDb(lp, 100.0), 0.0, 0.01);
    EXPECT_LT(responseDb(lp, 23990.0), -40.0);
    BiquadSection first;
    first.sampleRate = 48000.0;
    first.setHighPassFirstOrder(100.0);
    // A first-order corner lies at half power: 10·log10(0.5) = -3.0103 dB.
    EXPECT_NEAR(responseDb(first, 100.0), -3.0103, 0.001);
    EXPECT_NEAR(measuredDb(first, 100.0), -3.0103, 0.01);
}

// The peaking designs: their gain at the centre, half of it (in dB) at the
// analog band edges well below Nyquist (the plain design), and a Nyquist gain
// that is not 1 near Nyquist.
TEST(BiquadSection, PeaksReachTheirGainAndTheirPrescribedNyquistGain)
{
    for (const bool iterative : {false, true}) {
        for (const double gain : {12.0, -9.0}) {
            BiquadSection s;
            s.sampleRate = 48000.0;
            const double f = 300.0;
            const double q = 2.0;
            iterative ? s.setPeakIterative(f, gain, q) : s.setPeak(f, gain, q);
            EXPECT_NEAR(responseDb(s, f), gain, 1e-6) << iterative;
            EXPECT_NEAR(measuredDb(s, f), gain, 0.01) << iterative;
            EXPECT_NEAR(responseDb(s, 1.0), 0.0, 0.01);
            if (iterative)
                continue; // its bandwidth follows another rule
            // Analog band edges: f1·f2 = f², f2 − f1 = f / q.
            const double half = f / (2.0 * q);
            // Solves the two band-edge equations for the upper edge. With f = 300 and q = 2, half
            // is 75, f2 is about 384.2 and f1 about 234.2, whose product is again 300².
            const double f2 = half + std::sqrt(half * half + f * f);
            const double f1 = f2 - f / q;
            EXPECT_NEAR(responseDb(s, f1), gain / 2.0, 0.05) << iterative;
            EXPECT_NEAR(responseDb(s, f2), gain / 2.0, 0.05) << iterative;
        }
    }
    // Near Nyquist the response no longer returns to 1 there.
    BiquadSection s;
    s.sampleRate = 44100.0;
    s.setPeak(15000.0, 12.0, 0.7);
    EXPECT_NEAR(responseDb(s, 15000.0), 12.0, 1e-6);
    const double nyquist = responseDb(s, 22050.0);
    EXPECT_GT(nyquist, 0.5);
    EXPECT_LT(nyquist, 12.0);
}

// An independent natural spline: the full linear system, solved densely.
std::vector<double> denseNaturalSecondDerivatives(const std::vector<double>& x, const std::vector<double>& y)
{
    const std::size_t n = x.size();
    // The extra column n holds the right-hand side, so elimination carries it along with the
    // matrix.
    std::vector<std::vector<double>> m(n, std::vector<double>(n + 1, 0.0));
    // The first and last rows force the second derivative to 0 at both ends, which is what makes
    // the spline natural.
    m[0][0] = 1.0;
    m[n - 1][n - 1] = 1.0;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        // Each inner row demands equal slopes on both sides of a knot. The x values must strictly
        // increase, since their differences are divisors.
        m[i][i - 1] = (x[i] - x[i - 1]) / 6.0;
        m[i][i] = (x[i + 1] - x[i - 1]) / 3.0;
        m[i][i + 1] = (x[i + 1] - x[i]) / 6.0;
        m[i][n] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
    }
    for (std::size_t c = 0; c < n; ++c)
        for (std::size_t r = 0; r < n; ++r)
            if (r != c && m[c][c] != 0.0) {
                // Taken before the inner loop, which overwrites m[r][c] on its first pass. No row
                // swaps are needed: each inner diagonal is twice the sum of its neighbours.
                const double k = m[r][c] / m[c][c];
                for (std::size_t j = c; j <= n; ++j)
                    m[r][j] -= k * m[c][j];
            }
    std::vector<double> y2(n);
    for (std::size_t i = 0; i < n; ++i)
        y2[i] = m[i][n] / m[i][i];
    return y2;
}

TEST(SplineCurve, IsTheNaturalSplineThroughItsKnots)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> level(-30.0, 30.0);
    std::array<double, 18> x{};
    std::array<double, 18> y{};
    double at = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Gaps cycle through 0.05, 0.15 and 0.25, so a spline that assumed even spacing would
        // fail.
        at += 0.05 + 0.1 * (i % 3);
        x[i] = at;
        y[i] = level(random);
    }
    SplineCurve<18> curve;
    curve.build(x, y);
    const std::vector<double> expected = denseNaturalSecondDerivatives({x.begin(), x.end()}, {y.begin(), y.end()});
    for (std::size_t i = 0; i < x.size(); ++i) {
        EXPECT_NEAR(curve.y2[i], expected[i], 1e-9) << i;
        EXPECT_NEAR(curve.evaluate(x[i]), y[i], 1e-12) << i;
    }
    EXPECT_EQ(curve.evaluateClamped(x[0] - 5.0), curve.evaluate(x[0]));
    EXPECT_EQ(curve.evaluateClamped(x[17] + 5.0), curve.evaluate(x[17]));

    // Straight data gives the straight line between and beyond the knots.
    SplineCurve<11> line;
    std::array<double, 11> straight{};
    for (std::size_t i = 0; i < straight.size(); ++i)
        straight[i] = 3.0 + 2.0 * OV::DSP::CSL::kCurveKnots[i];
    line.build(OV::DSP::CSL::kCurveKnots, straight);
    for (const double t : {0.0, 0.123, 0.5, 0.999, 1.2})
        EXPECT_NEAR(line.evaluate(t), 3.0 + 2.0 * t, 1e-12) << t;
}

TEST(CurveParameter, RangesAndCurvesGiveThePhysicalValue)
{
    CurveParameter fresh;
    EXPECT_EQ(fresh.value, 0.5);
    EXPECT_EQ(fresh.mappedValue(), 0.5);

    CurveParameter frequency;
    frequency.setRange(1500.0, 22000.0, true);
    // A fresh parameter sits at 0.5, and the midpoint of a logarithmic range is the geometric mean
    // of its ends.
    EXPECT_NEAR(frequency.rangeValue(), std::sqrt(1500.0 * 22000.0), 1e-9);
    EXPECT_NEAR(frequency.rangeValue(), 5744.6, 0.05);

    CurveParameter measured;
    measured.setRange(-20.0, 20.0, false);
    measured.setCurve({-20.0, -15.0, -9.5, -4.0, -1.5, 0.0, 1.5, 4.0, 9.5, 15.0, 20.0});
    measured.setValue(0.3f);
    EXPECT_NEAR(measured.mappedValue(), -4.0, 1e-9);
    // The range ignores the curve: position 0.3 gives about -8 here but -4 through the curve. The
    // float is widened as setValue receives it, because 0.3 as a double would differ.
    EXPECT_EQ(measured.rangeValue(), -20.0 + 40.0 * static_cast<double>(0.3f));
    measured.setValue(7.0); // clamped onto the last knot
    EXPECT_NEAR(measured.mappedValue(), 20.0, 1e-12);
    // NaN lands on the lowest knot instead of spreading into the result.
    measured.setValue(std::nan(""));
    EXPECT_NEAR(measured.mappedValue(), -20.0, 1e-12);
}

TEST(GRMeter, RisesAlongOnePoleAndFallsLinearly)
{
    const double rate = 48000.0;
    GRMeter meter;
    EXPECT_NEAR(meter.setSampleRate(rate), std::exp(-15.350567286626973 / rate), 1e-15);
    for (int i = 0; i < 1000; ++i)
        meter.process(1.0);
    EXPECT_EQ(meter.getCurrentValue(), 0.0);

    // Attack: 1 − e^(−n·15.35/fs) of the way to 0.30103 after n samples.
    const double target = -std::log10(0.5);
    const int n = 3120; // about one time constant
    // The returned value is the unsmoothed log10 of the gain, there from the first sample; only
    // getCurrentValue follows the pole.
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(meter.process(0.5), -target, 1e-15);
    EXPECT_NEAR(meter.getCurrentValue(), target * (1.0 - std::exp(-n * 15.350567286626973 / rate)), 1e-9);
    // Some 21 time constants in total leave about 2.4e-10 of the distance, inside the tolerance.
    for (int i = 0; i < 20 * n; ++i)
        meter.process(0.5);
    EXPECT_NEAR(meter.getCurrentValue(), target, 1e-9);

    // Release: exactly 3.333…/fs per sample down to 0, then rests there.
    const double step = 3.3333333333333335 / rate;
    int frames = 0;
    double previous = meter.getCurrentValue();
    while (meter.getCurrentValue() > 0.0) {
        meter.process(1.0);
        const double fall = previous - meter.getCurrentValue();
        // The last step may be cut short at 0, so its size is not checked.
        if (meter.getCurrentValue() > 0.0) {
            EXPECT_NEAR(fall, step, 1e-15);
        }
        previous = meter.getCurrentValue();
        ++frames;
    }
    // 0.30103 divided by the step is about 4334.8, hence 4335 frames. The small subtraction keeps
    // rounding from adding a frame when the quotient is whole.
    EXPECT_EQ(frames, static_cast<int>(std::ceil(target / step - 1e-9)));
    meter.process(1.0);
    EXPECT_EQ(meter.getCurrentValue(), 0.0);

    // Gains below 0.1 read 20 dB at most; gains above 1 fall below 0.
    GRMeter deep;
    deep.setSampleRate(rate);
    // A gain of 0.01 would be 2.0 on this scale, so settling at 1.0 shows the limit.
    for (int i = 0; i < 48000 * 4; ++i)
        deep.process(0.01);
    EXPECT_NEAR(deep.getCurrentValue(), 1.0, 1e-9);
    GRMeter boost;
    boost.setSampleRate(rate);
    boost.process(2.0);
    // One sample moves the reading a single release step below 0, about -6.9e-5, not straight to
    // -0.30103.
    EXPECT_NEAR(boost.getCurrentValue(), -step, 1e-15);
}

} // namespace
