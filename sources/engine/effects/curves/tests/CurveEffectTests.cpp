// The distortion, lo-fi and shaper effects run as a chain runs them (in
// place, in blocks, through the output stage, their values through the real
// transfer of an effect block): the curves' telling values and shapes, the
// settings that copy the input, what bad input does and how they fall silent.

#include "engine/effects/EffectTransfer.h"
#include "engine/effects/curves/BEffectDist.h"
#include "engine/effects/curves/BEffectLoFi.h"
#include "engine/effects/curves/BEffectShaper.h"
#include "engine/effects/curves/ShaperTables.h"
#include "engine/effects/tests/CoreTestSupport.h"
#include "engine/parblocks/BParFX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace curve_effect_test {

using Signal = std::vector<std::vector<float>>;

// Feeds the signal through the effect in blocks of at most `block` frames and overwrites it with
// the output. The same effect is used throughout, so its state carries over from block to block.
// The last block takes what is left: 4410 frames in blocks of 17 end with one of 7. The signal
// needs at least one channel, and every channel the length of the first.
void RunEffect(BEffectBase& effect, Signal& signal, int32_t block)
{
    auto context = core_test::MakeRenderContext();
    auto buffers = std::make_unique<core_test::BlockBuffers>();
    const auto channels = static_cast<int32_t>(signal.size());
    const auto frames = static_cast<int32_t>(signal[0].size());
    for (int32_t from = 0; from < frames; from += block) {
        const int32_t n = std::min(block, frames - from);
        for (int32_t ch = 0; ch < channels; ++ch)
            std::copy_n(signal[size_t(ch)].data() + from, n, buffers->samples[ch]);
        // The input has to be copied in before each call, because the output replaces it in the
        // same buffers.
        buffers->WireInPlace(effect, channels, n);
        effect.ProcessBlock(*context, true);
        for (int32_t ch = 0; ch < channels; ++ch)
            std::copy_n(buffers->samples[ch], n, signal[size_t(ch)].data() + from);
    }
}

// All channels get the same sine, starting at phase 0. The phase comes from the frame index in
// double precision, so no rounding error builds up over a long signal.
Signal Sine(int32_t channels, int32_t frames, double frequency, double amplitude, double rate)
{
    Signal out(size_t(channels), std::vector<float>(size_t(frames), 0.0f));
    for (auto& channel : out)
        for (int32_t i = 0; i < frames; ++i)
            channel[size_t(i)] = float(amplitude * std::sin(2.0 * std::numbers::pi * frequency * i / rate));
    return out;
}

// Correlates the window with a single complex tone and scales by 2 / count, so a sine of amplitude
// 0.5 at that frequency reads about -6 dB. The window should hold whole periods, or other tones
// leak in: 22050 frames at 44100 hold 500 periods of 1 kHz. The added 1e-30 keeps the logarithm
// finite, and silence reads -600 dB.
double LevelDb(const std::vector<float>& x, double frequency, size_t first, size_t count, double rate)
{
    std::complex<double> sum;
    for (size_t i = first; i < first + count; ++i)
        sum += double(x[i]) * std::polar(1.0, -2.0 * std::numbers::pi * frequency * double(i) / rate);
    return 20.0 * std::log10(2.0 * std::abs(sum) / double(count) + 1e-30);
}

// A block of the type at its defaults with `edit` applied, handed over as
// the engine hands it over.
void Transfer(BEffectBase& effect, int32_t type, const std::function<void(BParFX&)>& edit, float rate = 44100.0f)
{
    BParFX block;
    block.SetDefaults();
    block.effectType = type;
    block.outputLevel = 1.0f;
    // The edit runs after the defaults and the fixed output level, so a test can override either.
    edit(block);
    effect_transfer::TransferContext context;
    context.sampleRate = rate;
    effect_transfer::ApplyEffectBlock(block, context, effect);
}

// Sets the rate first, then the values, then marks the input active. The order matters to the
// shaper: SetValue puts its row at 0, and a transfer that changes the mode afterwards moves it
// straight to the target.
template <class Effect>
std::unique_ptr<Effect> Prepared(int32_t type, const std::function<void(BParFX&)>& edit, float rate = 44100.0f)
{
    auto effect = std::make_unique<Effect>();
    effect->SetValue(rate);
    Transfer(*effect, type, edit, rate);
    effect->SetInputActive(true);
    return effect;
}

