// The adaptive-resonance filters and the simple high-pass, heard through the
// adapter's render: responses against the filter design computed here in
// double precision, cutoff range, resonance peaks, ramps in frames, rate
// changes, and the limits of input, channels and parameters.

#include "CoreFilterMeasure.h"
#include "MeasuredMagnitude.h"

#include "engine/filters/BFilterDJ.h"

#include <gtest/gtest.h>

#include <array>
#include <complex>
#include <limits>
#include <string>
#include <tuple>

namespace dj_filter_tests {

using namespace core_filter_measure;
using measured_magnitude::ExpectMagnitude;
using cd = std::complex<double>;

// Kept small because the reference feedback formula holds only below the follower's threshold.
// Spectrum divides by this value again, so the measured magnitudes read as for a unit impulse.
constexpr float kImpulse = 0.01f;

// The reference: per character resonance offset and range (dB) and the
// loudness constants (a, b).
struct Character {
    double offset, range, a, b;
};
// Indexed by mode / 3, so modes 0 to 2, 3 to 5 and 6 to 8 each share a row. Mode 7, for example,
// takes offset 6, range 20, a 0.12 and b 0.03.
constexpr Character kCharacters[3] = {{0, 24, 0.1, 0.015}, {6, 24, 0.12, 0.025}, {6, 20, 0.12, 0.03}};

// The expected filter for one setting. Mode runs from 0 to 8, and mode % 3 gives low-pass,
// band-pass or high-pass. The extended flag picks the simple high-pass's wider cutoff scale; the
// tests pair it with mode 2 and zero resonance.
struct DJDesign {
    int mode;
    double cutoff;    // normalised
    double resonance; // normalised
    double rate;
    bool extended = false;

    const Character& character() const { return kCharacters[mode / 3]; }
    bool bandPass() const { return mode % 3 == 1; }

    double PlayedHz() const
    {
        // Five table entries make a note and 60 an octave. Cutoff 1 is held at note 140: entry 700
        // + 1381.8816 gives 2^14.698, about 26579.7 Hz. On the extended scale cutoff 1 reaches
        // only note 139.817, so the limit does not bite there.
        const double note = extended ? std::min(159.817 * cutoff - 20.0, 140.0) : std::min(145.0 * cutoff, 140.0);
        return Exp2Scale(5.0 * note + 1381.8816);
    }
    double ShownHz() const
    {
        // The same scale without the limit at note 140. With the normal range the shown and played
        // cutoffs agree up to about 0.9655 (140 / 145) and part above it.
        return extended ? Exp2Scale(799.085 * cutoff + 1281.8816) : Exp2Scale(725.0 * cutoff + 1381.8816);
    }
    double Integrator() const
    {
        // Both branches are the same odd polynomial in cutoff / rate, close to tan(pi u) but
        // falling behind it as u grows. The tests must therefore derive the tuned frequency from
        // this value and not from PlayedHz directly.
        const double u = PlayedHz() / rate;
        return extended ? ((12.987881 * u * u + 3.2898684) * u * u + 1.0) * 3.1415927 * u
                        : (40.802628 * u * u * u * u + 10.335426 * u * u + 3.1415927) * u;
    }
    // Resonance in dB for this character. Inside the struct this name hides the free
    // Decibels(linear), so a call here takes no argument.
    double Decibels() const { return resonance * character().range; }
    // Loudness compensation: -a R dB for low- and high-pass, -b R^2 for band-pass.
    double Gain() const
    {
        // At full resonance mode 0 is lowered by 0.1 * 24 = 2.4 dB and mode 1 by 0.015 * 24^2 =
        // 8.64 dB. At zero resonance the gain is exactly 1 in each mode.
        const double R = Decibels();
        return std::pow(10.0, (bandPass() ? -character().b * R * R : -character().a * R) / 20.0);
    }
    // Below the follower's threshold: C(F) (1 - 1/T).
    double Feedback() const
    {
        // With an offset of 6 dB, T stays at or below 1 until the resonance reaches 0.25 (range
        // 24) or 0.3 (range 20). Up to there the maximum with 0 keeps the feedback at zero instead
        // of letting it turn negative.
        const double T = std::pow(10.0, (Decibels() - character().offset) / 20.0);
        const double F = PlayedHz();
        const double f1 = std::clamp(F, 85.0, 130.0) - 130.0;
        const double f2 = std::clamp(F, 24.0, 70.0) - 70.0;
        // From 130 Hz up both terms vanish and the scale is 0.86. Between 70 and 85 Hz it is 1.0,
        // and at 24 Hz and below about 0.68. As it does not exceed 1 and 1 - 1/T stays below 1,
        // the damping in Played remains positive.
        const double scale = 0.86 - 0.0031111108 * f1 + 0.005982609 * f2 - 0.00002164251 * f1 * f2;
        return scale * std::max(0.0, 1.0 - 1.0 / T);
    }

