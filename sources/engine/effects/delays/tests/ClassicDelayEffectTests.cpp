// The classic delay run as a chain runs it (in place, in blocks, through the
// output stage): where and how loud the echoes come, the longest distance,
// the cross-feedback of a stereo pair, how long the tail counts as sounding
// and what bad values and input do.

#include "engine/effects/EffectTransfer.h"
#include "engine/effects/delays/BEffectDelay.h"
#include "engine/effects/tests/CoreTestSupport.h"
#include "engine/parblocks/BParFX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace classic_delay_test {

using Signal = std::vector<std::vector<float>>;

constexpr float kRate = 44100.0f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Settings {
    float ms = 100.0f;
    float feedback = 0.5f;
    float damping = 0.0f;
    float pan = 0.0f;
};

std::unique_ptr<BEffectDelay> MadeDelay(const Settings& s, float rate = kRate)
{
    auto effect = std::make_unique<BEffectDelay>();
    effect->SetValue(rate);
    BParFXDelay block;
    block.values[BParFXDelay::Time] = s.ms;
    block.values[BParFXDelay::Feedback] = s.feedback;
    block.values[BParFXDelay::Damping] = s.damping;
    block.values[BParFXDelay::Pan] = s.pan;
    effect->ApplyTransfer(effect_transfer::LegacyDelayValuesOf(block, rate, 120.0f));
    effect->SetInputActive(true);
    return effect;
}

Signal Impulse(int32_t channels, int32_t frames)
{
    Signal out(size_t(channels), std::vector<float>(size_t(frames), 0.0f));
    for (auto& channel : out)
        channel[0] = 1.0f;
    return out;
}

// The first frame above 2^-20, or -1.
int32_t FirstHeard(const std::vector<float>& channel)
{
    for (size_t i = 0; i < channel.size(); ++i)
        if (std::fabs(channel[i]) > 1.0e-6f)
            return int32_t(i);
    return -1;
}

// The first echo of an impulse: distance + 1 frames late, at the feedback's
// level times the damping filter's first step; no feedback, no echo. A time
// of a whole line or more is held one frame short of it.
TEST(ClassicDelayEffect, TheFirstEchoComesAtDistancePlusOneWithTheFeedbacksLevel)
{
    struct Case {
        Settings settings;
        int32_t arrival;  // -1: silence
        float level;
    } cases[] = {
        {{100.0f, 0.5f, 0.0f}, 4411, 0.98f * 0.5f},
        {{100.0f, 0.5f, 1.0f}, 4411, 0.98f * 0.5f * 0.3f},
        {{100.0f, 0.5f, 0.5f}, 4411, 0.98f * 0.5f * 0.65f},
        {{0.0f, 1.0f, 0.0f}, 1, 0.98f},
        {{100.0f, 0.0f, 0.0f}, -1, 0.0f},
        {{6000.0f, 0.5f, 0.0f}, 262144, 0.98f * 0.5f},
        {{60000.0f, 0.5f, 0.0f}, 262144, 0.98f * 0.5f},
    };
    for (const Case& c : cases)
        for (const int32_t channels : {1, 2, 3}) {
            auto effect = MadeDelay(c.settings);
            const int32_t frames = c.arrival > 10000 ? 262200 : 9000;
            Signal signal = Impulse(channels, frames);
            core_test::RunInPlace(*effect, signal, 441);
            for (int32_t ch = 0; ch < channels; ++ch) {
                const std::vector<float>& heard = signal[size_t(ch)];
                EXPECT_EQ(FirstHeard(heard), c.arrival) << c.settings.ms << " ms, " << channels << " channels";
                if (c.arrival > 0) {
                    EXPECT_FLOAT_EQ(heard[size_t(c.arrival)], c.level) << c.settings.ms << " ms, " << channels;
                }
            }
        }
}

// Damping 0 repeats the delayed sample itself; damping 1 smooths with 0.3.
TEST(ClassicDelayEffect, DampingSetsTheFiltersWeight)
{
    EXPECT_FLOAT_EQ(MadeDelay({100.0f, 0.5f, 0.0f})->DampingCoefficient(), 1.0f);
    EXPECT_FLOAT_EQ(MadeDelay({100.0f, 0.5f, 1.0f})->DampingCoefficient(), 0.3f);
}

