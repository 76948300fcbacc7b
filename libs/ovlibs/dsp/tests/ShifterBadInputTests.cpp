// The three shifter cores, one table: bad values and indices through
// setParameter and getParameter, refused rates, a block of NaN or infinite
// samples, the dry path's timing at half mix, and a loud chord followed by
// silence. Nothing is read or written outside, and no NaN stays.

#include "ShifterRender.h"

#include "dsp/FreqShifter.h"
#include "dsp/MicroShifter.h"
#include "dsp/PitchShifter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace shifter_bad_input {

using Core = OV::FXPLUGIN::IDSPCore;
using shifter_test::Channels;

struct ShifterKind {
    const char* name;
    int32_t parameterCount;
    uint32_t mixIndex;
    std::unique_ptr<Core> (*make)();
};

const ShifterKind kShifterKinds[] = {
    {"PitchShifter", OV::DSP::PitchShifter::kParameterCount, 6,
     [] { return std::unique_ptr<Core>(new OV::DSP::PitchShifter()); }},
    {"MicroShifter", OV::DSP::MicroShifter::kParameterCount, 3,
     [] { return std::unique_ptr<Core>(new OV::DSP::MicroShifter()); }},
    {"FreqShifter", OV::DSP::FreqShifter::kParameterCount, 3,
     [] { return std::unique_ptr<Core>(new OV::DSP::FreqShifter()); }},
};

constexpr float kShifterNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kShifterInf = std::numeric_limits<float>::infinity();

// Every parameter at 0.5 (no shift, channels apart), then the mix.
std::unique_ptr<Core> PreparedShifter(const ShifterKind& kind, float rate, float mix)
{
    auto core = kind.make();
    core->init();
    for (uint32_t index = 0; index < static_cast<uint32_t>(kind.parameterCount); ++index)
        core->setParameter(index, 0.5f);
    core->setParameter(kind.mixIndex, mix);
    if (kind.make == kShifterKinds[1].make)
        core->setParameter(4, 1.0f);
    EXPECT_TRUE(core->setSampleRate(rate, core_test::kControlBlock));
    core->reset();
    core->resume();
    return core;
}

bool AllFinite(const Channels& c, size_t from, size_t to)
{
    for (const auto& channel : c)
        for (size_t i = from; i < to; ++i)
            if (!std::isfinite(channel[i]))
                return false;
    return true;
}

TEST(ShifterBadInput, EveryShifterRefusesWhatItCannotTakeAndStaysFinite)
{
    for (const ShifterKind& kind : kShifterKinds) {
        SCOPED_TRACE(kind.name);
        auto core = PreparedShifter(kind, 44100.0f, 0.7f);
        for (uint32_t index : {0u, 1u, 2u, 3u, 5u, 6u, 10u, 18u, 19u, 64u, 200u, 0xFFFFFFFFu})
            for (float value : {kShifterNaN, kShifterInf, -kShifterInf}) {
                const float before = core->getParameter(index);
                core->setParameter(index, value);
                EXPECT_EQ(core->getParameter(index), before) << index << " " << value;
            }
        // Out-of-range values are held to 0..1; unknown indices read 0.
        for (float value : {-5.0f, 7.0f, 1e30f}) {
            core->setParameter(0, value);
            EXPECT_EQ(core->getParameter(0), value < 0.0f ? 0.0f : 1.0f);
        }
        for (uint32_t index : {static_cast<uint32_t>(kind.parameterCount), 19u, 200u, 0xFFFFFFFFu})
            EXPECT_EQ(core->getParameter(index), 0.0f) << index;

        // NaN and infinite samples: finite again from the next block.
        Channels audio = shifter_test::StereoSine(440.0, 44100.0, 44100, 0.5f);
        for (size_t i = 1000; i < 1032; ++i) {
            audio[0][i] = kShifterNaN;
            audio[1][i] = i % 2 ? kShifterInf : -kShifterInf;
        }
        audio[0][5000] = 3e38f;
        audio[1][5001] = -3e38f;
        shifter_test::RenderInCalls(*core, audio, 32);
        EXPECT_TRUE(AllFinite(audio, 1032, 5000));
        EXPECT_TRUE(AllFinite(audio, 5032, audio[0].size()));

        for (float rate : {kShifterNaN, kShifterInf, 0.0f, -44100.0f, 999.0f, 2.0e6f})
            EXPECT_FALSE(kind.make()->setSampleRate(rate, core_test::kControlBlock)) << rate;
        EXPECT_FALSE(kind.make()->setSampleRate(44100.0f, 0));
        // A refused rate leaves the prepared core as it was.
        EXPECT_FALSE(core->setSampleRate(kShifterNaN, core_test::kControlBlock));
        Channels after = shifter_test::StereoSine(440.0, 44100.0, 4410, 0.5f);
        shifter_test::RenderInCalls(*core, after, 441);
        EXPECT_TRUE(AllFinite(after, 0, after[0].size()));

        // Rendered before any rate arrives: the input passes.
        auto unprepared = kind.make();
        unprepared->init();
        Channels raw = shifter_test::StereoSine(440.0, 44100.0, 100, 0.5f);
        const Channels input = raw;
        shifter_test::RenderInCalls(*unprepared, raw, 17);
        EXPECT_EQ(raw, input);
    }
}