    // The trapezoidal stages, each the bilinear image of s^2 + d w s + w^2.
    cd Played(double hz) const
    {
        const cd z1 = std::polar(1.0, -2.0 * kPi * hz / rate);
        // This is j tan(pi hz / rate): zero at DC, and a division by zero at Nyquist. Callers must
        // keep hz below half the rate, which is why the highest probe lies at 0.49 of it.
        const cd sigma = (1.0 - z1) / (1.0 + z1);
        const double g = Integrator();
        // Without feedback d is 2 and the denominator becomes (sigma + g)^2. At sigma = j g the
        // band-pass is 1 / d, so the factor 2 in mode 1 brings its centre to 0 dB when there is no
        // resonance.
        const double d = 2.0 * (1.0 - Feedback());
        const cd D = sigma * sigma + d * g * sigma + g * g;
        const cd hp = sigma * sigma / D, bp = g * sigma / D, lp = g * g / D;
        const double p = resonance;
        cd h;
        switch (mode)
        {
        case 0: h = lp; break;
        case 1: h = 2.0 * bp; break;
        case 2: h = hp; break;
        case 3: h = lp * lp; break;
        case 4: h = 4.0 * bp * bp; break;
        case 5: h = hp * hp; break;
        // Modes 6 and 8 add the squared band-pass in proportion to the resonance, so at zero
        // resonance they equal modes 0 and 2. Modes 4 and 7 share a formula and differ only
        // through their character row.
        case 6: h = lp + 2.0 * p * bp * bp; break;
        case 7: h = 4.0 * bp * bp; break;
        default: h = hp + 2.0 * p * bp * bp; break;
        }
        return h * Gain();
    }

