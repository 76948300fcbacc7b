// What the Daft and ladder filters sound like: the magnitude of a rendered
// impulse response (uneven buffer lengths, through the filter's own block
// entry) at DC, 0.1 .. 10 x cutoff and near Nyquist, against the linear
// design of each filter evaluated here in double precision (its per-sample
// equations as a state-space system, with the exact response of the 2x
// resampler pair where it oversamples), at 44.1, 48 and 96 kHz. The display
// response (the analog model) is checked against its own formula and against
// the rendered sound where the two designs meet.

#include "OversampledFilterTestSupport.h"

#include "engine/filters/BFilterDaft.h"
#include "engine/filters/BFilterLadder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace oversampled_filter_response_tests {

using namespace oversampled_test;

// Small enough to keep the saturators in their linear range, which the designs below assume.
// Measured levels are divided by it again.
constexpr float kImpulse = 1e-3f;

// Used on the last tenth of a response to prove that it has died away. A response cut off while
// still ringing would give a wrong magnitude.
float TailPeak(const std::vector<float>& signal, size_t from)
{
    float peak = 0.0f;
    for (size_t n = from; n < signal.size(); ++n)
        peak = std::max(peak, std::fabs(signal[n]));
    return peak;
}
constexpr double kRates[] = {44100.0, 48000.0, 96000.0};
// A ratio of 0 measures DC, where high-pass outputs vanish and the absolute part of the tolerance
// in ExpectLevel does the work.
constexpr double kCutoffRatios[] = {0.0, 0.1, 0.5, 1.0, 2.0, 10.0};

// 1 % of the expected level, or -94 dB.
void ExpectLevel(double measured, double expected, const char* what, double hz)
{
    EXPECT_NEAR(measured, expected, 0.01 * expected + 2e-5)
        << what << " at " << hz << " Hz: " << Decibels(measured) << " dB, design " << Decibels(expected) << " dB";
}

// The frequencies a response is measured at: multiples of the cutoff and 0.45 x
// the rate, those below 0.47 x the rate.
std::vector<double> MeasuringPoints(double cutoffHz, double rate)
{
    // With a 30 kHz cutoff at 44.1 kHz the limit is 20727 Hz, so 0, 3000 and 15000 Hz remain and
    // the higher multiples drop out. The fixed point at 19845 Hz is added in any case, so the
    // region near Nyquist is covered for every cutoff.
    std::vector<double> points;
    for (double ratio : kCutoffRatios)
        if (ratio * cutoffHz < 0.47 * rate)
            points.push_back(ratio * cutoffHz);
    points.push_back(0.45 * rate);
    return points;
}

// --- Daft -----------------------------------------------------------------

struct DaftDesign {
    // In order: the linear drive, the cutoff in Hz, the amount fed back into the input, and the
    // resonance after its curve.
    double A, F, C, q;
    bool highPass;
};

DaftDesign DaftAt(double cutoff, double resonance, bool highPass)
{
    DaftDesign design;
    design.A = 1.0;
    design.F = std::clamp(PitchHz(20.0 + 125.0 * cutoff), 1.0, 30000.0);
    design.C = 1.6 - std::min(0.5 * design.F, 14000.0) * 0.000057142857;
    design.q = 1.0 - (1.0 - resonance) * (1.0 - resonance);
    design.highPass = highPass;
    return design;
}

