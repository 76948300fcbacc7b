// The Howlo wah alone: its pedal coefficients and the resonance they put
// where the pedal says, silence at rest, the ramp's length, a pedal swept
// without a click, mono mode, the pedal modulation buffer, the pedal kept
// across a rate change, every block length alike, and bad input.

#include "engine/effects/ampmodels/BEffectHowlo.h"
#include "engine/effects/ampmodels/tests/PedalRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace howlo_model_tests {

using pedal_rig::PeakOf;
using pedal_rig::PedalRig;
using pedal_rig::Signal;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::unique_ptr<BEffectHowlo> PreparedHowlo(float pedal, float rate = 44100.0f, bool mono = false)
{
    auto howlo = std::make_unique<BEffectHowlo>();
    howlo->SetParameters(pedal, mono);
    howlo->SetValue(rate);
    howlo->SetInputActive(true);
    return howlo;
}

// The loudest frequency of the wah's impulse response, 150 Hz to 6 kHz.
double ResonanceHz(BEffectHowlo& howlo, double rate)
{
    Signal impulse = pedal_rig::Silence(int32_t(rate / 10), 1);
    impulse[0][0] = 0.01f;
    PedalRig rig;
    const Signal h = rig.Run(howlo, impulse, 441);
    double best = 0.0, bestHz = 0.0;
    for (double hz = 150.0; hz < 6000.0; hz *= 1.005) {
        std::complex<double> sum;
        for (size_t i = 0; i < h[0].size(); ++i)
            sum += double(h[0][i]) * std::polar(1.0, -2.0 * std::numbers::pi * hz * double(i) / rate);
        if (std::abs(sum) > best)
            best = std::abs(sum), bestHz = hz;
    }
    return bestHz;
}

TEST(HowloCoefficients, ThePedalPutsTheResonanceWhereItsCoefficientsSay)
{
    struct Row {
        float pedal;
        float lowLeak, centreHz, q, output, bandGain;
    };
    for (const Row& row : {Row{0.0f, -0.857f, 461.6f, 9.778f, 0.366f, 5.970372f},
                           Row{1.0f, -0.976f, 2217.0f, 3.193f, 0.0621f, 11.853372f}}) {
        SCOPED_TRACE(row.pedal);
        auto howlo = PreparedHowlo(row.pedal);
        const auto& t = howlo->Ramp().target;
        EXPECT_NEAR(t[BEffectHowlo::kLowLeak], row.lowLeak, 1e-3);
        EXPECT_NEAR(t[BEffectHowlo::kCentre] / 6.2831855, row.centreHz, 0.5);
        EXPECT_NEAR(t[BEffectHowlo::kQ], row.q, 2e-3);
        EXPECT_NEAR(t[BEffectHowlo::kOutput], row.output, 1e-3);
        EXPECT_NEAR(t[BEffectHowlo::kBandGain], row.bandGain, 1e-4);
        EXPECT_NEAR(ResonanceHz(*howlo, 44100.0), row.centreHz, 0.04 * row.centreHz);
    }
    struct RateRow {
        float rate;
        int32_t rampTicks;
    };
    for (const RateRow& row : {RateRow{44100.0f, 28}, RateRow{48000.0f, 30}, RateRow{96000.0f, 60}}) {
        auto howlo = PreparedHowlo(0.5f, row.rate);
        EXPECT_EQ(howlo->Ramp().rampTicks, row.rampTicks) << row.rate;
        const double k = BEffectHowlo::kPrewarp / std::tan(0.5 * BEffectHowlo::kPrewarp / row.rate);
        EXPECT_NEAR(howlo->BilinearConstant(), k, 1e-4 * k);
        EXPECT_NEAR(howlo->InputGain(), k / (k + BEffectHowlo::kPrewarp), 1e-6);
        EXPECT_NEAR(howlo->InputFeedback(), (k - BEffectHowlo::kPrewarp) / (k + BEffectHowlo::kPrewarp), 1e-6);
    }
}

TEST(HowloModel, SilenceGivesExactZerosAlsoAfterReset)
{
    auto howlo = PreparedHowlo(0.3f);
    PedalRig rig;
    EXPECT_EQ(PeakOf(rig.Run(*howlo, pedal_rig::Silence(4410), 100)[0]), 0.0);
    rig.Run(*howlo, pedal_rig::Sine(300.0, 0.8, 4410, 44100.0), 100);
    howlo->Reset();
    howlo->SetInputActive(true);
    const Signal after = rig.Run(*howlo, pedal_rig::Silence(4410), 100);
    EXPECT_EQ(PeakOf(after[0]), 0.0);
    EXPECT_EQ(PeakOf(after[1]), 0.0);
}