// None of the shifters delays its dry path: at half mix half of an impulse
// leaves on the frame it came in, so the latency they have is 0. Without a
// shift the pitch shifter's wet path arrives on that frame too.
TEST(ShifterBadInput, TheDryPathLeavesOnTheFrameItCameIn)
{
    for (const ShifterKind& kind : kShifterKinds)
        for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
            SCOPED_TRACE(testing::Message() << kind.name << " at " << rate);
            auto core = PreparedShifter(kind, rate, 0.5f);
            if (kind.make == kShifterKinds[0].make) {
                // Triangle windows without overlap: the unshifted grains add to one.
                core->suspend();
                core->setParameter(9, 0.0f);
                core->setParameter(10, 0.0f);
                core->resume();
            }
            Channels audio(2, std::vector<float>(4096, 0.0f));
            audio[0][0] = audio[1][0] = 1.0f;
            shifter_test::RenderInCalls(*core, audio, 33);
            EXPECT_GE(audio[0][0], 0.5f - 1e-6f);
            if (kind.make == kShifterKinds[0].make) {
                EXPECT_NEAR(audio[0][0], 1.0f, 2e-3f);
                for (size_t i = 1; i < audio[0].size(); ++i)
                    ASSERT_LT(std::fabs(audio[0][i]), 0.01f) << i;
            }
        }
}

// A loud chord, then silence: within a second and a half every shifter's
// output is below -120 dB and stays there.
TEST(ShifterBadInput, AfterALoudChordSilenceComesOutSilent)
{
    for (const ShifterKind& kind : kShifterKinds) {
        SCOPED_TRACE(kind.name);
        auto core = PreparedShifter(kind, 44100.0f, 1.0f);
        if (kind.make == kShifterKinds[0].make)
            core->setParameter(0, 1.0f);
        Channels audio(2, std::vector<float>(44100 * 3, 0.0f));
        for (size_t i = 0; i < 44100; ++i)
            for (double hz : {261.63, 329.63, 392.0})
                for (auto& channel : audio)
                    channel[i] += 0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * double(i) / 44100.0));
        shifter_test::RenderInCalls(*core, audio, 441);
        float late = 0.0f;
        for (const auto& channel : audio)
            for (size_t i = 44100 * 5 / 2; i < channel.size(); ++i)
                late = std::max(late, std::fabs(channel[i]));
        EXPECT_LT(late, 1e-6f);
    }
}

} // namespace shifter_bad_input