TEST(CurveEffectTables, TheShaperCurvesMeetTheirTellingValues)
{
    const auto& t = shaper_tables::Tables();
    // A tolerance of 0.0 asks for exact equality once the float is widened to double.
    struct Row {
        const char* what;
        float value;
        double expected;
        double tolerance;
    };
    // The makeup and gain rows listed are the points the lines are drawn through, so the tables
    // must give them back to float precision. Row 50 at c = 61 is exactly 1 because u = 61 / 127 /
    // 0.48 is about 1.0007 and the curve is cut at 1.
    const Row rows[] = {
        {"row 10 at c = 1", t.transfer[10][1], 0.0128, 1e-4},
        {"row 10 at c = 60", t.transfer[10][60], 0.5954, 1e-4},
        {"row 50 at c = 61", t.transfer[50][61], 1.0, 0.0},
        {"makeup row 0", t.makeup[0], 0.99569, 1e-6},
        {"makeup row 1", t.makeup[1], 0.99137, 1e-6},
        {"makeup row 2", t.makeup[2], 0.98225, 1e-6},
        {"makeup row 10", t.makeup[10], 0.91513, 1e-6},
        {"makeup row 20", t.makeup[20], 0.86899, 1e-6},
        {"makeup row 40", t.makeup[40], 0.7295, 1e-6},
        {"makeup row 100", t.makeup[100], 0.56543, 1e-6},
        {"makeup row 127", t.makeup[127], 0.56363, 1e-6},
        {"drive row 0", t.drive[0], 1.0, 0.0},
        {"drive row 127", t.drive[127], 99.934, 1e-3},
        {"mix row 0", t.mix[0], 0.0, 0.0},
        {"mix row 1", t.mix[1], 0.31496099, 1e-7},
        {"mix row 3", t.mix[3], 0.94488198, 1e-7},
        {"mix row 4", t.mix[4], 1.0, 0.0},
        {"gain row 0", t.gain[0], 1.0, 0.0},
        {"gain row 1", t.gain[1], 0.96954, 1e-6},
        {"gain row 2", t.gain[2], 0.9386, 1e-6},
        {"gain row 10", t.gain[10], 0.72868, 1e-6},
        {"gain row 20", t.gain[20], 0.5395, 1e-6},
        {"gain row 40", t.gain[40], 0.3205, 1e-6},
        {"gain row 64", t.gain[64], 0.22419, 1e-6},
        {"gain row 100", t.gain[100], 0.15357, 1e-6},
        {"gain row 127", t.gain[127], 0.14496, 1e-6},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(row.value, row.expected, row.tolerance) << row.what;
    // One column earlier u is about 0.984 and the curve is near 0.996, which pins down the column
    // where row 50 saturates.
    EXPECT_LT(t.transfer[50][60], 1.0f);
    for (int32_t r = 0; r < shaper_tables::kCurveRows; ++r) {
        EXPECT_EQ(t.transfer[size_t(r)][0], 0.0f) << "row " << r;
        EXPECT_FLOAT_EQ(t.transfer[size_t(r)][127], 1.0f) << "row " << r;
        // Starts at column 1 because each value is compared with its left neighbour. The
        // comparison with the row before leaves out row 0 in the same way, and that row is held
        // against c / 127 instead.
        for (int32_t c = 1; c < shaper_tables::kColumns; ++c) {
            const float y = t.transfer[size_t(r)][size_t(c)];
            ASSERT_GE(y, t.transfer[size_t(r)][size_t(c - 1)]) << "row " << r << " column " << c;
            if (r == 0)
                ASSERT_FLOAT_EQ(y, float(c / 127.0)) << "row 0 is the identity, column " << c;
            else
                ASSERT_GE(y, t.transfer[size_t(r - 1)][size_t(c)]) << "a higher row saturates sooner: row " << r;
        }
    }
    // 99 % of the way in the smoother's time: 50 ms at 44.1 kHz is 2205 samples.
    const double k = BEffectShaper::SmoothingCoefficient(44100.0f, 50.0f);
    // The coefficient is made for one sample fewer than the 2205, so 1 % of the distance is left
    // after 2204 steps.
    EXPECT_NEAR(std::pow(1.0 - k, 2204.0), 0.01, 1e-5);
}

// The curves' edges: the identity at drive 0, the untouched large samples of
// mode 1 and its continuity at each threshold, and the static curve's joins.
TEST(CurveEffectShapes, TheDistortionCurvesKeepTheirStatedEdges)
{
    for (const float x : {-1.0f, -0.3f, -0.01f, 0.0f, 1e-5f, 0.2f, 0.9f, 1.5f})
        EXPECT_EQ(BEffectDist::Shape(x, 0.0f, 0), x) << "mode 0 at drive 0, x = " << x;
    for (const float drive : {0.1f, 0.5f, 1.0f}) {
        // These samples lie at or beyond 0.25 in magnitude, the range that mode 1 must return
        // unchanged.
        for (const float x : {-1.0f, -0.26f, 0.25f, 0.7f})
            EXPECT_EQ(BEffectDist::Shape(x, drive, 1), x) << "mode 1, drive " << drive << ", x = " << x;
        // The edge at -f moves with drive: f is 2^-8 at drive 0.5 and 2^-4 at drive 1.
        const double f = std::exp2(8.0 * drive - 12.0);
        for (const double edge : {0.25, 0x1p-12, -0.25, -f}) {
            // The two probes lie 2e-5 of the edge apart, so a continuous curve of moderate slope
            // stays within the relative limit of 1e-4 while a step would exceed it.
            const float below = BEffectDist::Shape(float(edge * (1.0 - 1e-5)), drive, 1);
            const float above = BEffectDist::Shape(float(edge * (1.0 + 1e-5)), drive, 1);
            EXPECT_NEAR(below, above, std::max(std::fabs(below), float(std::fabs(edge))) * 1e-4f) << "mode 1 continuous at " << edge << ", drive " << drive;
        }
        // Drive lifts the small samples.
        const float up = BEffectDist::Shape(0.1f, drive, 1);
        EXPECT_GT(up, 0.1f);
    }
    // Level 4 mixes in none of the parabola, so the comparison can be exact.
    EXPECT_EQ(BEffectShaper::StaticCurve(0.5f, 4.0f), 0.5f);
    EXPECT_NEAR(BEffectShaper::StaticCurve(0.5f, 5.0f), 0.75f, 1e-6);
    // Level 8 multiplies 2 by 4, and the product of 8 is limited to 1 before the parabola.
    EXPECT_NEAR(BEffectShaper::StaticCurve(2.0f, 8.0f), 1.0f, 1e-6);
    // Half parabola and half identity: 0.75 and 0.5 with the sign kept give -0.375 - 0.25 =
    // -0.625.
    EXPECT_NEAR(BEffectShaper::StaticCurve(-0.5f, 4.5f), -0.5f * 0.75f - 0.5f * 0.5f, 1e-6);
}

// The settings that copy the input copy it bit for bit; the distortion at
// drive 0 copies it up to its filters (level at 1 kHz, no harmonics).
TEST(CurveEffectCopies, TheNeutralSettingsCopyTheInput)
{
    // A case holds a factory rather than an effect, so every block size starts fresh, with no
    // state from the run before.
    struct Case {
        const char* what;
        std::function<std::unique_ptr<BEffectBase>()> make;
    };
    const Case cases[] = {
        {"lo-fi Bits 1, S.Rate 1, Noise 0",
         [] {
             return Prepared<BEffectLoFi>(BParFX::kLoFi, [](BParFX& b) {
                 b.lofi.values[BParFXLoFi::Bits] = 1.0f;
                 b.lofi.values[BParFXLoFi::SampleRate] = 1.0f;
                 b.lofi.values[BParFXLoFi::Noise] = 0.0f;
             });
         }},
        {"shaper mode 0, Saturate 0",
         [] { return Prepared<BEffectShaper>(BParFX::kShaper, [](BParFX& b) { b.shaper.values[0] = 0.0f; }); }},
        {"shaper mode 1, Saturate -1",
         [] {
             // An exact copy needs the pass-through here: even row 0 of the table path would scale
             // the signal by its makeup gain of 0.99569.
             return Prepared<BEffectShaper>(BParFX::kShaper, [](BParFX& b) {
                 b.shaper.type = 1;
                 b.shaper.values[0] = -1.0f;
             });
         }},
    };
    for (const Case& c : cases) {
        // Blocks of 17 and 33 do not line up with the 32-frame control period and leave a short
        // last block, while 441 divides the 4410 frames evenly.
        for (const int32_t block : {1, 17, 33, 441}) {
            auto effect = c.make();
            const Signal input = Sine(2, 4410, 997.0, 0.8, 44100.0);
            Signal output = input;
            RunEffect(*effect, output, block);
            EXPECT_EQ(output, input) << c.what << ", blocks of " << block;
        }
    }
    auto dist = Prepared<BEffectDist>(BParFX::kDistortion, [](BParFX& b) {
        b.distortion.values[BParFXDistortion::Drive] = 0.0f;
        b.distortion.values[BParFXDistortion::Damping] = 0.0f;
    });
    Signal out = Sine(1, 44100, 1000.0, 0.5, 44100.0);
    RunEffect(*dist, out, 441);
    // Only the second half is measured, once the filters have had half a second to settle. It
    // holds whole periods of every tone tested.
    const double fundamental = LevelDb(out[0], 1000.0, 22050, 22050, 44100.0);
    EXPECT_NEAR(fundamental, 20.0 * std::log10(0.5), 0.2);
    for (const double harmonic : {2000.0, 3000.0, 5000.0})
        EXPECT_LT(LevelDb(out[0], harmonic, 22050, 22050, 44100.0) - fundamental, -100.0) << harmonic << " Hz";
}

TEST(CurveEffectLoFi, APeriodOfOneTakesEverySecondSample)
{
    auto lofi = Prepared<BEffectLoFi>(BParFX::kLoFi, [](BParFX& b) {
        b.lofi.values[BParFXLoFi::Bits] = 1.0f;
        // Just below the full rate, in whole periods: a period of one sample.
        b.lofi.values[BParFXLoFi::SampleRate] = 0.99998f;
        b.lofi.flag = true;
        b.lofi.values[BParFXLoFi::Noise] = 0.0f;
    });
    // The pattern checked below rests on this period, so the test stops here if the transfer
    // yields another one.
    ASSERT_EQ(lofi->HoldPeriod(), 1.0f);
    Signal ramp(1, std::vector<float>(100));
    for (size_t i = 0; i < ramp[0].size(); ++i)
        ramp[0][i] = float(i) / 100.0f;
    Signal out = ramp;
    // An odd block length puts block borders in the middle of a hold, so the held value and the
    // counter must survive from one block to the next.
    RunEffect(*lofi, out, 17);
    // The transfer leaves the counter full: frame 0 takes a sample, frame 1 counts to 1 and
    // repeats it, and frame 2 takes the next. Frame 5 therefore carries ramp value 4.
    for (size_t i = 0; i < out[0].size(); ++i)
        EXPECT_EQ(out[0][i], ramp[0][i - i % 2]) << "frame " << i;
}

// "Bits" 0.25 is 16 levels a unit, truncated towards 0; white noise at
// "Noise" 1 is uniform at 0.075 of full scale.
TEST(CurveEffectLoFi, BitsTruncateToTheirStepAndTheNoiseHasItsLevel)
{
    auto bits = Prepared<BEffectLoFi>(BParFX::kLoFi, [](BParFX& b) {
        b.lofi.values[BParFXLoFi::Bits] = 0.25f;
        b.lofi.values[BParFXLoFi::SampleRate] = 1.0f;
        b.lofi.values[BParFXLoFi::Noise] = 0.0f;
    });
    const Signal input = Sine(2, 2000, 331.0, 0.9, 44100.0);
    Signal out = input;
    RunEffect(*bits, out, 33);
    // Scaling by 16 and back only moves a float's exponent, so the results can be compared
    // exactly: 0.3 becomes 4.8, then 4, then 0.25, and -0.3 becomes -0.25.
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < input[ch].size(); ++i)
            ASSERT_EQ(out[ch][i], std::trunc(input[ch][i] * 16.0f) / 16.0f) << "frame " << i;

    auto noise = Prepared<BEffectLoFi>(BParFX::kLoFi, [](BParFX& b) {
        b.lofi.values[BParFXLoFi::Bits] = 1.0f;
        b.lofi.values[BParFXLoFi::SampleRate] = 1.0f;
        b.lofi.values[BParFXLoFi::Noise] = 1.0f;
        b.lofi.values[BParFXLoFi::NoiseColor] = 0.0f;
    });
    // With silent input, the noise is the whole output.
    Signal silence(1, std::vector<float>(44100, 0.0f));
    RunEffect(*noise, silence, 441);
    double power = 0.0, mean = 0.0, largest = 0.0;
    for (const float x : silence[0]) {
        power += double(x) * double(x);
        mean += x;
        largest = std::max(largest, std::fabs(double(x)));
    }
    const double n = double(silence[0].size());
    // Uniform noise in -a..a has a power of a^2 / 3, so the expected RMS value is 0.075 / sqrt(3),
    // about 0.0433 or -27.3 dB.
    EXPECT_NEAR(10.0 * std::log10(power / n), 20.0 * std::log10(0.075 / std::sqrt(3.0)), 0.2);
    // The mean of 44100 independent draws scatters by about 0.0002, a tenth of this limit, so the
    // check does not hang on a particular seed.
    EXPECT_LT(std::fabs(mean / n), 0.002);
    // The noise's amplitude is the float 0.075f, a hair above the double 0.075.
    EXPECT_LE(largest, double(0.075f));
    EXPECT_TRUE(noise->IsSounding()) << "noise sounds without input";
}

