// The dual state-variable filter through its adapter: the three routings
// against the design, the display response before and after rendering,
// copying between routings, resonance, rate change, limits and bounds, and
// the distance texts.

#include "SVFilterTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace multi_sv_tests {

using namespace sv_test;
using OV::TESSAROFX::FilterMultiSV;

// The reference, written out: centre pitch 180 x - 20, sections half the distance
// 63 d + 1 below and above (clamped at 160, floored at 10 Hz), damping 1 - u.
struct MultiDesign {
    // Routing: 0 sums a lowpass and a highpass, 1 sums two bandpasses, 2 runs a highpass into a
    // lowpass. The adapter's subtypes 57, 58 and 59 stand for these in that order.
    int32_t mode;
    double cutoff;
    double resonance;
    double distance;

    // Half the distance in semitones, from 0.5 at distance 0 to 32 at distance 1. The thresholds 6
    // in U() and 3 in Weight() are compared with this value, not with the full distance.
    double Half() const { return 31.5 * distance + 0.5; }
    // sign is -1 for the lower section and 1 for the upper. The ceiling applies to the pitch and
    // the floor to the frequency, so near either end the two sections may sit closer than the
    // distance asks. At cutoff 1 the centre is already pitch 160, so the upper section stays there
    // while the lower one still moves down.
    double SectionHz(double sign) const
    {
        return std::max(PitchToHz(std::min(180.0 * cutoff - 20.0 + sign * Half(), 160.0)), 10.0);
    }
    double U() const
    {
        // The serial routing holds its resonance back slightly while the sections are close. At
        // distance 0 the factor is 0.99 + 0.5 / 6 * 0.01 = 0.99083, and it reaches 1 once Half()
        // is 6, near distance 0.175.
        double u = Cubic(resonance);
        if (mode == 2)
            u *= 0.99 + std::min(Half(), 6.0) / 6.0 * 0.01;
        return u;
    }
    double Gain() const
    {
        // Level falls as resonance rises. The serial form squares a per-section gain, going from 1
        // at u = 0 to 0.25 at u = 1, while the summed forms go from 0.7 to 0.21.
        const double u5 = std::pow(U(), 5);
        return mode == 2 ? (1.0 - 0.5 * u5) * (1.0 - 0.5 * u5) : 0.7 - 0.49 * u5;
    }
    // Share of bandpass mixed into both halves of routing 0. It is 0.5 - 0.5 / 6 = 0.4167 at
    // distance 0 and falls to 0 once Half() is 3, near distance 0.08, leaving a plain lowpass plus
    // highpass.
    double Weight() const { return 0.5 - std::min(Half(), 3.0) / 6.0; }

    // sA and sB are the same frequency, each normalised to its own section's cutoff, so both
    // denominators share one damping r. With s = i the bandpass term 2s / d equals 1 / r, which is
    // why the peaks grow with resonance.
    Complex At(Complex sA, Complex sB) const
    {
        const double r = 1.0 - U();
        const Complex dA = sA * sA + 2.0 * r * sA + 1.0;
        const Complex dB = sB * sB + 2.0 * r * sB + 1.0;
        Complex h;
        switch (mode) {
        case 0: h = (1.0 + 2.0 * Weight() * sA) / dA + (sB * sB + 2.0 * Weight() * sB) / dB; break;
        case 1: h = 2.0 * sA / dA + 2.0 * sB / dB; break;
        default: h = (sA * sA / dA) / dB; break;
        }
        return h * Gain();
    }
    // Reference for the display curve, which follows the analog prototype and so does not depend
    // on the sample rate.
    double Analog(double hz) const { return std::abs(At(AnalogS(hz, SectionHz(-1)), AnalogS(hz, SectionHz(1)))); }
    // Reference for rendered audio. Both sections go through the same tangent coefficient as the
    // core, so the frequency warping towards half the sample rate is part of the expectation.
    double Digital(double hz, double rate) const
    {
        return std::abs(At(DigitalS(hz, rate, TanSeries(SectionHz(-1), rate)),
                           DigitalS(hz, rate, TanSeries(SectionHz(1), rate))));
    }
};

struct MultiRig : Rig<BFilterMultiSV> {
    MultiRig(int32_t subtype, float rate, float cutoff, float resonance, float distance, int32_t channels = 1)
        : Rig<BFilterMultiSV>(subtype, rate, cutoff, resonance, channels)
    {
        // The base constructor takes no distance, so it is set here, and the input is then taken
        // through inactive, silent and active again. Keep that order ahead of the first render, or
        // the tests may measure a different distance from the one asked for.
        filter->SetCoreParameter(BFilterMultiSV::kDistanceParameter, distance);
        // The distance is a group parameter: set before the sound starts.
        filter->SetInputActive(false);
        filter->OnSilent();
        filter->SetInputActive(true);
    }

