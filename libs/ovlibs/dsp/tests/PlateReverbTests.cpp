// The plate reverb core through the host loop: its mix law, the width
// stage, the pre-delay's least frame, the tail it reports, the middle band's
// decay time against its size at three rates, room for its taps and lines at
// every rate, the tone sections a clear keeps, and what bad values and input do.

#include "CoreHostLoop.h"
#include "testing/DecayTime.h"

#include "dsp/PlateReverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using OV::DSP::PlateReverb;
using PlateChannels = std::vector<std::vector<float>>;

constexpr float kPlateNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kPlateInf = std::numeric_limits<float>::infinity();

struct PlateRig {
    explicit PlateRig(float rate, int32_t inputs = 2, int32_t outputs = 2) : rate(rate)
    {
        plate->setNumInputs(inputs);
        plate->setNumOutputs(outputs);
        plate->init();
        plate->setSampleRate(rate, core_test::kControlBlock);
        plate->reset();
    }
    void Set(uint32_t index, float value) { plate->setParameter(index, value); }
    void Start() { plate->resume(); }
    PlateChannels Run(PlateChannels channels, int32_t block = 441)
    {
        const auto frames = int32_t(channels[0].size());
        for (int32_t at = 0; at < frames; at += block)
            loop.render(*plate, channels, at, std::min(block, frames - at));
        return channels;
    }

    float rate;
    std::unique_ptr<PlateReverb> plate = std::make_unique<PlateReverb>();
    core_test::CoreHostLoop loop;
};

PlateChannels PlateImpulse(int32_t channels, size_t frames, float level = 1.0f)
{
    PlateChannels out(size_t(channels), std::vector<float>(frames, 0.0f));
    for (auto& channel : out)
        channel[0] = level;
    return out;
}

PlateChannels PlateNoise(int32_t channels, size_t frames)
{
    PlateChannels out(size_t(channels), std::vector<float>(frames, 0.0f));
    uint32_t seed = 777u;
    for (auto& channel : out)
        for (float& x : channel) {
            seed = seed * 1664525u + 1013904223u;
            x = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 24);
        }
    return out;
}

int32_t FirstAbove(const std::vector<float>& channel, float level)
{
    for (size_t i = 0; i < channel.size(); ++i)
        if (std::fabs(channel[i]) > level)
            return int32_t(i);
    return -1;
}

// Mix 0 is the dry signal through the width matrix at -6 dB: each side
// twice at width 1, the two sides summed by 0.7071 at width 0. Mix 1 is the
// wet signal alone, in proportion to the wet gain.
TEST(PlateReverbCore, TheMixTakesTheDryAndTheWetByTheirScales)
{
    const PlateChannels noise = PlateNoise(2, 4000);
    for (const float width : {1.0f, 0.0f}) {
        PlateRig rig(44100.0f);
        rig.Set(PlateReverb::kMix, 0.0f);
        rig.Set(PlateReverb::kWidth, width);
        rig.Start();
        const PlateChannels out = rig.Run(noise);
        for (size_t i = 0; i < 4000; ++i) {
            const float left = noise[0][i], right = noise[1][i];
            const float dry = width == 1.0f ? 2.0f * left : std::numbers::sqrt2_v<float> * (left + right);
            ASSERT_NEAR(out[0][i], PlateReverb::kDryScale * dry, 2e-6f) << "width " << width << " frame " << i;
        }
    }
    PlateChannels wet[2];
    for (const int32_t g : {0, 1}) {
        PlateRig rig(44100.0f);
        rig.Set(PlateReverb::kMix, 1.0f);
        rig.Set(PlateReverb::kWetGain, g == 0 ? 1.0f : 0.5f);
        rig.Start();
        wet[g] = rig.Run(PlateImpulse(2, 8000));
    }
    EXPECT_EQ(wet[0][0][0], 0.0f);
    EXPECT_GT(*std::max_element(wet[0][0].begin(), wet[0][0].end()), 1e-4f);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 8000; ++i)
            ASSERT_FLOAT_EQ(wet[1][c][i], 0.5f * wet[0][c][i]) << c << " " << i;
}