// The Daft filter's sample at the doubled rate with its saturators in their
// small-signal range; state (y1, y2, c).
LinearStep DaftStep(const DaftDesign& p, double rate)
{
    // The design is captured by value, so the returned step stays valid after the caller's struct
    // is gone. The step expects three state values.
    return [p, rate](std::vector<double>& s, double x) {
        // The cutoff is taken relative to twice the rate, because this step runs once per sample
        // of the oversampled signal.
        const double u = p.F / (2.0 * rate);
        const double g = TangentSeries(u);
        // The series of tan(pi u / 2) up to the fifth power: a one-pole section at half the
        // cutoff, the counterpart of wh in DaftAnalog.
        const double h = ((0.81174254 * u * u + 0.8224671) * u * u + 1.0) * (kPi / 2.0) * u;
        const double k = 0.8 * p.q;
        const double d = 2.0 * (1.0 - k);
        const double E = d * g + g * g;
        const double S = 1.0 / (1.0 + E);
        const double H = g * g * S;
        const double P = 1.0 / (1.0 + g);
        // The old state is copied before any of it is written, since the feedback and both
        // integrators need the values from before this sample.
        const double y1 = s[0], y2 = s[1], c = s[2];
        const double J = 2.0 * y2 + 2.0 * y1 * g;
        const double V = 2.0 * y1 * d + J;
        const double x0 = 0.6 * p.A * x;
        // The feedback depends on this sample's own output, so the loop is solved in closed form
        // instead of using a one-sample delay. k is at most 0.8 and P and H stay below 1, so the
        // divisor never falls under 0.2.
        const double v = k * ((x0 - 2.0 * P * c) * H + (J - H * V)) / (1.0 - P * k * H);
        const double w = v - (h * v + 2.0 * c) * P;
        s[2] = c + h * w;
        const double z = x0 + p.C * w;
        const double y1Next = y1 + g * (z - (V + z * E) * S);
        const double y2Next = y2 + g * (y1Next + y1);
        // The low-pass output is the sum of the old and the new second state, as the trapezoidal
        // rule has it, so the new value must be computed first.
        const double lp = y2 + y2Next;
        s[0] = y1Next;
        s[1] = y2Next;
        // The high-pass is what the low-pass leaves of the loop signal. The gain falls as
        // resonance rises, from 1.8 at q = 0 to 1.125 at q = 0.75.
        return (p.highPass ? z - lp : lp) * (1.8 - 1.2 * p.q * p.q);
    };
}

// The display model of the Daft filter, straight from its formula (F unclamped).
double DaftAnalog(const DaftDesign& p, double hz)
{
    const double fc = p.F;
    const double w0 = 2.0 * kPi * fc;
    // The feedback path's high-pass sits at half the cutoff. It blocks DC, so there the loop
    // factor is 1 and the low-pass level is just the output gain, 1.08 without resonance.
    const double wh = std::min(kPi * fc, 2.0 * kPi * 20000.0);
    const Complex s(0.0, 2.0 * kPi * hz);
    const Complex lp = w0 * w0 / (s * s + (1.0 - p.q) * w0 * s + w0 * w0);
    const Complex loop = 1.0 / (1.0 + s / (s + wh) * lp);
    const Complex h = p.highPass ? loop - lp * loop : lp * loop;
    return std::abs(h) * 0.6 * (1.8 - 1.2 * p.q * p.q);
}

// Drive is set to 0 dB to match the fixed drive in DaftAt, and the input is activated after the
// parameters.
std::unique_ptr<BFilterDaft> MakeDaft(int32_t subtype, double rate, float cutoff, float resonance)
{
    auto filter = std::make_unique<BFilterDaft>();
    filter->SetFilterType(subtype);
    filter->SetValue(static_cast<float>(rate));
    filter->SetCutoffAndResonance(cutoff, resonance);
    filter->SetCoreParameter(0, 0.0f);
    filter->SetInputActive(true);
    return filter;
}

TEST(DaftResponse, RenderedMagnitudeFollowsTheDesignForBothTypes)
{
    for (double rate : kRates)
        for (int32_t subtype : {62, 63})
            for (float cutoff : {0.0f, 0.5f, 1.0f})
                for (float resonance : {0.0f, 0.5f})
                {
                    // The resonant 26 Hz case rings for seconds: one rate is enough.
                    if (cutoff == 0.0f && resonance > 0.0f && rate != 44100.0)
                        continue;
                    SCOPED_TRACE(testing::Message() << rate << " Hz, subtype " << subtype << ", cutoff " << cutoff
                                                    << ", resonance " << resonance);
                    auto filter = MakeDaft(subtype, rate, cutoff, resonance);
                    // 0.4 s suffices for the other cases; the resonant one at 26 Hz needs ten
                    // times as long to pass the tail check below.
                    const double seconds = cutoff == 0.0f && resonance > 0.0f ? 4.0 : 0.4;
                    const std::vector<float> response =
                        Render(*filter, Impulse(static_cast<size_t>(seconds * rate), kImpulse));
                    // The tail has to be 140 dB below the impulse before the magnitudes are worth
                    // comparing.
                    ASSERT_LT(TailPeak(response, response.size() * 9 / 10), 1e-7f * kImpulse);
                    const DaftDesign design = DaftAt(cutoff, resonance, subtype == 63);
                    const LinearStep step = DaftStep(design, rate);
                    for (double hz : MeasuringPoints(design.F, rate))
                    {
                        // The angle is per frame at the filter's outer rate, although the step
                        // runs at twice that rate; OversampledResponse takes it in this form
                        // together with the number of states.
                        const double omega = 2.0 * kPi * hz / rate;
                        ExpectLevel(MagnitudeAt(response, omega) / kImpulse,
                                    std::abs(OversampledResponse(step, 3, omega)), "level", hz);
                    }
                }
}

