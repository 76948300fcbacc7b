// The legacy reverb run as a chain runs it: the settings its values give,
// its line lengths at every rate the engine takes, the width stage, the tail
// and what bad values and input do.

#include "engine/effects/EffectTransfer.h"
#include "engine/effects/reverbs/BEffectReverb.h"
#include "engine/effects/tests/CoreTestSupport.h"
#include "engine/parblocks/BParFX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace legacy_reverb_test {

using Signal = std::vector<std::vector<float>>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::unique_ptr<BEffectReverb> MadeReverb(float rate, float size, float colour, float stereo, float predelayMs = 25.0f)
{
    auto effect = std::make_unique<BEffectReverb>();
    effect->SetValue(rate);
    BParFXReverb block;
    block.values[BParFXReverb::PreDelay] = predelayMs;
    block.values[BParFXReverb::Size] = size;
    block.values[BParFXReverb::Color] = colour;
    block.values[BParFXReverb::Stereo] = stereo;
    block.values[BParFXReverb::Damping] = 0.5f;
    effect->ApplyTransfer(effect_transfer::LegacyReverbValuesOf(block, rate));
    effect->SetInputActive(true);
    return effect;
}

TEST(LegacyReverbEffect, ItsValuesGiveTheCombSettings)
{
    auto full = MadeReverb(44100.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(full->CombFeedback(), 0.95f);
    EXPECT_FLOAT_EQ(full->CombDamping(), 1.0f);
    EXPECT_FLOAT_EQ(full->Width(), 1.0f);
    auto none = MadeReverb(44100.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(none->CombFeedback(), 0.65f);
    EXPECT_FLOAT_EQ(none->CombDamping(), 0.65f);
    EXPECT_FLOAT_EQ(none->Width(), 0.5f);
}

// Every line of all sixteen channels keeps its length in frames at every
// rate, also where the longest (comb 8 of channel 15, 44.49 ms) needs more
// than 8192 frames; also after a rate change.
TEST(LegacyReverbEffect, EveryLineKeepsItsLengthAtEveryRate)
{
    for (const float rate : {22050.0f, 44100.0f, 96000.0f, 192000.0f, 384000.0f}) {
        auto direct = MadeReverb(44100.0f, 0.5f, 0.5f, 0.5f);
        direct->SetValueDirect(rate);
        for (BEffectReverb* effect : {MadeReverb(rate, 0.5f, 0.5f, 0.5f).release(), direct.release()}) {
            std::unique_ptr<BEffectReverb> owned(effect);
            for (int32_t k = 0; k < 16; ++k)
                for (int32_t l = 0; l < BEffectReverb::kLines; ++l) {
                    const double ms = k * BEffectReverb::kChannelSpreadMs + BEffectReverb::kLineMs[l];
                    ASSERT_EQ(effect->LineFrames(l, k), int32_t(std::trunc(ms * rate * 0.001)))
                        << "line " << l << " channel " << k << " at " << rate;
                }
            EXPECT_EQ(effect->PredelayFrames(), std::min(int32_t(std::trunc(25.0 * rate * 0.001)), 8191)) << rate;
        }
    }
}

// "Stereo" 0 feeds both reverberators the mono mix: one side alone, the
// other side alone and both at half sound alike; at 1 they differ.
TEST(LegacyReverbEffect, StereoZeroFeedsBothChannelsTheSameMix)
{
    const auto heard = [](float stereo, float left, float right) {
        auto effect = MadeReverb(44100.0f, 0.8f, 0.5f, stereo, 0.0f);
        Signal signal(2, std::vector<float>(6000, 0.0f));
        signal[0][0] = left;
        signal[1][0] = right;
        core_test::RunInPlace(*effect, signal, 441);
        return signal;
    };
    const Signal leftOnly = heard(0.0f, 1.0f, 0.0f);
    const Signal rightOnly = heard(0.0f, 0.0f, 1.0f);
    const Signal both = heard(0.0f, 0.5f, 0.5f);
    EXPECT_GT(*std::max_element(leftOnly[1].begin(), leftOnly[1].end()), 1e-4f);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 6000; ++i) {
            ASSERT_NEAR(leftOnly[c][i], rightOnly[c][i], 1e-7f) << c << " " << i;
            ASSERT_NEAR(leftOnly[c][i], both[c][i], 1e-7f) << c << " " << i;
        }
    EXPECT_NE(heard(1.0f, 1.0f, 0.0f), heard(1.0f, 0.0f, 1.0f));
}

// An impulse rings out: the tail stops counting as sounding within seconds
// and what is left is silence.
TEST(LegacyReverbEffect, TheTailEndsAfterTheRingDiesAway)
{
    auto effect = MadeReverb(44100.0f, 0.75f, 0.5f, 0.8f);
    Signal signal(2, std::vector<float>(44100 * 4, 0.0f));
    signal[0][0] = signal[1][0] = 1.0f;
    core_test::RunInPlace(*effect, signal, 441);
    EXPECT_FALSE(effect->IsSounding());
    EXPECT_LT(std::fabs(signal[0].back()), 1e-4f);
}

TEST(LegacyReverbEffect, BadValuesAndInputLeaveItFinite)
{
    for (const float v : {kNaN, kInf, -kInf, -1.0f, 1.0e30f}) {
        auto effect = MadeReverb(44100.0f, v, v, v, v);
        EXPECT_LE(effect->CombFeedback(), 0.95f);
        EXPECT_GE(effect->PredelayFrames(), 0);
        EXPECT_LT(effect->PredelayFrames(), 8192);
        Signal signal(2, std::vector<float>(3000, 0.0f));
        signal[0][0] = signal[1][0] = 1.0f;
        core_test::RunInPlace(*effect, signal, 100);
        for (const auto& channel : signal)
            for (const float x : channel)
                ASSERT_TRUE(std::isfinite(x)) << v;
    }
    for (const int32_t channels : {0, 1, 3, 16}) {
        auto effect = MadeReverb(44100.0f, 1.0f, 1.0f, 0.5f);
        Signal signal(size_t(channels), std::vector<float>(600, 0.5f));
        for (auto& channel : signal) {
            channel[3] = kNaN;
            channel[5] = kInf;
        }
        core_test::RunInPlace(*effect, signal, 100);
        for (auto& channel : signal)
            std::fill(channel.begin(), channel.end(), 0.0f);
        core_test::RunInPlace(*effect, signal, 100);
        for (const auto& channel : signal)
            for (const float x : channel)
                ASSERT_TRUE(std::isfinite(x)) << channels;
    }
}

} // namespace legacy_reverb_test
