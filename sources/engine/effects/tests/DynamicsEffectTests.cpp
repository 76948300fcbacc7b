// The engine's compressor, limiter, gainer and inverter run as a chain runs
// them (in place, in blocks, through the output stage): static curves against
// the formulas computed here in double precision at 44.1, 48 and 96 kHz, the
// look-ahead delay measured with an impulse, the gain glide timed in frames,
// and what bad input does.

#include "engine/effects/BEffectCompressor.h"
#include "engine/effects/BEffectGainer.h"
#include "engine/effects/BEffectInverter.h"
#include "engine/effects/BEffectLimiter.h"
#include "engine/effects/tests/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace dynamics_effect_test {

using Signal = std::vector<std::vector<float>>;

constexpr float kRates[] = {44100.0f, 48000.0f, 96000.0f};

template <class Effect>
std::unique_ptr<Effect> Prepared(float rate)
{
    auto effect = std::make_unique<Effect>();
    effect->SetValue(rate);
    effect->SetInputActive(true);
    return effect;
}

Signal Square(int32_t channels, int32_t frames, double amplitude, int32_t halfPeriod)
{
    Signal out(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)));
    for (auto& channel : out)
        for (int32_t i = 0; i < frames; ++i)
            channel[i] = static_cast<float>((i / halfPeriod) % 2 == 0 ? amplitude : -amplitude);
    return out;
}

Signal Noise(int32_t channels, int32_t frames, float level, uint32_t seed)
{
    Signal out(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)));
    for (auto& channel : out)
        for (float& x : channel) {
            seed = seed * 1664525u + 1013904223u;
            x = level * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
    return out;
}

// The pro mode's steady gain for a peak level, by the formulas of the
// design in double precision: the level through the mantissa polynomial,
// the soft knee, the reduction and the makeup, and the gain polynomial.
double ProSteadyGain(double peak, double thresholdDb, double ratio)
{
    int e = 0;
    const double m = 2.0 * std::frexp(peak, &e) - 1.0;
    const double threshold = std::exp2(thresholdDb / 6.0);
    const double proThresholdDb = 6.0 * std::log2(threshold);
    const double level = 6.02053 * (e - 1) + (8.105139 - 2.0845904 * m) * m - proThresholdDb;
    const double k = std::max(level + 6.0, 0.0) * 0.166667;
    const double q = std::min(k, 2.0);
    const double r = (k - (q - q * q / 4.0)) * 6.0;
    const double makeup = -0.666 * (1.0 - ratio) * proThresholdDb;
    const double v = (-(1.0 - ratio) * r + makeup) * 0.166096;
    const double n = std::nearbyint(v);
    const double f = v - n;
    return ((0.248 * f + 0.708) * f + 1.0) * std::exp2(n);
}

double Db(double x) { return 20.0 * std::log10(x); }

// A stepped square, -40 to +6 dBFS in 2 dB steps, each level on a fresh
// compressor: the steady output level of the pro mode against the formulas.
TEST(CompressorStaticCurve, ProModeGivesTheFormulasLevelAtEveryStep)
{
    for (const float rate : kRates)
        for (int32_t levelDb = -40; levelDb <= 6; levelDb += 2) {
            auto compressor = Prepared<BEffectCompressor>(rate);
            compressor->SetParameters(-24.0f, 0.25f, 50.0f, 300.0f, BEffectCompressor::kPro, false);
            const double amplitude = std::pow(10.0, levelDb / 20.0);
            Signal x = Square(2, static_cast<int32_t>(rate / 4), amplitude, 100);
            core_test::RunInPlace(*compressor, x, 100);
            const double heard = std::fabs(x[0].back()) / static_cast<float>(amplitude);
            const double expected = ProSteadyGain(static_cast<float>(amplitude), -24.0, 0.25);
            EXPECT_NEAR(Db(heard), Db(expected), 0.002) << rate << " Hz at " << levelDb << " dBFS";
            EXPECT_EQ(x[0].back(), x[1].back());
        }
}

