// The single state-variable filters through their adapters: the sound against
// the design (rendered impulse responses and the display response), cutoff
// mapping, resonance, modes, rate changes, limits, non-finite input, silence
// and the bounds of indices and channel counts.

#include "SVFilterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace sv_core_tests {

using namespace sv_test;
using OV::TESSAROFX::FilterSV1;
using OV::TESSAROFX::FilterSV2;
using OV::TESSAROFX::FilterSV4;
using OV::TESSAROFX::FilterSV6;

// One filter as the adapters select it: the subtype number goes to the adapter, while kind and
// mode pick the matching Design. The name ends up in test names, so it must be unique and made of
// letters, digits or underscores.
struct Subtype {
    int32_t subtype;
    Kind kind;
    int32_t mode;
    const char* name;
};

// The order matters: the rate change test picks entries 0, 2, 5 and 9, which are the low-passes of
// the four classes. A row inserted earlier would shift them.
constexpr Subtype kSubtypes[] = {
    {36, Kind::SV1, 0, "SVLP1"},   {37, Kind::SV1, 1, "SVHP1"},   {40, Kind::SV2, 0, "SVLP2"},
    {41, Kind::SV2, 1, "SVBP2"},   {42, Kind::SV2, 2, "SVHP2"},   {45, Kind::SV4, 0, "SVLP4"},
    {46, Kind::SV4, 1, "SVBP4"},   {47, Kind::SV4, 2, "SVHP4"},   {48, Kind::SV4, 3, "SVNotch4"},
    {51, Kind::SV6, 0, "SVLP6"},   {52, Kind::SV6, 1, "SVBP6"},   {53, Kind::SV6, 2, "SVHP6"},
    {54, Kind::SV6, 3, "SVNotch6"},
};

// One render of any of the four classes: the impulse response, the display
// response and what the adapter reports.
struct Take {
    std::vector<float> output;
    std::vector<double> response;
    float cutoffHz = 0.0f;
    float resonance = 0.0f;
    bool sounding = false;
};

enum class Input { Impulse, Noise };

// Callers fill this by position, so fields must keep their order and a new one belongs at the end
// with a default. For example {subtype, 44100, cutoff, resonance, 32768, 64, 96000} prepares at
// 44.1 kHz and then switches to 96 kHz.
struct Run {
    int32_t subtype;
    float rate;
    float cutoff;
    float resonance;
    std::size_t frames;
    int32_t responseCount = 64;
    // Applied after preparing: a second rate through SetValueDirect.
    float directRate = 0.0f;
};

template <class Filter>
Take TakeOf(const Run& run)
{
    Rig<Filter> rig(run.subtype, run.rate, run.cutoff, run.resonance);
    // The 300 frames of 0.5 put the filter to work before the switch, so the new rate meets a
    // filter in use and not a freshly prepared one. With directRate at 0 both steps are left out.
    if (run.directRate > 0.0f) {
        rig.Render(std::vector<float>(300, 0.5f));
        rig.filter->SetValueDirect(run.directRate);
    }
    Take take;
    take.output = rig.ImpulseResponse(run.frames);
    take.response.resize(static_cast<std::size_t>(run.responseCount));
    rig.filter->GetMagnitudeResponse(take.response.data(), run.responseCount);
    take.cutoffHz = rig.filter->GetCutoffHz();
    take.resonance = rig.filter->GetResonance();
    take.sounding = rig.filter->IsSounding();
    return take;
}

Take TakeOf(Kind kind, const Run& run)
{
    // The adapter class is a template argument, so the kind known at run time has to be turned
    // into a type here. A kind without a case falls through to an empty Take, whose output and
    // response have no elements.
    switch (kind) {
    case Kind::SV1: return TakeOf<BFilterSV1>(run);
    case Kind::SV2: return TakeOf<BFilterSV2>(run);
    case Kind::SV4: return TakeOf<BFilterSV4>(run);
    case Kind::SV6: return TakeOf<BFilterSV6>(run);
    }
    return {};
}

// ------------------------------------------------------------ the design

struct ResponseCase {
    Subtype type;
    float rate;
    float cutoff;
    float resonance;
};

std::string CaseName(const ::testing::TestParamInfo<ResponseCase>& info)
{
    // The test library refuses duplicate parameter names, so all four fields that vary over the
    // grid go into the name.
    const ResponseCase& c = info.param;
    return std::string(c.type.name) + "_" + RateCutoffResonanceName(c.rate, c.cutoff, c.resonance);
}