TEST(DaftResponse, CutoffEndsAre25_957HzAnd30kHz)
{
    auto filter = MakeDaft(62, 44100.0, 0.0f, 0.0f);
    EXPECT_NEAR(filter->core.getParameter(1), 25.957, 0.002);
    EXPECT_NEAR(filter->GetCutoffHz(), 25.957, 0.002);
    EXPECT_NEAR(filter->core.smoother.target[OV::TESSAROFX::FilterDaft::FeedbackLane], 1.5993, 1e-4);
    filter->SetCutoffAndResonance(1.0f, 0.5f);
    // The core reports the cutoff it uses, held at 30 kHz, while the filter's own getter gives the
    // mapping without the limit, pitch 145 or about 35480 Hz.
    EXPECT_EQ(filter->core.getParameter(1), 30000.0f);
    EXPECT_NEAR(filter->GetCutoffHz(), 35479.6, 1.0);
    EXPECT_NEAR(filter->core.smoother.target[OV::TESSAROFX::FilterDaft::FeedbackLane], 0.8, 1e-6);
    EXPECT_EQ(filter->core.getParameter(2), 0.75f);
    filter->SetCoreParameter(0, 1.0f);
    // Full drive is 12 dB, and 10 to the power 12 / 20 is 3.98. The smoother's target is read
    // because it changes at once, without a render.
    EXPECT_NEAR(filter->core.smoother.target[OV::TESSAROFX::FilterDaft::DriveLane], std::pow(10.0, 0.6), 1e-4);
}

TEST(DaftResponse, DisplayResponseIsTheAnalogModel)
{
    constexpr int32_t kCount = 64;
    for (int32_t subtype : {62, 63})
        for (float cutoff : {0.0f, 0.4f, 1.0f})
            for (float resonance : {0.0f, 0.5f, 1.0f})
            {
                SCOPED_TRACE(testing::Message() << subtype << " " << cutoff << " " << resonance);
                auto filter = MakeDaft(subtype, 48000.0, cutoff, resonance);
                double values[kCount];
                filter->GetMagnitudeResponse(values, kCount);
                DaftDesign design = DaftAt(cutoff, resonance, subtype == 63);
                // The display model does not limit the cutoff, so the value clamped by DaftAt is
                // replaced. This matters only for cutoff 1, 35480 Hz instead of 30000.
                design.F = PitchHz(20.0 + 125.0 * cutoff);
                for (int32_t k = 0; k < kCount; ++k)
                {
                    // The display grid starts at two to the power 4.4285, 21.5 Hz, and spreads the
                    // points evenly over ten octaves. Point 64 itself is not included, so the last
                    // lies near 19.8 kHz.
                    const double hz = std::exp2(10.0 * k / kCount + 4.4285);
                    EXPECT_NEAR(values[k], DaftAnalog(design, hz), 1e-4 * DaftAnalog(design, hz) + 1e-9) << hz;
                }
            }
}

