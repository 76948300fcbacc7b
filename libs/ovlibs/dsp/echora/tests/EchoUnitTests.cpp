#include "dsp/echora/EchoUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using OV::DSP::EchoUnit;

namespace {

// A unit driven as the core drives it: control ticks every 32 frames.
struct EchoUnitRig {
    explicit EchoUnitRig(float rate = 44100.0f) { unit.setSampleRate(rate, 32); }
    std::pair<float, float> step(float left, float right)
    {
        if (countdown-- == 0) {
            countdown = 31;
            unit.updateControl();
        }
        unit.process(left, right);
        return {left, right};
    }
    std::vector<float> run(const std::vector<float>& input)
    {
        std::vector<float> out(input.size());
        for (std::size_t n = 0; n < input.size(); ++n)
            out[n] = step(input[n], -input[n]).first;
        return out;
    }

    EchoUnit unit;
    int32_t countdown = 0;
};

std::vector<float> unitNoise(int32_t frames, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> out(static_cast<std::size_t>(frames));
    for (float& x : out)
        x = uniform(generator);
    return out;
}

} // namespace

// With the low cut at 0 and the high cut at 1 every stage is out: the unit
// is a wire. Moving either cut fades its filter in, 95 % after 25 ms.
TEST(EchoUnitStages, CutsAtTheirEndsLeaveAWireAndOtherValuesFadeInOverTwentyFiveMs)
{
    EchoUnitRig rig;
    rig.unit.setLowCut(0.0f);
    rig.unit.setHighCut(1.0f);
    const std::vector<float> input = unitNoise(4410, 7);
    const std::vector<float> out = rig.run(input);
    EXPECT_EQ(out, input);

    struct Case {
        EchoUnit::Enable which;
        float value;
    };
    for (const Case c : {Case{EchoUnit::kLowCut, 0.5f}, Case{EchoUnit::kHighCut, 0.3f}}) {
        EchoUnitRig fading;
        fading.unit.setLowCut(c.which == EchoUnit::kLowCut ? c.value : 0.0f);
        fading.unit.setHighCut(c.which == EchoUnit::kHighCut ? c.value : 1.0f);
        int32_t reached = -1;
        for (int32_t n = 0; n < 4410 && reached < 0; ++n) {
            fading.step(0.1f, 0.1f);
            if (fading.unit.enableValue(c.which) >= 0.95f)
                reached = n + 1;
        }
        EXPECT_NEAR(reached, 0.025 * 44100.0, 2.0) << c.which;
    }
}

// A bypassed unit passes its input unchanged after its 80 ms fade and
// clears itself: after the bypass nothing of the earlier signal rings on.
TEST(EchoUnitStages, BypassedUnitIsAWireAfterEightyMsAndRestartsClear)
{
    EchoUnitRig rig;
    rig.unit.setHighCut(0.3f);
    rig.unit.setLowCut(0.2f);
    rig.unit.setPhaser(true);
    rig.unit.setChorus(true);
    rig.run(unitNoise(13230, 3));
    rig.unit.setBypass(true);
    const std::vector<float> input = unitNoise(8820, 4);
    const std::vector<float> out = rig.run(input);
    std::size_t wire = out.size();
    for (std::size_t n = out.size(); n-- > 0;) {
        if (out[n] != input[n])
            break;
        wire = n;
    }
    EXPECT_NEAR(static_cast<double>(wire), 0.08 * 44100.0 - 3.0, 1.0);

    rig.unit.setBypass(false);
    const std::vector<float> after = rig.run(std::vector<float>(8820, 0.0f));
    for (std::size_t n = 0; n < after.size(); ++n)
        ASSERT_LT(std::fabs(after[n]), 1e-9f) << n;
}

// An effect faded in from silence starts from a clear state: its first
// output carries nothing of what it processed before it was switched off
// (the cores' denormal guards leave less than -180 dB).
TEST(EchoUnitStages, EffectSwitchedOnFromSilenceStartsClear)
{
    EchoUnitRig rig;
    rig.unit.setHighCut(1.0f);
    rig.unit.setPhaser(true);
    rig.unit.setChorus(true);
    rig.run(unitNoise(8820, 5));
    // Switched off while loud: once their fades land the cores stop with
    // the noise in their lines.
    rig.unit.setPhaser(false);
    rig.unit.setChorus(false);
    rig.run(unitNoise(4410, 6));
    ASSERT_EQ(rig.unit.enableValue(EchoUnit::kPhaser), 0.0f);
    ASSERT_EQ(rig.unit.enableValue(EchoUnit::kChorusFlanger), 0.0f);
    rig.unit.setPhaser(true);
    rig.unit.setChorus(true);
    const std::vector<float> after = rig.run(std::vector<float>(4410, 0.0f));
    for (std::size_t n = 0; n < after.size(); ++n)
        ASSERT_LT(std::fabs(after[n]), 1e-9f) << n;
}

TEST(EchoUnitStages, FlangerAndChorusSetTheCoresModeAndTheSpreadGoesRightOnly)
{
    EchoUnitRig rig;
    rig.unit.setFlanger(true);
    EXPECT_EQ(rig.unit.chorusFlanger(0).getParameter(5), 0.0f);
    EXPECT_EQ(rig.unit.chorusFlanger(1).getParameter(5), 0.0f);
    rig.unit.setFlanger(false);
    rig.unit.setChorus(true);
    EXPECT_EQ(rig.unit.chorusFlanger(0).getParameter(5), 1.0f);
    EXPECT_EQ(rig.unit.chorusFlanger(1).getParameter(5), 1.0f);
    rig.unit.setChorusFlangerParameter(7, 0.6f);
    EXPECT_EQ(rig.unit.chorusFlanger(0).getParameter(7), 0.0f);
    EXPECT_EQ(rig.unit.chorusFlanger(1).getParameter(7), 0.6f);
    rig.unit.setChorusFlangerParameter(1, 0.4f);
    EXPECT_EQ(rig.unit.chorusFlanger(0).getParameter(1), 0.4f);
    EXPECT_EQ(rig.unit.chorusFlanger(1).getParameter(1), 0.4f);
    EXPECT_EQ(rig.unit.pitchDelayMs(), 0.0);
}