// At full pan a stereo pair's echoes alternate: left, right, left; at pan 0
// each channel echoes by itself. With one or three channels pan does nothing.
TEST(ClassicDelayEffect, CrossFeedbackAlternatesTheEchoesOfAStereoPairOnly)
{
    const int32_t period = 4411;
    {
        auto effect = MadeDelay({100.0f, 0.8f, 0.0f, 1.0f});
        Signal signal = Impulse(2, 4 * period + 10);
        core_test::RunInPlace(*effect, signal, 441);
        for (int32_t k = 1; k <= 4; ++k) {
            const auto at = size_t(k * period);
            const bool left = (k & 1) != 0;
            EXPECT_GT(std::fabs(signal[left ? 0 : 1][at]), 0.1f) << "echo " << k;
            EXPECT_EQ(signal[left ? 1 : 0][at], 0.0f) << "echo " << k;
        }
    }
    {
        auto effect = MadeDelay({100.0f, 0.8f, 0.0f, 0.0f});
        Signal signal = Impulse(2, 2 * period + 10);
        core_test::RunInPlace(*effect, signal, 441);
        for (const size_t at : {size_t(period), size_t(2 * period)})
            for (size_t ch = 0; ch < 2; ++ch)
                EXPECT_GT(std::fabs(signal[ch][at]), 0.1f) << "frame " << at;
    }
    for (const int32_t channels : {1, 3}) {
        Signal panned = Impulse(channels, 3 * period);
        Signal plain = panned;
        core_test::RunInPlace(*MadeDelay({100.0f, 0.8f, 0.0f, 1.0f}), panned, 441);
        core_test::RunInPlace(*MadeDelay({100.0f, 0.8f, 0.0f, 0.0f}), plain, 441);
        EXPECT_EQ(panned, plain) << channels << " channels";
    }
}

// Armed on silent input, the tail sounds until a whole line has been read:
// 262143 frames.
TEST(ClassicDelayEffect, TheTailOfSilentInputSoundsForAWholeLine)
{
    auto effect = MadeDelay({100.0f, 0.5f});
    Signal silence(2, std::vector<float>(262143, 0.0f));
    core_test::RunInPlace(*effect, silence, 441);
    EXPECT_TRUE(effect->IsSounding());
    Signal one(2, std::vector<float>(1, 0.0f));
    core_test::RunInPlace(*effect, one, 1);
    EXPECT_FALSE(effect->IsSounding());
}

// A rate change keeps the delay in milliseconds but never beyond the line:
// 5800 ms at 44.1 kHz is 255780 frames, which 96 kHz would double.
TEST(ClassicDelayEffect, ARateChangeKeepsTheTimeWithinTheLine)
{
    struct Case {
        float ms;
        int32_t from;
        float to;
        int32_t distance;
    } cases[] = {{100.0f, 4410, 96000.0f, 9600}, {100.0f, 4410, 22050.0f, 2205}, {5800.0f, 255780, 96000.0f, 262143}};
    for (const Case& c : cases) {
        auto effect = MadeDelay({c.ms, 0.5f});
        EXPECT_EQ(effect->Distance(), c.from);
        effect->SetValueDirect(c.to);
        EXPECT_EQ(effect->Distance(), c.distance) << c.ms << " ms at " << c.to;
    }
}

// Bad values and input: nothing outside the line, nothing that stays
// unbounded, finite again from the next block.
TEST(ClassicDelayEffect, BadValuesAndInputLeaveItFiniteAndInTheLine)
{
    const float values[] = {kNaN, kInf, -kInf, -1.0f, 1.0e30f};
    for (const float v : values) {
        auto effect = MadeDelay({v, v, v, v});
        EXPECT_GE(effect->Distance(), 0);
        EXPECT_LE(effect->Distance(), BEffectDelay::kLineMask);
        EXPECT_TRUE(std::isfinite(effect->Feedback()) && effect->Feedback() <= 0.98f);
        EXPECT_TRUE(std::isfinite(effect->DampingCoefficient()));
        EXPECT_TRUE(std::isfinite(effect->Pan()));
        Signal signal = Impulse(2, 2000);
        core_test::RunInPlace(*effect, signal, 100);
        for (const auto& channel : signal)
            for (const float x : channel)
                ASSERT_TRUE(std::isfinite(x)) << v;
    }
    for (const int32_t channels : {0, 1, 2, 3, 16}) {
        for (const float rate : {22050.0f, 384000.0f}) {
            auto effect = MadeDelay({1.0f, 0.9f}, rate);
            Signal signal(size_t(channels), std::vector<float>(600, 1.0f));
            for (auto& channel : signal) {
                channel[3] = kNaN;
                channel[5] = kInf;
                channel[7] = -kInf;
            }
            core_test::RunInPlace(*effect, signal, 100);
            for (auto& channel : signal)
                std::fill(channel.begin(), channel.end(), 0.0f);
            core_test::RunInPlace(*effect, signal, 100);
            for (const auto& channel : signal)
                for (const float x : channel)
                    ASSERT_TRUE(std::isfinite(x)) << channels << " channels at " << rate;
        }
    }
}

} // namespace classic_delay_test