// Bad values from a file and bad calls from a host: everything stays finite
// and bounded, and a NaN block leaves nothing behind.
TEST(CurveEffectBadInput, BadKnobsRatesChannelsAndBlocksLeaveFiniteOutput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Knobs {
        const char* what;
        float value;
    };
    const Knobs knobs[] = {{"negative", -3.0f}, {"NaN", nan}, {"above 1", 7.0f}, {"infinite", INFINITY}};
    struct Kind {
        const char* what;
        // The loop below passes each mode from 0 to `modes` - 1; the lo-fi has a single one and
        // ignores the argument.
        std::function<std::unique_ptr<BEffectBase>(float knob, float rate, int32_t mode)> make;
        int32_t modes;
    };
    const Kind kinds[] = {
        {"distortion",
         [](float v, float rate, int32_t mode) {
             return Prepared<BEffectDist>(BParFX::kDistortion, [&](BParFX& b) {
                 b.distortion.type = mode;
                 b.distortion.values[BParFXDistortion::Drive] = v;
                 b.distortion.values[BParFXDistortion::Damping] = v;
             }, rate);
         },
         2},
        {"lo-fi",
         [](float v, float rate, int32_t) {
             // Every lo-fi value gets the bad number at once, the noise colour included.
             return Prepared<BEffectLoFi>(BParFX::kLoFi, [&](BParFX& b) {
                 for (float& value : b.lofi.values)
                     value = v;
             }, rate);
         },
         1},
        {"shaper",
         [](float v, float rate, int32_t mode) {
             return Prepared<BEffectShaper>(BParFX::kShaper, [&](BParFX& b) {
                 b.shaper.type = mode;
                 b.shaper.values[0] = v;
             }, rate);
         },
         3},
    };
    auto context = core_test::MakeRenderContext();
    auto buffers = std::make_unique<core_test::BlockBuffers>();
    for (const Kind& kind : kinds)
        for (int32_t mode = 0; mode < kind.modes; ++mode)
            for (const Knobs& knob : knobs)
                for (const float rate : {0.0f, 44100.0f, 384000.0f})
                    for (const int32_t channels : {0, 1, 2, 17}) {
                        SCOPED_TRACE(testing::Message() << kind.what << " mode " << mode << ", " << knob.what
                                                        << " knobs, rate " << rate << ", " << channels << " channels");
                        auto effect = kind.make(knob.value, rate, mode);
                        // At most 16 channels are wired. The raw count goes to SetChannelCount
                        // only afterwards, so with 17 the effect itself has to limit what it
                        // touches, and with 0 it must render without any channel.
                        const int32_t wired = std::clamp(channels, 0, 16);
                        for (int32_t pass = 0; pass < 3; ++pass) {
                            // The passes feed NaN, then 1e30, then 0.5 through one and the same
                            // effect. Each pass refills the buffers because rendering in place has
                            // replaced their content.
                            for (int32_t ch = 0; ch < 16; ++ch)
                                for (int32_t i = 0; i < 100; ++i)
                                    buffers->samples[ch][i] = pass == 0 ? nan : (pass == 1 ? 1e30f : 0.5f);
                            buffers->WireInPlace(*effect, wired, 100);
                            effect->SetChannelCount(channels);
                            effect->ProcessBlock(*context, true);
                            // The NaN pass is there to disturb the effect's state; its output is
                            // not examined.
                            if (pass == 0)
                                continue;
                            // The finite check bites in the last pass: plain 0.5 input would show
                            // a NaN that had stayed behind in a filter, an envelope or a held
                            // sample.
                            for (int32_t ch = 0; ch < wired; ++ch)
                                for (int32_t i = 0; i < 100; ++i)
                                    ASSERT_TRUE(std::isfinite(buffers->samples[ch][i]) || pass == 1)
                                        << "pass " << pass << ", channel " << ch << ", frame " << i;
                        }
                        // Looks at the output of the last pass. The limit is a little over twice
                        // the 65536 at which CurveInput.h bounds a sample.
                        for (int32_t ch = 0; ch < wired; ++ch)
                            for (int32_t i = 0; i < 100; ++i)
                                ASSERT_LT(std::fabs(buffers->samples[ch][i]), 150000.0f) << "channel " << ch;
                    }
}

