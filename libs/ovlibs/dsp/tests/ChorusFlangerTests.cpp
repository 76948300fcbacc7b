// The chorus-flanger through the host loop: how the stereo control spreads
// the processed and direct paths, the delay line's size and delay in
// milliseconds at every rate, and a mode change that passes through silence.

#include "ModulationCoreRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace modulation_test {
namespace {

using OV::DSP::ChorusFlangerTCSCF;

// The voice of the rig with some values replaced, set while suspended.
std::unique_ptr<ChorusFlangerTCSCF> MakeChorus(float rate, std::initializer_list<std::pair<uint32_t, float>> values)
{
    auto core = std::make_unique<ChorusFlangerTCSCF>();
    core->init();
    core->setSampleRate(rate, core_test::kControlBlock);
    VoiceChorus(*core);
    for (auto [index, value] : values)
        core->setParameter(index, value);
    core->reset();
    core->resume();
    return core;
}

Channels RenderChorus(ChorusFlangerTCSCF& core, float rate, int32_t call = 441)
{
    Channels audio = Chord(rate, 22050);
    Render(core, audio, call);
    return audio;
}

TEST(ChorusFlanger, TheStereoControlBlendsTheDirectPathIntoTheRight)
{
    // At 0 both outputs are the processed signal.
    const Channels mono = RenderChorus(*MakeChorus(44100.0f, {{3, 0.0f}}), 44100.0f);
    EXPECT_TRUE(mono[0] == mono[1]);
    // At 0.5 the right is the direct path: the same whatever delay and width
    // the left hears.
    const Channels half = RenderChorus(*MakeChorus(44100.0f, {{3, 0.5f}}), 44100.0f);
    const Channels other = RenderChorus(*MakeChorus(44100.0f, {{3, 0.5f}, {1, 0.2f}, {7, 0.9f}}), 44100.0f);
    double rightDifference = 0.0;
    for (std::size_t i = 0; i < half[1].size(); ++i)
        rightDifference = std::max(rightDifference, double(std::fabs(half[1][i] - other[1][i])));
    EXPECT_LT(rightDifference, 1e-6);
    EXPECT_GT(Rms(half[0], 2205, 22050), 0.01);
    double leftDifference = 0.0;
    for (std::size_t i = 0; i < half[0].size(); ++i)
        leftDifference = std::max(leftDifference, double(std::fabs(half[0][i] - other[0][i])));
    EXPECT_GT(leftDifference, 0.01);
    // At 1 the right is 2 C - W.
    const Channels full = RenderChorus(*MakeChorus(44100.0f, {{3, 1.0f}}), 44100.0f);
    double largest = 0.0;
    for (std::size_t i = 0; i < full[1].size(); ++i)
        largest = std::max(largest, double(std::fabs(full[1][i] - (2.0f * half[1][i] - half[0][i]))));
    EXPECT_LT(largest, 1e-5);
}

TEST(ChorusFlanger, AChangeLandsAtOnceWhileSuspendedAndGlidesOverTwentyMillisecondsWhileRunning)
{
    // The stereo control moved from 0 to 0.5: right minus left is
    // (C - W) times the control's lane, so its share of the steady
    // difference is the lane itself.
    constexpr float kRate = 48000.0f;
    constexpr int32_t kChangeAt = 4800;
    // 20 ms of 32-frame blocks at 48 kHz.
    constexpr int32_t kRampFrames = 30 * 32;
    const Channels steady = RenderChorus(*MakeChorus(kRate, {{3, 0.5f}}), kRate);
    for (bool running : {true, false}) {
        SCOPED_TRACE(running);
        auto core = MakeChorus(kRate, {{3, 0.0f}});
        Channels audio = Chord(kRate, 22050);
        core_test::CoreHostLoop host;
        host.render(*core, audio, 0, kChangeAt);
        if (!running)
            core->suspend();
        core->setParameter(3, 0.5f);
        host.render(*core, audio, kChangeAt, 22050 - kChangeAt);
        const int32_t settled = running ? kRampFrames : 0;
        double worst = 0.0;
        for (int32_t i = kChangeAt; i < 22050; ++i) {
            const double full = double(steady[1][i]) - steady[0][i];
            if (std::fabs(full) < 0.02)
                continue;
            const double share = (double(audio[1][i]) - audio[0][i]) / full;
            const double expected = std::min(1.0, double(i - kChangeAt + 1) / std::max(settled, 1));
            worst = std::max(worst, std::fabs(share - expected));
        }
        EXPECT_LT(worst, 0.03);
    }
}

// The frame of the strongest echo of an impulse after the direct sound.
double EchoDelayMs(float rate, float delay)
{
    // Mode 1 with no intensity and no width: a fixed delay, the direct path
    // the input itself.
    auto core = MakeChorus(rate, {{1, 0.0f}, {2, 0.0f}, {5, 0.5f}, {7, delay}, {3, 0.0f}});
    const int32_t frames = static_cast<int32_t>(rate * 0.02f);
    Channels audio(2, std::vector<float>(static_cast<std::size_t>(frames)));
    audio[0][100] = 1.0f;
    Render(*core, audio, 441);
    std::size_t at = 105;
    for (std::size_t i = 105; i < audio[0].size(); ++i)
        if (std::fabs(audio[0][i]) > std::fabs(audio[0][at]))
            at = i;
    return double(at - 100) * 1000.0 / rate;
}

TEST(ChorusFlanger, TheLineHoldsFiftyMillisecondsAndTheDelayKeepsItsLengthAtEveryRate)
{
    struct RateCase {
        float rate;
        int32_t bufferLength;
    };
    const RateCase cases[] = {{44100.0f, 2215}, {48000.0f, 2410}, {96000.0f, 4810}};
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.rate);
        ChorusFlangerTCSCF core;
        core.init();
        core.setSampleRate(c.rate, core_test::kControlBlock);
        EXPECT_EQ(core.bufferLength(), c.bufferLength);
        EXPECT_FLOAT_EQ(core.maxDelay(), c.rate * 0.05f);
        // 1.39 ms, and half as much again with the delay control at its top.
        const double shortest = EchoDelayMs(c.rate, 0.0f);
        const double longest = EchoDelayMs(c.rate, 1.0f);
        RecordProperty("echo_ms_at_" + std::to_string(int(c.rate)), std::to_string(shortest) + " " + std::to_string(longest));
        EXPECT_NEAR(shortest, 1.39, 0.05);
        EXPECT_NEAR(longest, 2.085, 0.05);
    }
}