// Three outputs at width 0 hear the mean of their lines alike.
TEST(PlateReverbCore, ThreeOutputsAtWidthZeroAreEqual)
{
    PlateRig rig(44100.0f, 3, 3);
    rig.Set(PlateReverb::kMix, 1.0f);
    rig.Set(PlateReverb::kWidth, 0.0f);
    rig.Start();
    const PlateChannels out = rig.Run(PlateNoise(3, 6000));
    EXPECT_GT(*std::max_element(out[0].begin(), out[0].end()), 1e-4f);
    for (size_t i = 0; i < 6000; ++i) {
        ASSERT_EQ(out[1][i], out[0][i]) << i;
        ASSERT_EQ(out[2][i], out[0][i]) << i;
    }
}

// A pre-delay of 0 ms still holds the wet signal one frame: 100 ms later
// it arrives 4410 - 1 frames later than at 0 ms.
TEST(PlateReverbCore, APredelayOfNothingStillDelaysByOneFrame)
{
    int32_t arrival[2] = {};
    for (const int32_t k : {0, 1}) {
        PlateRig rig(44100.0f);
        rig.Set(PlateReverb::kMix, 1.0f);
        rig.Set(PlateReverb::kPredelay, k == 0 ? 0.0f : 0.4f);
        rig.Start();
        arrival[k] = FirstAbove(rig.Run(PlateImpulse(2, 8000))[0], 1e-9f);
        ASSERT_GT(arrival[k], 0);
    }
    EXPECT_EQ(arrival[1] - arrival[0], 4410 - 1);
}

// requestStop reports (6.4 size + 0.556 + pre-delay) seconds of frames, and
// the core runs exactly that many.
TEST(PlateReverbCore, TheTailRunsExactlyAsLongAsItReports)
{
    struct Case {
        float rate, size, predelay;
    } cases[] = {{44100.0f, 1.0f, 0.0f}, {48000.0f, 1.0f, 0.4f}, {96000.0f, 0.25f, 1.0f}};
    for (const Case& c : cases) {
        PlateRig rig(c.rate);
        rig.Set(PlateReverb::kSize, c.size);
        rig.Set(PlateReverb::kPredelay, c.predelay);
        rig.Start();
        const int32_t tail = rig.plate->requestStop();
        const double expected = (6.4 * c.size + 0.556 + 0.25 * c.predelay) * c.rate;
        EXPECT_NEAR(tail, expected, 1.0) << c.rate;
        PlateChannels silence(2, std::vector<float>(size_t(tail - 1), 0.0f));
        rig.Run(silence, 1000);
        EXPECT_TRUE(rig.plate->isRunning()) << c.rate;
        PlateChannels one(2, std::vector<float>(1, 0.0f));
        rig.Run(one);
        EXPECT_FALSE(rig.plate->isRunning()) << c.rate;
    }
    PlateRig rig(44100.0f);
    rig.Start();
    rig.plate->suspend();
    EXPECT_FALSE(rig.plate->isRunning());
}

// The energy decay of the middle band (a band-pass at the geometric middle
// of the crossovers, about 2.9 kHz at size 1 and 3.8 kHz at size 0) falls
// 60 dB in 2993 size + 1007 ms at every size, small ones too.
TEST(PlateReverbCore, TheMiddleBandDecaysInItsTimeAtEveryRate)
{
    for (const float rate : {44100.0f, 48000.0f, 96000.0f})
        for (const float size : {0.0f, 0.1f, 0.25f, 0.5f, 1.0f}) {
            PlateRig rig(rate);
            rig.Set(PlateReverb::kMix, 1.0f);
            rig.Set(PlateReverb::kSize, size);
            rig.Start();
            const double expectedMs = 2993.0 * size + 1007.0;
            const PlateChannels out = rig.Run(PlateImpulse(2, size_t(rate * expectedMs * 0.0011) + 4000), 1024);
            // A band-pass biquad at the middle, Q 2 (RBJ); treble at its default 0.5.
            const double middleHz = std::sqrt((757.0 * (1.0 - size) + 968.0) * (4851.0 * 0.5 + 6000.0));
            const double w = 2.0 * std::numbers::pi * middleHz / rate;
            const double alpha = std::sin(w) / 4.0;
            const double a0 = 1.0 + alpha;
            const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
            std::vector<double> power(out[0].size(), 0.0);
            // Two such sections in a row, so the longer low band leaks little in.
            for (size_t c = 0; c < 2; ++c) {
                double x1[2] = {}, x2[2] = {}, y1[2] = {}, y2[2] = {};
                for (size_t i = 0; i < out[c].size(); ++i) {
                    double y = out[c][i];
                    for (int k = 0; k < 2; ++k) {
                        const double x = y;
                        y = b0 * x + b2 * x2[k] - a1 * y1[k] - a2 * y2[k];
                        x2[k] = x1[k];
                        x1[k] = x;
                        y2[k] = y1[k];
                        y1[k] = y;
                    }
                    power[i] += y * y;
                }
            }
            const double measured = 1000.0 * testing_support::SchroederDecaySeconds(power, rate);
            EXPECT_NEAR(measured / expectedMs, 1.0, 0.1) << "size " << size << " at " << rate << ": " << measured << " ms";
        }
}

