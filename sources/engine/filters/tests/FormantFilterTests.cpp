// The formant filters heard through the adapter's render: responses against
// the vowel tables computed here in double precision, formant frequencies
// under the shift, the 15 ms ramp in frames, and the limits of input,
// channels and vowel positions.

#include "CoreFilterMeasure.h"
#include "MeasuredMagnitude.h"

#include "engine/filters/BFilterFormant.h"

#include <gtest/gtest.h>

#include <array>
#include <complex>
#include <limits>
#include <string>
#include <tuple>

namespace formant_filter_tests {

using namespace core_filter_measure;
using measured_magnitude::ExpectMagnitude;
using cd = std::complex<double>;

constexpr float kImpulse = 0.01f;

struct VowelRow {
    double f[3], r[3], l[3];
};
// Rows 0-4 are the first vowel set, 5-9 the second.
constexpr VowelRow kRows[10] = {
    {{233, 326, 1914}, {0.9039, 0.9233, 0.9785}, {0.44669, 0.044976, 0.029107}},
    {{317, 451, 2270}, {0.9039, 0.9233, 0.9339}, {0.21727, 0.27102, 0.10339}},
    {{726, 1190, 2383}, {0.9436, 0.9613, 0.9132}, {0.5176, 0.4384, 0.3303}},
    {{429, 1920, 2987}, {0.9573, 0.9573, 0.9556}, {0.56235, 0.71781, 0.37498}},
    {{370, 2578, 4731}, {0.9436, 0.9706, 0.9666}, {0.45, 0.6675, 0.5295}},
    {{247, 698, 2055}, {0.9039, 0.9233, 0.9785}, {0.153, 0.2353, 0.3523}},
    {{165, 830, 2082}, {0.9039, 0.9233, 0.9344}, {0.11831, 0.38681, 0.5389}},
    {{632, 1095, 2463}, {0.9436, 0.9613, 0.9132}, {0.25792, 0.69024, 0.58885}},
    {{695, 1760, 2470}, {0.9573, 0.9573, 0.9556}, {0.40272, 0.68783, 0.77625}},
    {{165, 2160, 3235}, {0.9436, 0.973, 0.975}, {0.16481, 0.63096, 0.56235}},
};

struct FormantDesign {
    int set;
    double position, shift, sharpness, rate;

    double ShiftFactor() const { return shift + std::max(shift, 0.5); }
    double Y() const { return (2.0 - sharpness) * sharpness; }
    double SharpnessFactor() const { return 0.9 + 0.100000024 * Y(); }
    double LevelFactor() const { return 5.0 * (Y() * Y() + 1.0); }

    // Formant k of the vowel position, interpolated between table rows.
    double Interpolate(const double (VowelRow::*column)[3], int k) const
    {
        const double x = std::min(4.0 * position + 5.0 * set, 8.999999);
        const int r = static_cast<int>(x);
        const double t = x - r;
        return (kRows[r].*column)[k] + ((kRows[r + 1].*column)[k] - (kRows[r].*column)[k]) * t;
    }
    double FormantHz(int k) const { return ShiftFactor() * Interpolate(&VowelRow::f, k); }

