// The console equaliser through the host loop: responses measured with sines
// against the designs' own figures, the kernels against a reference chain,
// and bad input.

#include "CoreHostLoop.h"

#include "dsp/BiquadBlockRoutines.h"
#include "dsp/G_EQ.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace console_eq_test {

using OV::DSP::CSL::BiquadSection;
using OV::DSP::CSL::G_EQ;
using Channels = std::vector<std::vector<float>>;

std::unique_ptr<G_EQ> makeCore(float rate, int32_t channels = 2, bool ramp = false)
{
    auto core = std::make_unique<G_EQ>(ramp);
    core->setNumInputs(channels);
    core->setNumOutputs(channels);
    core->init();
    core->setSampleRate(rate, core_test::kControlBlock);
    core->reset();
    core->resume();
    return core;
}

// Gain in dB of a sine at `frequency` through the core, after it settles,
// by correlation over whole cycles.
double measuredDb(G_EQ& core, float rate, double frequency)
{
    core.reset();
    const int32_t settle = static_cast<int32_t>(rate / 2);
    const int32_t cycles = std::max(20, static_cast<int32_t>(frequency / 5));
    const int32_t length = static_cast<int32_t>(std::lround(cycles * rate / frequency));
    Channels channels(2, std::vector<float>(static_cast<size_t>(settle + length)));
    for (size_t i = 0; i < channels[0].size(); ++i)
        channels[0][i] = channels[1][i] =
            static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * frequency * double(i) / rate));
    core_test::CoreHostLoop host;
    host.render(core, channels, 0, static_cast<int32_t>(channels[0].size()));
    double s = 0.0, c = 0.0, ref = 0.0;
    for (int32_t i = settle; i < settle + length; ++i) {
        const double phase = 2.0 * std::numbers::pi * frequency * double(i) / rate;
        s += channels[0][size_t(i)] * std::sin(phase);
        c += channels[0][size_t(i)] * std::cos(phase);
        ref += 0.25 * std::sin(phase) * std::sin(phase);
    }
    return 20.0 * std::log10(std::sqrt(s * s + c * c) / ref);
}

// The response the exported sections give, in dB.
double exportedDb(const G_EQ& core, float rate, double frequency)
{
    BiquadSection sections[G_EQ::kMaxChainLength];
    const int32_t count = OV::DSP::CSL::exportEqualiserSections(core, 0, sections);
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    const std::complex<double> z1 = std::polar(1.0, -w);
    std::complex<double> h = 1.0;
    for (int32_t i = 0; i < count; ++i) {
        const BiquadSection& s = sections[i];
        h *= (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);
    }
    return 20.0 * std::log10(std::abs(h)) + 20.0 * std::log10(core.outputLevel());
}

struct Switches {
    bool highPass, lowPass, hfBell, lfBell, typeB;
};

void setSwitches(G_EQ& core, const Switches& s)
{
    core.setParameter(G_EQ::kTypeSwitch, s.typeB ? 1.0f : 0.0f);
    core.setParameter(G_EQ::HPFOn, s.highPass ? 1.0f : 0.0f);
    core.setParameter(G_EQ::LPFOn, s.lowPass ? 1.0f : 0.0f);
    core.setParameter(G_EQ::HFBell, s.hfBell ? 1.0f : 0.0f);
    core.setParameter(G_EQ::LFBell, s.lfBell ? 1.0f : 0.0f);
}

Switches switchesOf(int32_t key)
{
    return {(key & 1) != 0, (key & 2) != 0, (key & 4) != 0, (key & 8) != 0, (key & 16) != 0};
}

std::vector<float> noise(size_t frames, uint32_t seed)
{
    std::vector<float> out(frames);
    for (float& x : out) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(int32_t(seed >> 8) - (1 << 23)) / float(1 << 24);
    }
    return out;
}