// Every rate the engine takes keeps the longest tap inside the input ring
// and the longest line inside its buffer, and renders finite.
TEST(PlateReverbCore, EveryRateKeepsItsTapsAndLinesInside)
{
    for (const float rate : {22050.0f, 44100.0f, 96000.0f, 192000.0f, 360000.0f, 384000.0f}) {
        PlateRig rig(rate);
        EXPECT_LT(rig.plate->LongestTapFrames(), rig.plate->RingCapacity()) << rate;
        EXPECT_LT(rig.plate->LongestLineFrames(), rig.plate->LineCapacity()) << rate;
        rig.Set(PlateReverb::kMix, 1.0f);
        rig.Set(PlateReverb::kPredelay, 1.0f);
        rig.Start();
        const PlateChannels out = rig.Run(PlateNoise(2, 4000));
        for (const auto& channel : out)
            for (const float x : channel)
                ASSERT_TRUE(std::isfinite(x)) << rate;
    }
}

// Clearing the state keeps the designed tone: a cleared core sounds as a
// fresh one with the same values.
TEST(PlateReverbCore, ClearingKeepsTheDesignedToneSections)
{
    PlateRig cleared(44100.0f);
    cleared.Set(PlateReverb::kBass, 0.0f);
    cleared.Set(PlateReverb::kTreble, 1.0f);
    cleared.Set(PlateReverb::kMix, 1.0f);
    cleared.Start();
    float before[4][3];
    for (int32_t k = 0; k < 4; ++k)
        std::copy_n(cleared.plate->ToneSection(k), 3, before[k]);
    cleared.Run(PlateNoise(2, 3000));
    cleared.plate->reset();
    for (int32_t k = 0; k < 4; ++k)
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(cleared.plate->ToneSection(k)[i], before[k][i]) << "section " << k;
    PlateRig fresh(44100.0f);
    fresh.Set(PlateReverb::kBass, 0.0f);
    fresh.Set(PlateReverb::kTreble, 1.0f);
    fresh.Set(PlateReverb::kMix, 1.0f);
    fresh.Start();
    EXPECT_EQ(cleared.Run(PlateImpulse(2, 5000)), fresh.Run(PlateImpulse(2, 5000)));
}

// Bad values and input: refused or clamped, indices beyond the table read 0,
// counts held to what the buffers give, finite again after a bad block.
TEST(PlateReverbCore, BadValuesAndInputLeaveItFinite)
{
    PlateRig rig(44100.0f);
    for (const float v : {kPlateNaN, kPlateInf, -kPlateInf, -3.0f, 7.0f})
        for (uint32_t index = 0; index < 20; ++index)
            rig.Set(index, v);
    for (uint32_t index = 0; index < 200; ++index) {
        const float v = rig.plate->getParameter(index);
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << index;
        if (index >= PlateReverb::kParameterCount) {
            EXPECT_EQ(v, 0.0f);
        }
    }
    rig.plate->setNumOutputs(40);
    EXPECT_LE(rig.plate->getNumOutputs(), PlateReverb::kMaxOutputs);
    for (const auto& [inputs, outputs] : {std::pair{0, 0}, {1, 3}, {2, 16}, {16, 16}, {3, 2}}) {
        PlateRig counted(44100.0f, inputs, outputs);
        counted.Set(PlateReverb::kMix, 0.5f);
        counted.Start();
        PlateChannels signal = PlateNoise(16, 600);
        for (auto& channel : signal) {
            channel[10] = kPlateNaN;
            channel[11] = kPlateInf;
        }
        signal = counted.Run(signal, 100);
        for (auto& channel : signal)
            std::fill(channel.begin(), channel.end(), 0.0f);
        signal = counted.Run(signal, 100);
        for (int32_t c = 0; c < outputs; ++c)
            for (const float x : signal[size_t(c)])
                ASSERT_TRUE(std::isfinite(x)) << inputs << " in, " << outputs << " out";
    }
}

} // namespace
