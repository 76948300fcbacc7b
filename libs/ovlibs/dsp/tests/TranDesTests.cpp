// The transient designer core through the host loop: the neutral setting
// against a 10 Hz high-pass computed here in double precision, the output
// gain's range measured on a sine, the clip, the follower bound at low rates,
// the 64 kernels against the generic form and what bad input does.

#include "CoreHostLoop.h"

#include "dsp/TranDes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using OV::DSP::TranDes;
using core_test::CoreHostLoop;
using Channels = std::vector<std::vector<float>>;

// Neutral knobs: attack and sustain amounts 0, output gain 0 dB.
constexpr float kNeutral = 0.5f;

// A prepared core as the engine's wrapper prepares it, parameters given
// while suspended, then running.
std::unique_ptr<TranDes> makeTranDes(float rate, int32_t channels, float attack, float sustain, float gain,
                                     bool clip = true)
{
    auto core = std::make_unique<TranDes>();
    EXPECT_TRUE(core->setNumInputs(channels));
    EXPECT_TRUE(core->setNumOutputs(channels));
    EXPECT_TRUE(core->init());
    EXPECT_TRUE(core->setSampleRate(rate, core_test::kControlBlock));
    core->reset();
    core->setParameter(0, attack);
    core->setParameter(1, sustain);
    core->setParameter(2, gain);
    core->setParameter(3, clip ? 1.0f : 0.0f);
    core->resume();
    return core;
}

Channels sine(int32_t channels, int32_t frames, double frequency, double amplitude, double rate)
{
    Channels out(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)));
    for (int32_t c = 0; c < channels; ++c)
        for (int32_t i = 0; i < frames; ++i)
            out[c][i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * i / rate + c));
    return out;
}

// Bursts of a decaying 200 Hz tone every 2000 frames: attacks and sustains.
Channels hits(int32_t channels, int32_t frames, double rate)
{
    Channels out(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)));
    for (int32_t c = 0; c < channels; ++c)
        for (int32_t i = 0; i < frames; ++i) {
            const int32_t t = i % 2000;
            out[c][i] = static_cast<float>((0.3 + 0.1 * c) * std::exp(-t / 400.0) *
                                           std::sin(2.0 * std::numbers::pi * 200.0 * t / rate));
        }
    return out;
}

double rmsDb(const std::vector<float>& x, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t i = from; i < x.size(); ++i)
        sum += double(x[i]) * x[i];
    return 10.0 * std::log10(sum / double(x.size() - from));
}

void render(TranDes& core, Channels& channels)
{
    CoreHostLoop loop;
    loop.render(core, channels, 0, static_cast<int32_t>(channels[0].size()));
}

TEST(TranDes, FreshCoreHasClipOnReadsZeroAndIsSilentUntilResume)
{
    TranDes core;
    EXPECT_TRUE(core.clip);
    EXPECT_FALSE(core.attackOff || core.sustainOff || core.altDetector || core.smoothLevel);
    for (uint32_t i = 0; i < TranDes::kParameterCount; ++i)
        EXPECT_EQ(core.getParameter(i), 0.0f) << "parameter " << i;
    ASSERT_TRUE(core.setNumInputs(2) && core.setNumOutputs(2));
    ASSERT_TRUE(core.init() && core.setSampleRate(48000.0f, core_test::kControlBlock));
    core.reset();
    core.setParameter(2, 1.0f);
    Channels x = sine(2, 1000, 440.0, 0.5, 48000.0);
    render(core, x);
    for (const auto& channel : x)
        for (float y : channel)
            ASSERT_EQ(y, 0.0f);
}

// The neutral setting is the input through the 10 Hz high-pass, at every
// rate; below 44.1 kHz the fast follower would step beyond the signal by more
// than it was away, and at 22.05 kHz it diverged to NaN.
TEST(TranDes, NeutralSettingIsTheTenHertzHighPassAtEveryRate)
{
    for (const float rate : {22050.0f, 32000.0f, 44100.0f, 48000.0f, 96000.0f, 384000.0f}) {
        auto core = makeTranDes(rate, 2, kNeutral, kNeutral, kNeutral, false);
        const int32_t frames = static_cast<int32_t>(rate);
        Channels x = hits(2, frames, rate);
        const Channels input = x;
        render(*core, x);
        const double k = std::tan(std::numbers::pi * 10.0 / rate);
        const double b0 = 1.0 / (1.0 + k);
        const double a1 = (k - 1.0) / (k + 1.0);
        double worst = 0.0;
        for (std::size_t c = 0; c < 2; ++c) {
            double x1 = 0.0, y1 = 0.0;
            for (int32_t i = 0; i < frames; ++i) {
                const double y = b0 * input[c][i] - b0 * x1 - a1 * y1;
                x1 = input[c][i];
                y1 = y;
                worst = std::max(worst, std::fabs(y - x[c][i]));
            }
        }
        EXPECT_LT(worst, 1e-5) << rate << " Hz";
    }
}