TEST(DaftResponse, DisplayMeetsTheSoundAtDCAndWellAboveTheCutoff)
{
    for (int32_t subtype : {62, 63})
        for (float resonance : {0.0f, 0.5f})
        {
            SCOPED_TRACE(testing::Message() << subtype << " " << resonance);
            auto filter = MakeDaft(subtype, 48000.0, 0.3f, resonance);
            const std::vector<float> response = Render(*filter, Impulse(19200, kImpulse));
            const double cutoffHz = PitchHz(20.0 + 125.0 * 0.3);
            // The display's grid point nearest 10 x cutoff, and its lowest point.
            constexpr int32_t kCount = 200;
            double values[kCount];
            filter->GetMagnitudeResponse(values, kCount);
            // Inverts the grid formula. The cutoff is 226 Hz, ten times that is 2264 Hz, and
            // (11.145 - 4.4285) x 20 = 134.3 picks point 134.
            const int32_t high = static_cast<int32_t>(std::lround((std::log2(10.0 * cutoffHz) - 4.4285) * kCount / 10.0));
            for (int32_t k : {0, high})
            {
                const double hz = std::exp2(10.0 * k / kCount + 4.4285);
                // At 21.5 Hz the high-pass is deep in its stop band, so it is compared only above
                // its cutoff.
                if (subtype == 63 && k == 0)
                    continue;
                EXPECT_NEAR(Decibels(MagnitudeAt(response, 2.0 * kPi * hz / 48000.0) / kImpulse), Decibels(values[k]),
                            1.0)
                    << hz;
            }
        }
}

// --- Ladder -----------------------------------------------------------------

struct LadderDesign {
    // The mode selects the rows of kMix and kCurves. The resonance is the value after its curve
    // and the drive a linear factor, not dB.
    int mode;
    double cutoffHz;
    double r;
    double drive;
};

// One row per mode, holding the weights of the ladder input after feedback and of the four stage
// outputs. With P for one stage, row 7 is 1 - 4P + 6P^2 - 4P^3 + P^4, that is (1 - P)^4, a
// fourth-order high-pass; row 3 takes the fourth stage alone.
constexpr double kMix[12][5] = {
    {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 0},    {0, 0, 0, 0, 1},  {1, -1, 0, 0, 0},   {1, -2, 1, 0, 0},
    {1, -3, 3, -1, 0}, {1, -4, 6, -4, 1}, {0, -2, 2, 0, 0}, {0, 0, 6, -12, 6}, {1, 0, 0, 0, 0}, {1, -4, 12, -16, 8},
};

struct Curve {
    // The two break points split the range 0 to 1 of the squared resonance into three segments,
    // and the four values are half the gain at the segment ends.
    double b1, b2, v[4];
};

constexpr Curve kCurves[12] = {
    {0.25, 0.75, {0.49, 0.83, 0.83, 0.4}}, {0.26, 0.73, {0.5, 0.97, 0.97, 0.5}}, {0.34, 0.79, {0.5, 1.0, 1.0, 0.52}},
    {0.34, 0.83, {0.51, 1.0, 1.0, 0.57}},  {0.46, 0.79, {0.5, 0.5, 0.5, 0.2}},   {0.46, 0.75, {0.5, 0.5, 0.5, 0.2}},
    {0.46, 0.75, {0.5, 0.5, 0.5, 0.25}},   {0.46, 0.76, {0.5, 0.5, 0.5, 0.28}},  {0.51, 0.63, {0.5, 0.5, 0.5, 0.25}},
    {0.56, 0.63, {0.5, 0.5, 0.5, 0.19}},   {0.54, 0.8, {0.5, 0.5, 0.5, 0.2}},    {0.25, 0.6, {0.5, 0.5, 0.49, 0.19}},
};

double GainCurve(int mode, double D)
{
    // Each segment runs from 2H at u = 0 to 2E at u = 1, so neighbours meet at the break points
    // and it does not matter which one takes the point itself. Mode 0 at D = 0.125 has u = 0.5, J
    // = 0.5625 and a gain of 2 x 0.34 x (0.5625 + 0.49 x 0.1875) + 0.98 = 1.425. D must lie
    // between 0 and 1.
    const Curve& c = kCurves[mode];
    double H, E, u;
    if (D < c.b1)
    {
        H = c.v[0], E = c.v[1], u = D / c.b1;
    }
    else if (D < c.b2)
    {
        H = c.v[1], E = c.v[2], u = (D - c.b1) / (c.b2 - c.b1);
    }
    else
    {
        H = c.v[2], E = c.v[3], u = (D - c.b2) / (1.0 - c.b2);
    }
    const double q = (1.0 - u) * (1.0 - u);
    const double J = 1.0 - (2.0 - q) * q;
    return 2.0 * (E - H) * (J + std::fabs(H) * ((2.0 - u) * u - J)) + 2.0 * H;
}

