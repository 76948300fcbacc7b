// The legacy one- to six-pole filters and the vowel filters, measured in
// rendered audio: impulse responses through ProcessBlock, read at a few
// frequencies with a direct DFT, against the design computed here in double
// precision (prototype by bilinear transform, substitution by polynomial
// algebra); the display response against the same design; and the behaviour
// at the extremes (bounds, non-finite input, tails, rate changes).

#include "FilterTestSupport.h"

#include "engine/filters/BFilter1Pole.h"
#include "engine/filters/BFilter2Pole.h"
#include "engine/filters/BFilter4Pole.h"
#include "engine/filters/BFilter6Pole.h"
#include "engine/filters/BFilterVowel.h"
#include "engine/filters/FilterVectorSwitches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <vector>

namespace legacy_pole_tests {

using namespace filter_test;
using Complex = std::complex<double>;

constexpr double kPi = std::numbers::pi;
constexpr int32_t kSubtypes[] = {2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 14, 15};

// ---------------------------------------------------------------------------
// The design, in double precision.

// Polynomials in z^-1, ascending; the denominator in its true sign, d[0] = 1.
struct Poly {
    std::vector<double> n;
    std::vector<double> d;
};

struct Design {
    std::vector<Poly> sections;
    bool parallel = false;
    double gain = 1.0;
    double cutoffHz = 0.0; // what the filter reports as its cutoff
};

std::vector<double> Multiply(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> out(a.size() + b.size() - 1, 0.0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            out[i + j] += a[i] * b[j];
    return out;
}

Complex Evaluate(const std::vector<double>& p, Complex zInverse)
{
    Complex sum = 0.0, power = 1.0;
    for (double c : p)
    {
        sum += c * power;
        power *= zInverse;
    }
    return sum;
}

double ExpSeries(double t)
{
    if (std::fabs(t) < 1e-4)
        return 1.0;
    double sum = 1.0, term = 1.0;
    for (int k = 1; k <= 8; ++k)
        sum += term *= t / k;
    return sum;
}

// The legacy cutoff curve: half the digital angular frequency.
double CurveHalfAngle(double c, double fs)
{
    c = std::clamp(c, 0.0, 1.0);
    double u = std::clamp((ExpSeries(6.15 * c) - 1.0) / (ExpSeries(6.15) - 1.0), 0.0, 1.0);
    u = std::clamp((u + 0.002) * (44100.0 / 1.002) / fs, 0.0, 1.0);
    return u * kPi / 2.0;
}

double Sine7(double t)
{
    return std::fabs(t) < 1e-4 ? 0.0 : t - t * t * t / 6.0 + std::pow(t, 5) / 120.0 - std::pow(t, 7) / 5040.0;
}

double Cosine6(double t)
{
    return std::fabs(t) < 1e-4 ? 1.0 : 1.0 - t * t / 2.0 + std::pow(t, 4) / 24.0 - std::pow(t, 6) / 720.0;
}

double LowPassK(double halfAngle)
{
    return Sine7(0.5 - halfAngle) / Sine7(0.5 + halfAngle);
}

double HighPassK(double halfAngle)
{
    return -Cosine6(halfAngle + 0.5) / Cosine6(halfAngle - 0.5);
}

constexpr double kLowPassCorrection = 0.9987809049669;
constexpr double kHighPassCorrection = 0.99713317384107;

// Section p of an N-pole Butterworth low-pass, bilinear transform prewarped to 1 radian per sample.
Poly Butterworth(int p, int poles)
{
    const double theta = kPi / (2.0 * poles) + p * kPi / poles;
    const double re = -std::cos(theta);
    const double t = 2.0 * std::tan(0.5);
    // s = (2 / t)(1 - z^-1) / (1 + z^-1) into 1 / (s^2 - 2 re s + 1), times t^2 / 4.
    const std::vector<double> minus{1.0, -1.0}, plus{1.0, 1.0};
    Poly out;
    std::vector<double> d(3, 0.0);
    const auto mm = Multiply(minus, minus), mp = Multiply(minus, plus), pp = Multiply(plus, plus);
    for (int i = 0; i < 3; ++i)
        d[i] = 4.0 * mm[i] - 4.0 * re * t * mp[i] + t * t * pp[i];
    out.n = {t * t * pp[0] / d[0], t * t * pp[1] / d[0], t * t * pp[2] / d[0]};
    out.d = {1.0, d[1] / d[0], d[2] / d[0]};
    return out;
}

// The all-pass substitution z^-1 -> (z^-1 - K) / (1 - K z^-1), or for the
// high-pass z^-1 -> -(z^-1 + K) / (1 + K z^-1).
Poly Substitute(const Poly& p, double K, bool highPass)
{
    const std::vector<double> u = highPass ? std::vector<double>{-K, -1.0} : std::vector<double>{-K, 1.0};
    const std::vector<double> v = highPass ? std::vector<double>{1.0, K} : std::vector<double>{1.0, -K};
    const size_t order = p.d.size() - 1;
    Poly out{std::vector<double>(order + 1, 0.0), std::vector<double>(order + 1, 0.0)};
    for (size_t i = 0; i <= order; ++i)
    {
        std::vector<double> term{1.0};
        for (size_t k = 0; k < i; ++k)
            term = Multiply(term, u);
        for (size_t k = i; k < order; ++k)
            term = Multiply(term, v);
        for (size_t j = 0; j <= order; ++j)
        {
            out.n[j] += p.n[i] * term[j];
            out.d[j] += p.d[i] * term[j];
        }
    }
    const double d0 = out.d[0];
    for (size_t j = 0; j <= order; ++j)
    {
        out.n[j] /= d0;
        out.d[j] /= d0;
    }
    return out;
}

// Feedback terms scaled: Y1 (1 + p c), Y2 (1 + q c).
Poly Resonant(Poly p, double pFactor, double qFactor, double c)
{
    p.d[1] *= 1.0 + pFactor * c;
    p.d[2] *= 1.0 + qFactor * c;
    return p;
}

void ScaleNumerator(Poly& p, double factor)
{
    for (double& v : p.n)
        v *= factor;
}

// Numerator scaled so that the section's gain at z = z0 (1 or -1) is `target`.
void NormaliseAt(Poly& p, double z0, double target)
{
    ScaleNumerator(p, target * Evaluate(p.d, z0).real() / Evaluate(p.n, z0).real());
}

// One factor for all sections from their summed numerators and denominators at z0.
void NormaliseJointly(std::vector<Poly>& sections, double z0, double target)
{
    double n = 0.0, d = 0.0;
    for (const Poly& p : sections)
    {
        n += Evaluate(p.n, z0).real();
        d += Evaluate(p.d, z0).real();
    }
    for (Poly& p : sections)
        ScaleNumerator(p, target * d / n);
}

Design DesignOf(int32_t subtype, double a, double r, double fs)
{
    const double w = CurveHalfAngle(a, fs);
    const double c = std::clamp(1.0 - (1.0 - r) * (1.0 - r), 0.0, 1.0);
    const Poly onePole{{0.2618715167045593, 0.2618715167045593}, {1.0, -0.29340800642967224}};
    Design design;
    const auto hz = [fs](double halfAngle) { return halfAngle * fs / kPi; };
    switch (subtype)
    {
    case 2: // LP1
    {
        const double W = 0.99 * w;
        Poly p = Substitute(onePole, LowPassK(W * kLowPassCorrection), false);
        NormaliseAt(p, 1.0, 1.0);
        design.sections = {p};
        design.cutoffHz = hz(W);
        break;
    }
    case 3: // HP1
    {
        const double W = 0.82 * w;
        Poly p = Substitute(onePole, HighPassK(W * kHighPassCorrection), true);
        NormaliseAt(p, -1.0, 1.0);
        design.sections = {p};
        design.cutoffHz = hz(W);
        break;
    }
    case 4: // BP2
    {
        const double W = 0.82 * w;
        Poly low = Substitute(onePole, LowPassK(W * kLowPassCorrection), false);
        NormaliseAt(low, 1.0, 1.0);
        Poly high = Substitute(onePole, HighPassK(W * kHighPassCorrection) * 0.99, true);
        NormaliseAt(high, -1.0, 1.0);
        design.sections = {low, high};
        design.cutoffHz = hz(W);
        break;
    }
    case 6: // LP2
    case 7: // HP2
    {
        const bool high = subtype == 7;
        const double W = (high ? 0.92 : 0.99) * w;
        const double K = high ? HighPassK(W * kHighPassCorrection) : LowPassK(W * kLowPassCorrection);
        Poly p = Substitute(Resonant(Butterworth(0, 2), 0.0, 2.687, c), K, high);
        NormaliseAt(p, high ? -1.0 : 1.0, 0.45 + 0.55 * (1.0 - c));
        design.sections = {p};
        design.cutoffHz = hz(high ? 0.92 * W : W);
        break;
    }
    case 8:  // LP4
    case 9:  // HP4
    case 10: // BP4
    case 11: // BR4
    {
        const double o = (subtype == 8 ? 0.99 : 0.82) * w;
        const double kLow = LowPassK(o * kLowPassCorrection);
        const double kHigh = HighPassK(o * kHighPassCorrection);
        const bool highA = subtype == 9;
        const bool highB = subtype != 8;
        Poly A = Substitute(Resonant(Butterworth(0, 4), 0.647, 6.294, c), highA ? kHigh : kLow, highA);
        Poly B = Substitute(Resonant(Butterworth(1, 4), 0.3, 0.796, c), highB ? kHigh : kLow, highB);
        const double e = subtype == 11 ? 0.19999999 * (1.0 - c) + 0.8 : 0.35000002 * (1.0 - c * c) + 0.65;
        design.sections = {A, B};
        if (subtype == 8 || subtype == 9)
            NormaliseJointly(design.sections, subtype == 8 ? 1.0 : -1.0, e);
        else
        {
            NormaliseAt(design.sections[0], 1.0, e);
            NormaliseAt(design.sections[1], -1.0, e);
        }
        design.parallel = subtype == 11;
        design.gain = subtype == 11 ? 1.0 : 0.25 * (1.0 - c * c) + 0.75;
        design.cutoffHz = hz(o);
        break;
    }
    case 12: // LP6
    {
        const double o = 0.99 * w;
        const double K = LowPassK(o * kLowPassCorrection);
        const double p[3] = {0.771, 0.572, 0.149}, q[3] = {7.786, 2.388, 0.473};
        for (int s = 0; s < 3; ++s)
            design.sections.push_back(Substitute(Resonant(Butterworth(s, 6), p[s], q[s], c), K, false));
        NormaliseJointly(design.sections, 1.0, 0.55 * (1.0 - c * c) + 0.45);
        design.gain = 0.25 * (1.0 - c * c) + 0.75;
        design.cutoffHz = hz(o);
        break;
    }
    case 14: // Vowel A
    case 15: // Vowel B
    {
        const bool b = subtype == 15;
        // Formant angles as at 44.1 kHz, scaled to the rate.
        const double toRate = 44100.0 / fs;
        const double l = std::clamp((std::clamp(a, 0.0, 1.0) + 0.002) * (44100.0 / 1.002) / fs, 0.0, 1.0);
        const double m = l * kPi / 2.0;
        const double f = 0.85 + (b ? 0.22 : 0.18) * c;
        const double d = 0.2 + (b ? 0.4 : 0.5) * c;
        const double lowAngle = ((b ? 0.01837 : 0.03562) * toRate + (b ? 0.0101 : -0.01133) * m) * kLowPassCorrection;
        const double highAngle = (b ? 0.052 : 0.07124) * toRate + (b ? 0.083 : 0.068) * m;
        Poly A = Substitute(Resonant(Butterworth(0, 4), 0.647, 6.294, f), LowPassK(lowAngle), false);
        Poly B = Substitute(Resonant(Butterworth(1, 4), 0.3, 0.796, d), HighPassK(highAngle * kHighPassCorrection),
                            true);
        const double g = (1.0 - d) * 0.68 + 0.32;
        NormaliseAt(A, 1.0, g);
        NormaliseAt(B, -1.0, g);
        design.sections = {A, B};
        design.parallel = true;
        design.cutoffHz = hz(highAngle);
        break;
    }
    default:
        ADD_FAILURE() << "no design for subtype " << subtype;
    }
    return design;
}

// The design's response at `hz` for a filter running at `fs`.
Complex ResponseOf(const Design& design, double hz, double fs)
{
    const Complex zInverse = std::polar(1.0, -2.0 * kPi * hz / fs);
    Complex total = design.parallel ? 0.0 : 1.0;
    for (const Poly& p : design.sections)
    {
        const Complex h = Evaluate(p.n, zInverse) / Evaluate(p.d, zInverse);
        total = design.parallel ? total + h : total * h;
    }
    return total * design.gain;
}

// The design run sample by sample (direct form I per section, double precision).
struct DesignRunner {
    struct History {
        double x[3] = {};
        double y[3] = {};
    };
    History history[3];

    double Step(const Design& design, double input)
    {
        double sum = 0.0;
        double value = input;
        for (size_t s = 0; s < design.sections.size(); ++s)
        {
            const Poly& p = design.sections[s];
            History& h = history[s];
            const double x = design.parallel ? input : value;
            double y = p.n[0] * x;
            for (size_t k = 1; k < p.n.size(); ++k)
                y += p.n[k] * h.x[k - 1] - p.d[k] * h.y[k - 1];
            h.x[1] = h.x[0], h.x[0] = x;
            h.y[1] = h.y[0], h.y[0] = y;
            value = y;
            sum += y;
        }
        return (design.parallel ? sum : value) * design.gain;
    }
};

double Db(double linear)
{
    return 20.0 * std::log10(std::max(linear, 1e-30));
}

// ---------------------------------------------------------------------------
// The filters as the engine drives them.

std::unique_ptr<BFilterBase_MF> MakeFilter(int32_t subtype)
{
    switch (subtype)
    {
    case 2: return std::make_unique<BFilter1PoleLP>();
    case 3: return std::make_unique<BFilter1PoleHP>();
    case 4: return std::make_unique<BFilter2PoleBP>();
    case 6: return std::make_unique<BFilter2PoleLP>();
    case 7: return std::make_unique<BFilter2PoleHP>();
    case 8: return std::make_unique<BFilter4PoleLP>();
    case 9: return std::make_unique<BFilter4PoleHP>();
    case 10: return std::make_unique<BFilter4PoleBP>();
    case 11: return std::make_unique<BFilter4PoleBR>();
    case 12: return std::make_unique<BFilter6PoleLP>();
    case 14: return std::make_unique<BFilterVowelA>();
    case 15: return std::make_unique<BFilterVowelB>();
    default: return nullptr;
    }
}

// Every channel state value of the filter.
std::span<const float> StateOf(const BFilterBase_MF& filter)
{
    if (const auto* f = dynamic_cast<const BFilter1Pole_1stage*>(&filter))
        return {&f->channelState[0][0], 16 * 2};
    if (const auto* f = dynamic_cast<const BFilter1Pole_2stage*>(&filter))
        return {&f->channelState[0][0], 16 * 4};
    if (const auto* f = dynamic_cast<const BFilter2Pole*>(&filter))
        return {&f->channelState[0][0], 16 * 4};
    if (const auto* f = dynamic_cast<const BFilter4Pole<float>*>(&filter))
        return {&f->channelState[0][0], 16 * 8};
    if (const auto* f = dynamic_cast<const BFilter4Pole<double>*>(&filter))
        return {&f->channelState[0][0], 16 * 8};
    if (const auto* f = dynamic_cast<const BFilter6Pole*>(&filter))
        return {&f->channelState[0][0], 16 * 12};
    ADD_FAILURE() << "unknown filter";
    return {};
}

struct Rig {
    std::unique_ptr<BFilterBase_MF> filter;
    std::unique_ptr<BRenderThreadArea> context = MakeRenderContext();
    std::unique_ptr<BlockBuffers> buffers = std::make_unique<BlockBuffers>();

    // As the group parameter computation sets a filter up.
    Rig(int32_t subtype, float fs, float cutoff, float resonance) : filter(MakeFilter(subtype))
    {
        filter->SetValue(fs);
        filter->cutoffTarget = cutoff;
        filter->resonanceTarget = resonance;
        filter->UpdateCoefficients(cutoff, resonance);
    }

    // `input` on every channel (channel k scaled by 1 + k), in blocks of
    // `block` frames; returns channel 0.
    std::vector<float> Render(const std::vector<float>& input, int32_t block, int32_t channels = 1, bool active = true,
                              bool overwrite = true)
    {
        std::vector<float> out(input.size());
        for (size_t start = 0; start < input.size(); start += static_cast<size_t>(block))
        {
            const auto n = static_cast<int32_t>(std::min(input.size() - start, static_cast<size_t>(block)));
            buffers->WireInPlace(*filter, channels, n);
            for (int32_t ch = 0; ch < channels; ++ch)
                for (int32_t i = 0; i < n; ++i)
                    buffers->samples[ch][i] = input[start + i] * static_cast<float>(1 + ch);
            filter->SetInputActive(active);
            filter->ProcessBlock(*context, overwrite);
            std::copy_n(buffers->samples[0], n, out.begin() + static_cast<std::ptrdiff_t>(start));
        }
        return out;
    }

    std::vector<float> Impulse(size_t frames, float amplitude, int32_t block = 441)
    {
        std::vector<float> input(frames, 0.0f);
        input[0] = amplitude;
        auto out = Render(input, block);
        for (float& v : out)
            v /= amplitude;
        return out;
    }
};

// The spectrum of a response at `hz`, by direct summation.
Complex Dft(const std::vector<float>& samples, double hz, double fs)
{
    const Complex step = std::polar(1.0, -2.0 * kPi * hz / fs);
    Complex phase = 1.0, sum = 0.0;
    for (float v : samples)
    {
        sum += static_cast<double>(v) * phase;
        phase *= step;
    }
    return sum;
}

double PeakOf(const std::vector<float>& samples, size_t from = 0)
{
    double peak = 0.0;
    for (size_t i = from; i < samples.size(); ++i)
        peak = std::max(peak, static_cast<double>(std::fabs(samples[i])));
    return peak;
}

// A deterministic noise in -1..1.
std::vector<float> Noise(size_t frames, uint32_t seed, float amplitude = 1.0f)
{
    std::vector<float> out(frames);
    for (float& v : out)
    {
        seed = seed * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

// Measured and designed magnitudes agree: within `db` above -60 dB, within
// an absolute 1e-3 (-60 dB) below.
::testing::AssertionResult MagnitudesAgree(double measured, double designed, double db)
{
    const bool loud = designed > 1e-3;
    const bool ok = loud ? std::fabs(Db(measured) - Db(designed)) <= db : std::fabs(measured - designed) <= 1e-3;
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "measured " << Db(measured) << " dB, designed " << Db(designed) << " dB";
}

std::string Name(const ::testing::TestParamInfo<int32_t>& info)
{
    return "Subtype" + std::to_string(info.param);
}

// ---------------------------------------------------------------------------

class LegacyPoleResponse : public ::testing::TestWithParam<int32_t> {};

// For each rate and a small grid of cutoff and resonance: the rendered impulse
// response at DC, 0.1, 0.5, 1, 2 and 10 times the cutoff and near Nyquist is
// the design's, and so is the display response (at the 44.1 kHz reference).
TEST_P(LegacyPoleResponse, RenderedAndDisplayedResponsesMatchTheDesign)
{
    const int32_t subtype = GetParam();
    for (double fs : {44100.0, 48000.0, 96000.0})
        for (double cutoff : {0.35, 0.75})
            for (double resonance : {0.0, 0.3})
            {
                SCOPED_TRACE(::testing::Message() << fs << " Hz, cutoff " << cutoff << ", resonance " << resonance);
                Rig rig(subtype, static_cast<float>(fs), static_cast<float>(cutoff), static_cast<float>(resonance));
                const Design design = DesignOf(subtype, cutoff, resonance, fs);
                EXPECT_NEAR(rig.filter->GetCutoffHz(), design.cutoffHz, design.cutoffHz * 1e-4);

                const auto response = rig.Impulse(32768, 0.25f);
                // The response has died away, so the DFT sees all of it.
                ASSERT_LT(PeakOf(response, response.size() - 2048), 1e-6 * PeakOf(response));
                for (double multiple : {0.0, 0.1, 0.5, 1.0, 2.0, 10.0})
                {
                    const double hz = multiple * design.cutoffHz;
                    if (hz >= 0.45 * fs)
                        continue;
                    EXPECT_TRUE(MagnitudesAgree(std::abs(Dft(response, hz, fs)),
                                                std::abs(ResponseOf(design, hz, fs)), 0.05))
                        << multiple << " x cutoff";
                }
                const double nearNyquist = 0.49 * fs;
                EXPECT_TRUE(MagnitudesAgree(std::abs(Dft(response, nearNyquist, fs)),
                                            std::abs(ResponseOf(design, nearNyquist, fs)), 0.05))
                    << "near Nyquist";

                constexpr int32_t kCount = 48;
                double display[kCount];
                rig.filter->GetMagnitudeResponse(display, kCount);
                for (int32_t k = 0; k < kCount; ++k)
                {
                    const double hz = std::exp2(4.4285 + 10.0 * k / kCount);
                    EXPECT_TRUE(MagnitudesAgree(display[k], std::abs(ResponseOf(design, hz, 44100.0)), 0.05))
                        << "display point " << k << " at " << hz << " Hz";
                }
            }
}

// A cutoff array ramping by 0.02 per tick moves the coefficients tick by
// tick: the render equals the design switched at every 32-frame tick.
TEST_P(LegacyPoleResponse, CutoffArrayMovesTheResponseTickByTick)
{
    const int32_t subtype = GetParam();
    constexpr double kFs = 44100.0;
    constexpr int32_t kFrames = 441;
    constexpr int32_t kTicks = (kFrames + 31) / 32;
    float ramp[kTicks];
    for (int32_t k = 0; k < kTicks; ++k)
        ramp[k] = 0.3f + 0.02f * static_cast<float>(k);

    Rig rig(subtype, static_cast<float>(kFs), 0.3f, 0.2f);
    rig.filter->Reset();
    rig.filter->SetCutoffModulation(ramp);
    const auto input = Noise(kFrames, 7u, 0.1f);
    const auto rendered = rig.Render(input, kFrames);

    DesignRunner runner;
    std::vector<Design> designs;
    for (int32_t k = 0; k < kTicks; ++k)
        designs.push_back(DesignOf(subtype, ramp[k], 0.2, kFs));
    double peak = 0.0, error = 0.0, errorIfHeld = 0.0;
    DesignRunner held;
    for (int32_t i = 0; i < kFrames; ++i)
    {
        const double expected = runner.Step(designs[static_cast<size_t>(i / 32)], input[static_cast<size_t>(i)]);
        const double stale = held.Step(designs[0], input[static_cast<size_t>(i)]);
        peak = std::max(peak, std::fabs(expected));
        error = std::max(error, std::fabs(expected - rendered[static_cast<size_t>(i)]));
        errorIfHeld = std::max(errorIfHeld, std::fabs(stale - rendered[static_cast<size_t>(i)]));
    }
    EXPECT_LT(error, 1e-4 * peak);
    // The ramp is audible: keeping the first cutoff would be far off.
    EXPECT_GT(errorIfHeld, 1e-2 * peak);
    EXPECT_NEAR(rig.filter->GetCutoffHz(), designs.back().cutoffHz, designs.back().cutoffHz * 1e-4);
}

// 44.1 to 96 kHz without reset: the cutoff in Hz, the resonance and the
// rendered response stay those of the design at the new rate.
TEST_P(LegacyPoleResponse, RateChangeWithoutResetKeepsTheCutoffInHz)
{
    const int32_t subtype = GetParam();
    Rig rig(subtype, 44100.0f, 0.5f, 0.5f);
    rig.Render(std::vector<float>(1000, 0.0f), 100);
    const float hz = rig.filter->GetCutoffHz();

    rig.filter->SetValueDirect(96000.0f);
    EXPECT_NEAR(rig.filter->GetCutoffHz(), hz, hz * 2e-4);
    EXPECT_FLOAT_EQ(rig.filter->GetResonance(), 0.5f);
    const Design design = DesignOf(subtype, 0.5, 0.5, 96000.0);
    EXPECT_NEAR(design.cutoffHz, hz, hz * 2e-4);
    const auto response = rig.Impulse(32768, 0.25f, 33);
    for (double multiple : {0.5, 1.0, 2.0})
        EXPECT_TRUE(MagnitudesAgree(std::abs(Dft(response, multiple * hz, 96000.0)),
                                    std::abs(ResponseOf(design, multiple * hz, 96000.0)), 0.05))
            << multiple << " x cutoff";
}

// Extremes of cutoff and resonance at 22.05 to 192 kHz: bounded output,
// recovery from non-finite input, and a tail that ends in exact zeros or
// normal numbers, never denormals.
TEST_P(LegacyPoleResponse, ExtremesStayBoundedRecoverAndFallSilent)
{
    const int32_t subtype = GetParam();
    for (float fs : {22050.0f, 44100.0f, 96000.0f, 192000.0f})
        for (float cutoff : {0.0f, 1.0f})
            for (float resonance : {0.0f, 1.0f})
            {
                SCOPED_TRACE(::testing::Message() << fs << " Hz, cutoff " << cutoff << ", resonance " << resonance);
                Rig rig(subtype, fs, cutoff, resonance);
                const auto loud = rig.Render(Noise(4 * 441, 3u), 441, 2);
                for (float v : loud)
                    ASSERT_TRUE(std::isfinite(v));
                EXPECT_LT(PeakOf(loud), 1e3);

                auto poisoned = Noise(100, 5u);
                poisoned[5] = std::numeric_limits<float>::quiet_NaN();
                poisoned[60] = std::numeric_limits<float>::infinity();
                poisoned[61] = -std::numeric_limits<float>::infinity();
                rig.Render(poisoned, 100, 2);
                const auto after = rig.Render(Noise(441, 9u), 441, 2);
                for (float v : after)
                    ASSERT_TRUE(std::isfinite(v));

                // Silence until the tail test gives up; a slow tail at 192 kHz
                // takes a few hundred thousand frames.
                // The state still rings when the input stops.
                rig.filter->SetInputActive(false);
                EXPECT_TRUE(rig.filter->IsSounding());
                const std::vector<float> silence(4410, 0.0f);
                int64_t frames = 0;
                rig.Render(silence, 441, 2, false);
                while (rig.filter->IsSounding() && frames < 2000000)
                {
                    rig.Render(silence, 441, 2, false);
                    frames += 4410;
                }
                EXPECT_FALSE(rig.filter->IsSounding()) << "still sounding after " << frames << " frames";
                // A chain that keeps rendering silence meanwhile: the tail goes
                // on decaying, far below the tail test's threshold.
                for (int block = 0; block < 10; ++block)
                    rig.Render(silence, 441, 2, false);
                for (float v : StateOf(*rig.filter))
                {
                    const int kind = std::fpclassify(v);
                    ASSERT_TRUE(kind == FP_ZERO || kind == FP_NORMAL) << v;
                }
            }
}

// The block length changes nothing: loud noise (into the knees) through a
// settled filter renders bit for bit the same at 1, 17, 33, 100 and 441
// frames. With the vector switch on, spans of 32 frames or more run three
// channels as lanes of one group, shorter ones channel by channel.
TEST_P(LegacyPoleResponse, BlockLengthDoesNotChangeTheSound)
{
    UpdateVectorSwitches();
#if defined(__x86_64__)
    ASSERT_TRUE(IsVectorSwitchOn());
#endif
    const auto input = Noise(2205, 13u, 2.0f);
    std::vector<float> first;
    for (int32_t block : {441, 1, 17, 33, 100})
    {
        Rig rig(GetParam(), 48000.0f, 0.6f, 1.0f);
        const auto out = rig.Render(input, block, 3);
        if (first.empty())
            first = out;
        else
            EXPECT_EQ(out, first) << block << " frames";
    }
}

// Overwrite clear: the filtered signal is added to what the (in-place)
// buffer holds, here the input itself.
TEST_P(LegacyPoleResponse, WithoutOverwriteTheOutputIsAdded)
{
    const auto input = Noise(441, 17u, 0.5f);
    Rig replacing(GetParam(), 44100.0f, 0.4f, 0.7f);
    Rig adding(GetParam(), 44100.0f, 0.4f, 0.7f);
    const auto filtered = replacing.Render(input, 100, 2);
    const auto sum = adding.Render(input, 100, 2, true, false);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ(sum[i], input[i] + filtered[i]) << i;
}

// Zero frames, a bad span and 17 channels asked for: nothing outside the
// block's frames or the 16 channels is touched.
TEST_P(LegacyPoleResponse, NothingOutsideTheBlockIsReadOrWritten)
{
    constexpr float kSentinel = 12345.0f;
    struct Guarded {
        float rows[16][BEffectBase::kProcessFrames + 16];
    };
    auto guarded = std::make_unique<Guarded>();
    Rig rig(GetParam(), 44100.0f, 0.5f, 0.5f);
    BFilterBase_MF& filter = *rig.filter;
    filter.SetChannelCount(17);
    EXPECT_EQ(filter.InputChannelCount(), 16);
    for (int32_t ch = 0; ch < 16; ++ch)
    {
        std::fill(std::begin(guarded->rows[ch]), std::end(guarded->rows[ch]), kSentinel);
        filter.SetInputBuffer(guarded->rows[ch], ch);
    }
    filter.PassThrough();
    const auto untouchedFrom = [&](int32_t from) {
        for (int32_t ch = 0; ch < 16; ++ch)
            for (int32_t i = from; i < BEffectBase::kProcessFrames + 16; ++i)
                if (guarded->rows[ch][i] != kSentinel)
                    return false;
        return true;
    };
    filter.SetBlockSize(0);
    filter.ProcessBlock(*rig.context, true);
    EXPECT_TRUE(untouchedFrom(0));
    filter.ProcessSpan(*rig.context, BEffectBase::kProcessFrames - 10, 20, true);
    filter.ProcessSpan(*rig.context, -4, 8, true);
    EXPECT_TRUE(untouchedFrom(0));

    for (int32_t ch = 0; ch < 16; ++ch)
        std::fill_n(guarded->rows[ch], 17, 0.01f * static_cast<float>(ch));
    filter.SetBlockSize(17);
    filter.ProcessBlock(*rig.context, true);
    EXPECT_TRUE(untouchedFrom(17));
    filter.SetBlockSize(5000);
    filter.ProcessBlock(*rig.context, true);
    EXPECT_TRUE(untouchedFrom(BEffectBase::kProcessFrames));
}

INSTANTIATE_TEST_SUITE_P(LegacyPoleFilters, LegacyPoleResponse, ::testing::ValuesIn(kSubtypes), Name);

// ---------------------------------------------------------------------------
// Rows of the design at 44.1 kHz.

TEST(LegacyPoleRows, ReportedCutoffsFollowTheCurveAndInvert)
{
    struct Row {
        int32_t subtype;
        float cutoff;
        double hz;
    };
    const Row rows[] = {
        {2, 0.0f, 43.57},  {2, 0.5f, 1195.6}, {2, 1.0f, 21829.5}, {6, 0.0f, 43.57},  {6, 0.5f, 1195.6},
        {6, 1.0f, 21829.5}, {8, 0.0f, 43.57}, {8, 0.5f, 1195.6},  {8, 1.0f, 21829.5}, {12, 0.5f, 1195.6},
        {3, 0.5f, 990.3},  {4, 0.5f, 990.3},  {9, 0.5f, 990.3},   {10, 0.5f, 990.3},  {11, 0.5f, 990.3},
        // The high-pass biquad reports 0.92 x the frequency it is designed for.
        {7, 0.5f, 1208.0 * 0.92 * 0.92},
    };
    for (const Row& row : rows)
    {
        Rig rig(row.subtype, 44100.0f, row.cutoff, 0.0f);
        EXPECT_NEAR(rig.filter->GetCutoffHz(), row.hz, row.hz * 1e-3) << row.subtype << " at " << row.cutoff;
    }
    for (int32_t subtype : kSubtypes)
    {
        if (subtype == 14 || subtype == 15)
            continue;
        for (float cutoff : {0.1f, 0.5f, 0.9f})
        {
            Rig rig(subtype, 44100.0f, cutoff, 0.0f);
            EXPECT_NEAR(rig.filter->CutoffFromHz(rig.filter->GetCutoffHz()), cutoff, 1e-4) << subtype;
        }
    }
}

TEST(LegacyPoleRows, PassbandGainsAtDcAndNyquist)
{
    struct Row {
        int32_t subtype;
        float cutoff;
        float resonance;
        bool atNyquist;
        double gain;
    };
    const Row rows[] = {
        {2, 0.0f, 0.0f, false, 1.0}, {2, 0.5f, 0.0f, false, 1.0}, {2, 1.0f, 0.0f, false, 1.0},
        {3, 0.0f, 0.0f, true, 1.0},  {3, 0.5f, 0.0f, true, 1.0},  {3, 1.0f, 0.0f, true, 1.0},
        {6, 0.5f, 0.0f, false, 1.0}, {6, 0.5f, 1.0f, false, 0.45}, {7, 0.5f, 0.0f, true, 1.0},
        // The four-pole low-pass at resonance 0 is unity at DC as well.
        {8, 0.5f, 0.0f, false, 1.0},
    };
    for (const Row& row : rows)
    {
        Rig rig(row.subtype, 44100.0f, row.cutoff, row.resonance);
        const auto response = rig.Impulse(32768, 0.25f, 17);
        const double gain = std::abs(Dft(response, row.atNyquist ? 22050.0 : 0.0, 44100.0));
        EXPECT_NEAR(gain, row.gain, 1e-4) << row.subtype << " at " << row.cutoff << ", " << row.resonance;
    }
}

// The resonant types: at resonance 0, 0.5 and 1 the rendered response peaks
// where the design peaks, as high as the design.
TEST(LegacyPoleRows, ResonancePeaksSitWhereTheDesignPutsThem)
{
    constexpr double kFs = 44100.0;
    for (int32_t subtype : {6, 7, 8, 9, 10, 12})
        for (double resonance : {0.0, 0.5, 1.0})
        {
            SCOPED_TRACE(::testing::Message() << "subtype " << subtype << ", resonance " << resonance);
            const Design design = DesignOf(subtype, 0.5, resonance, kFs);
            double peakHz = 0.0, peak = 0.0;
            for (int32_t k = 0; k <= 2000; ++k)
            {
                const double hz = design.cutoffHz * std::pow(25.0, k / 2000.0) / 5.0;
                const double magnitude = std::abs(ResponseOf(design, hz, kFs));
                if (magnitude > peak)
                    peak = magnitude, peakHz = hz;
            }
            Rig rig(subtype, static_cast<float>(kFs), 0.5f, static_cast<float>(resonance));
            const auto response = rig.Impulse(65536, 0.05f, 100);
            EXPECT_TRUE(MagnitudesAgree(std::abs(Dft(response, peakHz, kFs)), peak, 0.05));
            const bool interior = peakHz > design.cutoffHz / 4.9 && peakHz < design.cutoffHz * 4.9;
            if (!interior)
                continue;
            // The measured maximum on a 0.5 % grid around the design's peak is at it.
            int32_t best = 0;
            double bestMagnitude = 0.0;
            for (int32_t k = -6; k <= 6; ++k)
            {
                const double magnitude = std::abs(Dft(response, peakHz * (1.0 + 0.005 * k), kFs));
                if (magnitude > bestMagnitude)
                    bestMagnitude = magnitude, best = k;
            }
            EXPECT_LE(std::abs(best), 1) << "peak at " << peakHz << " Hz";
        }
}

// The two largest local maxima of a display response, lower frequency first.
std::pair<double, double> Formants(BFilterBase_MF& filter)
{
    constexpr int32_t kCount = 4096;
    std::vector<double> values(kCount);
    filter.GetMagnitudeResponse(values.data(), kCount);
    std::vector<std::pair<double, double>> maxima;
    for (int32_t k = 1; k + 1 < kCount; ++k)
        if (values[k] > values[k - 1] && values[k] >= values[k + 1])
            maxima.emplace_back(values[k], std::exp2(4.4285 + 10.0 * k / kCount));
    std::sort(maxima.rbegin(), maxima.rend());
    if (maxima.size() < 2)
        return {0.0, 0.0};
    return {std::min(maxima[0].second, maxima[1].second), std::max(maxima[0].second, maxima[1].second)};
}

TEST(LegacyPoleRows, VowelFormantsMoveWithTheCutoff)
{
    {
        Rig rig(14, 44100.0f, 0.0f, 0.0f);
        const auto [first, second] = Formants(*rig.filter);
        EXPECT_NEAR(first, 505.0, 505.0 * 0.03);
        EXPECT_NEAR(second, 1060.0, 1060.0 * 0.03);
        // The rendered response rings at the formants as the display says.
        const auto response = rig.Impulse(65536, 0.05f, 441);
        for (double hz : {first, second})
        {
            const Design design = DesignOf(14, 0.0, 0.0, 44100.0);
            EXPECT_TRUE(MagnitudesAgree(std::abs(Dft(response, hz, 44100.0)),
                                        std::abs(ResponseOf(design, hz, 44100.0)), 0.05));
        }
    }
    {
        Rig rig(14, 44100.0f, 1.0f, 0.0f);
        const auto [first, second] = Formants(*rig.filter);
        EXPECT_NEAR(first, 250.0, 250.0 * 0.03);
        EXPECT_NEAR(second, 2760.0, 2760.0 * 0.03);
    }
    // Vowel B: both formants rise with the cutoff.
    Rig low(15, 44100.0f, 0.0f, 0.0f);
    Rig high(15, 44100.0f, 1.0f, 0.0f);
    const auto [lowFirst, lowSecond] = Formants(*low.filter);
    const auto [highFirst, highSecond] = Formants(*high.filter);
    EXPECT_GT(highFirst, lowFirst * 1.3);
    EXPECT_GT(highSecond, lowSecond * 1.3);

    // Positions outside 0..1 clamp to the ends of the sweep.
    for (int32_t subtype : {14, 15})
        for (auto [outside, inside] : {std::pair{-0.7f, 0.0f}, std::pair{1.6f, 1.0f}})
        {
            Rig a(subtype, 44100.0f, outside, 0.0f);
            Rig b(subtype, 44100.0f, inside, 0.0f);
            const auto& fa = static_cast<BFilter4Pole<float>&>(*a.filter);
            const auto& fb = static_cast<BFilter4Pole<float>&>(*b.filter);
            EXPECT_EQ(fa.SectionA().b0, fb.SectionA().b0);
            EXPECT_EQ(fa.SectionB().a1, fb.SectionB().a1);
            EXPECT_EQ(a.filter->GetCutoffHz(), b.filter->GetCutoffHz());
        }
}

// The fixed 8 Hz high-pass: its own design, no knee, and per-instance state,
// so two users never share a history.
TEST(LegacyPoleRows, FixedHighPassIsLinearAndKeepsItsOwnState)
{
    constexpr double kFs = 44100.0;
    Rig rig(9, static_cast<float>(kFs), 0.5f, 0.0f);
    auto& filter = static_cast<BFilter4PoleHP&>(*rig.filter);
    filter.SetFixedHighPass(8.0f);
    EXPECT_EQ(filter.fixedFrequency, 1);

    Design design;
    const double K = HighPassK(8.0 * kPi / kFs * kHighPassCorrection);
    design.sections = {Substitute(Butterworth(0, 4), K, true), Substitute(Butterworth(1, 4), K, true)};
    NormaliseJointly(design.sections, -1.0, 1.0);
    const auto response = rig.Impulse(65536, 0.25f, 441);
    for (double hz : {16.0, 100.0, 1000.0, 22050.0})
        EXPECT_TRUE(MagnitudesAgree(std::abs(Dft(response, hz, kFs)), std::abs(ResponseOf(design, hz, kFs)), 0.05))
            << hz << " Hz";
    // Below the cutoff the single-precision recursion's round-off, lifted by
    // poles this close to DC, sets the floor of the impulse response.
    EXPECT_TRUE(MagnitudesAgree(std::abs(Dft(response, 8.0, kFs)), std::abs(ResponseOf(design, 8.0, kFs)), 0.5));
    for (double hz : {0.0, 2.0, 4.0})
        EXPECT_LT(Db(std::abs(Dft(response, hz, kFs))), -19.0) << hz << " Hz";
    // A steady offset is removed entirely once the transient has gone.
    Rig blocker(9, static_cast<float>(kFs), 0.5f, 0.0f);
    static_cast<BFilter4PoleHP&>(*blocker.filter).SetFixedHighPass(8.0f);
    const auto offset = blocker.Render(std::vector<float>(88200, 0.5f), 441);
    EXPECT_LT(PeakOf(offset, offset.size() - 4410), 1e-6);

    // A 4.0 tone passes whole: no knee in the fixed form.
    std::vector<float> tone(4410);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 4.0f * static_cast<float>(std::sin(2.0 * kPi * 5000.0 * static_cast<double>(i) / kFs));
    Rig second(9, static_cast<float>(kFs), 0.5f, 0.0f);
    static_cast<BFilter4PoleHP&>(*second.filter).SetFixedHighPass(8.0f);
    const auto alone = second.Render(tone, 441);
    EXPECT_NEAR(PeakOf(alone, 441), 4.0, 0.05);

    // Interleaved with another instance fed something else, the output is the same.
    Rig first(9, static_cast<float>(kFs), 0.5f, 0.0f);
    Rig other(9, static_cast<float>(kFs), 0.5f, 0.0f);
    static_cast<BFilter4PoleHP&>(*first.filter).SetFixedHighPass(8.0f);
    static_cast<BFilter4PoleHP&>(*other.filter).SetFixedHighPass(8.0f);
    std::vector<float> together;
    const auto noise = Noise(441, 11u);
    for (size_t start = 0; start < tone.size(); start += 441)
    {
        const std::vector<float> part(tone.begin() + static_cast<std::ptrdiff_t>(start),
                                      tone.begin() + static_cast<std::ptrdiff_t>(start + 441));
        const auto out = first.Render(part, 441);
        together.insert(together.end(), out.begin(), out.end());
        other.Render(noise, 441);
    }
    EXPECT_EQ(together, alone);

    // The next update that recomputes ends the fixed form.
    filter.UpdateCoefficients(0.6f, 0.0f);
    EXPECT_EQ(filter.fixedFrequency, 0);
}

} // namespace legacy_pole_tests