// The attack boost of a 12 dB step on a 100 Hz sine, in 10 ms windows: the
// largest output-to-input level, in dB.
double stepBoostDb(float rate)
{
    auto core = makeTranDes(rate, 1, 1.0f, kNeutral, kNeutral, false);
    const auto frames = static_cast<int32_t>(rate);
    Channels x(1, std::vector<float>(static_cast<std::size_t>(frames)));
    for (int32_t i = 0; i < frames; ++i)
        x[0][i] = static_cast<float>((i < frames / 2 ? 0.05 : 0.2) * std::sin(2.0 * std::numbers::pi * 100.0 * i / rate));
    const Channels input = x;
    render(*core, x);
    double boost = -200.0;
    const auto window = static_cast<int32_t>(rate / 100.0f);
    for (int32_t from = frames / 4; from + window < frames; from += window) {
        double out = 0.0, in = 0.0;
        for (int32_t i = from; i < from + window; ++i) {
            out += double(x[0][i]) * x[0][i];
            in += double(input[0][i]) * input[0][i];
        }
        boost = std::max(boost, 10.0 * std::log10(out / in));
    }
    return boost;
}

// Below 44.1 kHz the fast follower's step would pass the level by more than
// a third of the distance (by 1.66 times it at 22.05 kHz): the same step
// would get a larger boost there.
TEST(TranDes, AStepGetsTheSameAttackBoostAtLowRates)
{
    const double reference = stepBoostDb(44100.0f);
    EXPECT_GT(reference, 1.5);
    for (const float rate : {22050.0f, 32000.0f, 48000.0f, 96000.0f})
        EXPECT_NEAR(stepBoostDb(rate), reference, 0.02) << rate << " Hz";
}

struct GainRow {
    float knob;
    double db;
};

TEST(TranDes, OutputGainKnobGivesItsLevelOnASteadySine)
{
    for (const float rate : {44100.0f, 48000.0f, 96000.0f})
        for (const GainRow row : {GainRow{0.0f, -24.0}, GainRow{0.25f, -12.0}, GainRow{kNeutral, 0.0},
                                  GainRow{1.0f, 6.0}}) {
            auto core = makeTranDes(rate, 1, kNeutral, kNeutral, row.knob, false);
            Channels x = sine(1, static_cast<int32_t>(rate), 1000.0, 0.1, rate);
            const double in = rmsDb(x[0], x[0].size() / 2);
            render(*core, x);
            EXPECT_NEAR(rmsDb(x[0], x[0].size() / 2) - in, row.db, 0.02) << rate << " Hz, knob " << row.knob;
        }
}

TEST(TranDes, ClipHoldsTheOutputBelowItsBoundAtFortyDecibelsOver)
{
    for (const float attack : {kNeutral, 1.0f}) {
        auto core = makeTranDes(48000.0f, 2, attack, kNeutral, 1.0f, true);
        Channels x = sine(2, 20000, 220.0, 100.0, 48000.0);
        render(*core, x);
        float peak = 0.0f;
        for (const auto& channel : x)
            for (float y : channel)
                peak = std::max(peak, std::fabs(y));
        EXPECT_LE(peak, TranDes::kClipLevel);
        EXPECT_GT(peak, 0.99f);
    }
}

TEST(TranDes, InPlaceEqualsSeparateBuffers)
{
    auto inPlace = makeTranDes(44100.0f, 3, 0.8f, 0.3f, 0.6f);
    auto separate = makeTranDes(44100.0f, 3, 0.8f, 0.3f, 0.6f);
    Channels shared = hits(3, 4410, 44100.0);
    const Channels input = shared;
    Channels output(3, std::vector<float>(4410));
    for (int32_t f = 0; f < 4410; f += 32) {
        const auto n = static_cast<uint32_t>(std::min(32, 4410 - f));
        const float* in[3];
        float* out[3];
        const float* inShared[3];
        float* outShared[3];
        for (std::size_t c = 0; c < 3; ++c) {
            in[c] = input[c].data() + f;
            out[c] = output[c].data() + f;
            inShared[c] = shared[c].data() + f;
            outShared[c] = shared[c].data() + f;
        }
        separate->updateParameters();
        separate->process(in, out, n, nullptr, 0);
        inPlace->updateParameters();
        inPlace->process(inShared, outShared, n, nullptr, 0);
    }
    EXPECT_EQ(shared, output);
}