    std::vector<double> Response(int32_t count)
    {
        std::vector<double> values(static_cast<std::size_t>(count));
        filter->GetMagnitudeResponse(values.data(), count);
        return values;
    }
};

void ExpectResponse(const std::vector<double>& values, const MultiDesign& design, const std::string& where)
{
    const int32_t count = static_cast<int32_t>(values.size());
    for (int32_t k = 0; k < count; ++k) {
        // Values are compared in dB down to 1e-5, that is -100 dB. Below that a bound is enough,
        // since bandpass designs reach exactly 0 at DC, where a dB comparison has no meaning.
        const double expected = design.Analog(GridHz(k, count));
        if (expected > 1e-5)
            EXPECT_NEAR(Db(values[static_cast<std::size_t>(k)]), Db(expected), 0.01) << where << " grid " << k;
        else
            EXPECT_LT(values[static_cast<std::size_t>(k)], 2e-5) << where << " grid " << k;
    }
}

struct MultiCase {
    int32_t mode;
    float rate;
    float cutoff;
    float resonance;
    float distance;
};

std::string CaseName(const ::testing::TestParamInfo<MultiCase>& info)
{
    const MultiCase& c = info.param;
    // Distance enters as whole hundredths, 0.3 giving d30. Distances that truncate to the same
    // hundredth would produce duplicate names, which googletest rejects.
    return "mode" + std::to_string(c.mode) + "_" + RateCutoffResonanceName(c.rate, c.cutoff, c.resonance) + "_d" +
           std::to_string(static_cast<int>(c.distance * 100));
}

std::vector<MultiCase> Grid()
{
    // The two distances fall on either side of the design's thresholds: 0 keeps the band weight
    // and the serial resonance factor in play, while 0.3 gives a half distance of 9.95, where the
    // weight is 0 and the factor 1. The grid has 72 cases.
    std::vector<MultiCase> cases;
    for (int32_t mode : {0, 1, 2})
        for (float rate : {44100.0f, 48000.0f, 96000.0f})
            for (float cutoff : {0.45f, 0.6f})
                for (float resonance : {0.0f, 0.5f})
                    for (float distance : {0.0f, 0.3f})
                        cases.push_back({mode, rate, cutoff, resonance, distance});
    return cases;
}

class MultiSVResponse : public ::testing::TestWithParam<MultiCase> {};

TEST_P(MultiSVResponse, RenderedAndDisplayedMagnitudesFollowTheDesign)
{
    const MultiCase& c = GetParam();
    const MultiDesign design{c.mode, c.cutoff, c.resonance, c.distance};
    MultiRig rig(57 + c.mode, c.rate, c.cutoff, c.resonance, c.distance);
    // The display needs no render: band weight and damping come from the parameters.
    ExpectResponse(rig.Response(64), design, "before rendering");

    // The length grows with the rate so the response has about the same time to decay: 32768
    // samples at 96 kHz and 16384 at 48 kHz both last 0.34 s.
    const std::vector<float> h = rig.ImpulseResponse(c.rate > 50000.0f ? 32768 : 16384);
    const double centre = PitchToHz(180.0 * c.cutoff - 20.0);
    // Factor 0 probes DC, where routings 1 and 2 must be silent. Multiples that land at or above
    // 0.45 of the rate are skipped, and the next loop covers the top with one fixed point at
    // 0.475.
    for (double factor : {0.0, 0.1, 0.5, 1.0, 2.0, 10.0}) {
        const double hz = factor * centre;
        if (hz < 0.45 * c.rate)
            ExpectMagnitude(DftMagnitude(h, hz, c.rate), design.Digital(hz, c.rate), "at " + std::to_string(factor));
    }
    for (double hz : {design.SectionHz(-1), design.SectionHz(1), 0.475 * c.rate})
        ExpectMagnitude(DftMagnitude(h, hz, c.rate), design.Digital(hz, c.rate), "at " + std::to_string(hz) + " Hz");
    // Repeating the display check shows that rendering has not disturbed the values the curve is
    // computed from.
    ExpectResponse(rig.Response(64), design, "after rendering");
}

INSTANTIATE_TEST_SUITE_P(Grid, MultiSVResponse, ::testing::ValuesIn(Grid()), CaseName);