// The shelf's gain below its corner: table position 1196.6813965.
double ShelfGain() { return std::exp2(1196.6813965 / 60.0 - 20.0); }

// The ladder's sample at the internal rate with the saturator in its
// small-signal range; state (s1 .. s4, shelf).
LinearStep LadderStep(const LadderDesign& p, double internalRate)
{
    return [p, internalRate](std::vector<double>& s, double x) {
        // The internal rate is the doubled one when the filter oversamples, so the same equations
        // serve both cases.
        const double w = p.cutoffHz / internalRate;
        const double G = std::min(((40.80263 * w * w + 10.335426) * w * w + kPi) * w, 8.0);
        const double t = 1.0 / (1.0 + G);
        const double g = ShelfGain();
        // The feedback path has a low shelf around 80 Hz. Its gain is g squared, about 0.93, at DC
        // and 1 well above the corner.
        const double G1 = TangentSeries(80.0 / g / internalRate);
        const double in = p.drive * x;
        const double tG = t * G;
        // The gain of one stage to the fourth power: how much of this sample's input reaches the
        // fourth output at once. S below is what the stored states add to that output.
        const double F = tG * tG * tG * tG;
        const double k = 4.16 * p.r;
        const double S = (((2.0 * s[0] * tG + 2.0 * s[1]) * tG + 2.0 * s[2]) * tG + 2.0 * s[3]) * t;
        // Solves fourth output = F x (input - k x fourth output) + S for the feedback, so no
        // sample of delay enters the loop. The shelf is applied to the result and is not part of
        // this solution.
        const double I = k * (F * in + S) / (1.0 + k * F);
        const double J = (I - (G1 - 1.0) * s[4]) / (1.0 + G1);
        const double fb = (s[4] + J) * G1 * (g * g - 1.0) + I;
        s[4] = J;
        double y[5] = {in - fb};
        for (int n = 0; n < 4; ++n)
        {
            // The stage output is the old state plus the new one, so it must be taken before the
            // state is overwritten.
            const double next = (y[n] - (y[n] * G + 2.0 * s[n]) * t) * G + s[n];
            y[n + 1] = s[n] + next;
            s[n] = next;
        }
        double out = 0.0;
        for (int n = 0; n < 5; ++n)
            out += kMix[p.mode][n] * y[n];
        // The gain curve is driven by the square of the mapped resonance: resonance 0.4 gives r =
        // 0.64 and D = 0.41.
        return out * GainCurve(p.mode, p.r * p.r);
    };
}

double LadderAnalog(const LadderDesign& p, double hz)
{
    const double wc = 2.0 * kPi * p.cutoffHz;
    const Complex s(0.0, 2.0 * kPi * hz);
    const Complex P = wc / (s + wc);
    const double g2 = ShelfGain() * ShelfGain();
    const Complex B = (s + g2 * 2.0 * kPi * 80.0) / (s + 2.0 * kPi * 80.0);
    // The display model uses a loop gain of 4r, where the rendered loop has 4.16r. With resonance
    // the two therefore differ, and they are compared with each other only without it.
    const Complex H0 = 1.0 / (1.0 + 4.0 * p.r * B * P * P * P * P);
    Complex mix = 0.0;
    // Horner's scheme from the fourth stage down, so that weight n ends up multiplied by P to the
    // power n.
    for (int n = 4; n >= 0; --n)
        mix = mix * P + kMix[p.mode][n];
    return std::abs(H0 * mix) * GainCurve(p.mode, p.r * p.r) * p.drive;
}

// Serves both ladder classes; the filter type must suit the class passed in. Drive is set to 0 dB,
// and oversampling is requested before the first render so that the response starts in the right
// mode.
template <class Filter>
std::unique_ptr<Filter> MakeLadder(int32_t subtype, double rate, float cutoff, float resonance, bool oversampled)
{
    auto filter = std::make_unique<Filter>();
    filter->SetFilterType(subtype);
    filter->SetValue(static_cast<float>(rate));
    filter->SetCutoffAndResonance(cutoff, resonance);
    filter->SetCoreParameter(0, 0.0f);
    filter->SetCoreParameter(3, oversampled ? 1.0f : 0.0f);
    filter->SetInputActive(true);
    return filter;
}