// Every field a kernel reads or writes.
std::vector<float> stateOf(const TranDes& d)
{
    std::vector<float> s = {d.fastEnv, d.slowEnv, d.transientEnv, d.holdEnv, d.midEnv, d.longEnv, d.envHpX1,
                            d.envHpY1, d.envLpX1, d.envLpY1, d.runningGain};
    for (int32_t c = 0; c < TranDes::kMaxChannels; ++c)
        s.insert(s.end(), {d.detX1[c], d.detY1[c], d.outX1[c], d.outY1[c]});
    s.insert(s.end(), d.ramp.current.begin(), d.ramp.current.end());
    return s;
}

TEST(TranDes, CountZeroChangesNothing)
{
    auto core = makeTranDes(44100.0f, 2, 0.9f, 0.1f, 0.7f);
    Channels x = hits(2, 100, 44100.0);
    render(*core, x);
    core->setParameter(0, 0.1f);
    core->updateParameters();
    ASSERT_TRUE(core->ramp.ramping);
    const std::vector<float> before = stateOf(*core);
    for (uint32_t key = 0; key < TranDes::kKernelCount; ++key) {
        const float* in[2] = {x[0].data(), x[1].data()};
        float* out[2] = {x[0].data(), x[1].data()};
        const std::vector<float> written = x[0];
        core->runKernel(key, in, out, 0);
        EXPECT_EQ(x[0], written);
    }
    EXPECT_EQ(stateOf(*core), before);
}

// Two identical cores with a ramp under way, one through the kernel of
// every key, one through the generic form: bit for bit the same, over
// blocks with hits, the ramp and its end.
TEST(TranDes, EveryKernelEqualsTheGenericForm)
{
    for (uint32_t key = 0; key < TranDes::kKernelCount; ++key) {
        auto fixed = makeTranDes(48000.0f, 5, 0.9f, 0.2f, 0.4f);
        auto generic = makeTranDes(48000.0f, 5, 0.9f, 0.2f, 0.4f);
        for (TranDes* core : {fixed.get(), generic.get()})
            core->setParameter(1, 0.95f);
        Channels a = hits(5, 4800, 48000.0);
        Channels b = a;
        for (int32_t f = 0; f < 4800; f += 32) {
            const float* inA[5];
            float* outA[5];
            const float* inB[5];
            float* outB[5];
            for (std::size_t c = 0; c < 5; ++c) {
                inA[c] = outA[c] = a[c].data() + f;
                inB[c] = outB[c] = b[c].data() + f;
            }
            fixed->updateParameters();
            generic->updateParameters();
            fixed->runKernel(key, inA, outA, 32);
            generic->runGenericKernel(key, inB, outB, 32);
        }
        ASSERT_EQ(a, b) << "key " << key;
        ASSERT_EQ(stateOf(*fixed), stateOf(*generic)) << "key " << key;
    }
}

// The engine leaves clip on, both terms on and the smooth level off: only
// keys 32 to 35 run, with and without the ramp and in both voicings.
TEST(TranDes, EngineSettingsSelectKeysThirtyTwoToThirtyFive)
{
    for (const float mode : {0.0f, 1.0f}) {
        auto core = makeTranDes(44100.0f, 2, 0.7f, 0.6f, 0.5f);
        core->setParameter(6, mode);
        core->setParameter(7, 0.0f);
        core->updateParameters();
        const uint32_t ramping = core->kernelKey();
        EXPECT_EQ(ramping, 33u + (mode > 0.5f ? 2u : 0u));
        for (int32_t t = 0; t < 100; ++t)
            core->updateParameters();
        EXPECT_EQ(core->kernelKey(), ramping - 1u);
    }
}

