// The micro shifter through the host loop: its ring and crossfade at three
// rates, the fixed delay it is without detune, and the pitch each channel
// plays with it.

#include "ShifterRender.h"

#include "dsp/MicroShifter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

using OV::DSP::MicroShifter;
using shifter_test::Channels;

// No detune, no modulation, channels kept apart (width 0.5), fully wet at
// unity gain; `adjust` sets more before the rate arrives.
std::unique_ptr<MicroShifter> PreparedMicroShifter(float rate, const std::function<void(MicroShifter&)>& adjust = {})
{
    auto core = std::make_unique<MicroShifter>();
    core->init();
    for (uint32_t index : {0u, 1u, 2u})
        core->setParameter(index, 0.5f);
    core->setParameter(3, 1.0f);
    core->setParameter(4, 1.0f);
    core->setParameter(5, 0.0f);
    if (adjust)
        adjust(*core);
    EXPECT_TRUE(core->setSampleRate(rate, core_test::kControlBlock));
    core->reset();
    core->resume();
    return core;
}

// Without detune the read runs at the writer's speed half a ring behind it:
// an impulse comes out once, whole, at that delay (between two frames where
// the half ring is not whole), whatever the host's call lengths.
TEST(MicroShifter, WithoutDetuneItIsAFixedDelayOfHalfItsRing)
{
    struct Case {
        float rate;
        int32_t ring;
        int32_t crossfade;
        double delay;
    };
    for (const Case& c : {Case{44100.0f, 2205, 882, 1102.5}, Case{48000.0f, 2400, 960, 1200.0},
                          Case{96000.0f, 4800, 1920, 2400.0}}) {
        for (int32_t hostBlock : {1, 17, 33, 441}) {
            SCOPED_TRACE(testing::Message() << c.rate << " Hz, calls of " << hostBlock);
            auto core = PreparedMicroShifter(c.rate);
            EXPECT_EQ(core->bufferLength(), c.ring);
            EXPECT_EQ(core->crossfadeLength(), c.crossfade);
            Channels audio(2, std::vector<float>(static_cast<size_t>(c.ring) * 3, 0.0f));
            audio[0][100] = 1.0f;
            audio[1][200] = -1.0f;
            shifter_test::RenderInCalls(*core, audio, hostBlock);
            for (int32_t ch = 0; ch < 2; ++ch) {
                double sum = 0.0, moment = 0.0;
                for (size_t i = 0; i < audio[ch].size(); ++i) {
                    sum += audio[ch][i];
                    moment += static_cast<double>(i) * audio[ch][i];
                }
                const double sign = ch == 0 ? 1.0 : -1.0;
                EXPECT_NEAR(sum, sign, 1e-6);
                EXPECT_NEAR(moment / sum - (ch == 0 ? 100.0 : 200.0), c.delay, 1e-3);
            }
        }
    }
}

// A semitone of detune up on the left and down on the right: each channel
// plays its own pitch of a 440 Hz sine.
TEST(MicroShifter, EachChannelPlaysItsDetune)
{
    for (float rate : {44100.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        auto core = PreparedMicroShifter(rate, [](MicroShifter& m) {
            m.setParameter(0, 1.0f);
            m.setParameter(1, 0.0f);
        });
        Channels audio = shifter_test::StereoSine(440.0, rate, static_cast<int32_t>(rate * 1.5f), 0.5f);
        shifter_test::RenderInCalls(*core, audio, 441);
        const auto from = static_cast<size_t>(rate * 0.25f);
        const double expected[2] = {440.0 * std::pow(2.0, 1.0 / 12.0), 440.0 * std::pow(2.0, -1.0 / 12.0)};
        for (int32_t ch = 0; ch < 2; ++ch) {
            const shifter_test::Spectrum spectrum(audio[ch], rate, from, audio[ch].size());
            EXPECT_NEAR(spectrum.strongest(300.0, 600.0), expected[ch], 1.0) << ch;
            // The crossfade where the read meets the write costs about a decibel.
            EXPECT_NEAR(shifter_test::Decibels(spectrum.bandAmplitude(expected[ch], 15.0) / 0.5), -1.0, 1.0) << ch;
        }
    }
}

// The output gain, changed while fresh, is heard at once; after resume it
// glides over 40 ms of whole control blocks from the next block on. Dry
// only, constant input: the output is the gain.
TEST(MicroShifter, ChangesActAtOnceWhileFreshAndGlideAfterResume)
{
    for (float rate : {44100.0f, 96000.0f})
        for (bool fresh : {true, false}) {
            SCOPED_TRACE(testing::Message() << rate << (fresh ? " fresh" : " resumed"));
            auto core = PreparedMicroShifter(rate, [](MicroShifter& m) { m.setParameter(3, 0.0f); });
            const int32_t rampFrames =
                static_cast<int32_t>(std::trunc(rate * 0.04f / core_test::kControlBlock + 0.5f)) * core_test::kControlBlock;
            constexpr int32_t start = 64 * core_test::kControlBlock;
            Channels audio(2, std::vector<float>(static_cast<size_t>(start + rampFrames + 100), 1.0f));
            core_test::CoreHostLoop host;
            host.render(*core, audio, 0, start);
            if (fresh)
                core->suspend();
            core->setParameter(4, 0.5f);
            host.render(*core, audio, start, rampFrames + 100);
            const auto outAt = [&audio](int32_t frame) { return audio[1][start + frame]; };
            if (fresh) {
                EXPECT_FLOAT_EQ(outAt(0), 0.5f);
            } else {
                EXPECT_NEAR(outAt(0), 1.0f, 1e-3f);
                EXPECT_NEAR(outAt(rampFrames / 2 - 1), 0.75f, 1e-3f);
                EXPECT_GT(outAt(rampFrames - 2), 0.5f);
                EXPECT_FLOAT_EQ(outAt(rampFrames + 10), 0.5f);
            }
        }
}

} // namespace