    // The three resonators at their angles for `rate`, evaluated on the unit
    // circle of evalRate. The design forms the coefficients in single
    // precision (sine and cosine by polynomials in w^2), and at low formants
    // the rounding of cos w near 1 moves the poles audibly: so does this.
    cd Response(double hz, double evalRate) const
    {
        const cd z1 = std::polar(1.0, -2.0 * kPi * hz / evalRate);
        cd sum = 0.0;
        for (int k = 0; k < 3; ++k)
        {
            const float angle = static_cast<float>(2.0 * kPi) * (1.0f / static_cast<float>(rate)) *
                                static_cast<float>(Interpolate(&VowelRow::f, k));
            const float w = static_cast<float>(ShiftFactor()) * angle;
            const float R = static_cast<float>(SharpnessFactor()) * static_cast<float>(Interpolate(&VowelRow::r, k));
            const float w2 = w * w;
            const float s =
                w * (1.0f + w2 * (-0.166667f + w2 * (0.00833333f + w2 * (-0.000198409f + w2 * (2.7526e-6f + w2 * -2.39e-8f)))));
            const float c =
                1.0f + w2 * (-0.49992299f + w2 * (0.0416666f + w2 * (-0.00138884f + w2 * (2.47609e-5f + w2 * -2.605e-7f))));
            const double alpha = (1.0 - R) * static_cast<double>(s);
            const double q = 1 / (1 + alpha);
            const cd h = (alpha * q - alpha * q * z1 * z1) / (1.0 - 2 * static_cast<double>(c) * q * z1 + (1 - alpha) * q * z1 * z1);
            sum += LevelFactor() * Interpolate(&VowelRow::l, k) * h;
        }
        return sum;
    }
    cd Played(double hz) const { return Response(hz, rate); }
};

std::unique_ptr<BFilterFormant> Prepared(const FormantDesign& d)
{
    auto filter = std::make_unique<BFilterFormant>();
    filter->SetValue(static_cast<float>(d.rate));
    filter->SetFilterType(66 + d.set);
    filter->SetCutoffAndResonance(static_cast<float>(d.position), static_cast<float>(d.sharpness));
    filter->SetCoreParameter(1, static_cast<float>(d.shift));
    filter->SetInputActive(true);
    return filter;
}

int32_t Window(double rate) { return static_cast<int32_t>(rate * 0.25); }

struct Vowel {
    int set;
    double position;
};

using ResponseCase = std::tuple<double, Vowel, double, double>;

class FormantResponse : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(FormantResponse, RenderedImpulseResponseAndDisplayFollowTheVowelTable)
{
    const auto [rate, vowel, shift, sharpness] = GetParam();
    const FormantDesign design{vowel.set, vowel.position, shift, sharpness, rate};
    auto filter = Prepared(design);
    Rig rig;
    const int32_t block = kBlockLengths[(vowel.set * 3 + static_cast<int>(shift * 2) + static_cast<int>(vowel.position * 4)) % 5];
    const std::vector<float> h = rig.Render(*filter, Impulse(Window(rate), kImpulse), block);
    const double f1 = design.FormantHz(0), f2 = design.FormantHz(1), f3 = design.FormantHz(2);
    for (double hz : {0.0, 0.1 * f1, f1, f2, f3, 2.0 * f3, 0.49 * rate})
        ExpectMagnitude(Spectrum(h, hz, rate, kImpulse), std::abs(design.Played(hz)),
                        "block " + std::to_string(block) + " at " + std::to_string(hz) + " Hz");