TEST(ConsoleEqualiser, AFreshCorePassesItsInputWithinRounding)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        auto core = makeCore(rate);
        const std::vector<float> input = noise(4096, 7u);
        Channels channels{input, input};
        core_test::CoreHostLoop host;
        host.render(*core, channels, 0, 4096);
        double worst = 0.0;
        for (size_t i = 0; i < input.size(); ++i)
            worst = std::max(worst, std::fabs(double(channels[0][i]) - input[i]));
        EXPECT_LT(worst, 1e-6) << rate;
    }
}

// Every gain knob at its middle, in each band form and type: flat, and the
// exported sections give what the sine measures.
TEST(ConsoleEqualiser, GainsAtTheMiddleAreFlatInBothTypesAndBandForms)
{
    const double frequencies[] = {30.0, 100.0, 400.0, 1000.0, 3000.0, 8000.0, 15000.0};
    for (float rate : {48000.0f, 96000.0f}) {
        for (int32_t key : {0, 4, 8, 12, 16, 20, 24, 28}) {
            auto core = makeCore(rate);
            setSwitches(*core, switchesOf(key));
            for (double f : frequencies) {
                const double measured = measuredDb(*core, rate, f);
                EXPECT_NEAR(measured, 0.0, 0.05) << rate << " Hz, key " << key << ", " << f << " Hz";
                EXPECT_NEAR(measured, exportedDb(*core, rate, f), 0.01) << rate << " Hz, key " << key << ", " << f;
            }
        }
    }
}

TEST(ConsoleEqualiser, KnobLawsAtTheirMiddleKnot)
{
    auto core = makeCore(48000.0f);
    EXPECT_DOUBLE_EQ(core->knobValue(G_EQ::HFFreq), 6820.0);
    EXPECT_NEAR(core->knobValue(G_EQ::HFGain), 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(core->knobValue(G_EQ::LPFFreq), 12300.0);
    EXPECT_DOUBLE_EQ(core->knobValue(G_EQ::HPFFreq), 74.0);
    // The display reports the range mapping: sqrt(1500 * 22000).
    EXPECT_NEAR(core->getParameter(G_EQ::HFFreq), std::sqrt(1500.0 * 22000.0), 0.01);
}

// The HF bell at full gain peaks at its frequency with its gain: 20.5 dB
// times the gain correction 1.15 at the middle frequency knot.
TEST(ConsoleEqualiser, ThePeakingBandHitsItsGainAtItsFrequency)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        auto core = makeCore(rate);
        core->setParameter(G_EQ::HFGain, 1.0f);
        const double atPeak = measuredDb(*core, rate, 6820.0);
        EXPECT_NEAR(atPeak, 20.5 * 1.15, 0.05) << rate;
        EXPECT_LT(measuredDb(*core, rate, 6000.0), atPeak);
        EXPECT_LT(measuredDb(*core, rate, 7700.0), atPeak);
        EXPECT_NEAR(atPeak, exportedDb(*core, rate, 6820.0), 0.01);
    }
}

TEST(ConsoleEqualiser, TheHighPassAtItsMiddleCuts20HzAndLeaves1kHz)
{
    for (float rate : {44100.0f, 96000.0f}) {
        auto core = makeCore(rate);
        core->setParameter(G_EQ::HPFOn, 1.0f);
        EXPECT_LT(measuredDb(*core, rate, 20.0), -20.0) << rate;
        EXPECT_NEAR(measuredDb(*core, rate, 1000.0), 0.0, 0.1) << rate;
    }
}

// Not sending the LF bell switch leaves the bell in the chain, and the LF
// knobs must shape that bell, not the shelf beside it.
TEST(ConsoleEqualiser, LowBandKnobsAreHeardBeforeTheBellSwitchIsSent)
{
    auto core = makeCore(48000.0f);
    core->setParameter(G_EQ::LFGain, 1.0f);
    EXPECT_GT(measuredDb(*core, 48000.0f, 183.73), 15.0);
}

