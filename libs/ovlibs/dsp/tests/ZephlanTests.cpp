// The Zephlan flanger core through the host loop: the comb lines' tuning as
// heard, the latency it reports against an impulse, the wet scale of its
// modes, its ramps and its answers to bad input.

#include "ModulatedDelayProbe.h"
#include "dsp/Zephlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

namespace {

using ov::fxweave::dsp::Zephlan;
using namespace core_test;

// A flanger reduced to its first comb line: no sweep, full wet.
std::unique_ptr<Zephlan> CombLine(float rate, float pitch, float feedback)
{
    auto core = std::make_unique<Zephlan>();
    PrepareSuspended(*core, rate);
    core->setParameter(Zephlan::Pitch, pitch);
    core->setParameter(Zephlan::Feedback, feedback);
    core->setParameter(Zephlan::Mix, 1.0f);
    core->resume();
    return core;
}

struct TuningCase {
    float rate;
    float pitch;
    double hz;
};

// Two flangers made one after the other do not sweep in step.
TEST(ZephlanTests, EachInstanceStartsItsSweepAtItsOwnPhase)
{
    std::set<double> phases;
    for (int32_t i = 0; i < 8; ++i) {
        const auto core = std::make_unique<Zephlan>();
        EXPECT_GE(core->lfoPhase(), 0.0);
        EXPECT_LT(core->lfoPhase(), 1.0);
        phases.insert(core->lfoPhase());
    }
    EXPECT_GT(phases.size(), 1u);
}

TEST(ZephlanTests, PitchTunesTheFirstCombLineAsHeard)
{
    const TuningCase cases[] = {
        {44100.0f, 0.0f, 16.3516}, {44100.0f, 0.5f, 261.6256}, {44100.0f, 1.0f, 4186.009},
        {96000.0f, 0.0f, 16.3516}, {96000.0f, 1.0f, 4186.009}, {48000.0f, 0.75f, 1046.502},
    };
    for (const TuningCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, pitch " << c.pitch);
        auto core = CombLine(c.rate, c.pitch, 0.9f);
        EXPECT_NEAR(core->tuningHz(), c.hz, c.hz * 1e-5);
        // Line 0 runs at ratio 1: its delay is one period of the tuning, less the loop's own samples.
        const auto frames = static_cast<int32_t>(c.pitch == 0.0f ? 4 * c.rate : c.rate / 2);
        const auto out = RenderStereo(*core, Impulse(frames, 0), 441)[0];
        EXPECT_NEAR(StrongestFrequency(out, c.rate, 0.85 * c.hz, 1.15 * c.hz), c.hz, c.hz * 0.005);
    }
}

TEST(ZephlanTests, PitchZeroIsSixtyOneMillisecondsAndNoLineBelowThreeSamples)
{
    auto core = CombLine(44100.0f, 0.0f, 0.0f);
    // At 44.1 kHz the lines run at 88.2 kHz.
    EXPECT_NEAR((core->lineDelaySamples(0) + 2.0) / 88200.0, 0.0612, 0.0001);
    // "Octave" puts line 3 eight times higher: at the top pitch its delay would be negative.
    core->suspend();
    core->setParameter(Zephlan::Chord, 18.0f / 24.0f);
    for (float pitch = 0.0f; pitch <= 1.0f; pitch += 0.125f) {
        core->setParameter(Zephlan::Pitch, pitch);
        for (int32_t k = 0; k < Zephlan::kLines; ++k)
            EXPECT_GE(core->lineDelaySamples(k), 3.0) << pitch << " line " << k;
    }
    EXPECT_EQ(core->lineDelaySamples(3), 3.0);
}

TEST(ZephlanTests, ReportedLatencyIsTheImpulseDelayAtHalfMix)
{
    for (const float rate : {44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f}) {
        SCOPED_TRACE(rate);
        auto core = std::make_unique<Zephlan>();
        PrepareSuspended(*core, rate);
        // The lowest pitch keeps the comb's first echo 61 ms away from the direct sound.
        core->setParameter(Zephlan::Mix, 0.5f);
        core->resume();
        const int32_t at = 200;
        const auto out = RenderStereo(*core, Impulse(4096, at), 33)[0];
        const auto peak = static_cast<int32_t>(PeakIndex(out, 0, 1500));
        EXPECT_EQ(peak - at, core->getLatency());
        // 88.2 and 96 kHz run as they come.
        if (rate == 88200.0f || rate == 96000.0f) {
            EXPECT_EQ(core->getLatency(), 0);
        }
    }
}

TEST(ZephlanTests, ThruZeroWithPositivePolarityHalvesTheWetScale)
{
    struct Case {
        float mode;
        float invert;
        double scale;
    };
    const Case cases[] = {{0.0f, 0.0f, 0.5}, {0.5f, 0.0f, 0.25}, {0.5f, 1.0f, 0.5}, {1.0f, 0.0f, 0.5}};
    for (const Case& c : cases) {
        auto core = std::make_unique<Zephlan>();
        PrepareSuspended(*core, 44100.0f);
        core->setParameter(Zephlan::Mode, c.mode);
        core->setParameter(Zephlan::Invert, c.invert);
        EXPECT_EQ(core->wetScale(), c.scale) << c.mode << " " << c.invert;
    }
}

TEST(ZephlanTests, ValuesWhileSuspendedApplyAtOnceAndAfterResumeGlideFifteenMilliseconds)
{
    constexpr float kRate = 44100.0f;
    const auto delayAt = [](float pitch) {
        auto core = std::make_unique<Zephlan>();
        PrepareSuspended(*core, kRate);
        core->setParameter(Zephlan::Pitch, pitch);
        return core->lineDelaySamples(0);
    };
    const double low = delayAt(0.25f);
    const double high = delayAt(0.75f);
    auto core = std::make_unique<Zephlan>();
    PrepareSuspended(*core, kRate);
    core->setParameter(Zephlan::Pitch, 0.25f);
    EXPECT_EQ(core->lineDelaySamples(0), low);
    core->resume();
    std::vector<std::vector<float>> channels(2, std::vector<float>(2048, 0.0f));
    CoreHostLoop host;
    host.render(*core, channels, 0, 32);
    core->setParameter(Zephlan::Pitch, 0.75f);
    EXPECT_EQ(core->lineDelaySamples(0), low);
    // 15 ms at 88.2 kHz in blocks of 64: 21 control blocks, 672 host frames.
    host.render(*core, channels, 32, 32 * 10);
    EXPECT_LT(core->lineDelaySamples(0), low);
    EXPECT_GT(core->lineDelaySamples(0), high);
    host.render(*core, channels, 32 * 11, 32 * 21 + 1);
    EXPECT_EQ(core->lineDelaySamples(0), high);
}

} // namespace