    // The display evaluates the same resonators against 44100 Hz. At 96 kHz
    // one unit in the last place of cos w near 1 moves a low formant's skirts
    // by up to 0.1 dB, and the display and this model round the
    // interpolation of the table rows differently.
    constexpr int32_t kPoints = 64;
    double shown[kPoints];
    filter->GetMagnitudeResponse(shown, kPoints);
    for (int32_t k = 0; k < kPoints; ++k)
    {
        const double model = std::abs(design.Response(std::exp2(4.4285 + 10.0 * k / kPoints), 44100.0));
        if (model > 1e-4)
        {
            EXPECT_NEAR(Decibels(shown[k]), Decibels(model), 0.1) << "display point " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RatesVowelsShiftsSharpness, FormantResponse,
                         ::testing::Combine(::testing::Values(44100.0, 48000.0, 96000.0),
                                            ::testing::Values(Vowel{0, 0.0}, Vowel{0, 0.375}, Vowel{0, 1.0}, Vowel{1, 1.0}),
                                            ::testing::Values(0.0, 0.5, 1.0), ::testing::Values(0.0, 1.0)));

// Golden-section search for the largest |f(hz)| on a log axis.
template <class F>
double PeakHz(F magnitude, double lo, double hi)
{
    double a = std::log(lo), b = std::log(hi);
    const double r = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int i = 0; i < 80; ++i)
    {
        const double c = b - r * (b - a), d = a + r * (b - a);
        if (magnitude(std::exp(c)) > magnitude(std::exp(d)))
            b = d;
        else
            a = c;
    }
    return std::exp((a + b) / 2);
}

TEST(FormantFrequencies, FirstVowelPeaksAt233And1914HzHalvedAndDoubledByTheShift)
{
    constexpr double kRate = 44100.0;
    struct Row {
        double shift, factor;
    };
    for (const Row& row : {Row{0.0, 0.5}, Row{0.5, 1.0}, Row{1.0, 2.0}})
    {
        const FormantDesign design{0, 0.0, row.shift, 1.0, kRate};
        auto filter = Prepared(design);
        Rig rig;
        const std::vector<float> h = rig.Render(*filter, Impulse(Window(kRate), kImpulse), 441);
        const auto heard = [&](double hz) { return std::abs(Spectrum(h, hz, kRate)); };
        const auto model = [&](double hz) { return std::abs(design.Played(hz)); };
        // The peaks of the sum lie where the design's sum has them, within 1 %
        // of the resonators' tuning (each resonator's tails pull the others').
        for (const auto& [lo, hi, formant] : {std::tuple{1700.0, 2100.0, 1914.0}, std::tuple{190.0, 280.0, 233.0}})
        {
            const double peak = PeakHz(heard, lo * row.factor, hi * row.factor);
            EXPECT_NEAR(peak, PeakHz(model, lo * row.factor, hi * row.factor), peak * 1e-3) << formant;
            EXPECT_NEAR(peak, formant * row.factor, formant * row.factor * 1e-2) << formant;
        }
        // The second formant, 10 dB under the first, shows at 326 Hz as the level of its resonator.
        EXPECT_NEAR(Decibels(std::abs(Spectrum(h, 326 * row.factor, kRate, kImpulse))),
                    Decibels(std::abs(design.Played(326 * row.factor))), 0.05);
    }
}

// The output of an empty filter for an impulse `frame` frames after the
// vowel moves from 0 to 1 at a tick: the sum of the resonators' b0 x level.
float Probe(float rate, int32_t frame)
{
    auto filter = Prepared(FormantDesign{0, 0.0, 0.5, 0.5, rate});
    Rig rig;
    rig.Silence(*filter, 64, 17);
    filter->SetCutoffAndResonance(1.0f, 0.5f);
    std::vector<float> x(static_cast<size_t>(frame + 1), 0.0f);
    x[static_cast<size_t>(frame)] = kImpulse;
    return rig.Render(*filter, x, 17).back();
}

TEST(FormantRamp, VowelChangesRampOver21BlocksAt44100And45At96000)
{
    for (const auto& [rate, blocks] : {std::pair{44100.0f, 21}, std::pair{96000.0f, 45}})
    {
        const int32_t length = blocks * 32;
        const float start = Probe(rate, 0);
        const float settled = Probe(rate, length + 300);
        EXPECT_NE(start, settled);
        // Moving all along the ramp, close to the end just before it ends, exact from its end.
        const float middle = Probe(rate, length / 2);
        EXPECT_GT(std::fabs(middle - settled), 0.2f * std::fabs(start - settled)) << rate;
        const float last = Probe(rate, length - 1);
        EXPECT_NE(last, settled) << rate;
        EXPECT_LT(std::fabs(last - settled), 0.02f * std::fabs(start - settled)) << rate;
        EXPECT_EQ(Probe(rate, length), settled) << rate;
    }
}

TEST(FormantLimits, ExtremeSettingsAtEveryRateStayFiniteAndBounded)
{
    const std::vector<float> loud = Noise(2048, 1.0f);
    for (float rate : {22050.0f, 44100.0f, 96000.0f, 192000.0f})
        for (int set : {0, 1})
            for (double position : {0.0, 1.0})
                for (double sharpness : {0.0, 1.0})
                    for (double shift : {0.0, 1.0})
                    {
                        auto filter = Prepared(FormantDesign{set, position, shift, sharpness, rate});
                        Rig rig;
                        const std::vector<float> y = rig.Render(*filter, loud, 1024, 2);
                        const std::string label = std::to_string(rate) + " set " + std::to_string(set) + " position " +
                                                  std::to_string(position) + " sharpness " + std::to_string(sharpness) +
                                                  " shift " + std::to_string(shift);
                        EXPECT_TRUE(AllFinite(y)) << label;
                        EXPECT_LT(Peak(y), 40.0f) << label;
                    }
}

TEST(FormantLimits, NonFiniteInputLeavesNoTraceFromTheNextBlock)
{
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()})
    {
        auto filter = Prepared(FormantDesign{1, 0.5, 0.5, 1.0, 48000.0});
        Rig rig;
        std::vector<float> x = Noise(100, 0.5f);
        x[17] = bad;
        rig.Render(*filter, x, 100, 2);
        const std::vector<float> after = rig.Render(*filter, Noise(4800, 0.5f, 7u), 100, 2);
        EXPECT_TRUE(AllFinite(after));
        EXPECT_GT(Peak(after), 0.01f);
    }
}