TEST(ConsoleEqualiser, OutputLevelLaw)
{
    EXPECT_EQ(G_EQ::levelOf(0.5f), 1.0f);
    EXPECT_EQ(G_EQ::levelOf(0.0f), 0.0f);
    EXPECT_NEAR(G_EQ::levelOf(1.0f), 3.98, 0.03);
    // Above the knob's end the level stays at its top, not +120 dB.
    EXPECT_EQ(G_EQ::levelOf(10.0f), G_EQ::levelOf(1.0f));
    auto core = makeCore(48000.0f);
    core->setParameter(G_EQ::kOutputLevel, 10.0f);
    EXPECT_NEAR(measuredDb(*core, 48000.0f, 1000.0), 20.0 * std::log10(G_EQ::levelOf(1.0f)), 0.01);
    core->setParameter(G_EQ::kOutputLevel, 0.0f);
    Channels silent(2, std::vector<float>(64, 0.5f));
    core_test::CoreHostLoop host;
    host.render(*core, silent, 0, 64);
    EXPECT_EQ(silent[0][63], 0.0f);
}

std::vector<double> allCoefficients(const G_EQ& core)
{
    std::vector<double> out;
    for (int32_t s = 0; s < G_EQ::kStageCount; ++s)
        for (int32_t c = 0; c < G_EQ::kMaxChannels; ++c) {
            const BiquadSection& b = core.section(s, c);
            out.insert(out.end(), {b.b0, b.b1, b.b2, b.a1, b.a2});
        }
    return out;
}

TEST(ConsoleEqualiser, ATypeToggleAndBackGivesIdenticalCoefficients)
{
    auto core = makeCore(44100.0f);
    setSwitches(*core, {true, true, false, false, false});
    for (uint32_t i : {0u, 1u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 12u, 13u})
        core->setParameter(i, 0.1f + 0.05f * float(i));
    const std::vector<double> before = allCoefficients(*core);
    core->setParameter(G_EQ::kTypeSwitch, 1.0f);
    EXPECT_NE(allCoefficients(*core), before);
    EXPECT_FLOAT_EQ(core->getParameter(G_EQ::HMFGain), -20.0f + 40.0f * 0.25f);
    core->setParameter(G_EQ::kTypeSwitch, 0.0f);
    EXPECT_EQ(allCoefficients(*core), before);
}

// The stages of each key, as the kernels must run them.
std::vector<int32_t> expectedChain(int32_t key)
{
    std::vector<int32_t> c;
    const Switches s = switchesOf(key);
    if (s.highPass)
        c.insert(c.end(), {9, 10});
    if (s.lowPass)
        c.insert(c.end(), {11, 12});
    if (s.hfBell)
        c.push_back(0);
    else if (s.typeB)
        c.push_back(1);
    else
        c.insert(c.end(), {1, 2});
    c.insert(c.end(), {3, 4});
    if (s.lfBell)
        c.push_back(5);
    else if (s.typeB)
        c.push_back(6);
    else
        c.insert(c.end(), {6, 7, 8});
    return c;
}

