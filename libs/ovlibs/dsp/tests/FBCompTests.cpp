// The feedback compressor core through the host loop: ratio 1 leaves the
// level alone, mix 0 gives the input bit for bit, and the attack time is the
// one the knob names, measured on the gain reduction after a step.

#include "CoreHostLoop.h"

#include "dsp/FBComp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using OV::DSP::FBComp;
using Channels = std::vector<std::vector<float>>;

std::unique_ptr<FBComp> PreparedCompressor(float rate, int32_t channels)
{
    auto core = std::make_unique<FBComp>();
    core->setNumInputs(channels);
    core->setNumOutputs(channels);
    core->init();
    core->setSampleRate(rate, core_test::kControlBlock);
    core->reset();
    core->resume();
    return core;
}

// A stereo sine of `frames` frames at `db` dBFS peak.
Channels CompressorSine(float rate, double hz, double db, int32_t frames)
{
    Channels c(2, std::vector<float>(static_cast<size_t>(frames)));
    const double amplitude = std::pow(10.0, db / 20.0);
    for (int32_t i = 0; i < frames; ++i)
        c[0][i] = c[1][i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate));
    return c;
}

double CompressorRmsDb(const std::vector<float>& x, int32_t from, int32_t to)
{
    double sum = 0.0;
    for (int32_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return 10.0 * std::log10(sum / (to - from));
}

// Input and make-up at 0 dB.
void UnityGains(FBComp& core)
{
    core.setParameter(0, 0.2f);
    core.setParameter(1, 0.8f);
}

TEST(FBComp, InitGivesTheDefaultsTheKnobsName)
{
    FBComp core;
    core.init();
    EXPECT_FLOAT_EQ(core.getParameter(0), 0.34f);
    EXPECT_FLOAT_EQ(core.getParameter(1), 0.84f);
    EXPECT_FLOAT_EQ(core.getParameter(2), 0.39875662f);
    EXPECT_FLOAT_EQ(core.getParameter(3), 0.13043478f);
    EXPECT_FLOAT_EQ(core.getParameter(4), 0.15789473f);
    EXPECT_EQ(core.getParameter(5), 1.0f);
    EXPECT_EQ(core.getParameter(6), 1.0f);
    EXPECT_EQ(core.getParameter(7), 0.0f);
    EXPECT_EQ(core.getParameter(8), 1.0f);
    EXPECT_EQ(core.getParameter(FBComp::kGainReduction), 0.0f);
    EXPECT_EQ(core.getParameter(10), -1.0f);
}

constexpr float kFBCompRates[] = {44100.0f, 48000.0f, 96000.0f};

// A stepped sine, -40 to +6 dBFS in 2 dB steps of 0.25 s each: at ratio 1
// every step comes out at its input level (the output filters pass 1 kHz
// within a hundredth of a dB), at every rate, linked or not.
TEST(FBComp, RatioOneLeavesEveryLevelAlone)
{
    for (float rate : kFBCompRates) {
        for (bool link : {true, false}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, link " << link);
            auto core = PreparedCompressor(rate, 2);
            core->suspend();
            UnityGains(*core);
            core->setParameter(4, 0.0f);
            core->setParameter(8, link ? 1.0f : 0.0f);
            core->resume();
            core_test::CoreHostLoop host;
            const auto step = static_cast<int32_t>(rate / 4);
            for (int32_t db = -40; db <= 6; db += 2) {
                Channels c = CompressorSine(rate, 1000.0, db, step);
                const Channels in = c;
                host.render(*core, c, 0, step);
                for (int32_t ch = 0; ch < 2; ++ch)
                    EXPECT_NEAR(CompressorRmsDb(c[ch], step / 2, step), CompressorRmsDb(in[ch], step / 2, step), 0.01) << db << " dB";
                EXPECT_EQ(core->meterGain(), 1.0f) << db << " dB";
                EXPECT_EQ(core->getParameter(FBComp::kGainReduction), 0.0f);
            }
        }
    }
}

TEST(FBComp, MixZeroGivesTheInputBitForBitWhateverTheCompressorDoes)
{
    for (float rate : kFBCompRates) {
        SCOPED_TRACE(rate);
        auto core = PreparedCompressor(rate, 2);
        core->suspend();
        core->setParameter(0, 1.0f);
        core->setParameter(4, 1.0f);
        core->setParameter(5, 0.0f);
        core->resume();
        core_test::CoreHostLoop host;
        Channels c = CompressorSine(rate, 440.0, 0.0, 20000);
        const Channels in = c;
        host.render(*core, c, 0, 20000);
        EXPECT_EQ(c, in);
        // It did compress: the meter shows it.
        EXPECT_GT(core->getParameter(FBComp::kGainReduction), 0.1f);
    }
}

// Frames after a step from silence to +20 dB over the threshold until the
// gain has come down half of the way it comes in the first second, at 4:1.
int32_t FramesToHalfReduction(float rate, float attack)
{
    auto core = PreparedCompressor(rate, 2);
    core->suspend();
    core->setParameter(0, 0.6f);
    core->setParameter(2, attack);
    core->setParameter(4, 0.15789473f);
    core->resume();
    core_test::CoreHostLoop host;
    const auto frames = static_cast<int32_t>(rate);
    Channels c = CompressorSine(rate, 1000.0, 0.0, frames);
    std::vector<float> gains(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i) {
        host.render(*core, c, i, 1);
        gains[i] = core->meterGain();
    }
    const float lowest = *std::min_element(gains.begin(), gains.end());
    const float half = 1.0f - 0.5f * (1.0f - lowest);
    int32_t at = 0;
    while (at < frames && gains[at] > half)
        ++at;
    return at;
}

// The attack lane is the fraction 1 - e^(-1/(t fs OS)) a step moves: the
// gain comes down in a time that follows the knob's time and holds in
// seconds at every rate (a coefficient of e^(-1/(t fs OS)) would jump at once
// whatever the knob).
TEST(FBComp, TheAttackKnobSetsTheTimeTheGainTakesToComeDown)
{
    double seconds20 = 0.0;
    for (float rate : kFBCompRates) {
        SCOPED_TRACE(rate);
        const int32_t fast = FramesToHalfReduction(rate, 0.0f);
        const int32_t at20 = FramesToHalfReduction(rate, 0.39875662f);
        const int32_t at50 = FramesToHalfReduction(rate, 1.0f);
        EXPECT_GT(at20, 8 * fast);
        const double ratio = static_cast<double>(at50) / at20;
        EXPECT_GT(ratio, 2.0);
        EXPECT_LT(ratio, 3.5);
        const double seconds = at20 / static_cast<double>(rate);
        if (seconds20 == 0.0)
            seconds20 = seconds;
        // Within a frame at 44.1 kHz.
        EXPECT_NEAR(seconds, seconds20, 1.0 / 44100.0);
    }
}

} // namespace