    // The display's analog prototype at the shown cutoff, damping 1 - p.
    double Shown(double hz, double shownHz = 0.0) const
    {
        const double w0 = 2.0 * kPi * (shownHz > 0.0 ? shownHz : ShownHz());
        const cd s(0.0, 2.0 * kPi * hz);
        // Not interchangeable with Played: without resonance the damping here is 1, not 2, so the
        // low-pass reads 1 at the cutoff where the played one reads 1/2. At resonance 1 the
        // denominator is zero at the cutoff, so callers have to stay away from that point.
        const cd D = s * s + (1.0 - resonance) * w0 * s + w0 * w0;
        const cd lp = w0 * w0 / D, bp = w0 * s / D, hp = s * s / D;
        const double p = resonance;
        const cd table[9] = {lp, bp, hp, lp * lp, bp * bp, hp * hp, lp + p / 2 * bp * bp, bp * bp, hp + p / 2 * bp * bp};
        return std::abs(table[mode]) * Gain();
    }
};

// Frames of silence that settle the resonance feedback (time constant 0.5 ms).
int32_t Settle(double rate) { return static_cast<int32_t>(rate * 0.03); }
// A quarter of a second, 11025 frames at 44100 Hz. The response has to have decayed by then, or
// cutting it off would falsify the spectrum. The lowest cutoff needs longer and uses a full second
// in its own test.
int32_t Window(double rate) { return static_cast<int32_t>(rate * 0.25); }

// A template so that it takes either filter class or their common base. Subtypes 70 to 78 stand
// for modes 0 to 8; a negative subtype leaves the type as it is.
template <class Filter>
void Prepare(Filter& f, float rate, int32_t subtype, float cutoff, float resonance)
{
    f.SetValue(rate);
    if (subtype >= 0)
        f.SetFilterType(subtype);
    f.SetCutoffAndResonance(cutoff, resonance);
    f.SetInputActive(true);
}

// Magnitude at DC, 0.1, 0.5, 1, 2 and 10 times the played cutoff and near Nyquist.
void ExpectResponse(const DJDesign& design, const std::vector<float>& h, const std::string& label)
{
    const double F = design.PlayedHz();
    for (double hz : {0.0, 0.1 * F, 0.5 * F, F, 2.0 * F, 10.0 * F, 0.49 * design.rate})
    {
        // Ten times the cutoff can pass Nyquist. Cutoff 0.7 plays about 2876 Hz, so the 28760 Hz
        // point is dropped at 44100 and 48000 Hz but measured at 96000 Hz.
        if (hz >= 0.495 * design.rate)
            continue;
        ExpectMagnitude(Spectrum(h, hz, design.rate, kImpulse), std::abs(design.Played(hz)),
                        label + " at " + std::to_string(hz) + " Hz");
    }
}

using ResponseCase = std::tuple<int, double, double, double>;

class DJResponse : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(DJResponse, RenderedImpulseResponseAndDisplayFollowTheDesign)
{
    const auto [mode, rate, cutoff, resonance] = GetParam();
    const DJDesign design{mode, cutoff, resonance, rate};
    // Spreads the block lengths over the cases. Mode 8, cutoff 0.7 and resonance 1 give 8 + 7 + 2
    // = 17, index 2, blocks of 33 frames. The rate plays no part, so a setting keeps its block
    // length at each rate.
    const int32_t block = kBlockLengths[(mode + static_cast<int>(cutoff * 10) + static_cast<int>(resonance * 2)) % 5];
    auto filter = std::make_unique<BFilterDJ>();
    Prepare(*filter, static_cast<float>(rate), 70 + mode, static_cast<float>(cutoff), static_cast<float>(resonance));
    Rig rig;
    // The silence lets the feedback reach its resting value first; 30 ms are 60 of its time
    // constants. Without it the impulse would meet a filter whose damping is still changing, and
    // no single design would match.
    rig.Silence(*filter, Settle(rate), block);
    const std::vector<float> h = rig.Render(*filter, Impulse(Window(rate), kImpulse), block);
    ExpectResponse(design, h, "mode " + std::to_string(mode) + " block " + std::to_string(block));