// A pedal move reaches its targets after exactly 28 control periods at
// 44.1 kHz, and sweeping heel to toe while a tone plays adds no click.
TEST(HowloModel, APedalMoveGlidesForTheRampsLengthWithoutAClick)
{
    auto howlo = PreparedHowlo(0.0f);
    PedalRig rig;
    rig.Run(*howlo, pedal_rig::Silence(64), 32);
    howlo->SetParameters(1.0f, false);
    const float target = howlo->Ramp().target[BEffectHowlo::kCentre];
    // The tick that starts the ramp comes with the next period; the one
    // after its 28th takes every lane to its target.
    for (int32_t period = 0; period < 28; ++period) {
        rig.Run(*howlo, pedal_rig::Silence(32), 32);
        EXPECT_TRUE(howlo->Ramp().ramping) << "period " << period;
        EXPECT_NE(howlo->Ramp().current[BEffectHowlo::kCentre], target) << "period " << period;
    }
    EXPECT_NEAR(howlo->Ramp().current[BEffectHowlo::kCentre], target, 1e-4 * target);
    rig.Run(*howlo, pedal_rig::Silence(32), 32);
    EXPECT_FALSE(howlo->Ramp().ramping);
    EXPECT_EQ(howlo->Ramp().current[BEffectHowlo::kCentre], target);

    // The smooth reference: the tone's largest curvature with the pedal
    // parked anywhere along the sweep (the resonance lifts it on the way).
    auto curvature = [](const std::vector<float>& x, size_t from, size_t to) {
        double largest = 0.0;
        for (size_t i = from + 1; i + 1 < to; ++i)
            largest = std::max(largest, std::fabs(double(x[i - 1]) - 2.0 * double(x[i]) + double(x[i + 1])));
        return largest;
    };
    // Below the sweep, where a step of the output's gains would stand out.
    const Signal tone = pedal_rig::Sine(150.0, 0.5, 22050, 44100.0);
    double parked = 0.0;
    for (float p = 0.0f; p <= 1.0f; p += 0.05f) {
        auto still = PreparedHowlo(p);
        parked = std::max(parked, curvature(rig.Run(*still, tone, 441)[0], 11025, 22050));
    }
    auto swept = PreparedHowlo(0.0f);
    rig.Run(*swept, tone, 441);
    swept->SetParameters(1.0f, false);
    const Signal moving = rig.Run(*swept, tone, 441);
    // A step of the gains (no glide) gives some fifty times the reference.
    EXPECT_LE(curvature(moving[0], 0, 4410), 3.0 * parked);
}

TEST(HowloModel, MonoModeSumsBothInputsAndWritesOneResult)
{
    auto mono = PreparedHowlo(0.5f, 44100.0f, true);
    auto single = PreparedHowlo(0.5f, 44100.0f, false);
    Signal input = pedal_rig::Sine(500.0, 0.4, 4410, 44100.0);
    const Signal other = pedal_rig::Sine(1300.0, 0.3, 4410, 44100.0);
    input[1] = other[1];
    PedalRig rig;
    const Signal out = rig.Run(*mono, input, 33);
    EXPECT_EQ(out[0], out[1]);
    Signal sum = pedal_rig::Silence(4410, 1);
    for (size_t i = 0; i < sum[0].size(); ++i)
        sum[0][i] = input[0][i] * 0.5f + input[1][i] * 0.5f;
    EXPECT_EQ(rig.Run(*single, sum, 33)[0], out[0]);
}

// The modulation buffer moves the pedal once per control period, clamped;
// a NaN value leaves it where it was.
TEST(HowloModel, ThePedalBufferMovesThePedalPerControlPeriod)
{
    auto howlo = PreparedHowlo(0.5f);
    float values[BEffectBase::kProcessFrames / BEffectBase::kControlBlock] = {};
    howlo->AttachPedalBuffer(values);
    PedalRig rig;
    struct Row {
        float value, pedal;
    };
    for (const Row& row : {Row{0.25f, 0.25f}, Row{-1.0f, 0.0f}, Row{2.0f, 1.0f}, Row{kNaN, 1.0f}, Row{0.7f, 0.7f}}) {
        std::fill(std::begin(values), std::end(values), row.value);
        rig.Run(*howlo, pedal_rig::Silence(64), 64);
        EXPECT_EQ(howlo->Pedal(), row.pedal) << row.value;
    }
    howlo->AttachPedalBuffer(nullptr);
    howlo->SetParameters(0.1f, false);
    rig.Run(*howlo, pedal_rig::Silence(64), 64);
    EXPECT_EQ(howlo->Pedal(), 0.1f);
}