TEST(FormantSilence, TailDecaysToExactZeroWithoutSubnormalsAndStopsWithItsInput)
{
    auto filter = Prepared(FormantDesign{0, 0.0, 0.0, 1.0, 44100.0});
    Rig rig;
    rig.Render(*filter, Noise(4410, 0.8f), 441, 2);
    const std::vector<float> tail = rig.Silence(*filter, 44100, 441);
    EXPECT_FALSE(AnySubnormal(tail));
    EXPECT_EQ(Peak(tail, tail.size() - 441), 0.0f);
    filter->SetInputActive(false);
    EXPECT_FALSE(filter->IsSounding());
}

TEST(FormantLimits, FramesChannelsIndicesAndVowelPositionsOutsideTheRangesTouchNothing)
{
    auto filter = Prepared(FormantDesign{0, 0.3, 0.5, 0.5, 44100.0});
    Rig rig;
    rig.buffers->WireInPlace(*filter, 2, 0);
    filter->ProcessBlock(*rig.context, true);
    EXPECT_TRUE(AllFinite(rig.Render(*filter, Noise(1024, 0.5f), 1024, 17)));
    rig.Render(*filter, Noise(256, 0.5f), 64, 0);
    const std::vector<float> back = rig.Render(*filter, Noise(1024, 0.5f), 100, 2);
    EXPECT_TRUE(AllFinite(back));
    EXPECT_GT(Peak(back), 0.01f);
    filter->SetCoreParameter(4, 0.9f);
    filter->core.setParameter(9, 0.9f);
    EXPECT_EQ(filter->core.getParameter(9), -1.0f);
    EXPECT_EQ(filter->GetCoreParameter(0), 0.3f);
    EXPECT_EQ(filter->CutoffFromHz(1000.0f), 0.0f);

    // Positions below 0 hold at the set's first vowel, far above at the last row.
    using OV::TESSAROFX::FilterFormant;
    for (int set : {0, 1})
    {
        FilterFormant reference;
        reference.init();
        reference.setSampleRate(44100.0f, 32);
        reference.setVowelSet(set);
        double expected[32], got[32];
        for (const auto& [position, equivalent] :
             {std::pair{-0.5f, 0.0f}, std::pair{-1e9f, 0.0f}, std::pair{1e9f, 1.0f}})
        {
            FilterFormant core;
            core.init();
            core.setSampleRate(44100.0f, 32);
            core.setVowelSet(set);
            core.setParameter(0, position);
            reference.setParameter(0, equivalent);
            core.getMagnitudeResponse(got, 32);
            reference.getMagnitudeResponse(expected, 32);
            for (int32_t k = 0; k < 32; ++k)
            {
                // Above 1 the second set's position runs into its limit row (8.999999), the first set's into the second set.
                if (position > 1.0f && set == 0)
                    break;
                EXPECT_NEAR(got[k], expected[k], 1e-4 * expected[k]) << set << " " << position << " point " << k;
            }
        }
    }
}

} // namespace formant_filter_tests