// After a loud chord and silence the tails end: the distortion's filters
// settle, the lo-fi lets go of what it held, and none of them rings on.
TEST(CurveEffectSilence, TheTailsEndAfterLoudInput)
{
    // Held through the base class so that one loop can run all three; `names` has to keep the same
    // order.
    std::vector<std::unique_ptr<BEffectBase>> effects;
    effects.push_back(Prepared<BEffectDist>(BParFX::kDistortion, [](BParFX& b) {
        b.distortion.values[BParFXDistortion::Drive] = 1.0f;
        b.distortion.values[BParFXDistortion::Damping] = 1.0f;
    }));
    // Noise must be 0 here, because a noise level above the silence limit keeps IsSounding true by
    // itself.
    effects.push_back(Prepared<BEffectLoFi>(BParFX::kLoFi, [](BParFX& b) { b.lofi.values[BParFXLoFi::Noise] = 0.0f; }));
    effects.push_back(Prepared<BEffectShaper>(BParFX::kShaper, [](BParFX& b) {
        b.shaper.type = 1;
        b.shaper.values[0] = 1.0f;
    }));
    const char* const names[] = {"distortion", "lo-fi", "shaper"};
    for (size_t e = 0; e < effects.size(); ++e) {
        BEffectBase* effect = effects[e].get();
        Signal loud = Sine(2, 8820, 110.0, 1.0, 44100.0);
        // The second tone goes to channel 1 alone, so the channels differ and the sum can come
        // close to 1.9.
        for (size_t i = 0; i < loud[0].size(); ++i)
            loud[1][i] += 0.9f * float(std::sin(2.0 * std::numbers::pi * 164.8 * double(i) / 44100.0));
        RunEffect(*effect, loud, 441);
        // The input is marked inactive before the silence, so that only the effect's own tail
        // should keep it sounding.
        effect->SetInputActive(false);
        // One second of zeros gives the tails 100 blocks to die away.
        Signal silence(2, std::vector<float>(44100));
        RunEffect(*effect, silence, 441);
        EXPECT_FALSE(effect->IsSounding()) << names[e];
        // The last sample is checked as well as the flag, so an effect that reports silence while
        // still putting out sound would fail.
        EXPECT_LT(std::fabs(silence[0].back()), 1e-6f) << names[e];
    }
}

} // namespace curve_effect_test