// A file's pedal position is heard after a rate change too: the wah stays
// at its resonance rather than falling back to the heel.
TEST(HowloModel, ARateChangeKeepsThePedalPosition)
{
    auto howlo = PreparedHowlo(0.8f);
    PedalRig rig;
    rig.Run(*howlo, pedal_rig::Sine(400.0, 0.3, 4410, 44100.0), 441);
    const float centre = howlo->Ramp().target[BEffectHowlo::kCentre];
    howlo->SetValueDirect(96000.0f);
    EXPECT_EQ(howlo->Pedal(), 0.8f);
    EXPECT_EQ(howlo->Ramp().target[BEffectHowlo::kCentre], centre);
    EXPECT_EQ(howlo->Ramp().rampTicks, 60);
    rig.Run(*howlo, pedal_rig::Silence(9600), 441);
    const double expected = centre / 6.2831855;
    EXPECT_NEAR(ResonanceHz(*howlo, 96000.0), expected, 0.04 * expected);
}

// With the pedal from the knob or from a buffer held still, every block
// length renders alike (the 32-frame grid is the model's own).
TEST(HowloModel, EveryBlockLengthRendersAlike)
{
    const Signal input = pedal_rig::Sine(350.0, 0.5, 16000, 44100.0);
    float values[BEffectBase::kProcessFrames / BEffectBase::kControlBlock];
    std::fill(std::begin(values), std::end(values), 0.75f);
    for (const bool buffer : {false, true}) {
        Signal reference;
        for (const int32_t block : {441, 1, 17, 33}) {
            auto howlo = PreparedHowlo(0.2f);
            if (buffer)
                howlo->AttachPedalBuffer(values);
            PedalRig rig;
            const Signal out = rig.Run(*howlo, input, block);
            if (block == 441) {
                reference = out;
                continue;
            }
            for (size_t c = 0; c < 2; ++c) {
                const auto differ = std::mismatch(out[c].begin(), out[c].end(), reference[c].begin());
                EXPECT_EQ(differ.first, out[c].end()) << "blocks of " << block << ", channel " << c
                                                      << " differs from frame " << (differ.first - out[c].begin());
            }
        }
    }
}

TEST(HowloModel, BadInputLosesNothing)
{
    auto finite = [](const Signal& s) {
        for (const auto& channel : s)
            for (const float v : channel)
                if (!std::isfinite(v))
                    return false;
        return true;
    };
    for (const float pedal : {kNaN, -1.0f, 2.0f, std::numeric_limits<float>::infinity()}) {
        auto howlo = PreparedHowlo(pedal);
        PedalRig rig;
        const Signal out = rig.Run(*howlo, pedal_rig::Sine(500.0, 0.5, 4410, 44100.0), 33);
        EXPECT_TRUE(finite(out)) << pedal;
        EXPECT_GE(howlo->Pedal(), 0.0f);
        EXPECT_LE(howlo->Pedal(), 1.0f);
    }
    {
        auto howlo = PreparedHowlo(0.5f);
        PedalRig rig;
        Signal poisoned = pedal_rig::Sine(500.0, 0.5, 441, 44100.0);
        poisoned[0][50] = kNaN;
        poisoned[1][60] = -std::numeric_limits<float>::infinity();
        EXPECT_TRUE(finite(rig.Run(*howlo, poisoned, 441)));
        const Signal next = rig.Run(*howlo, pedal_rig::Sine(500.0, 0.5, 4410, 44100.0), 441);
        EXPECT_TRUE(finite(next));
        EXPECT_GT(PeakOf(next[0], 2205), 0.01);
    }
    for (const float rate : {0.0f, 100.0f, kNaN, 1.0e9f}) {
        auto howlo = PreparedHowlo(0.5f);
        howlo->SetValueDirect(rate);
        howlo->SetValue(rate);
        EXPECT_EQ(howlo->Ramp().rampTicks, 28) << rate;
    }
    for (const float rate : {320.0f, 384000.0f}) {
        auto howlo = PreparedHowlo(1.0f, rate);
        PedalRig rig;
        EXPECT_TRUE(finite(rig.Run(*howlo, pedal_rig::Sine(50.0, 0.5, 2048, rate), 441))) << rate;
    }
    for (const int32_t channels : {0, 1, 16, 17}) {
        auto howlo = PreparedHowlo(0.5f);
        PedalRig rig;
        Signal input = pedal_rig::Sine(500.0, 0.5, 2205, 44100.0, std::min(channels, 16));
        howlo->SetChannelCount(channels);
        EXPECT_TRUE(finite(rig.Run(*howlo, input, 441))) << channels;
    }
}

} // namespace howlo_model_tests