    // The display formula at the cutoff the filter shows (the scale's table
    // interpolation moves it by up to 2e-5, which near a sharp peak shows).
    const double shownHz = filter->GetCutoffHz();
    EXPECT_NEAR(shownHz, design.ShownHz(), design.ShownHz() * 2e-5);
    constexpr int32_t kPoints = 64;
    double shown[kPoints];
    filter->GetMagnitudeResponse(shown, kPoints);
    for (int32_t k = 0; k < kPoints; ++k)
    {
        const double hz = std::exp2(4.4285 + 10.0 * k / kPoints);
        // Undamped at full resonance: the display is infinitely sharp at the cutoff.
        if (resonance == 1.0 && std::fabs(std::log(hz / design.ShownHz())) < 0.03)
            continue;
        // The curve is computed at the cutoff the filter reports, so the small table error checked
        // above is not counted a second time as a level error beside a steep peak.
        EXPECT_NEAR(Decibels(shown[k]), Decibels(design.Shown(hz, shownHz)), 0.01) << "display point " << k;
    }
}

// 9 modes, 3 rates, 2 cutoffs and 3 resonances make 162 cases.
INSTANTIATE_TEST_SUITE_P(ModesRatesCutoffsResonances, DJResponse,
                         ::testing::Combine(::testing::Range(0, 9), ::testing::Values(44100.0, 48000.0, 96000.0),
                                            ::testing::Values(0.4, 0.7), ::testing::Values(0.0, 0.5, 1.0)));

TEST(SimpleHighPass, IsATwoPoleHighPassWithoutResonanceOverTheWideRange)
{
    for (double rate : {44100.0, 96000.0})
        for (double cutoff : {0.3, 0.6})
        {
            const DJDesign design{2, cutoff, 0.0, rate, true};
            auto filter = std::make_unique<BFilterSimpleHP>();
            filter->SetValue(static_cast<float>(rate));
            filter->SetCoreParameter(0, static_cast<float>(cutoff));
            filter->SetInputActive(true);
            EXPECT_NEAR(filter->GetCutoffHz(), design.ShownHz(), design.ShownHz() * 2e-5);
            Rig rig;
            // No settling silence is needed: at zero resonance the reference feedback is zero, so
            // there is nothing to wait for.
            const std::vector<float> h = rig.Render(*filter, Impulse(Window(rate), kImpulse), 100);
            ExpectResponse(design, h, "simple HP at " + std::to_string(rate));

            // The combined filter multiplies this curve into the low-pass one.
            double curve[16], product[16];
            // Starting from 0.5 rather than 1 tells multiplying from overwriting: a call that
            // stored its curve would leave curve[k] instead of half of it.
            std::fill(std::begin(product), std::end(product), 0.5);
            filter->GetMagnitudeResponse(curve, 16);
            filter->GetPartResponse(product, 16, false);
            for (int32_t k = 0; k < 16; ++k)
            {
                EXPECT_NEAR(curve[k], design.Shown(std::exp2(4.4285 + 10.0 * k / 16)), 1e-3 * curve[k] + 1e-12);
                EXPECT_DOUBLE_EQ(product[k], 0.5 * curve[k]);
            }
        }
}

// The band-pass centre (zero phase of the rendered response) between lo and hi.
double RenderedCentre(const std::vector<float>& h, double rate, double lo, double hi)
{
    // Bisection on a log axis: below the centre the band-pass phase is positive, above it
    // negative. lo and hi must lie on either side of the centre, otherwise the search runs to one
    // end without notice.
    for (int i = 0; i < 60; ++i)
    {
        const double mid = std::sqrt(lo * hi);
        (Spectrum(h, mid, rate).imag() > 0.0 ? lo : hi) = mid;
    }
    return std::sqrt(lo * hi);
}

TEST(DJCutoffRange, BottomAndTopAsPlayedAndAsShown)
{
    struct Row {
        double rate;
        float cutoff;
        double played; // Hz the filter tunes to
        double shown;  // Hz the display and the cutoff read-out show
    };
    // Cutoff 1 plays note 140 (26579.69 Hz) but shows note 145.
    const Row rows[] = {{44100.0, 0.0f, 8.1759, 8.1759}, {96000.0, 1.0f, 26579.69, 35479.63}};
    for (const Row& row : rows)
    {
        auto filter = std::make_unique<BFilterDJ>();
        Prepare(*filter, static_cast<float>(row.rate), 71, row.cutoff, 0.0f);
        EXPECT_NEAR(filter->GetCutoffHz(), row.shown, row.shown * 2e-5);
        Rig rig;
        // One second of response, since the 8.18 Hz band-pass rings far longer than the higher
        // cutoffs of the other tests.
        const std::vector<float> h = rig.Render(*filter, Impulse(static_cast<int32_t>(row.rate), kImpulse), 441);
        // The band-pass centre lies where the polynomial tangent of the played cutoff puts it.
        const double u = row.played / row.rate;
        // For the second row u is about 0.2769 and g about 1.1556, which puts the centre near
        // 26200 Hz, not at the nominal 26579.69 Hz.
        const double g = (40.802628 * u * u * u * u + 10.335426 * u * u + 3.1415927) * u;
        const double centre = row.rate / kPi * std::atan(g);
        // The upper bracket is held below Nyquist: twice the 26200 Hz centre would exceed 48000
        // Hz, so 47904 Hz is used instead.
        EXPECT_NEAR(RenderedCentre(h, row.rate, centre / 2, std::min(centre * 2, row.rate * 0.499)), centre, centre * 1e-3);
        // 0 dB at the centre without resonance.
        EXPECT_NEAR(Decibels(std::abs(Spectrum(h, centre, row.rate, kImpulse))), 0.0, 0.02);
    }
    BFilterSimpleHP hp;
    hp.SetValue(44100.0f);
    hp.SetCoreParameter(0, 0.0f);
    EXPECT_NEAR(hp.GetCutoffHz(), 2.5752, 2.5752 * 2e-5);
    EXPECT_NEAR(hp.CutoffFromHz(2.5752f), 0.0f, 1e-4);
    // The inverse follows the shown scale: the shown 35479.63 Hz gives cutoff 1, although the
    // filter plays 26579.69 Hz there. Below, 0 Hz, which has no logarithm, must give exactly 0.
    EXPECT_NEAR(BFilterDJ().CutoffFromHz(35479.63f), 1.0f, 1e-4);
    EXPECT_EQ(BFilterDJ().CutoffFromHz(0.0f), 0.0f);
}

// Golden-section search for the largest |f(hz)| on a log axis.
template <class F>
std::pair<double, double> PeakOf(F magnitude, double lo, double hi)
{
    double a = std::log(lo), b = std::log(hi);
    const double r = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int i = 0; i < 80; ++i)
    {
        // Each round keeps about 61.8 % of the interval, so 80 rounds narrow it to the limit of
        // double precision. The method needs a single peak between lo and hi.
        const double c = b - r * (b - a), d = a + r * (b - a);
        if (magnitude(std::exp(c)) > magnitude(std::exp(d)))
            b = d;
        else
            a = c;
    }
    const double hz = std::exp((a + b) / 2);
    return {hz, magnitude(hz)};
}

