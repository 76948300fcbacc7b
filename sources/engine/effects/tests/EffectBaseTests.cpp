#include "engine/core/tests/EngineTestSupport.h"
#include "engine/effects/BEffectBase.h"

#include <gtest/gtest.h>

namespace {

class PlainEffect : public BEffectBase {
public:
    void ProcessBlock(BRenderThreadArea&, bool) override {}
};

using EffectBaseTest = EngineTest;

TEST_F(EffectBaseTest, CopyStateHandsOverLevelsOncePerParameterChange)
{
    struct Case {
        bool changed, sounding;
        float level;  // the copy's running output level afterwards
    };
    // The copy runs at 0.8; the holder's target moved to 0.25.
    for (const Case& c : {Case{true, false, 0.25f}, Case{true, true, 0.8f}, Case{false, false, 0.8f}}) {
        PlainEffect holder, copy;
        holder.SetOutputGain(0.25f);
        holder.dryLevelTarget = 0.5f;
        holder.routingIndex = 3;
        holder.disabled = 1;
        holder.parametersChanged = c.changed ? 1 : 0;
        copy.outputLevel = 0.8f;
        copy.dryLevel = 0.8f;
        copy.inputActive = c.sounding ? 1 : 0;
        copy.CopyState(holder);
        EXPECT_EQ(copy.outputLevelTarget, 0.25f);
        EXPECT_EQ(copy.dryLevelTarget, 0.5f);
        EXPECT_EQ(copy.routingIndex, 3);
        EXPECT_EQ(copy.disabled, 1);
        EXPECT_EQ(copy.outputLevel, c.level) << c.changed << c.sounding;
        EXPECT_EQ(copy.dryLevel, c.level == 0.25f ? 0.5f : 0.8f);
        EXPECT_EQ(holder.parametersChanged, 0);
    }
}

TEST_F(EffectBaseTest, TheSampleRateResetsAndProcessBuffersServeInPlace)
{
    SetThreads(3);
    PlainEffect effect;
    EXPECT_EQ(effect.outputLevel, 1.0f);
    EXPECT_EQ(effect.dryLevel, 0.0f);
    effect.SetOutputGain(0.5f);
    effect.inputActive = 1;
    effect.controlCountdown = 7;
    effect.SetValue(48000.0f);
    EXPECT_EQ(effect.rate, 48000.0f);
    EXPECT_EQ(effect.outputLevel, 0.5f);
    EXPECT_EQ(effect.resetFlag, 1);
    EXPECT_EQ(effect.inputActive, 0);
    EXPECT_EQ(effect.controlCountdown, 0);

    ASSERT_EQ(effect.processBuffers.GetCount(), 3);
    for (int32_t t = 0; t < 3; ++t)
        effect.UseProcessBuffer(t, 2);
    // An engine thread beyond the count the settings gave at construction.
    effect.UseProcessBuffer(4, 2);
    ASSERT_EQ(effect.processBuffers.GetCount(), 5);
    EXPECT_EQ(effect.processBuffers[4].frames, BEffectBase::kProcessFrames);
    for (int32_t c = 0; c < 2; ++c) {
        EXPECT_NE(effect.inputs[c], nullptr);
        EXPECT_EQ(effect.inputs[c], effect.processBuffers[0].GetChannel(c));
        EXPECT_EQ(effect.outputs[c], effect.inputs[c]);
    }
    EXPECT_EQ(effect.inputs[2], nullptr);
}

} // namespace