double LadderCutoffHz(double cutoff, bool extended)
{
    // The wide range runs from pitch -20, 2.58 Hz, to 139.8; the normal one from pitch 20 to 135.
    return extended ? PitchHz(159.817 * cutoff - 20.0) : PitchHz(20.0 + 115.0 * cutoff);
}

template <class Filter>
void CheckLadderResponse(int32_t subtype, int mode, bool extended)
{
    for (double rate : kRates)
        for (bool oversampled : {false, true})
            for (float cutoff : {0.3f, 0.7f})
                for (float resonance : {0.0f, 0.4f})
                {
                    SCOPED_TRACE(testing::Message() << rate << " Hz, subtype " << subtype << ", oversampled "
                                                    << oversampled << ", cutoff " << cutoff << ", resonance "
                                                    << resonance);
                    auto filter = MakeLadder<Filter>(subtype, rate, cutoff, resonance, oversampled);
                    // Long enough for the response to fall below -140 dB.
                    const double seconds = std::clamp(30.0 / LadderCutoffHz(cutoff, extended), 0.05, 1.0);
                    const std::vector<float> response =
                        Render(*filter, Impulse(static_cast<size_t>(seconds * rate), kImpulse));
                    ASSERT_LT(TailPeak(response, response.size() * 9 / 10), 1e-7f * kImpulse);
                    const LadderDesign design{mode, LadderCutoffHz(cutoff, extended),
                                              1.0 - (1.0 - resonance) * (1.0 - resonance), 1.0};
                    const LinearStep step = LadderStep(design, oversampled ? 2.0 * rate : rate);
                    for (double hz : MeasuringPoints(design.cutoffHz, rate))
                    {
                        const double omega = 2.0 * kPi * hz / rate;
                        // Without oversampling the step's own response at this frequency is the
                        // whole expectation; with it the resampler pair is included, and the step
                        // already runs at twice the rate.
                        const double expected = oversampled ? std::abs(OversampledResponse(step, 5, omega))
                                                            : std::abs(StepResponse(step, 5, omega));
                        ExpectLevel(MagnitudeAt(response, omega) / kImpulse, expected, "level", hz);
                    }
                }
}

class LadderModeResponse : public testing::TestWithParam<int> {};

TEST_P(LadderModeResponse, FollowsTheDesignWithAndWithoutOversampling)
{
    // The ladder subtypes follow the mode order, so subtype 22 is mode 0 and 33 is mode 11.
    CheckLadderResponse<BFilterLadder>(22 + GetParam(), GetParam(), false);
}

INSTANTIATE_TEST_SUITE_P(EveryMode, LadderModeResponse, testing::Range(0, 12));

TEST(LadderResponse, SimpleLowPassIsTheWideRangeLadder)
{
    // The expected values come from the same ladder design in mode 0, with only the cutoff mapping
    // changed to the wide range.
    CheckLadderResponse<BFilterSimpleLP>(82, 0, true);
}