TEST(DJResonance, PeakFrequencyAndHeightAtResonance0Half1)
{
    struct Row {
        int mode;
        double resonance;
    };
    // Low-pass and high-pass modes appear only with resonance. Without it their curves have no
    // peak, and the search would just end at the edge of the bracket.
    const Row rows[] = {{1, 0.0}, {1, 0.5}, {1, 1.0}, {0, 0.5}, {0, 1.0}, {3, 1.0}, {7, 1.0}, {8, 1.0}};
    constexpr double kRate = 48000.0;
    for (const Row& row : rows)
    {
        const DJDesign design{row.mode, 0.6, row.resonance, kRate};
        auto filter = std::make_unique<BFilterDJ>();
        Prepare(*filter, static_cast<float>(kRate), 70 + row.mode, 0.6f, static_cast<float>(row.resonance));
        Rig rig;
        rig.Silence(*filter, Settle(kRate), 33);
        const std::vector<float> h = rig.Render(*filter, Impulse(Window(kRate), kImpulse), 33);
        const double F = design.PlayedHz();
        const auto model = PeakOf([&](double hz) { return std::abs(design.Played(hz)); }, F / 3, F * 3);
        const auto heard = PeakOf([&](double hz) { return std::abs(Spectrum(h, hz, kRate, kImpulse)); }, F / 3, F * 3);
        const std::string label = "mode " + std::to_string(row.mode) + " resonance " + std::to_string(row.resonance);
        // Without resonance the peak is broad and flat, so its position is less certain and gets
        // five times the tolerance.
        EXPECT_NEAR(heard.first, model.first, model.first * (row.resonance == 0.0 ? 5e-3 : 1e-3)) << label;
        EXPECT_NEAR(Decibels(heard.second), Decibels(model.second), 0.03) << label;
    }
    // Without resonance the band-pass peaks at 0 dB; at full resonance 2/d - 8.64 dB.
    const DJDesign none{1, 0.6, 0.0, kRate};
    // Checks the reference alone. Taking the arctangent of the integrator gain gives the frequency
    // where sigma equals j g, and there 2 / d is 1.
    EXPECT_NEAR(Decibels(std::abs(none.Played(kRate / kPi * std::atan(none.Integrator())))), 0.0, 1e-9);
}