// The pro mode's worked figures: 12 dB over a threshold of -24 dB at 4:1 is
// +2.988 dB after the makeup; inside the knee the reduction is (L + 6)^2 / 24.
TEST(CompressorStaticCurve, ProModeFiguresAndTheSoftKnee)
{
    struct Row {
        double overDb;
        double reductionDb;
    };
    for (const Row row : {Row{12.0, 12.0}, Row{-6.0, 0.0}, Row{-3.0, 9.0 / 24.0}, Row{0.0, 1.5}, Row{3.0, 81.0 / 24.0},
                          Row{6.0, 6.0}, Row{-10.0, 0.0}}) {
        auto compressor = Prepared<BEffectCompressor>(48000.0f);
        compressor->SetParameters(-24.0f, 0.25f, 10.0f, 300.0f, BEffectCompressor::kPro, false);
        const double amplitude = std::pow(10.0, (-24.0 + row.overDb) / 20.0);
        Signal x = Square(1, 12000, amplitude, 64);
        core_test::RunInPlace(*compressor, x, 441);
        const double gainDb = Db(std::fabs(x[0].back()) / static_cast<float>(amplitude));
        // The level and gain polynomials stay within 0.05 dB of the exact curve.
        EXPECT_NEAR(gainDb, -0.75 * row.reductionDb + 11.988, 0.05) << row.overDb << " dB over";
        EXPECT_NEAR(compressor->reductionMeterDb, -0.75 * row.reductionDb, 0.05) << row.overDb << " dB over";
    }
}

TEST(CompressorStaticCurve, ClassicModeAtRatioOneIsTransparent)
{
    for (const float rate : kRates)
        for (const bool link : {false, true}) {
            auto compressor = Prepared<BEffectCompressor>(rate);
            compressor->SetParameters(-30.0f, 1.0f, 5.0f, 100.0f, BEffectCompressor::kClassic, link);
            const Signal input = Noise(2, 8000, 0.9f, 7u);
            Signal x = input;
            core_test::RunInPlace(*compressor, x, 33);
            EXPECT_EQ(x, input) << rate << " Hz";
        }
}

// Attack 0 in the enhanced mode drives as 1 ms does; the logarithm of 0
// made the drive -inf and the gain NaN for good.
TEST(CompressorEnhancedMode, AttackZeroActsAsOneMillisecond)
{
    Signal outputs[2];
    for (const float attack : {0.0f, 1.0f}) {
        auto compressor = Prepared<BEffectCompressor>(44100.0f);
        compressor->SetParameters(-24.0f, 0.25f, attack, 300.0f, BEffectCompressor::kEnhanced, false);
        Signal x = Square(2, 4410, 0.5, 50);
        core_test::RunInPlace(*compressor, x, 100);
        outputs[attack > 0.0f ? 1 : 0] = x;
    }
    for (float y : outputs[0][0])
        ASSERT_TRUE(std::isfinite(y));
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_LT(std::fabs(outputs[0][0].back()), 0.45f);
}

// Linked, a signal in one channel gives both channels one gain, that of half the level.
TEST(CompressorEnhancedMode, LinkGivesBothChannelsTheGainOfTheAverage)
{
    auto linked = Prepared<BEffectCompressor>(44100.0f);
    linked->SetParameters(-24.0f, 0.25f, 10.0f, 300.0f, BEffectCompressor::kEnhanced, true);
    Signal x = Square(2, 4410, 0.5, 50);
    std::fill(x[1].begin(), x[1].end(), 0.0f);
    core_test::RunInPlace(*linked, x, 100);
    EXPECT_EQ(linked->gainMeter[0], linked->gainMeter[1]);
    auto half = Prepared<BEffectCompressor>(44100.0f);
    half->SetParameters(-24.0f, 0.25f, 10.0f, 300.0f, BEffectCompressor::kEnhanced, false);
    Signal y = Square(1, 4410, 0.25, 50);
    core_test::RunInPlace(*half, y, 100);
    EXPECT_FLOAT_EQ(linked->gainMeter[0], half->gainMeter[0]);
    EXPECT_LT(half->gainMeter[0], 0.9f);
}

struct LimiterRow {
    float inputGainDb;
    double amplitude;
    double output;
};