// Against the same core with the running gain as multiplier: the ratio
// rises by one ramp step per frame.
TEST(TranDes, SmoothLevelFadesInLinearlyOverTheRamp)
{
    Channels outputs[2];
    int32_t rampFrames = 0;
    for (const float smooth : {0.0f, 1.0f}) {
        auto core = std::make_unique<TranDes>();
        ASSERT_TRUE(core->setNumInputs(1) && core->setNumOutputs(1));
        ASSERT_TRUE(core->init() && core->setSampleRate(48000.0f, core_test::kControlBlock));
        core->reset();
        for (uint32_t i = 0; i < 3; ++i)
            core->setParameter(i, kNeutral);
        core->setParameter(3, 0.0f);
        core->setParameter(7, smooth);
        core->resume();
        Channels x = sine(1, 2000, 1000.0, 0.5, 48000.0);
        render(*core, x);
        outputs[smooth > 0.5f ? 1 : 0] = x;
        rampFrames = core->ramp.rampTicks * core_test::kControlBlock;
    }
    ASSERT_EQ(rampFrames, 960);
    for (int32_t i = 0; i < 2000; ++i) {
        const float reference = outputs[0][0][i];
        if (std::fabs(reference) < 0.05f)
            continue;
        const double expected = std::min(1.0, (i + 1.0) / rampFrames);
        ASSERT_NEAR(outputs[1][0][i] / reference, expected, 1e-4) << "frame " << i;
    }
}

TEST(TranDes, ParametersBeyondTheTableAndNonFiniteValuesChangeNothing)
{
    auto core = makeTranDes(44100.0f, 2, 0.6f, 0.4f, 0.7f);
    const std::vector<float> targets(core->ramp.target.begin(), core->ramp.target.end());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const uint32_t index : {8u, 9u, 63u, 0xffffffffu})
        for (const float value : {0.0f, 1.0f})
            core->setParameter(index, value);
    for (const uint32_t index : {0u, 1u, 2u, 3u})
        for (const float value : {nan, inf, -inf})
            core->setParameter(index, value);
    EXPECT_TRUE(core->clip);
    EXPECT_EQ(std::vector<float>(core->ramp.target.begin(), core->ramp.target.end()), targets);
    EXPECT_EQ(core->getParameter(0), 0.6f);
    EXPECT_EQ(core->getParameter(8), 0.0f);
    // Out of 0..1 counts as the nearest end.
    core->setParameter(2, 7.0f);
    EXPECT_EQ(core->ramp.target[2], 6.0f);
}

TEST(TranDes, ChannelCountsBeyondItsStateAreRefused)
{
    TranDes core;
    ASSERT_TRUE(core.setNumInputs(2) && core.setNumOutputs(2));
    EXPECT_FALSE(core.setNumInputs(17));
    EXPECT_FALSE(core.setNumOutputs(17));
    EXPECT_FALSE(core.setNumInputs(-1));
    EXPECT_EQ(core.getNumInputs(), 2);
    EXPECT_EQ(core.getNumOutputs(), 2);
    EXPECT_TRUE(core.setNumInputs(16));
    EXPECT_FALSE(core.setSampleRate(0.0f, 32));
    EXPECT_FALSE(core.setSampleRate(std::numeric_limits<float>::quiet_NaN(), 32));
    EXPECT_FALSE(core.setSampleRate(48000.0f, 0));
}

// No channels: nothing is written, the followers fall toward silence.
TEST(TranDes, ZeroChannelsWriteNothing)
{
    auto core = makeTranDes(44100.0f, 0, 0.6f, 0.4f, 0.7f);
    std::vector<float> untouched(32, 3.0f);
    const float* in[1] = {untouched.data()};
    float* out[1] = {untouched.data()};
    const float slowBefore = core->slowEnv;
    core->updateParameters();
    core->process(in, out, 32, nullptr, 0);
    EXPECT_EQ(untouched, std::vector<float>(32, 3.0f));
    EXPECT_LT(core->slowEnv, slowBefore);
}

TEST(TranDes, ANonFiniteBlockIsFollowedByFiniteOutput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float bad : {nan, inf, -inf}) {
        auto core = makeTranDes(44100.0f, 2, 0.8f, 0.3f, 0.5f);
        Channels x = hits(2, 4410, 44100.0);
        for (std::size_t c = 0; c < 2; ++c)
            std::fill(x[c].begin() + 320, x[c].begin() + 352, bad);
        render(*core, x);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 352; i < x[c].size(); ++i)
                ASSERT_TRUE(std::isfinite(x[c][i])) << bad << " channel " << c << " frame " << i;
    }
}

} // namespace