// The integrator gain seen by an impulse into an empty high-pass without
// resonance: y = x / (1 + g)^2.
double ProbeIntegrator(float rate, float from, float to, int32_t frame)
{
    auto filter = std::make_unique<BFilterDJ>();
    Prepare(*filter, rate, 72, from, 0.0f);
    Rig rig;
    // Two ticks, ending on a tick boundary: the change starts a ramp at frame 64.
    rig.Silence(*filter, 64, 17);
    filter->SetCutoffAndResonance(to, 0.0f);
    // The input ends with the impulse, so y.back() is the output at that very frame. The zeros
    // before it keep the state empty while the ramp runs on, so the output depends only on the
    // gain at that frame.
    std::vector<float> x(static_cast<size_t>(frame + 1), 0.0f);
    x[static_cast<size_t>(frame)] = kImpulse;
    const std::vector<float> y = rig.Render(*filter, x, 17);
    // Solves y = x / (1 + g)^2 for g. With g = 0.1 the output is 0.01 / 1.21, and the root of 1.21
    // less 1 gives 0.1 back.
    return std::sqrt(kImpulse / y.back()) - 1.0;
}

TEST(DJRamp, CutoffRampsOver32FramesAt44100And96At96000)
{
    for (const auto& [rate, length] : {std::pair{44100.0f, 32}, std::pair{96000.0f, 96}})
    {
        const DJDesign from{2, 0.4, 0.0, rate}, to{2, 0.6, 0.0, rate};
        const double g1 = from.Integrator(), g2 = to.Integrator();
        for (int32_t j : {0, length / 2 - 1, length - 2, length - 1, length, length + 7})
        {
            // The first frame already moves one step and frame length - 1 arrives: with 32 frames,
            // j = 15 is exactly halfway. The tolerance is a thousandth of the ramp, so even one
            // step of the 96-frame ramp (about 1 %) would show.
            const double expected = g1 + (g2 - g1) * std::min(j + 1, length) / length;
            EXPECT_NEAR(ProbeIntegrator(rate, 0.4f, 0.6f, j), expected, 1e-3 * (g2 - g1))
                << rate << " Hz, frame " << j << " of the ramp";
        }
    }
}

TEST(DJCopy, CopyingFromAFilterInAnotherModeChangesTheModeAtOnce)
{
    constexpr double kRate = 44100.0;
    auto low = std::make_unique<BFilterDJ>();
    auto high = std::make_unique<BFilterDJ>();
    Prepare(*low, static_cast<float>(kRate), 70, 0.5f, 0.5f);
    Prepare(*high, static_cast<float>(kRate), 72, 0.5f, 0.5f);
    Rig rig;
    rig.Silence(*low, Settle(kRate), 100);
    low->CopyState(*high);
    // No second settling is allowed for: both modes share character, cutoff and resonance, so the
    // reference feedback is the same before and after the copy.
    const std::vector<float> h = rig.Render(*low, Impulse(Window(kRate), kImpulse), 100);
    ExpectResponse(DJDesign{2, 0.5, 0.5, kRate}, h, "copied high-pass");
    // A later rate change keeps the copied mode.
    low->SetValue(48000.0f);
    EXPECT_EQ(low->core.mode(), 2);
}

// A rate change keeps cutoff and resonance and tunes to them at the new rate
// from the first frame (no ramp from the bottom of the range).
TEST(DJRateChange, CutoffAndResonanceSurvive44100To96000)
{
    for (const bool direct : {true, false})
    {
        auto filter = std::make_unique<BFilterDJ>();
        Prepare(*filter, 44100.0f, 70, 0.55f, 0.0f);
        Rig rig;
        // Loud noise fills the state before the change. Anything left of it would swamp the 0.01
        // impulse rendered next, so the response check also covers the old state.
        rig.Render(*filter, Noise(1000, 0.5f), 100);
        const float hz = filter->GetCutoffHz();
        if (direct)
            filter->SetValueDirect(96000.0f);
        else
            filter->SetValue(96000.0f);
        EXPECT_EQ(filter->GetCutoffHz(), hz);
        EXPECT_EQ(filter->GetResonance(), 0.0f);
        const std::vector<float> h = rig.Render(*filter, Impulse(Window(96000.0), kImpulse), 17);
        ExpectResponse(DJDesign{0, 0.55, 0.0, 96000.0}, h, direct ? "direct" : "full");

        // With resonance the output is not silent after the change.
        filter->SetCutoffAndResonance(0.55f, 1.0f);
        if (direct)
            filter->SetValueDirect(44100.0f);
        else
            filter->SetValue(44100.0f);
        EXPECT_EQ(filter->GetResonance(), 1.0f);
        const std::vector<float> y = rig.Render(*filter, Noise(4410, 0.1f), 441);
        // The first 441 frames, 10 ms, are left out of the peak so that only the output after the
        // feedback has settled counts.
        EXPECT_GT(Peak(y, 441), 0.01f);
    }
}