// A square of 1.0 settles to y = 1 and the gain 1 / 1.25; four times that
// (+12 dB of input gain) is brought to 1.0.
TEST(LimiterStaticCurve, SquaresSettleAtTheDesignsGains)
{
    for (const float rate : kRates)
        for (const LimiterRow row : {LimiterRow{0.0f, 1.0, 0.8}, LimiterRow{12.0f, 1.0, 1.0}, LimiterRow{0.0f, 0.5, 0.5 / 1.0625}}) {
            auto limiter = Prepared<BEffectLimiter>(rate);
            limiter->SetParameters(row.inputGainDb, 20.0f);
            Signal x = Square(2, static_cast<int32_t>(rate / 4), row.amplitude, 200);
            core_test::RunInPlace(*limiter, x, 17);
            EXPECT_NEAR(std::fabs(x[0].back()), row.output, 2e-4) << rate << " Hz, " << row.inputGainDb << " dB";
            float peak = 0.0f;
            for (float y : x[0])
                peak = std::max(peak, std::fabs(y));
            EXPECT_LE(peak, 1.0f);
        }
}

// An impulse comes out 32 frames late, at every rate, and the effect says so.
TEST(LookAhead, AnImpulseArrivesWhenTheReportedLatencySays)
{
    const std::function<std::unique_ptr<BEffectBase>(float)> makers[] = {
        [](float rate) -> std::unique_ptr<BEffectBase> { return Prepared<BEffectLimiter>(rate); },
        [](float rate) -> std::unique_ptr<BEffectBase> {
            auto compressor = Prepared<BEffectCompressor>(rate);
            compressor->SetParameters(-24.0f, 0.25f, 10.0f, 300.0f, BEffectCompressor::kPro, false);
            return compressor;
        },
    };
    for (const auto& make : makers)
        for (const float rate : kRates) {
            auto effect = make(rate);
            Signal x(2, std::vector<float>(200, 0.0f));
            x[0][5] = 0.01f;
            x[1][5] = 0.01f;
            core_test::RunInPlace(*effect, x, 33);
            const auto at = std::find_if(x[0].begin(), x[0].end(), [](float y) { return y != 0.0f; }) - x[0].begin();
            EXPECT_EQ(at, 5 + effect->GetLatency()) << rate << " Hz";
            EXPECT_EQ(effect->GetLatency(), 32);
        }
}

// From 1.0 to 0.5 on a sounding instance: 0.75 after 1800 ln 2 = 1247 frames.
TEST(Gainer, AGainChangeGlidesAtOneEighteenHundredthPerFrame)
{
    auto editing = Prepared<BEffectGainer>(44100.0f);
    auto sounding = Prepared<BEffectGainer>(44100.0f);
    BParFXGainer block;
    block.SetDefaults();
    block.values[BParFXGainer::Gain] = 0.5f;
    editing->ApplyTransfer(effect_transfer::PlainValuesOf(block));
    sounding->CopyState(*editing);
    EXPECT_EQ(sounding->TargetGain(), 0.5f);
    EXPECT_EQ(sounding->CurrentGain(), 1.0f);
    Signal x(1, std::vector<float>(4000, 1.0f));
    core_test::RunInPlace(*sounding, x, 441);
    const auto crossing = std::find_if(x[0].begin(), x[0].end(), [](float y) { return y <= 0.75f; }) - x[0].begin();
    EXPECT_NEAR(static_cast<double>(crossing), 1800.0 * std::log(2.0), 1.5);
    // No step: each frame moves by under 1/1800 of the distance left.
    for (std::size_t i = 1; i < x[0].size(); ++i)
        ASSERT_LE(std::fabs(x[0][i] - x[0][i - 1]), 0.5f / 1800.0f + 1e-6f) << "frame " << i;
}

struct InverterRow {
    bool invert, swap;
    int32_t channels;
    // Output channel c: sign times input channel source[c].
    float sign;
    int32_t source[3];
};