TEST(LadderResponse, DisplayResponseIsTheAnalogModelAndMeetsTheSoundWithoutResonance)
{
    constexpr int32_t kCount = 48;
    for (int mode = 0; mode < 12; ++mode)
        for (float cutoff : {0.2f, 0.6f})
            for (float resonance : {0.0f, 0.7f})
            {
                SCOPED_TRACE(testing::Message() << mode << " " << cutoff << " " << resonance);
                auto filter = MakeLadder<BFilterLadder>(22 + mode, 48000.0, cutoff, resonance, false);
                // A quarter of 12 dB is 3 dB, a factor of 1.41. The nonzero drive shows that the
                // display includes it.
                filter->SetCoreParameter(0, 0.25f);
                double values[kCount];
                filter->GetMagnitudeResponse(values, kCount);
                const LadderDesign design{mode, LadderCutoffHz(cutoff, false),
                                          1.0 - (1.0 - resonance) * (1.0 - resonance), std::pow(10.0, 3.0 / 20.0)};
                for (int32_t k = 0; k < kCount; ++k)
                {
                    // The grid step is formed in float: 1/48 has no exact value there, unlike
                    // 1/64, so a double step would give slightly different frequencies.
                    const double hz = std::exp2(10.0 * static_cast<float>(k) * (1.0f / kCount) + 4.4285);
                    const double expected = LadderAnalog(design, hz);
                    // Near a notch the table's cutoff (within 2e-5) shows: 1e-4 of the level.
                    EXPECT_NEAR(values[k], expected, 2e-4 * expected + 1e-4) << hz;
                }
            }

    // Without resonance the sound is the analog model, tangent-warped: they
    // meet well below Nyquist.
    for (int mode : {0, 3, 7, 9})
    {
        SCOPED_TRACE(mode);
        auto filter = MakeLadder<BFilterLadder>(22 + mode, 48000.0, 0.5f, 0.0f, false);
        const std::vector<float> response = Render(*filter, Impulse(9600, kImpulse));
        constexpr int32_t kCount = 64;
        double values[kCount];
        filter->GetMagnitudeResponse(values, kCount);
        for (int32_t k = 0; k < kCount; ++k)
        {
            const double hz = std::exp2(10.0 * static_cast<float>(k) * (1.0f / kCount) + 4.4285);
            // Above 2 kHz the warping starts to separate the curves. Levels under 0.001 are
            // skipped because tiny absolute differences become large in dB there.
            if (hz > 2000.0 || values[k] < 1e-3)
                continue;
            EXPECT_NEAR(Decibels(MagnitudeAt(response, 2.0 * kPi * hz / 48000.0) / kImpulse), Decibels(values[k]), 0.5)
                << hz;
        }
    }
}

TEST(LadderResponse, MappingsAndGainCurveEnds)
{
    auto ladder = MakeLadder<BFilterLadder>(25, 44100.0, 0.0f, 0.0f, false);
    EXPECT_NEAR(ladder->GetCutoffHz(), PitchHz(20.0), 0.01);
    ladder->SetCutoffAndResonance(1.0f, 0.5f);
    EXPECT_NEAR(ladder->GetCutoffHz(), PitchHz(135.0), 0.5);
    EXPECT_EQ(ladder->core.getParameter(2), 0.75f);
    auto simple = MakeLadder<BFilterSimpleLP>(82, 44100.0, 0.0f, 0.0f, false);
    EXPECT_NEAR(simple->GetCutoffHz(), 2.58, 0.01);
    simple->SetCutoffAndResonance(1.0f, 0.0f);
    EXPECT_NEAR(simple->GetCutoffHz(), PitchHz(139.817), 2.0);
    // The converters must undo the mapping of their own class, so each is fed a frequency computed
    // from its own range.
    EXPECT_NEAR(simple->CutoffFromHz(static_cast<float>(PitchHz(159.817 * 0.5 - 20.0))), 0.5, 1e-4);
    EXPECT_NEAR(ladder->CutoffFromHz(static_cast<float>(PitchHz(20.0 + 115.0 * 0.25))), 0.25, 1e-4);

    using OV::TESSAROFX::FilterLadderCore;
    struct Row {
        int mode;
        double D;
        double gain;
    };
    // Ends and break points give twice the table value, for example 2 x 0.49 = 0.98 for mode 0 at
    // 0 and 2 x 0.97 = 1.94 for mode 1 at 0.26. Mode 0 is flat between its break points, hence
    // 1.66 three times.
    const Row rows[] = {{0, 0.0, 0.98}, {0, 0.25, 1.66}, {0, 0.5, 1.66}, {0, 0.75, 1.66}, {0, 1.0, 0.8},
                        {3, 0.0, 1.02}, {3, 1.0, 1.14}, {10, 0.0, 1.0},  {1, 0.26, 1.94}, {11, 0.99, 0.38}};
    for (const Row& row : rows)
    {
        // The coarse check ties the filter's curve to plain numbers; the fine one below compares
        // it with the double precision formula, whose table could otherwise be wrong in the same
        // way.
        EXPECT_NEAR(FilterLadderCore::gainCurve(row.mode, static_cast<float>(row.D)), row.gain, 0.02)
            << row.mode << " " << row.D;
        EXPECT_NEAR(FilterLadderCore::gainCurve(row.mode, static_cast<float>(row.D)), GainCurve(row.mode, row.D), 1e-5);
    }
}

} // namespace oversampled_filter_response_tests