TEST(DJLimits, ExtremeSettingsAtEveryRateStayFiniteAndBounded)
{
    const std::vector<float> loud = Noise(2048, 1.0f);
    // At 22050 Hz, cutoff 1 asks for 26579.69 Hz, which is more than the sample rate itself, so
    // this rate also tests how the tuning is limited.
    for (float rate : {22050.0f, 44100.0f, 96000.0f, 192000.0f})
        for (int32_t subtype = 70; subtype <= 79; ++subtype)
            for (float cutoff : {0.0f, 1.0f})
                for (float resonance : {0.0f, 1.0f})
                {
                    std::unique_ptr<BFilterBase_IDSPCore> filter;
                    if (subtype == 79)
                        filter = std::make_unique<BFilterSimpleHP>();
                    else
                        filter = std::make_unique<BFilterDJ>();
                    Prepare(*filter, rate, subtype, cutoff, resonance);
                    Rig rig;
                    const std::vector<float> y = rig.Render(*filter, loud, 1024, 2);
                    const std::string label = std::to_string(subtype) + " at " + std::to_string(rate) + " cutoff " +
                                              std::to_string(cutoff) + " resonance " + std::to_string(resonance);
                    EXPECT_TRUE(AllFinite(y)) << label;
                    // 40 is about 32 dB above full scale. It leaves room for the resonance peak
                    // but catches a filter that is running away while still finite.
                    EXPECT_LT(Peak(y), 40.0f) << label;
                }
}

TEST(DJLimits, NonFiniteInputLeavesNoTraceFromTheNextBlock)
{
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        for (int32_t subtype : {70, 74, 75, 78})
        {
            auto filter = std::make_unique<BFilterDJ>();
            Prepare(*filter, 48000.0f, subtype, 0.6f, 1.0f);
            Rig rig;
            std::vector<float> x = Noise(100, 0.5f);
            x[40] = bad;
            // The output of the spoiled block is not examined; only the blocks after it must be
            // free of the bad value. The four subtypes cover all three characters.
            rig.Render(*filter, x, 100, 2);
            const std::vector<float> after = rig.Render(*filter, Noise(4800, 0.5f, 99u), 100, 2);
            EXPECT_TRUE(AllFinite(after)) << subtype;
            EXPECT_GT(Peak(after), 0.01f) << subtype;
            // Checked apart from the audio because the follower and the feedback carry over from
            // block to block, so a NaN kept there would return later.
            EXPECT_TRUE(std::isfinite(filter->core.envelope()));
            EXPECT_TRUE(std::isfinite(filter->core.feedback()));
        }
}

TEST(DJSilence, TailDecaysToExactZeroWithoutSubnormalsAndStopsWithItsInput)
{
    auto filter = std::make_unique<BFilterDJ>();
    Prepare(*filter, 44100.0f, 73, 0.4f, 1.0f);
    Rig rig;
    rig.Render(*filter, Noise(4410, 0.8f), 441, 2);
    const std::vector<float> tail = rig.Silence(*filter, 44100, 441);
    EXPECT_FALSE(AnySubnormal(tail));
    // The last block must be exactly zero, not just very small. Even then the filter counts as
    // sounding, until its input is marked inactive.
    EXPECT_EQ(Peak(tail, tail.size() - 441), 0.0f);
    EXPECT_TRUE(filter->IsSounding());
    filter->SetInputActive(false);
    EXPECT_FALSE(filter->IsSounding());
    filter->OnSilent();
    EXPECT_FALSE(filter->core.isRunning());
}

