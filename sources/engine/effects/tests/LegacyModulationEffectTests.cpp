// The engine's chorus, flanger and phaser run as a chain runs them (in place,
// in blocks, through the output stage): where an impulse comes out of the
// taps, what the stored delays and depths are for any values the effect is
// given, how long the tail counts as sounding, the phaser's all-pass
// coefficient, channel parity, and what bad values and input do.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/effects/BEffectChorus.h"
#include "engine/effects/BEffectCreation.h"
#include "engine/effects/EffectTransfer.h"
#include "engine/effects/BEffectFlanger.h"
#include "engine/effects/BEffectPhaser.h"
#include "engine/effects/tests/CoreTestSupport.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BModuleSlot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace legacy_modulation_test {

using Signal = std::vector<std::vector<float>>;
using effect_transfer::LegacyChorusValues;
using effect_transfer::LegacyFlangerValues;
using effect_transfer::LegacyPhaserValues;

constexpr float kRates[] = {44100.0f, 48000.0f, 96000.0f};
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

template <class Effect>
std::unique_ptr<Effect> Prepared(float rate)
{
    auto effect = std::make_unique<Effect>();
    effect->SetValue(rate);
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

Signal Noise(int32_t channels, int32_t frames, uint32_t seed)
{
    Signal out(size_t(channels), std::vector<float>(size_t(frames), 0.0f));
    for (auto& channel : out)
        for (float& x : channel) {
            seed = seed * 1664525u + 1013904223u;
            x = 0.5f * (float(seed >> 8) / 8388608.0f - 1.0f);
        }
    return out;
}

LegacyChorusValues ChorusValues(int32_t delayFrames, float depthFrames, float speedHz = 0.85f, float phase = 0.2125f)
{
    LegacyChorusValues v;
    v.delayFrames = delayFrames;
    v.depthFrames = depthFrames;
    v.speedHz = speedHz;
    v.phase = phase;
    return v;
}

LegacyFlangerValues FlangerValues(int32_t delayFrames, float depthFrames, float feedback, float speedHz = 0.5f)
{
    LegacyFlangerValues v;
    v.delayFrames = delayFrames;
    v.depthFrames = depthFrames;
    v.feedback = feedback;
    v.speedHz = speedHz;
    v.phase = 0.0625f;
    return v;
}

// Frames of the largest magnitude in `channel` from `first` on.
size_t Loudest(const std::vector<float>& channel, size_t first, size_t last)
{
    size_t at = first;
    for (size_t i = first; i < last; ++i)
        if (std::fabs(channel[i]) > std::fabs(channel[at]))
            at = i;
    return at;
}

// At depth 0 an impulse leaves tap B after B + 1 frames and tap A after
// A + 1, each through the 0.95 one-pole, at every rate and block length.
TEST(LegacyChorus, AtDepthZeroTheTapsSitAtAPlusOneAndBPlusOne)
{
    for (const float rate : kRates)
        for (const int32_t block : {1, 17, 441}) {
            auto chorus = Prepared<BEffectChorus>(rate);
            const auto tapA = static_cast<int32_t>(0.02f * rate);
            chorus->ApplyTransfer(ChorusValues(tapA, 0.0f));
            ASSERT_EQ(chorus->TapBDelay(), tapA >> 1);
            Signal x = Impulse(2, 2 * tapA + 64);
            core_test::RunInPlace(*chorus, x, block);
            const auto b = size_t(chorus->TapBDelay() + 1);
            const auto a = size_t(tapA + 1);
            for (const auto& channel : x) {
                for (size_t i = 0; i < b; ++i)
                    ASSERT_EQ(channel[i], 0.0f) << rate << " frame " << i;
                EXPECT_FLOAT_EQ(channel[b], 0.95f) << rate;
                EXPECT_FLOAT_EQ(channel[b + 1], 0.95f * 0.05f) << rate;
                EXPECT_EQ(Loudest(channel, b + 2, channel.size()), a) << rate << " block " << block;
                EXPECT_NEAR(channel[a], 0.95f, 1e-6f) << rate;
            }
        }
}

// The class holds delays and depths to what its line gives, whatever it is
// handed: a delay of 4096 or more is 4096 with a depth of at most 4095, and
// a delay of 0 leaves no room to sweep.
TEST(LegacyModulation, DelaysAndDepthsAreHeldToTheLine)
{
    struct Case {
        int32_t delay;
        float depth;
        int32_t storedDelay;
        double storedDepth;
    } cases[] = {
        {4096, 1e6f, 4096, 4095.0}, {9000, 5000.0f, 4096, 4095.0}, {0, 5.0f, 0, 0.0},
        {-7, 3.0f, 0, 0.0},         {48, 47.5f, 48, 47.5},         {48, 48.0f, 48, 47.0},
        {882, kNaN, 882, 0.0},      {882, -kInf, 882, 0.0},        {882, kInf, 882, 881.0},
    };
    for (const Case& c : cases) {
        auto chorus = Prepared<BEffectChorus>(44100.0f);
        chorus->ApplyTransfer(ChorusValues(c.delay, c.depth));
        EXPECT_EQ(chorus->TapADelay(), c.storedDelay) << c.delay;
        EXPECT_EQ(chorus->Depth(), c.storedDepth) << c.delay << " " << c.depth;
        auto flanger = Prepared<BEffectFlanger>(44100.0f);
        flanger->ApplyTransfer(FlangerValues(c.delay, c.depth, 0.5f));
        EXPECT_EQ(flanger->Delay(), c.storedDelay) << c.delay;
        EXPECT_EQ(flanger->Depth(), c.storedDepth) << c.delay << " " << c.depth;

        // Swept as far as it goes, the read never reaches past what is stored.
        Signal x = Noise(2, 9000, 5u);
        core_test::RunInPlace(*flanger, x, 441);
        for (const float v : x[0])
            ASSERT_TRUE(std::isfinite(v)) << c.delay;
    }
}

// Armed with no input, a chorus or flanger sounds for 4095 frames after the
// arming position and then stops, at any block length.
TEST(LegacyModulation, TheTailSoundsForALineLessOneAfterArming)
{
    for (const int32_t block : {1, 17, 441})
        for (const bool flanging : {false, true}) {
            std::unique_ptr<BEffectMod> effect;
            if (flanging)
                effect = Prepared<BEffectFlanger>(44100.0f);
            else
                effect = Prepared<BEffectChorus>(44100.0f);
            // Some frames first, so that the arming position is not 0.
            Signal before(2, std::vector<float>(100));
            core_test::RunInPlace(*effect, before, block);
            effect->SetInputActive(true);
            effect->SetInputActive(false);
            int32_t sounding = 0;
            auto context = core_test::MakeRenderContext();
            auto buffers = std::make_unique<core_test::BlockBuffers>();
            while (effect->IsSounding() && sounding < 10000) {
                buffers->WireInPlace(*effect, 2, block);
                effect->ProcessBlock(*context, true);
                sounding += block;
            }
            // Frame 4095 after the arming position, the 4096th, ends it.
            EXPECT_GT(sounding, 4095) << "block " << block;
            EXPECT_LE(sounding - block, 4095) << "block " << block;
            if (block == 1) {
                EXPECT_EQ(sounding, 4096) << "the last frame counted ends the tail";
            }
        }
}

// The phaser's coefficient at depth 0 is 0.98083335 / 1.0191667 whatever
// the rate or speed: the first wet sample of an impulse is that to the
// fourth, and the whole response is four such all-passes.
TEST(LegacyPhaser, AtDepthZeroTheCoefficientIsTheSameAtEveryRate)
{
    const float a = 0.98083335f / 1.0191667f;
    EXPECT_EQ(BEffectPhaser::Coefficient(0.0f), a);
    for (const float rate : kRates)
        for (const float speed : {0.1f, 0.6f, 9.0f}) {
            auto phaser = Prepared<BEffectPhaser>(rate);
            LegacyPhaserValues v;
            v.depth = 0.0f;
            v.speedHz = speed;
            v.phase = 0.125f;
            phaser->ApplyTransfer(v);
            Signal x = Impulse(2, 512);
            core_test::RunInPlace(*phaser, x, 33);
            EXPECT_EQ(x[0][0], a * (a * (a * a))) << rate;
            // (a - z^-1) / (1 - a z^-1), four times, evaluated by recursion.
            double stage[4][2] = {};
            for (size_t n = 0; n < x[0].size(); ++n) {
                double sample = n == 0 ? 1.0 : 0.0;
                for (auto& s : stage) {
                    const double y = a * (sample + s[1]) - s[0];
                    s[0] = sample;
                    s[1] = y;
                    sample = y;
                }
                ASSERT_NEAR(x[0][n], sample, 2e-5) << rate << " frame " << n;
                ASSERT_EQ(x[1][n], x[0][n]);
            }
        }
}

// Channels of equal parity run identical modulation; channels 0 and 1
// differ by the phase offset. Three channels, the same noise in each.
TEST(LegacyModulation, ChannelsOfEqualParitySweepAlike)
{
    auto chorus = Prepared<BEffectChorus>(44100.0f);
    chorus->ApplyTransfer(ChorusValues(882, 40.0f, 3.0f, 0.25f));
    auto flanger = Prepared<BEffectFlanger>(44100.0f);
    flanger->ApplyTransfer(FlangerValues(66, 40.0f, 0.5f, 3.0f));
    auto phaser = Prepared<BEffectPhaser>(44100.0f);
    LegacyPhaserValues v;
    v.depth = 1.0f;
    v.speedHz = 3.0f;
    v.phase = 0.25f;
    v.feedback = 0.5f;
    phaser->ApplyTransfer(v);
    for (BEffectBase* effect : std::initializer_list<BEffectBase*>{chorus.get(), flanger.get(), phaser.get()}) {
        Signal x = Noise(1, 20000, 9u);
        x.push_back(x[0]);
        x.push_back(x[0]);
        core_test::RunInPlace(*effect, x, 17);
        EXPECT_EQ(x[2], x[0]);
        double difference = 0.0;
        for (size_t i = 0; i < x[0].size(); ++i)
            difference = std::max(difference, double(std::fabs(x[1][i] - x[0][i])));
        EXPECT_GT(difference, 0.01);
    }
}

// No channels: nothing is read or written, nothing sounds.
TEST(LegacyModulation, NoChannelsRenderNothing)
{
    auto chorus = Prepared<BEffectChorus>(44100.0f);
    auto flanger = Prepared<BEffectFlanger>(44100.0f);
    auto phaser = Prepared<BEffectPhaser>(44100.0f);
    for (BEffectBase* effect : std::initializer_list<BEffectBase*>{chorus.get(), flanger.get(), phaser.get()}) {
        Signal none;
        effect->SetChannelCount(0);
        effect->SetInputActive(true);
        core_test::RunInPlace(*effect, none, 441);
        effect->SetInputActive(false);
        EXPECT_FALSE(effect->IsSounding());
    }
}

// Values no knob gives and input that is not finite: what comes out stays
// finite and bounded, and a non-finite block is forgotten by the next one.
TEST(LegacyModulation, BadValuesAndInputLeaveTheOutputFinite)
{
    const float bad[] = {kNaN, kInf, -kInf, -5.0f, 1e30f};
    for (const float value : bad) {
        auto chorus = Prepared<BEffectChorus>(44100.0f);
        chorus->ApplyTransfer(ChorusValues(882, value, value, value));
        auto flanger = Prepared<BEffectFlanger>(44100.0f);
        flanger->ApplyTransfer(FlangerValues(66, value, value, value));
        EXPECT_LE(flanger->Feedback(), BEffectFlanger::kMostFeedback);
        auto phaser = Prepared<BEffectPhaser>(44100.0f);
        LegacyPhaserValues v;
        v.depth = value;
        v.speedHz = value;
        v.phase = value;
        v.feedback = value;
        phaser->ApplyTransfer(v);
        EXPECT_LE(phaser->Feedback(), BEffectPhaser::kMostFeedback);
        EXPECT_LE(phaser->Depth(), 1.0f);
        for (BEffectBase* effect : std::initializer_list<BEffectBase*>{chorus.get(), flanger.get(), phaser.get()}) {
            Signal x = Noise(2, 2048, 3u);
            for (int32_t i = 441; i < 882; ++i)
                x[0][size_t(i)] = x[1][size_t(i)] = (i % 3 == 0) ? kNaN : (i % 3 == 1 ? kInf : -kInf);
            core_test::RunInPlace(*effect, x, 441);
            for (const auto& channel : x)
                for (size_t i = 882; i < channel.size(); ++i)
                    ASSERT_TRUE(std::isfinite(channel[i]) && std::fabs(channel[i]) < 100.0f)
                        << value << " frame " << i << " " << channel[i];
        }
    }
}

// A synced speed at a tempo of 0, below 0 or not a number, through each
// kind's row: the sweep stands or runs at a finite rate, the output stays finite.
TEST(LegacyModulation, SyncedSpeedsAtBadTemposLeaveTheOutputFinite)
{
    for (const float tempo : {0.0f, -120.0f, kNaN, kInf}) {
        auto chorus = Prepared<BEffectChorus>(44100.0f);
        auto flanger = Prepared<BEffectFlanger>(44100.0f);
        auto phaser = Prepared<BEffectPhaser>(44100.0f);
        BEffectBase* effects[] = {chorus.get(), flanger.get(), phaser.get()};
        const int32_t types[] = {BParFX::kChorus, BParFX::kFlanger, BParFX::kPhaser};
        for (int32_t i = 0; i < 3; ++i) {
            BParFX block;
            block.SetDefaults();
            block.effectType = types[i];
            block.chorus.speedSync.synced = block.flanger.speedSync.synced = block.phaser.speedSync.synced = true;
            effect_transfer::TransferContext context;
            context.sampleRate = 44100.0f;
            context.tempo = tempo;
            effect_transfer::ApplyEffectBlock(block, context, *effects[i]);
            Signal x = Noise(2, 4096, 11u);
            core_test::RunInPlace(*effects[i], x, 441);
            for (const float v : x[1])
                ASSERT_TRUE(std::isfinite(v)) << types[i] << " at tempo " << tempo;
        }
        EXPECT_TRUE(std::isfinite(chorus->Oscillator(0).k) && std::isfinite(phaser->Oscillator(1).k)) << tempo;
    }
}

// The upward crossings of an oscillator's sweep two cycles apart, in frames.
int32_t FramesPerCycle(BQuadratureLfo sweep, int32_t most)
{
    int32_t first = -1;
    float previous = sweep.s;
    for (int32_t n = 0; n < most; ++n) {
        sweep.Step();
        if (previous < 0.0f && sweep.s >= 0.0f) {
            if (first >= 0)
                return n - first;
            first = n;
        }
        previous = sweep.s;
    }
    return -1;
}

// A rate change keeps the sweep's rate in Hz, whether it keeps the running
// state (SetValueDirect, the buses) or resets (SetValue, the outputs): the
// oscillators' period, counted in frames, scales with the rate.
TEST(LegacyModulation, ARateChangeKeepsTheSweepRateInHertz)
{
    for (const float rate : kRates)
        for (const bool reset : {false, true}) {
            auto flanger = Prepared<BEffectFlanger>(44100.0f);
            flanger->ApplyTransfer(FlangerValues(66, 30.0f, 0.0f, 2.0f));
            auto phaser = Prepared<BEffectPhaser>(44100.0f);
            LegacyPhaserValues v;
            v.speedHz = 2.0f;
            phaser->ApplyTransfer(v);
            for (BEffectBase* effect : std::initializer_list<BEffectBase*>{flanger.get(), phaser.get()}) {
                if (reset)
                    effect->SetValue(rate);
                else
                    effect->SetValueDirect(rate);
            }
            const auto most = int32_t(rate * 2.0f);
            EXPECT_NEAR(FramesPerCycle(flanger->Oscillator(0), most), rate / 2.0, 1.0) << rate << " reset " << reset;
            EXPECT_NEAR(FramesPerCycle(phaser->Oscillator(1), most), rate / 2.0, 1.0) << rate << " reset " << reset;
        }
}

using LegacyModulationCreation = EngineTest;

// Types 37 to 39 are made in a bus, a send chain and an output, and in no
// group insert.
TEST_F(LegacyModulationCreation, BusesSendsAndOutputsMakeThem)
{
    using Create = void (*)(BModuleSlot&, const BParFX&);
    const Create makers[] = {&CreateBusEffect, &CreateSendEffect, &CreateOutputEffect, &CreateGroupInsertEffect};
    for (const int32_t type : {BParFX::kPhaser, BParFX::kFlanger, BParFX::kChorus})
        for (const Create make : makers) {
            BParFX block;
            block.SetDefaults();
            block.effectType = type;
            BModuleSlot slot;
            make(slot, block);
            BSoundObj* made = slot.object;
            if (make == &CreateGroupInsertEffect) {
                EXPECT_EQ(made, nullptr) << type;
                continue;
            }
            ASSERT_NE(made, nullptr) << type;
            const bool right = type == BParFX::kPhaser    ? dynamic_cast<BEffectPhaser*>(made) != nullptr
                               : type == BParFX::kFlanger ? dynamic_cast<BEffectFlanger*>(made) != nullptr
                                                          : dynamic_cast<BEffectChorus*>(made) != nullptr;
            EXPECT_TRUE(right) << type;
        }
}

} // namespace legacy_modulation_test