// Every key, block and ramped, against the chain run here from copies of
// the core's sections: the block kernels round after every second stage and
// at the end, the ramped ones at the end only. Three channels, so the odd
// one runs alone and must equal its twin.
TEST(ConsoleEqualiser, EveryKernelKeyRunsItsChain)
{
    const size_t frames = 32;
    for (int32_t key = 0; key < 64; ++key) {
        SCOPED_TRACE(key);
        auto core = makeCore(44100.0f, 3, true);
        core->suspend();
        setSwitches(*core, switchesOf(key & 31));
        for (uint32_t i : {0u, 1u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 12u, 13u})
            core->setParameter(i, 0.2f + 0.04f * float(i));
        core->resume();
        core->updateParameters();
        const bool ramped = key >= 32;
        if (ramped) {
            // A request without a change redesigns from the lanes: one ramped block.
            core->setParameter(G_EQ::HFGain, 0.2f);
            core->updateParameters();
        }
        ASSERT_EQ(core->kernelKey() & 32, ramped ? 32 : 0);
        int32_t stages[G_EQ::kMaxChainLength];
        const int32_t length = core->chain(stages);
        ASSERT_EQ(std::vector<int32_t>(stages, stages + length), expectedChain(key & 31));
        std::vector<BiquadSection> reference;
        for (int32_t j = 0; j < length; ++j)
            reference.push_back(core->section(stages[j], 0));
        const std::vector<float> input = noise(frames, 99u + uint32_t(key));
        std::vector<float> out[3] = {std::vector<float>(frames), std::vector<float>(frames), std::vector<float>(frames)};
        const float* in[3] = {input.data(), input.data(), input.data()};
        float* outs[3] = {out[0].data(), out[1].data(), out[2].data()};
        core->process(in, outs, uint32_t(frames), nullptr, 0);
        for (size_t i = 0; i < frames; ++i) {
            double x = input[i];
            for (int32_t j = 0; j < length; ++j) {
                x = reference[size_t(j)].process(x);
                if (!ramped && j % 2 == 1)
                    x = static_cast<float>(x);
            }
            const float expected = static_cast<float>(x) * core->outputLevel();
            ASSERT_EQ(out[0][i], expected) << "frame " << i;
            ASSERT_EQ(out[1][i], out[0][i]);
            ASSERT_EQ(out[2][i], out[0][i]) << "the lone channel, frame " << i;
        }
    }
    // With both bells the type changes nothing.
    EXPECT_EQ(expectedChain(12), expectedChain(28));
}

TEST(ConsoleEqualiser, ChannelsFromTheCountUpAndEmptyCallsAreLeftAlone)
{
    auto core = G_EQ(false);
    core.setNumInputs(2);
    core.setNumOutputs(3);
    core.init();
    core.setSampleRate(44100.0f, 32);
    core.reset();
    core.setParameter(G_EQ::HFGain, 1.0f);
    const std::vector<float> input = noise(32, 5u);
    std::vector<float> out[3] = {std::vector<float>(32, 7.0f), std::vector<float>(32, 7.0f),
                                 std::vector<float>(32, 7.0f)};
    const float* in[3] = {input.data(), input.data(), input.data()};
    float* outs[3] = {out[0].data(), out[1].data(), out[2].data()};
    core.process(in, outs, 0, nullptr, 0);
    EXPECT_EQ(out[0], std::vector<float>(32, 7.0f));
    EXPECT_EQ(core.section(G_EQ::HFBellStage, 0).x1, 0.0);
    core.process(in, outs, 32, nullptr, 0);
    EXPECT_NE(out[0], std::vector<float>(32, 7.0f));
    EXPECT_EQ(out[2], std::vector<float>(32, 7.0f));
    EXPECT_EQ(core.section(G_EQ::HFBellStage, 2).x1, 0.0);
    // More than 16 channels is refused; the count stays.
    EXPECT_FALSE(core.setNumInputs(17));
    EXPECT_FALSE(core.setNumOutputs(-1));
    EXPECT_EQ(core.getNumInputs(), 2);
    EXPECT_EQ(core.getNumOutputs(), 3);
}

// Sections designed at the highest knob corners and at rates where the
// curves' frequencies lie above the Nyquist frequency stay stable.
TEST(ConsoleEqualiser, EverySectionIsStableAtEveryRateAndCorner)
{
    for (float rate : {22050.0f, 32000.0f, 44100.0f, 60000.0f, 77000.0f, 96000.0f, 120000.0f, 384000.0f}) {
        for (int32_t key = 0; key < 32; ++key) {
            for (float corner : {0.0f, 1.0f}) {
                auto core = makeCore(rate);
                setSwitches(*core, switchesOf(key));
                for (uint32_t i : {0u, 1u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 12u, 13u})
                    core->setParameter(i, corner);
                for (int32_t s = 0; s < G_EQ::kStageCount; ++s) {
                    const BiquadSection& b = core->section(s, 0);
                    ASSERT_TRUE(std::fabs(b.a2) < 1.0 && std::fabs(b.a1) < 1.0 + b.a2)
                        << rate << " Hz, key " << key << ", corner " << corner << ", stage " << s;
                }
            }
        }
    }
}