TEST(DJLimits, FramesChannelsAndIndicesOutsideTheRangesTouchNothing)
{
    auto filter = std::make_unique<BFilterDJ>();
    Prepare(*filter, 44100.0f, 71, 0.5f, 1.0f);
    Rig rig;
    // 0 frames, then the largest block on 17 channels (kept to 16).
    rig.buffers->WireInPlace(*filter, 2, 0);
    filter->ProcessBlock(*rig.context, true);
    const std::vector<float> wide = rig.Render(*filter, Noise(1024, 0.5f), 1024, 17);
    EXPECT_EQ(filter->InputChannelCount(), 16);
    EXPECT_TRUE(AllFinite(wide));

    // No channel: nothing to follow, nothing that turns the feedback into NaN.
    rig.Render(*filter, Noise(256, 0.5f), 64, 0);
    EXPECT_TRUE(std::isfinite(filter->core.envelope()));
    EXPECT_TRUE(std::isfinite(filter->core.feedback()));
    // Audio must come back after the render without channels, which shows that nothing in the
    // filter was left stuck.
    const std::vector<float> back = rig.Render(*filter, Noise(1024, 0.5f), 100, 2);
    EXPECT_TRUE(AllFinite(back));
    EXPECT_GT(Peak(back), 0.01f);

    // Indices beyond the three parameters are ignored and read -1.
    filter->SetCoreParameter(3, 0.9f);
    filter->SetCoreParameter(-1, 0.9f);
    filter->core.setParameter(7, 0.9f);
    EXPECT_EQ(filter->core.getParameter(7), -1.0f);
    EXPECT_EQ(filter->core.getParameter(2), 8.0f * 0.0f);
    EXPECT_EQ(filter->GetCutoff(), 0.5f);

    // The core on its own with 17 channels processes 16.
    OV::TESSAROFX::FilterDJ core;
    core.init();
    core.setSampleRate(44100.0f, 32);
    core.setNumInputs(17);
    // The arrays really hold 17 channels, so a write to the seventeenth stays within the test's
    // memory and shows up as a lost -7 marker.
    std::array<std::array<float, 32>, 17> in{}, out{};
    const float* ins[17];
    float* outs[17];
    for (int32_t ch = 0; ch < 17; ++ch)
    {
        in[static_cast<size_t>(ch)].fill(0.25f);
        out[static_cast<size_t>(ch)].fill(-7.0f);
        ins[ch] = in[static_cast<size_t>(ch)].data();
        outs[ch] = out[static_cast<size_t>(ch)].data();
    }
    core.updateParameters();
    core.process(ins, outs, 32, nullptr, 0);
    EXPECT_NE(out[15][31], -7.0f);
    EXPECT_EQ(out[16][31], -7.0f);
}

TEST(DJMode, ModeParameterRoundsHalfToEvenAndSubtypesOutsideTheRangeAreLowPass)
{
    struct Row {
        float value;
        int32_t mode;
    };
    OV::TESSAROFX::FilterDJ core;
    // The mode is 8 times the value, rounded and held to 0..8. 0.0625 gives 0.5 and rounds to 0,
    // 0.1875 gives 1.5 and rounds to 2, and 0.3125 gives 2.5 and also rounds to 2.
    for (const Row& row : {Row{0.0625f, 0}, Row{0.1875f, 2}, Row{1.0f, 8}, Row{0.3125f, 2}, Row{-3.0f, 0}, Row{5.0f, 8}})
    {
        core.setParameter(2, row.value);
        EXPECT_EQ(core.mode(), row.mode) << row.value;
    }
    BFilterDJ filter;
    filter.SetFilterType(76);
    EXPECT_EQ(filter.core.mode(), 6);
    filter.SetFilterType(79);
    EXPECT_EQ(filter.core.mode(), 0);
}

} // namespace dj_filter_tests