TEST(ChorusFlanger, AModeChangePassesThroughSilenceWithoutAClick)
{
    constexpr float kRate = 44100.0f;
    // 20 ms of 32-frame blocks.
    constexpr int32_t kRampBlocks = 28;
    constexpr int32_t kChangeAt = 8192;
    auto render = [&](float mode, bool change, std::vector<int32_t>* modes) {
        auto core = MakeChorus(kRate, {{5, change ? 0.9f : mode}});
        Channels audio = Chord(kRate, 22050);
        core_test::CoreHostLoop host;
        for (int32_t at = 0; at < 22050; at += core_test::kControlBlock) {
            if (change && at == kChangeAt)
                core->setParameter(5, mode);
            host.render(*core, audio, at, std::min(core_test::kControlBlock, 22050 - at));
            if (modes && at >= kChangeAt)
                modes->push_back(core->mode());
        }
        return audio;
    };
    for (float mode : {0.1f, 0.5f}) {
        SCOPED_TRACE(mode);
        std::vector<int32_t> modes;
        const Channels changed = render(mode, true, &modes);
        const auto firstNew = std::find_if(modes.begin(), modes.end(), [&](int32_t m) { return m != 2; });
        ASSERT_NE(firstNew, modes.end());
        EXPECT_NEAR(firstNew - modes.begin(), kRampBlocks, 1);
        // The block of the switch is silent on both sides.
        const std::size_t at = kChangeAt + static_cast<std::size_t>(firstNew - modes.begin()) * 32;
        for (int32_t ch = 0; ch < 2; ++ch)
            EXPECT_LT(Rms(changed[ch], at, at + 32), 1e-6);
        const double reference = std::max(LargestSecondDifference(render(0.9f, false, nullptr)[0], 2205, 22050),
                                          LargestSecondDifference(render(mode, false, nullptr)[0], 2205, 22050));
        for (int32_t ch = 0; ch < 2; ++ch)
            EXPECT_LT(LargestSecondDifference(changed[ch], 2205, 22050), 1.3 * reference);
    }
}

} // namespace
} // namespace modulation_test