// Non-finite values, indices out of range, blocks of NaN, odd rates and
// counts: nothing is written outside, no NaN stays.
TEST(ConsoleEqualiser, BadInputLeavesNoTrace)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto core = makeCore(44100.0f, 2, true);
    const std::vector<double> before = allCoefficients(*core);
    for (uint32_t index : {0u, 1u, 13u, 32u, 33u, 34u, 1000u, 0xffffffffu})
        for (float value : {nan, inf, -inf}) {
            core->setParameter(index, value);
            EXPECT_TRUE(std::isfinite(core->getParameter(index)));
        }
    for (uint32_t index : {16u, 31u, 34u, 1000u, 0xffffffffu}) {
        core->setParameter(index, 1.0f);
        EXPECT_EQ(core->getParameter(index), 0.0f);
    }
    for (int i = 0; i < 40; ++i)
        core->updateParameters();
    EXPECT_EQ(allCoefficients(*core), before);
    core->setParameter(G_EQ::HFGain, 5.0f);
    core->setParameter(G_EQ::LFGain, -3.0f);

    // A block of NaN, then signal again: finite from the next control block.
    Channels channels(2, std::vector<float>(32 * 40, 0.1f));
    std::fill(channels[0].begin(), channels[0].begin() + 32, nan);
    std::fill(channels[1].begin() + 32, channels[1].begin() + 64, inf);
    core_test::CoreHostLoop host;
    host.render(*core, channels, 0, int32_t(channels[0].size()));
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 96; i < channels[c].size(); ++i)
            ASSERT_TRUE(std::isfinite(channels[c][i])) << c << " " << i;
    // The out-of-range values arrived clamped, once their glide ended.
    EXPECT_FLOAT_EQ(core->getParameter(G_EQ::HFGain), 20.0f);
    EXPECT_FLOAT_EQ(core->getParameter(G_EQ::LFGain), -20.0f);

    // Refused rates and block sizes keep the last good design.
    EXPECT_FALSE(core->setSampleRate(nan, 32));
    EXPECT_FALSE(core->setSampleRate(0.0f, 32));
    EXPECT_FALSE(core->setSampleRate(44100.0f, 0));
    for (float rate : {22050.0f, 384000.0f}) {
        EXPECT_TRUE(core->setSampleRate(rate, 32));
        for (auto& channel : channels)
            std::fill(channel.begin(), channel.end(), 0.1f);
        host.render(*core, channels, 0, int32_t(channels[0].size()));
        for (const auto& channel : channels)
            for (float x : channel)
                ASSERT_TRUE(std::isfinite(x) && std::fabs(x) < 100.0f) << rate;
    }
    for (int32_t count : {0, 17}) {
        auto other = makeCore(44100.0f, count);
        Channels one(2, std::vector<float>(32, 0.5f));
        host.render(*other, one, 0, 32);
        EXPECT_EQ(one[0], std::vector<float>(32, 0.5f)) << count;
    }
}

} // namespace console_eq_test

namespace console_eq_test {

// A knob move while running glides linearly over whole control blocks,
// about 20 ms at every rate: measured on the knob the bands are designed from.
TEST(ConsoleEqualiser, AKnobMoveGlidesOverTwentyMilliseconds)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        auto core = makeCore(rate, 2, true);
        core_test::CoreHostLoop host;
        Channels channels(2, std::vector<float>(32, 0.0f));
        host.render(*core, channels, 0, 32);
        core->setParameter(G_EQ::LFGain, 1.0f);
        const int32_t blocks = static_cast<int32_t>(rate * 0.02 / 32 + 0.5);
        std::vector<double> shown;
        for (int32_t b = 0; b <= blocks + 1; ++b) {
            host.render(*core, channels, 0, 32);
            shown.push_back(core->getParameter(G_EQ::LFGain));
        }
        // -20 + 40 p: 0 dB at the start, 20 dB at the end of the glide.
        EXPECT_NEAR(shown[size_t(blocks / 2 - 1)], 20.0 * double(blocks / 2) / blocks, 0.05);
        EXPECT_LT(shown[size_t(blocks - 2)], 20.0);
        EXPECT_EQ(shown[size_t(blocks)], 20.0f);
    }
}

} // namespace console_eq_test