TEST(MultiSVFilter, TwoBandsPeakAtTheirSectionCutoffs)
{
    const float rate = 48000.0f;
    // 64 semitones apart around pitch 88: about 48 Hz and 1.9 kHz.
    for (float resonance : {0.0f, 0.5f}) {
        const MultiDesign design{1, 0.6, resonance, 1.0};
        MultiRig rig(58, rate, 0.6f, resonance, 1.0f);
        const std::vector<float> h = rig.ImpulseResponse(32768);
        for (double sign : {-1.0, 1.0}) {
            // Within half an octave of each section cutoff; the other band's
            // skirt moves the broad peaks off the cutoff.
            const double fc = design.SectionHz(sign);
            auto peak = [&](auto magnitude) {
                double bestHz = 0.0;
                double best = 0.0;
                // 201 points over one octave, so neighbours differ by a factor of 2^(1/200) =
                // 1.0035. The 0.004 tolerances on the peak positions below therefore allow one
                // grid step and no more.
                for (int32_t i = 0; i <= 200; ++i) {
                    const double hz = fc * std::exp2(-0.5 + i / 200.0);
                    const double m = magnitude(hz);
                    if (m > best) {
                        best = m;
                        bestHz = hz;
                    }
                }
                return std::pair{bestHz, best};
            };
            const auto measured = peak([&](double hz) { return DftMagnitude(h, hz, rate); });
            const auto expected = peak([&](double hz) { return design.Digital(hz, rate); });
            EXPECT_NEAR(measured.first / expected.first, 1.0, 0.004) << resonance << " " << sign;
            EXPECT_NEAR(Db(measured.second), Db(expected.second), 0.05) << resonance << " " << sign;
            // Without resonance the peak is too broad to sit on the cutoff, so there the
            // measurement is compared with the design alone.
            if (resonance > 0.0f) {
                EXPECT_NEAR(expected.first / fc, 1.0, 0.004) << sign;
            }
        }
    }
    // At full resonance the serial pair rings on at its upper cutoff.
    MultiRig ringing(59, rate, 0.5f, 1.0f, 0.2f);
    // One second of output, of which the last 8000 samples are averaged as RMS. Distance 0.2 gives
    // a half distance of 6.8, past the 6 where the serial factor reaches 1, so the resonance is
    // not held back and the tone can last.
    const std::vector<float> y = ringing.ImpulseResponse(48000);
    double sum = 0.0;
    for (std::size_t n = 40000; n < y.size(); ++n)
        sum += static_cast<double>(y[n]) * y[n];
    EXPECT_GT(std::sqrt(sum / 8000.0), 1e-3);
    for (float v : y)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(MultiSVFilter, CopyingTakesTheRoutingWithItsSerialFlag)
{
    struct Row {
        int32_t from;
        int32_t to;
    };
    // The pairs cover leaving the serial routing and entering it from both summed ones, so the
    // flag has to be cleared as well as set.
    for (const Row& row : {Row{59, 57}, Row{57, 59}, Row{58, 59}}) {
        MultiRig source(row.from, 44100.0f, 0.55f, 0.3f, 0.1f);
        MultiRig destination(row.to, 44100.0f, 0.55f, 0.3f, 0.1f);
        destination.filter->CopyState(*source.filter);
        // The copied gains act at once; the coefficients glide over 2 ms.
        destination.Render(std::vector<float>(441, 0.0f));
        // The expectation uses the source's routing although the destination was built with
        // another. The 441 zeros rendered before it last 10 ms, well past the glide.
        const MultiDesign design{row.from - 57, 0.55, 0.3, 0.1};
        EXPECT_EQ(destination.filter->core.serial, row.from == 59 ? 1.0f : 0.0f);
        const std::vector<float> h = destination.ImpulseResponse(16384);
        for (double hz : {0.0, 200.0, 1000.0, 3000.0, 12000.0})
            ExpectMagnitude(DftMagnitude(h, hz, 44100.0), design.Digital(hz, 44100.0),
                            std::to_string(row.from) + "->" + std::to_string(row.to) + " " + std::to_string(hz));
        ExpectResponse(destination.Response(32), design, "copied");
    }
}

TEST(MultiSVFilter, ModesDistanceAndConversionsFollowTheirTables)
{
    FilterMultiSV core;
    core.init();
    core.setSampleRate(44100.0f, 32);
    // Value 1 must stay on the last mode instead of stepping past the table to 3.
    const std::pair<float, int32_t> modes[] = {{0.25f, 0}, {0.5f, 1}, {0.75f, 2}, {0.0f, 0}, {1.0f, 2}};
    for (const auto& [value, mode] : modes) {
        core.setParameter(FilterMultiSV::Mode, value);
        EXPECT_EQ(core.mode, mode) << value;
    }
    // Band weight at the smallest distance; resonance factor of the serial routing.
    core.setParameter(FilterMultiSV::Distance, 0.0f);
    core.setMode(0);
    EXPECT_NEAR(core.bandWeight, 0.5 - 0.5 / 6.0, 1e-6);
    core.setParameter(FilterMultiSV::Resonance, 1.0f);
    core.setMode(2);
    // Target 2 holds the resonance after the serial factor. The next step changes the distance
    // alone and expects exactly 1, so setting the distance must also refresh this target.
    EXPECT_NEAR(core.smoother.target[2], 0.99 + 0.5 / 6.0 * 0.01, 1e-6);
    core.setParameter(FilterMultiSV::Distance, 1.0f);
    EXPECT_EQ(core.smoother.target[2], 1.0f);

    EXPECT_NEAR(FilterMultiSV::displayValue(0, 0.0f), PitchToHz(-20.0), 1e-3);
    // Parameter 2 displays the distance in semitones, 63 x + 1, hence 1 to 64. An index past the
    // table, such as 4 below, answers -1.
    EXPECT_EQ(FilterMultiSV::displayValue(2, 0.0f), 1.0f);
    EXPECT_EQ(FilterMultiSV::displayValue(2, 1.0f), 64.0f);
    EXPECT_EQ(FilterMultiSV::displayValue(4, 1.0f), -1.0f);
    for (float x : {0.1f, 0.5f, 0.9f}) {
        EXPECT_NEAR(FilterMultiSV::normalizedValue(0, FilterMultiSV::displayValue(0, x)), x, 2e-4);
        EXPECT_NEAR(FilterMultiSV::normalizedValue(2, FilterMultiSV::displayValue(2, x)), x, 1e-5);
    }

    // A centre at the bottom floors both sections at 10 Hz.
    core.setParameter(FilterMultiSV::Cutoff, 0.0f);
    // The distance is still 1 from above, so the sections would lie at pitches -52 and 12 without
    // the floor.
    const float floor = static_cast<float>(TanSeries(10.0, 44100.0));
    EXPECT_NEAR(core.smoother.target[0], floor, floor * 1e-5);
}

TEST(MultiSVFilter, DistanceTextsInOctaves)
{
    char text[16];
    struct Row {
        float value;
        const char* text;
    };
    // Octaves are (63 d + 1) / 12: distance 0 gives 0.083, shown as 0.1, distance 1 gives 5.33,
    // and 11/63 gives exactly one octave.
    for (const Row& row : {Row{0.0f, "0.1"}, Row{1.0f, "5.3"}, Row{11.0f / 63.0f, "1.0"}}) {
        OV::TESSAROFX::FormatBandwidthOctaves(row.value, text, sizeof(text));
        EXPECT_STREQ(text, row.text) << row.value;
    }
    EXPECT_NEAR(OV::TESSAROFX::ParseBandwidthOctaves("1.0"), 11.0f / 63.0f, 1e-6);
    // Parsing accepts a leading space, a decimal comma and a trailing unit: 0.5 octaves are 6
    // semitones, so (6 - 1) / 63. Text without a number counts as 0 octaves and yields -1/63, with
    // no clamp to 0.
    EXPECT_NEAR(OV::TESSAROFX::ParseBandwidthOctaves(" 0,5 Oct"), 5.0f / 63.0f, 1e-6);
    EXPECT_NEAR(OV::TESSAROFX::ParseBandwidthOctaves("none"), -1.0f / 63.0f, 1e-6);
    // A short buffer gets a terminated prefix.
    char small[2];
    OV::TESSAROFX::FormatBandwidthOctaves(1.0f, small, sizeof(small));
    EXPECT_STREQ(small, "5");
}

TEST(MultiSVFilter, IndicesAboveTheTableAndUnknownModesChangeNothingOutside)
{
    FilterMultiSV core;
    core.init();
    core.setSampleRate(44100.0f, 32);
    core.setParameter(FilterMultiSV::Cutoff, 0.5f);
    // Taken after the cutoff is set, so the comparison below shows that neither the unknown
    // indices nor the infinite resonance moved any target.
    const auto target = core.smoother.target;
    core.setParameter(4, 0.9f);
    core.setParameter(100, 0.9f);
    core.setParameter(FilterMultiSV::Resonance, std::numeric_limits<float>::infinity());
    EXPECT_EQ(core.smoother.target, target);
    EXPECT_EQ(core.getParameter(4), -1.0f);

    // A mode outside the table silences the core with a defined routing.
    core.setMode(2);
    // Mode 2 comes first so that the serial flag is set and the unknown mode has something to
    // clear.
    core.setMode(7);
    EXPECT_EQ(core.serial, 0.0f);
    std::vector<double> response(16);
    core.getMagnitudeResponse(response.data(), 16);
    EXPECT_EQ(response, std::vector<double>(16, 0.0));

    EXPECT_FALSE(core.setNumInputs(17));
    EXPECT_EQ(core.getNumInputs(), 16);

    MultiRig rig(57, 48000.0f, 0.5f, 0.5f, 0.2f, 16);
    // The rig already runs 16 channels, the most the core accepts, so asking the adapter for 17
    // must still leave it able to render.
    rig.filter->SetChannelCount(17);
    const std::vector<float> y = rig.Render(Noise(3000));
    for (float v : y)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(MultiSVFilter, ARateChangeWithoutResetKeepsTheSettingsAndSounds)
{
    MultiRig rig(57, 44100.0f, 0.5f, 0.4f, 0.2f);
    // Rendering first gives the filter live state, so the rate change meets a running filter and
    // not a fresh one.
    rig.Render(Noise(500));
    const float hz = rig.filter->GetCutoffHz();
    rig.filter->SetValueDirect(96000.0f);
    EXPECT_EQ(rig.filter->GetCutoffHz(), hz);
    EXPECT_EQ(rig.filter->GetResonance(), 0.4f);
    EXPECT_EQ(rig.filter->GetCoreParameter(BFilterMultiSV::kDistanceParameter), 0.2f);
    const std::vector<float> h = rig.ImpulseResponse(32768);
    const MultiDesign design{0, 0.5, 0.4, 0.2};
    // These points match the 96 kHz design only if the coefficients were recomputed, since ones
    // kept from 44.1 kHz would place both sections too high.
    for (double f : {100.0, design.SectionHz(-1), design.SectionHz(1), 20000.0})
        ExpectMagnitude(DftMagnitude(h, f, 96000.0), design.Digital(f, 96000.0), std::to_string(f));
}

TEST(MultiSVFilter, ExtremeSettingsStayFiniteAndNonFiniteInputLeavesNoTrace)
{
    const std::vector<float> noise = Noise(2048);
    for (int32_t subtype : {57, 58, 59})
        for (float rate : {22050.0f, 44100.0f, 96000.0f, 192000.0f})
            for (float cutoff : {0.0f, 1.0f})
                for (float resonance : {0.0f, 1.0f})
                    for (float distance : {0.0f, 1.0f}) {
                        MultiRig rig(subtype, rate, cutoff, resonance, distance);
                        float peak = 0.0f;
                        bool finite = true;
                        for (float v : rig.Render(noise)) {
                            // Tracked apart from the peak because std::max(peak, NaN) returns
                            // peak, so a NaN would slip past the level bound unnoticed.
                            finite = finite && std::isfinite(v);
                            peak = std::max(peak, std::fabs(v));
                        }
                        const std::string where = std::to_string(subtype) + " " + std::to_string(rate) + " " +
                                                  std::to_string(cutoff) + " " + std::to_string(resonance) + " " +
                                                  std::to_string(distance);
                        EXPECT_TRUE(finite) << where;
                        EXPECT_LT(peak, 1e5f) << where;
                    }

    // One summed and one serial routing, since the two take different signal paths.
    for (int32_t subtype : {57, 59}) {
        MultiRig rig(subtype, 44100.0f, 0.5f, 0.5f, 0.1f, 2);
        std::vector<float> bad = Noise(100);
        bad[10] = std::numeric_limits<float>::quiet_NaN();
        bad[90] = -std::numeric_limits<float>::infinity();
        // Nothing is asserted about this block's own output; the requirement is that the next
        // block is finite again, so no bad value may stay in the filter's state.
        rig.RenderBlock(bad.data(), 100);
        const std::vector<float> after = rig.Render(Noise(1000, 3u));
        for (float v : after)
            ASSERT_TRUE(std::isfinite(v)) << subtype;
        // Two seconds of silence. The tail must reach exact zero without passing through subnormal
        // numbers, which can be very slow to compute with.
        const std::vector<float> tail = rig.Render(std::vector<float>(88200, 0.0f));
        for (float v : tail)
            ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL) << subtype;
        EXPECT_EQ(tail.back(), 0.0f) << subtype;
        // The state has already died out, so the filter must report silence as soon as its input
        // ends, with no further render.
        rig.filter->SetInputActive(false);
        EXPECT_FALSE(rig.filter->IsSounding());
    }
}

} // namespace multi_sv_tests