std::vector<ResponseCase> ResponseGrid()
{
    std::vector<ResponseCase> cases;
    // The one-pole class takes part without resonance. That gives 2 x 3 x 2 = 12 cases for it and
    // 11 x 3 x 2 x 2 = 132 for the others, 144 together.
    for (const Subtype& type : kSubtypes)
        for (float rate : {44100.0f, 48000.0f, 96000.0f})
            for (float cutoff : {0.35f, 0.6f})
                for (float resonance : {0.0f, 0.5f})
                    if (type.kind != Kind::SV1 || resonance == 0.0f)
                        cases.push_back({type, rate, cutoff, resonance});
    return cases;
}

class SVResponse : public ::testing::TestWithParam<ResponseCase> {};

// The sound is held against the design at the sample rate, the display against the analog design,
// which takes no rate. The displayed curve must therefore come out the same at 44.1, 48 and 96
// kHz.
TEST_P(SVResponse, RenderedAndDisplayedMagnitudesFollowTheDesign)
{
    const ResponseCase& c = GetParam();
    const Design design{c.type.kind, c.type.mode, c.cutoff, c.resonance};
    const double fc = design.Hz();
    // The cutoff in Hz does not move with the rate, so the response needs about the same time to
    // die away: 16384 frames are 0.37 s at 44.1 kHz and 32768 frames are 0.34 s at 96 kHz. A tail
    // cut off too early would distort the measured magnitude.
    const std::size_t frames = c.rate > 50000.0f ? 32768 : 16384;
    const Take take = TakeOf(c.type.kind, {c.type.subtype, c.rate, c.cutoff, c.resonance, frames});

    const double nyquist = 0.5 * c.rate;
    // Factor 0 measures DC. The highest point of the present grid is ten times the cutoff at 0.6,
    // about 13.97 kHz, which stays below 0.45 x 44100 = 19845 Hz; the bound starts to drop points
    // when higher cutoffs are added.
    for (double factor : {0.0, 0.1, 0.5, 1.0, 2.0, 10.0}) {
        const double hz = factor * fc;
        if (hz < 0.45 * c.rate)
            ExpectMagnitude(DftMagnitude(take.output, hz, c.rate), design.Digital(hz, c.rate),
                            "at " + std::to_string(factor) + " x cutoff");
    }
    // This point is 0.475 of the rate, 20947.5 Hz at 44.1 kHz, and so lies in the top band that
    // the loop above does not enter.
    ExpectMagnitude(DftMagnitude(take.output, 0.95 * nyquist, c.rate), design.Digital(0.95 * nyquist, c.rate),
                    "near Nyquist");

    const int32_t count = static_cast<int32_t>(take.response.size());
    for (int32_t k = 0; k < count; ++k) {
        const double expected = design.Analog(GridHz(k, count));
        // Below 1e-5, or -100 dB, a tiny absolute error would be a large one in dB, as in the
        // depth of a notch. There the display has just to stay under 2e-5.
        if (expected > 1e-5)
            EXPECT_NEAR(Db(take.response[static_cast<std::size_t>(k)]), Db(expected), 0.01) << "grid point " << k;
        else
            EXPECT_LT(take.response[static_cast<std::size_t>(k)], 2e-5) << "grid point " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Grid, SVResponse, ::testing::ValuesIn(ResponseGrid()), CaseName);

TEST(SVFilter, OnePoleIsHalfPowerAtItsCutoffAndFallsSixDbPerOctave)
{
    // Cutoff 0.3: pitch 54.5, about 190 Hz.
    const Take take = TakeOf(Kind::SV1, {36, 44100.0f, 0.3f, 0.0f, 16384, 100});
    const double fc = CutoffHz(0.3);
    EXPECT_NEAR(DftMagnitude(take.output, fc, 44100.0), std::sqrt(0.5), 1e-3);
    // Eight and sixteen times the cutoff, about 1.5 and 3 kHz, lie where the slope is almost
    // straight and still far from Nyquist. An ideal one-pole has -18.13 dB and -24.10 dB there, a
    // step of -5.97 dB, which the tolerance of 0.1 admits.
    const double octave = Db(DftMagnitude(take.output, 16.0 * fc, 44100.0)) - Db(DftMagnitude(take.output, 8.0 * fc, 44100.0));
    EXPECT_NEAR(octave, -6.02, 0.1);

    // The display: ten points per octave on the grid of 100.
    const double display = Db(take.response[80]) - Db(take.response[70]);
    EXPECT_NEAR(display, -6.02, 0.05);
}

TEST(SVFilter, CutoffIsThePitch20To135ThroughTheTableAndBack)
{
    struct Row {
        float x;
        double hz;
    };
    // The parameter is linear in pitch, 20 + 115 x: 0.5 gives 77.5 and 0.6 gives 89. The ends are
    // pitch 20 at 25.96 Hz and pitch 135 at 19912 Hz.
    const Row rows[] = {{0.0f, 25.9565}, {0.5f, PitchToHz(77.5)}, {0.6f, PitchToHz(89.0)}, {1.0f, 19912.13}};
    for (const Row& row : rows) {
        EXPECT_NEAR(FilterSV1::displayValue(0, row.x), row.hz, row.hz * 1e-4) << row.x;
        // The cutoff has index 1 in this class because its parameter 0 is the input gain; in the
        // other three classes it is index 0.
        EXPECT_NEAR(FilterSV2::displayValue(1, row.x), row.hz, row.hz * 1e-4) << row.x;
        EXPECT_NEAR(FilterSV4::displayValue(0, row.x), row.hz, row.hz * 1e-4) << row.x;
        EXPECT_NEAR(FilterSV6::displayValue(0, row.x), row.hz, row.hz * 1e-4) << row.x;

        BFilterSV1 one;
        BFilterSV2 two;
        BFilterSV4 four;
        BFilterSV6 six;
        for (BFilterBase_IDSPCore* filter : std::initializer_list<BFilterBase_IDSPCore*>{&one, &two, &four, &six}) {
            filter->SetValue(48000.0f);
            filter->SetCutoffAndResonance(row.x, 0.2f);
            EXPECT_NEAR(filter->GetCutoffHz(), row.hz, row.hz * 1e-4) << row.x;
            // An error of 2e-4 in the parameter is 0.023 semitones, since the full range spans
            // 115. The text in the next check carries no unit, so a bare number has to be read as
            // Hz.
            EXPECT_NEAR(filter->CutoffFromHz(static_cast<float>(row.hz)), row.x, 2e-4) << row.x;
            EXPECT_NEAR(filter->CutoffFromText(std::to_string(row.hz).c_str()), row.x, 2e-4) << row.x;
        }
    }
}

TEST(SVFilter, TwoPoleInputGainRaisesTheSoundAndTheDisplayAlike)
{
    // Core parameter 0 at 0.5: +6 dB before the section.
    Rig<BFilterSV2> rig(40, 44100.0f, 0.5f, 0.5f);
    rig.filter->SetCoreParameter(FilterSV2::InputGain, 0.5f);
    // The gain sits before the section and an impulse passes it in a single moment, so the gain
    // must have arrived by then. One still on its way up from 0 dB would leave the whole measured
    // response short of the +6 dB.
    rig.filter->SetInputActive(false);
    rig.filter->OnSilent();
    rig.filter->SetInputActive(true);
    const std::vector<float> h = rig.ImpulseResponse(16384);
    const Design design{Kind::SV2, 0, 0.5, 0.5};
    const double gain = std::pow(10.0, 6.0 / 20.0);
    for (double hz : {0.0, 200.0, design.Hz(), 3000.0})
        EXPECT_NEAR(Db(DftMagnitude(h, hz, 44100.0)), Db(design.Digital(hz, 44100.0) * gain), 0.05) << hz;
    std::vector<double> response(64);
    rig.filter->GetMagnitudeResponse(response.data(), 64);
    // Steps of 9 over 64 points take in both ends of the grid, 0 and 63.
    for (int32_t k = 0; k < 64; k += 9)
        EXPECT_NEAR(Db(response[static_cast<std::size_t>(k)]), Db(design.Analog(GridHz(k, 64)) * gain), 0.01) << k;
}

// ------------------------------------------------------------ resonance

struct PeakCase {
    Subtype type;
    float resonance;
};

// The largest magnitude on a log grid from a quarter to four times the cutoff.
template <class Magnitude>
std::pair<double, double> Peak(double fc, Magnitude magnitude)
{
    double bestHz = 0.0;
    // Starting below zero lets the first point win even when its magnitude is 0. Of equal
    // magnitudes the one at the lowest frequency stays.
    double best = -1.0;
    for (int32_t i = 0; i <= 400; ++i) {
        // Neighbouring points are 0.01 octave apart, a ratio of 1.007. The 1 % tolerance on the
        // peak frequency in the test below thus lets the measured peak fall one point beside the
        // expected one, but not two (1.014).
        const double hz = fc * std::exp2(-2.0 + 4.0 * i / 400.0);
        const double m = magnitude(hz);
        if (m > best) {
            best = m;
            bestHz = hz;
        }
    }
    return {bestHz, best};
}

TEST(SVFilter, ResonancePeaksWhereAndAsHighAsDesigned)
{
    const float rate = 48000.0f;
    const float cutoff = 0.6f;
    for (const Subtype& type : kSubtypes) {
        // The one-pole class has no resonance, and modes above 1, the high-pass and notch outputs,
        // are left out as well. What remains are the low-pass and band-pass outputs.
        if (type.kind == Kind::SV1 || type.mode > 1)
            continue;
        for (float resonance : {0.0f, 0.5f}) {
            const Design design{type.kind, type.mode, cutoff, resonance};
            const Take take = TakeOf(type.kind, {type.subtype, rate, cutoff, resonance, 8192});
            const auto expected = Peak(design.Hz(), [&](double hz) { return design.Digital(hz, rate); });
            const auto measured = Peak(design.Hz(), [&](double hz) { return DftMagnitude(take.output, hz, rate); });
            EXPECT_NEAR(measured.first / expected.first, 1.0, 0.01) << type.name << " r " << resonance;
            EXPECT_NEAR(Db(measured.second), Db(expected.second), 0.05) << type.name << " r " << resonance;
        }
    }
    // A number to hear: the two-pole band-pass at half resonance peaks at the
    // cutoff with 1 / R times its compensation, +15.5 dB.
    const Design bp{Kind::SV2, 1, cutoff, 0.5};
    // With 0.875 to the fifth power at 0.5129 the compensation is 1 - 0.2565 = 0.7435, and 8 x
    // 0.7435 = 5.948 is 15.49 dB. The tolerance can be as small as 1e-6 because nothing is
    // rendered here: the design is compared with its own formula.
    EXPECT_NEAR(Db(bp.Digital(bp.Hz(), rate)), Db((1.0 / 0.125) * (1.0 - 0.5 * std::pow(0.875, 5))), 1e-6);
}

// Frequency from the zero crossings of the window, interpolated.
double CrossingHz(const std::vector<float>& y, std::size_t begin, double rate)
{
    // Negative marks that no crossing has been found yet; a real crossing time cannot be negative
    // because the loop starts at sample 1 or later.
    double first = -1.0;
    double last = -1.0;
    int32_t crossings = 0;
    for (std::size_t n = begin + 1; n < y.size(); ++n) {
        if (y[n - 1] < 0.0f && y[n] >= 0.0f) {
            // A straight line between the two samples gives the fraction. With -1 at sample 10 and
            // 3 at sample 11 it adds -1 / (-1 - 3) = 0.25, so t is 10.25.
            const double t = static_cast<double>(n - 1) + y[n - 1] / (y[n - 1] - y[n]);
            // The first upward crossing starts the clock, and each later one closes a full period.
            // The number counted therefore equals the periods between first and last.
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    }
    // Fewer than two upward crossings make no period, and the answer is 0 instead of a division by
    // zero.
    return crossings > 0 ? rate * crossings / (last - first) : 0.0;
}

double Rms(const std::vector<float>& y, std::size_t begin, std::size_t end)
{
    // The range is half open, and end must be greater than begin and no larger than the size of y:
    // an empty range would divide 0 by 0.
    double sum = 0.0;
    for (std::size_t n = begin; n < end; ++n)
        sum += static_cast<double>(y[n]) * y[n];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

TEST(SVFilter, FullResonanceRingsAtTheCutoffAndStaysBounded)
{
    const float rate = 44100.0f;
    const float cutoff = 0.6f;
    const double fc = CutoffHz(cutoff);
    for (int32_t subtype : {40, 45, 51}) {
        const Kind kind = subtype == 40 ? Kind::SV2 : (subtype == 45 ? Kind::SV4 : Kind::SV6);
        const Take take = TakeOf(kind, {subtype, rate, cutoff, 1.0f, 44100});
        const std::vector<float>& y = take.output;
        EXPECT_NEAR(CrossingHz(y, 30000, rate) / fc, 1.0, 0.003) << subtype;
        // The two windows are 0.1 to 0.2 s and 0.9 to 1.0 s. Each holds about 140 periods at 1397
        // Hz, so where a window starts within a period hardly changes its level.
        const double early = Rms(y, 4410, 8820);
        const double late = Rms(y, 39690, 44100);
        // For the six-pole filter this is the one lower bound on the late level: 0.3 allows a loss
        // of about 10.5 dB over the 0.8 s between the windows. The other two must also meet the
        // tighter limits below.
        EXPECT_GT(late, 0.3 * early) << subtype;
        // Undamped sections never grow; only the soft clip of the states takes
        // a little energy.
        if (kind != Kind::SV6) {
            EXPECT_LT(Db(late), Db(early) + 0.1) << subtype;
            EXPECT_GT(Db(late), Db(early) - 1.0) << subtype;
        }
        for (float v : y)
            ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 1e5f) << subtype;
    }
}

// ------------------------------------------------------------ modes

TEST(SVFilter, SubtypesAndModeValuesSelectTheOutputs)
{
    FilterSV1 one;
    // setMode limits the value to 0 or 1 and returns the mode it took. The two gains are
    // exclusive: the chosen output has 1 and the other exactly 0.
    EXPECT_EQ(one.setMode(5), 1);
    EXPECT_EQ(one.highGain, 1.0f);
    EXPECT_EQ(one.lowGain, 0.0f);
    EXPECT_EQ(one.setMode(-3), 0);
    EXPECT_EQ(one.lowGain, 1.0f);
    EXPECT_EQ(one.highGain, 0.0f);

    struct Row {
        int32_t subtype;
        int32_t sv1, sv2, sv4, sv6;
    };
    // Each class takes its own subtypes only; SV4 and SV6 share the setter.
    const Row rows[] = {{36, 0, 0, 0, 0}, {37, 1, 0, 0, 0}, {40, 0, 0, 0, 0}, {41, 0, 1, 0, 0}, {42, 0, 2, 0, 0},
                        {46, 0, 0, 1, 0}, {48, 0, 0, 3, 0}, {51, 0, 0, 0, 0}, {52, 0, 0, 0, 1}, {53, 0, 0, 0, 2},
                        {54, 0, 0, 0, 3}, {99, 0, 0, 0, 0}};
    for (const Row& row : rows) {
        // New filters for each row keep a mode set by an earlier row from passing as the result of
        // this one, which matters for the many rows that expect 0.
        BFilterSV1 a;
        BFilterSV2 b;
        BFilterSV4 c;
        BFilterSV6 d;
        a.SetFilterType(row.subtype);
        b.SetFilterType(row.subtype);
        c.SetFilterType(row.subtype);
        d.SetFilterType(row.subtype);
        // Preparing keeps the subtype's mode.
        d.SetValue(44100.0f);
        EXPECT_EQ(a.core.mode, row.sv1) << row.subtype;
        EXPECT_EQ(b.core.mode, row.sv2) << row.subtype;
        EXPECT_EQ(c.core.mode(), row.sv4) << row.subtype;
        EXPECT_EQ(d.core.mode(), row.sv6) << row.subtype;
    }

    // Mode parameters round ties to the even mode.
    FilterSV2 two;
    // The value is scaled by 2, the highest mode: 0.25 gives 0.5 and goes to 0, 0.75 gives 1.5 and
    // goes to 2. Results outside the range are limited, so 7 ends at 2 and -1 at 0.
    const std::pair<float, int32_t> twoModes[] = {{0.25f, 0}, {0.5f, 1}, {0.75f, 2}, {7.0f, 2}, {-1.0f, 0}};
    for (const auto& [value, mode] : twoModes) {
        two.setParameter(FilterSV2::Mode, value);
        EXPECT_EQ(two.mode, mode) << value;
    }
    FilterSV4 four;
    // With four modes the scale is 3: 0.5 gives 1.5 and goes to 2, 1/6 gives 0.5 and goes to 0,
    // and 0.34 gives 1.02 and goes to 1.
    const std::pair<float, int32_t> fourModes[] = {{0.5f, 2}, {1.0f / 6.0f, 0}, {0.34f, 1}, {1.0f, 3}};
    for (const auto& [value, mode] : fourModes) {
        four.setParameter(FilterSV4::Mode, value);
        EXPECT_EQ(four.mode(), mode) << value;
    }
}

template <class Filter>
double DcAfterCopyFromHighPass(int32_t lowSubtype, int32_t highSubtype)
{
    Rig<Filter> destination(lowSubtype, 44100.0f, 0.5f, 0.3f);
    Rig<Filter> source(highSubtype, 44100.0f, 0.5f, 0.3f);
    // The noise puts the low-pass to work, and 20000 zeros, about 0.45 s, let its tail die away.
    // What is measured after the copy is then not mixed with the old sound.
    destination.Render(Noise(500));
    destination.Render(std::vector<float>(20000, 0.0f));
    destination.filter->CopyState(*source.filter);
    const std::vector<float> h = destination.ImpulseResponse(16384);
    // At 0 Hz the magnitude is the absolute value of the summed impulse response, near 1 for a
    // low-pass and near 0 for a high-pass. A mode that changed gradually would let part of the
    // impulse through the low-pass and miss the limit of 1e-3.
    return DftMagnitude(h, 0.0, 44100.0);
}

TEST(SVFilter, CopyingFromACoreInAnotherModeChangesTheModeAtOnce)
{
    // The low-pass passes DC whole; the copied high-pass blocks it from the first sample on.
    EXPECT_LT(DcAfterCopyFromHighPass<BFilterSV1>(36, 37), 1e-3);
    EXPECT_LT(DcAfterCopyFromHighPass<BFilterSV2>(40, 42), 1e-3);
    EXPECT_LT(DcAfterCopyFromHighPass<BFilterSV4>(45, 47), 1e-3);
    EXPECT_LT(DcAfterCopyFromHighPass<BFilterSV6>(51, 53), 1e-3);
}

TEST(SVFilter, CopiedResonanceStaysWithALaterCutoffChange)
{
    // The receiving core had another resonance; a cutoff change after the copy
    // must combine the copied one.
    BFilterSV6 source;
    source.SetValue(44100.0f);
    source.SetCutoffAndResonance(0.4f, 0.8f);
    BFilterSV6 destination;
    destination.SetValue(44100.0f);
    destination.SetCutoffAndResonance(0.4f, 0.1f);
    destination.CopyState(source);
    // Index 0 is the cutoff in this class. The smoother's target depends on cutoff and resonance
    // together, so working with the receiver's earlier 0.1 in place of the copied 0.8 would give a
    // target unlike the source's.
    destination.SetCoreParameter(0, 0.7f);
    source.SetCoreParameter(0, 0.7f);
    EXPECT_EQ(destination.core.smoother.target, source.core.smoother.target);
    std::vector<double> a(32);
    std::vector<double> b(32);
    destination.GetMagnitudeResponse(a.data(), 32);
    source.GetMagnitudeResponse(b.data(), 32);
    // Exact equality is fair here, since both filters compute the same curve from the same
    // parameter values.
    EXPECT_EQ(a, b);
}

// ------------------------------------------------------------ rates and limits

TEST(SVFilter, ARateChangeWithoutResetKeepsCutoffAndResonanceAndSounds)
{
    for (const Subtype& type : {kSubtypes[0], kSubtypes[2], kSubtypes[5], kSubtypes[9]}) {
        const float cutoff = 0.45f;
        const float resonance = 0.4f;
        const Take before = TakeOf(type.kind, {type.subtype, 44100.0f, cutoff, resonance, 4096});
        const Take after = TakeOf(type.kind, {type.subtype, 44100.0f, cutoff, resonance, 32768, 64, 96000.0f});
        EXPECT_EQ(after.cutoffHz, before.cutoffHz) << type.name;
        EXPECT_EQ(after.resonance, before.resonance) << type.name;
        EXPECT_TRUE(after.sounding) << type.name;
        // The run passes 0.4 to the one-pole class too, but that class has no resonance, so its
        // design is built with 0.
        const Design design{type.kind, type.mode, cutoff, type.kind == Kind::SV1 ? 0.0 : resonance};
        // At the cutoff the coefficient of the old rate would be an octave off.
        for (double factor : {0.5, 1.0, 2.0})
            ExpectMagnitude(DftMagnitude(after.output, factor * design.Hz(), 96000.0),
                            design.Digital(factor * design.Hz(), 96000.0), std::string(type.name));
    }
}

TEST(SVFilter, ExtremeSettingsAtEveryRateStayFiniteAndBounded)
{
    // The noise carries a burst of 200 frames at plus and minus 4. The sign flips every 7 frames,
    // a square wave with a period of 14 frames, or 3150 Hz at 44.1 kHz.
    const std::vector<float> input = [] {
        std::vector<float> v = Noise(4096);
        for (std::size_t i = 1000; i < 1200; ++i)
            v[i] = (i / 7) % 2 == 0 ? 4.0f : -4.0f;
        return v;
    }();
    for (const Subtype& type : kSubtypes)
        for (float rate : {22050.0f, 44100.0f, 96000.0f, 192000.0f})
            for (float cutoff : {0.0f, 1.0f})
                for (float resonance : {0.0f, 1.0f}) {
                    float peak = 0.0f;
                    bool finite = true;
                    auto check = [&](auto& rig) {
                        for (float v : rig.Render(input)) {
                            finite = finite && std::isfinite(v);
                            // std::max keeps its first argument when the second is NaN, so a NaN
                            // would not show in the peak. The separate flag catches it.
                            peak = std::max(peak, std::fabs(v));
                        }
                    };
                    // The four rigs are different types, so each case builds its own in a block of
                    // its own, and the generic lambda gathers the results in the shared flag and
                    // peak.
                    switch (type.kind) {
                    case Kind::SV1: { Rig<BFilterSV1> rig(type.subtype, rate, cutoff, resonance); check(rig); break; }
                    case Kind::SV2: { Rig<BFilterSV2> rig(type.subtype, rate, cutoff, resonance); check(rig); break; }
                    case Kind::SV4: { Rig<BFilterSV4> rig(type.subtype, rate, cutoff, resonance); check(rig); break; }
                    case Kind::SV6: { Rig<BFilterSV6> rig(type.subtype, rate, cutoff, resonance); check(rig); break; }
                    }
                    const std::string where = std::string(type.name) + " " + std::to_string(rate) + " c " +
                                              std::to_string(cutoff) + " r " + std::to_string(resonance);
                    EXPECT_TRUE(finite) << where;
                    EXPECT_LT(peak, 1e5f) << where;
                }
}

template <class Filter>
void ExpectRecoveryAndQuietEnd(int32_t subtype)
{
    Rig<Filter> rig(subtype, 44100.0f, 0.5f, 0.5f, 2);
    std::vector<float> bad = Noise(100);
    bad[40] = std::numeric_limits<float>::quiet_NaN();
    bad[70] = std::numeric_limits<float>::infinity();
    // The output of the damaged block itself is not examined. The rule is that by the next block
    // neither the NaN nor the infinity may still be in the filter's state.
    rig.RenderBlock(bad.data(), 100);
    const std::vector<float> after = rig.Render(Noise(2000, 7u));
    for (std::size_t n = 0; n < after.size(); ++n)
        ASSERT_TRUE(std::isfinite(after[n])) << subtype << " frame " << n;
    // A filter that fell silent after the bad samples would also give finite output, so the level
    // has to show that it really plays on.
    EXPECT_GT(Rms(after, 0, after.size()), 1e-3) << subtype;

    // Two seconds of silence: the tail decays to exact zeros, never through denormals.
    const std::vector<float> tail = rig.Render(std::vector<float>(88200, 0.0f));
    for (std::size_t n = 0; n < tail.size(); ++n)
        ASSERT_NE(std::fpclassify(tail[n]), FP_SUBNORMAL) << subtype << " frame " << n;
    EXPECT_TRUE(std::all_of(tail.end() - 1000, tail.end(), [](float v) { return v == 0.0f; })) << subtype;
    // The input is marked inactive first, so the answer rests on what the filter itself still
    // holds.
    rig.filter->SetInputActive(false);
    EXPECT_FALSE(rig.filter->IsSounding()) << subtype;
}

TEST(SVFilter, NonFiniteInputLeavesNoTraceAndSilenceEndsInZeros)
{
    ExpectRecoveryAndQuietEnd<BFilterSV1>(36);
    ExpectRecoveryAndQuietEnd<BFilterSV2>(41);
    ExpectRecoveryAndQuietEnd<BFilterSV4>(48);
    ExpectRecoveryAndQuietEnd<BFilterSV6>(51);
}

TEST(SVFilter, ZeroFramesSeventeenChannelsAndLongBlocksStayInside)
{
    Rig<BFilterSV4> rig(45, 48000.0f, 0.5f, 0.5f, 16);
    // 0 frames: nothing written, nothing advanced.
    std::fill(std::begin(rig.buffers->samples[0]), std::end(rig.buffers->samples[0]), 7.0f);
    const auto smoothed = rig.filter->core.smoother.current;
    rig.filter->SetBlockSize(0);
    rig.filter->ProcessBlock(*rig.context, true);
    EXPECT_EQ(rig.buffers->samples[0][0], 7.0f);
    EXPECT_EQ(rig.filter->core.smoother.current, smoothed);

    // 17 channels: the core keeps 16 and renders those.
    rig.filter->SetChannelCount(17);
    EXPECT_EQ(rig.filter->core.getNumInputs(), 16);
    const std::vector<float> noise = Noise(1024);
    for (int32_t ch = 0; ch < 16; ++ch)
        std::copy(noise.begin(), noise.end(), rig.buffers->samples[ch]);
    // The block size still stands at 0 from the check above and has to be set again before
    // anything is rendered.
    rig.filter->SetBlockSize(1024);
    rig.filter->PassThrough();
    rig.filter->ProcessBlock(*rig.context, true);
    // Every channel sees the same smoothed values, so all outputs are equal.
    for (int32_t ch = 1; ch < 16; ++ch)
        EXPECT_TRUE(std::equal(rig.buffers->samples[0], rig.buffers->samples[0] + 1024, rig.buffers->samples[ch])) << ch;

    FilterSV2 core;
    // A count out of range is limited and not ignored: 17 becomes 16 and -1 becomes 0. The false
    // result tells the caller that the number was not taken as given.
    EXPECT_FALSE(core.setNumInputs(17));
    EXPECT_EQ(core.getNumInputs(), 16);
    EXPECT_FALSE(core.setNumOutputs(-1));
    EXPECT_EQ(core.getNumOutputs(), 0);
    EXPECT_TRUE(core.setNumInputs(3));
}

TEST(SVFilter, ParameterIndicesOutsideTheTableChangeNothing)
{
    FilterSV1 one;
    one.init();
    one.setSampleRate(44100.0f, 32);
    one.setParameter(0, 0.4f);
    const auto target = one.smoother.target;
    one.setParameter(1, 0.9f); // stored only
    one.setParameter(3, 0.9f);
    one.setParameter(1000, 0.9f);
    // The index is valid here and the value is what gets refused, so parameter 0 still reads 0.4
    // afterwards.
    one.setParameter(0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(one.smoother.target, target);
    EXPECT_EQ(one.parameters[0], 0.4f);
    EXPECT_EQ(one.parameters[1], 0.9f);
    // Reading back differs from storing: slot 1 holds 0.9, yet getParameter answers -1, the same
    // as for an index outside the table.
    EXPECT_EQ(one.getParameter(1), -1.0f);
    EXPECT_EQ(one.getParameter(3), -1.0f);

    FilterSV6 six;
    six.init();
    six.setSampleRate(44100.0f, 32);
    six.setParameter(3, 0.5f);
    // This is -1 as an unsigned 32-bit index, the largest there is. It must be turned away like
    // index 3 and leave the first parameter at 0.
    six.setParameter(0xffffffffu, 0.5f);
    EXPECT_EQ(six.getParameter(3), -1.0f);
    EXPECT_EQ(six.parameters[0], 0.0f);

    // The adapter refuses them as well.
    BFilterSV2 two;
    two.SetValue(44100.0f);
    two.SetCoreParameter(4, 0.5f);
    two.SetCoreParameter(-1, 0.5f);
    // The adapter answers 0 for an index it does not have, where the cores answer -1.
    EXPECT_EQ(two.GetCoreParameter(4), 0.0f);
}

TEST(SVFilter, AllChannelsOfACallSeeOneRampAndItAdvancesByTheFrames)
{
    FilterSV2 core;
    core.init();
    core.setSampleRate(48000.0f, 32);
    core.setNumInputs(3);
    core.setParameter(FilterSV2::Cutoff, 0.2f);
    core.updateParameters();
    // The second change, from 0.2 to 0.8, is what leaves the smoother with a ramp under way when
    // processing starts.
    core.setParameter(FilterSV2::Cutoff, 0.8f);
    core.updateParameters();
    const float start = core.smoother.current[1];
    const float step = core.smoother.increment[1];
    // With a step of 0 the channels would agree and the final value would match even if the ramp
    // were never advanced.
    ASSERT_NE(step, 0.0f);
    float in[3][20];
    float out[3][20];
    const std::vector<float> noise = Noise(20);
    for (auto& row : in)
        std::copy(noise.begin(), noise.end(), row);
    const float* inputs[3] = {in[0], in[1], in[2]};
    float* outputs[3] = {out[0], out[1], out[2]};
    // The three channels carry the same noise, so equal outputs mean equal ramp values. If the
    // ramp ran on from channel to channel, the second would start 20 steps late and the smoother
    // would end 60 steps on instead of 20.
    core.process(inputs, outputs, 20, nullptr, 0);
    for (int32_t ch = 1; ch < 3; ++ch)
        EXPECT_TRUE(std::equal(std::begin(out[0]), std::end(out[0]), std::begin(out[ch]))) << ch;
    // The steps are added one by one because the comparison is exact: start + 20 * step rounds
    // once or twice and could differ in the last bits from 20 rounded additions.
    float expected = start;
    for (int32_t i = 0; i < 20; ++i)
        expected += step;
    EXPECT_EQ(core.smoother.current[1], expected);
}

} // namespace sv_core_tests