TEST(Inverter, InvertsAndSwapsTwoChannelsOnly)
{
    for (const InverterRow row : {InverterRow{false, false, 2, 1.0f, {0, 1}}, InverterRow{true, false, 2, -1.0f, {0, 1}},
                                  InverterRow{false, true, 2, 1.0f, {1, 0}}, InverterRow{true, true, 2, -1.0f, {1, 0}},
                                  InverterRow{true, true, 1, -1.0f, {0}}, InverterRow{false, true, 3, 1.0f, {0, 1, 2}},
                                  InverterRow{true, true, 3, -1.0f, {0, 1, 2}}}) {
        auto inverter = Prepared<BEffectInverter>(44100.0f);
        inverter->SetSwitches(row.invert, row.swap);
        const Signal input = Noise(row.channels, 300, 0.5f, 11u);
        Signal x = input;
        core_test::RunInPlace(*inverter, x, 100);
        for (int32_t c = 0; c < row.channels; ++c)
            for (std::size_t i = 0; i < x[c].size(); ++i)
                ASSERT_EQ(x[c][i], row.sign * input[row.source[c]][i])
                    << "invert " << row.invert << " swap " << row.swap << " channels " << row.channels;
    }
}

// One table over the dynamics effects: non-finite blocks, 0 and 17
// channels, the lowest and highest rates, non-finite settings.
TEST(DynamicsBadInput, NothingNonFiniteStaysAndNothingOutsideIsTouched)
{
    const std::function<std::unique_ptr<BEffectBase>(float)> makers[] = {
        [](float rate) -> std::unique_ptr<BEffectBase> { return Prepared<BEffectLimiter>(rate); },
        [](float rate) -> std::unique_ptr<BEffectBase> { return Prepared<BEffectGainer>(rate); },
        [](float rate) -> std::unique_ptr<BEffectBase> {
            auto inverter = Prepared<BEffectInverter>(rate);
            inverter->SetSwitches(true, true);
            return inverter;
        },
        [](float rate) -> std::unique_ptr<BEffectBase> {
            auto c = Prepared<BEffectCompressor>(rate);
            c->SetParameters(-24.0f, 0.25f, 10.0f, 300.0f, BEffectCompressor::kClassic, true);
            return c;
        },
        [](float rate) -> std::unique_ptr<BEffectBase> {
            auto c = Prepared<BEffectCompressor>(rate);
            c->SetParameters(-24.0f, 0.25f, 0.0f, 0.0f, BEffectCompressor::kEnhanced, true);
            return c;
        },
        [](float rate) -> std::unique_ptr<BEffectBase> {
            auto c = Prepared<BEffectCompressor>(rate);
            const float nan = std::numeric_limits<float>::quiet_NaN();
            c->SetParameters(nan, nan, nan, nan, BEffectCompressor::kPro, false);
            return c;
        },
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (std::size_t e = 0; e < std::size(makers); ++e)
        for (const float rate : {22050.0f, 44100.0f, 384000.0f})
            for (const float bad : {nan, inf, -inf}) {
                auto effect = makers[e](rate);
                Signal x = Noise(2, 1000, 0.7f, 3u);
                for (auto& channel : x)
                    std::fill(channel.begin() + 100, channel.begin() + 200, bad);
                core_test::RunInPlace(*effect, x, 100);
                // The look-ahead carries the block 32 frames on, no further.
                for (auto& channel : x)
                    for (std::size_t i = 240; i < channel.size(); ++i)
                        ASSERT_TRUE(std::isfinite(channel[i])) << "effect " << e << " at " << rate << " frame " << i;
            }
    for (std::size_t e = 0; e < std::size(makers); ++e)
        for (const int32_t channels : {0, 17}) {
            auto effect = makers[e](44100.0f);
            auto context = core_test::MakeRenderContext();
            auto buffers = std::make_unique<core_test::BlockBuffers>();
            for (auto& row : buffers->samples)
                std::fill(std::begin(row), std::end(row), 0.25f);
            buffers->WireInPlace(*effect, channels, 64);
            effect->ProcessBlock(*context, true);
            EXPECT_LE(effect->InputChannelCount(), 16);
            EXPECT_EQ(buffers->samples[0][64], 0.25f) << "effect " << e;
        }
}

} // namespace dynamics_effect_test