namespace console_eq_test {

// After a loud block, silence: every section decays to exact zeros rather
// than running on in denormals.
TEST(ConsoleEqualiser, SilenceAfterALoudBlockEndsInZeros)
{
    auto core = makeCore(44100.0f, 2);
    setSwitches(*core, {true, true, false, false, false});
    for (uint32_t i : {0u, 3u, 6u, 9u})
        core->setParameter(i, 1.0f);
    core_test::CoreHostLoop host;
    Channels loud{noise(4096, 3u), noise(4096, 4u)};
    for (auto& channel : loud)
        for (float& x : channel)
            x *= 2.0f;
    host.render(*core, loud, 0, 4096);
    Channels silence(2, std::vector<float>(size_t(44100 * 2), 0.0f));
    host.render(*core, silence, 0, int32_t(silence[0].size()));
    for (int32_t s = 0; s < G_EQ::kStageCount; ++s)
        for (int32_t c = 0; c < 2; ++c) {
            const BiquadSection& b = core->section(s, c);
            EXPECT_TRUE(b.x1 == 0.0 && b.x2 == 0.0 && b.y1 == 0.0 && b.y2 == 0.0) << s << " " << c;
        }
    EXPECT_EQ(silence[0].back(), 0.0f);
}

} // namespace console_eq_test

namespace console_eq_test {

// A glide and an output-level glide rendered in host calls of 1, 17, 33 and
// 441 frames give the same bits: the kernel is chosen per control block,
// not per call.
TEST(ConsoleEqualiser, HostCallLengthsChangeNoBitWhileGliding)
{
    std::vector<float> reference;
    for (int32_t length : {441, 1, 17, 33}) {
        SCOPED_TRACE(length);
        auto core = makeCore(48000.0f, 3, true);
        // Every band at work, so each stage's rounding shows.
        core->suspend();
        setSwitches(*core, {true, true, false, false, false});
        for (uint32_t i : {0u, 6u, 9u})
            core->setParameter(i, 0.2f + 0.1f * float(i % 4));
        core->resume();
        core_test::CoreHostLoop host;
        Channels channels{noise(8820, 1u), noise(8820, 2u), noise(8820, 3u)};
        for (int32_t done = 0; done < 8820; done += length) {
            // Edits land on frames every call length shares.
            if (done == 0) {
                core->setParameter(G_EQ::HMFGain, 0.9f);
                core->setParameter(G_EQ::kOutputLevel, 0.7f);
            }
            host.render(*core, channels, done, std::min(length, 8820 - done));
        }
        if (reference.empty())
            reference = channels[2];
        else
            ASSERT_EQ(channels[2], reference);
    }
}

} // namespace console_eq_test

namespace console_eq_test {

// Input at the float limit, with the bands boosted, leaves a state no float
// output can hold though it is finite: it is gone by the next control block
// like a NaN.
TEST(ConsoleEqualiser, ABlockAtTheFloatLimitLeavesNoOverflowBehind)
{
    for (const bool ramp : {false, true}) {
        SCOPED_TRACE(ramp);
        auto core = makeCore(44100.0f, 2, ramp);
        for (uint32_t i = 0; i < 16; ++i)
            core->setParameter(i, 0.75f);
        core->setParameter(G_EQ::LFBell, 0.0f);
        Channels channels{noise(32 * 20, 5u), noise(32 * 20, 6u)};
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 32; i < 64; ++i)
                channels[c][i] = channels[c][i] > 0.0f ? std::numeric_limits<float>::max()
                                                       : -std::numeric_limits<float>::max();
        core_test::CoreHostLoop host;
        host.render(*core, channels, 0, int32_t(channels[0].size()));
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 64; i < channels[c].size(); ++i)
                ASSERT_TRUE(std::isfinite(channels[c][i])) << c << " " << i;
    }
}

} // namespace console_eq_test
