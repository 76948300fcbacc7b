// The instrument's effect returns: the 0.1 % level test that chooses between a
// ramp and a plain gain, the delay ring's write across its end, a return's
// pan glide heard through the host's render entry, and a one-channel
// instrument's returns scaled without a pan.

#include "engine/effects/BEffectCreation.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BMultiChannelProcessBuffer.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/processing/BChannelBuffer.h"
#include "engine/processing/tests/FixedLatencyEffect.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/renderdata/VoiceBufferOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace effect_returns_heard {

using engine_test::FixedLatencyEffect;
using sample_signals::Signal;

TEST(EffectReturnLevels, ALevelChangesBeyondATenthOfAPercentOrWhenItIsNotANumber)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float a, b;
        bool changed;
    };
    const Case cases[] = {
        {1.0f, 1.0005f, false}, {1.0f, 1.002f, true}, {0.0f, 0.0f, false},  {1.0005f, 1.0f, false},
        {0.5f, 0.4992f, true},  {0.0f, 1e-3f, true},  {1.0f, nan, true},    {nan, 1.0f, true},
        {-1.0f, 1.0f, false}, // magnitudes are compared
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LevelChanged(c.a, c.b), c.changed) << c.a << " vs " << c.b;
        // The render's gain stages ramp exactly when the levels changed.
        EXPECT_EQ(GainNeedsRamp(c.a, c.b), c.changed) << c.a << " vs " << c.b;
    }
}

void CreatePassingSend(BModuleSlot& slot, const BParFX&)
{
    slot.Create<FixedLatencyEffect>(GetGlobalEnginePool());
    if (auto* effect = static_cast<FixedLatencyEffect*>(slot.object))
        effect->SetLatencyFrames(0);
}

class EffectReturnsHeard : public engine_test::HostedGroupTest {
protected:
    // The group heard only through send slot 0, which passes it on.
    void MakeReturnOnly(float rate)
    {
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(rate, Open::kAtHostRate);
        AddZone(sample_signals::Constant(20000, 0.5f));
        BParFX* send = program_->sendEffects.ResetSlot(0);
        ASSERT_NE(send, nullptr);
        send->effectType = BParFX::kPhaser;
        RecreateSendEffects(*program_, true, false, false, -1);
        BParFX* levels = Group().insertEffects.ResetSlot(7);
        ASSERT_NE(levels, nullptr);
        levels->effectType = BParFX::kSendLevels;
        std::fill(std::begin(levels->sendLevels.values), std::end(levels->sendLevels.values), 0.0f);
        levels->sendLevels.values[0] = 1.0f;
        Group().RebuildModulation(true, true, false, true);
    }
};

TEST_F(EffectReturnsHeard, AReturnPannedFromLeftToRightTakes4800FramesAt48kHz)
{
    const BEffectCreator previous = SetEffectCreatorForTesting(BParFX::kPhaser, &CreatePassingSend);
    for (const uint32_t length : {17u, 441u}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeReturnOnly(48000.0f));
        program_->pan = -1.0f;
        NoteOn(0);
        Render(1000, length);
        // The glide starts with the next buffer.
        program_->pan = 1.0f;
        const Signal out = Render(6000, length);
        const float level = out[1][5999];
        ASSERT_GT(level, 0.1f);
        size_t leftShut = 0;
        while (leftShut < out[0].size() && out[0][leftShut] > level * 1e-5f)
            ++leftShut;
        EXPECT_NEAR(double(leftShut), 4800.0, 1.0);
        EXPECT_NEAR(out[0][3600], 0.5f * level, 1e-3f * level);
    }
    SetEffectCreatorForTesting(BParFX::kPhaser, previous);
}

// Level and pan of an instrument on one channel: the level scales the
// returns, the pan leaves them alone.
TEST_F(EffectReturnsHeard, AOneChannelInstrumentScalesItsReturnsWithoutPanning)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
    BProgramContainer& container = *rack_->GetRack()->GetSlot(0);
    program_->volume = 0.25f;
    program_->pan = 1.0f;
    std::vector<float> row(441, 0.8f);
    std::vector<float> ramp(441);
    BChannelBuffer mono{row.data(), 441, 1, 441};
    container.outputStarted = 0;
    container.ApplyOutputGainPan(mono, *program_, ramp.data(), 441, 44100.0f);
    for (const float x : row)
        ASSERT_FLOAT_EQ(x, 0.2f);
}

// A ring of the length for a 16-frame delay (1040 frames), read at 940: 100
// frames 50 ahead go 50 to the end and 50 to the start.
TEST_F(EffectReturnsHeard, AWriteAcrossTheEndOfTheDelayRingSplitsIntoTwoRuns)
{
    // The ring takes its samples from the engine pool the rack sets up.
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
    BMultiChannelDelayBuffer ring;
    ring.SetChannelCount(2);
    ring.SetLatency(16);
    ASSERT_EQ(ring.frames, 1040);
    ASSERT_TRUE(ring.IsUsable());
    ring.position = 940;
    std::vector<float> rows[2] = {std::vector<float>(100), std::vector<float>(100)};
    for (int32_t i = 0; i < 100; ++i) {
        rows[0][size_t(i)] = float(i + 1);
        rows[1][size_t(i)] = -float(i + 1);
    }
    const float* sources[2] = {rows[0].data(), rows[1].data()};
    for (const bool copy : {true, false}) {
        SCOPED_TRACE(copy ? "copied" : "added");
        ring.Write(sources, 50, 100, copy);
        const float times = copy ? 1.0f : 2.0f;
        for (int32_t c = 0; c < 2; ++c) {
            const float sign = c == 0 ? 1.0f : -1.0f;
            const float* channel = ring.GetChannel(c);
            for (int32_t i = 0; i < 50; ++i) {
                ASSERT_EQ(channel[990 + i], sign * times * float(i + 1)) << c << " at " << 990 + i;
                ASSERT_EQ(channel[i], sign * times * float(i + 51)) << c << " at " << i;
            }
            EXPECT_EQ(channel[50], 0.0f);
            EXPECT_EQ(channel[989], 0.0f);
        }
        EXPECT_GE(ring.validFrames, 150);
    }
}

} // namespace effect_returns_heard
