#include "engine/core/tests/EngineTestSupport.h"
#include "engine/units/BEffectBase.h"

#include "engine/units/BRenderThreadArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

class PlainEffect : public BEffectBase {
public:
    void ProcessBlock(BRenderThreadArea&, bool) override {}
};

// An effect with two input rows and its own output rows, and a render context
// whose scratch holds the wet signal: 1.0 on every channel.
struct StageFixture {
    explicit StageFixture(int32_t threads = 1)
        : area(new BRenderThreadArea()), in(2, std::vector<float>(1024, 0.5f)), out(16, std::vector<float>(1024, 0.0f))
    {
        for (auto& row : area->scratch)
            std::fill(std::begin(row), std::end(row), 1.0f);
        for (int32_t c = 0; c < 2; ++c)
            effect.SetInputBuffer(in[c].data(), c);
        for (int32_t c = 0; c < 16; ++c)
            effect.SetOutputBuffer(out[c].data(), c);
        for (int32_t t = 0; t < threads; ++t)
            effect.UseProcessBuffer(t, 2);
        // UseProcessBuffer pointed the rows at the process buffer; take ours back.
        for (int32_t c = 0; c < 2; ++c) {
            effect.SetInputBuffer(in[c].data(), c);
            effect.SetOutputBuffer(out[c].data(), c);
        }
    }
    void Render(int32_t frames, bool overwrite = true)
    {
        effect.DryStage(*area, frames, overwrite, false);
        effect.OutputStage(*area, frames, overwrite, false);
    }

    std::unique_ptr<BRenderThreadArea> area;
    std::vector<std::vector<float>> in, out;
    PlainEffect effect;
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

TEST_F(EffectBaseTest, ANewEffectOutputsExactlyItsWetSignal)
{
    StageFixture f;
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < 1024; ++i)
            f.area->scratch[c][i] = std::sin(0.01f * static_cast<float>(i + c));
    f.Render(1024);
    for (int32_t c = 0; c < 2; ++c)
        EXPECT_TRUE(std::equal(f.out[c].begin(), f.out[c].end(), f.area->scratch[c])) << c;
    EXPECT_EQ(f.effect.dryPresent, 0);
}

TEST_F(EffectBaseTest, TheReturnLevelRampsOncePerCallAlikeOnEveryChannel)
{
    StageFixture f;
    f.effect.SetOutputGain(0.0f);
    f.Render(1024);
    // 179/180 per sample: about 0.33 % of the step is left after a block, and
    // both channels went through the same levels.
    EXPECT_NEAR(f.effect.outputLevel, std::pow(179.0 / 180.0, 1024), 2e-5);
    EXPECT_NEAR(f.effect.outputLevel, 0.0033, 1e-4);
    EXPECT_EQ(f.out[0], f.out[1]);
    EXPECT_EQ(f.out[0][0], 1.0f);
    EXPECT_NEAR(f.out[0][1023], std::pow(179.0 / 180.0, 1023), 2e-5);
    // The ramp carries on in the next block instead of jumping.
    const float reached = f.effect.outputLevel;
    f.Render(16);
    EXPECT_EQ(f.out[0][0], reached);
    EXPECT_LT(f.effect.outputLevel, reached);

    // Within 0.1 % the target applies at once and the running level stays.
    StageFixture near;
    near.effect.outputLevel = 0.5f;
    near.effect.SetOutputGain(0.5004f);
    near.Render(8);
    EXPECT_EQ(near.out[1][7], 0.5004f);
    EXPECT_EQ(near.effect.outputLevel, 0.5f);

    // Without overwrite the stage adds to what the outputs hold.
    StageFixture adding;
    std::fill(adding.out[0].begin(), adding.out[0].end(), 0.25f);
    adding.Render(8, false);
    EXPECT_EQ(adding.out[0][3], 1.25f);
}

TEST_F(EffectBaseTest, TheDryPathSoundsOnlyWhileAudibleAndNeverOnASendEffect)
{
    constexpr float kBelow = 1.0f / 131072.0f;
    struct Case {
        const char* name;
        float target, current;
        bool sendEffect;
        bool dry;  // a dry signal reaches the output
    };
    for (const Case& c : {Case{"audible", 0.5f, 0.5f, false, true}, Case{"turned down", 0.0f, 0.5f, false, true},
                          Case{"turned up", 0.5f, 0.0f, false, true}, Case{"inaudible", kBelow, kBelow, false, false},
                          Case{"send effect", 1.0f, 1.0f, true, false}}) {
        StageFixture f;
        f.effect.dryLevelTarget = c.target;
        f.effect.dryLevel = c.current;
        f.effect.dryDisabled = c.sendEffect ? 1 : 0;
        f.effect.SetOutputGain(0.0f);
        f.effect.ResetSmoothing();
        f.effect.dryLevel = c.current;
        f.Render(64);
        const float expected = c.current * 0.5f;
        EXPECT_EQ(f.out[0][0], c.dry ? expected : 0.0f) << c.name;
        EXPECT_EQ(f.out[1][0], f.out[0][0]) << c.name;
        EXPECT_EQ(f.effect.dryPresent, c.dry ? 1 : 0) << c.name;
    }
    // A dry path that was on and falls inaudible leaves nothing behind.
    StageFixture f;
    f.effect.dryLevelTarget = 0.5f;
    f.effect.ResetSmoothing();
    f.Render(8);
    EXPECT_EQ(f.effect.dryPresent, 1);
    f.effect.dryLevelTarget = 0.0f;
    f.effect.dryLevel = 0.0f;
    f.Render(8);
    EXPECT_EQ(f.effect.dryPresent, 0);
    EXPECT_EQ(f.out[0][0], 1.0f);
}

TEST_F(EffectBaseTest, MoreOutputsThanInputsSkipTheMissingRows)
{
    StageFixture f;
    f.effect.SetInputChannelCount(2);
    f.effect.SetOutputChannelCount(6);
    f.effect.dryLevelTarget = 0.5f;
    f.effect.ResetSmoothing();
    f.effect.processBuffers[0].SetChannelCount(6);
    f.Render(32);
    EXPECT_EQ(f.out[1][5], 1.25f);
    EXPECT_EQ(f.out[5][5], 1.0f); // wet only: there is no input to carry dry
    f.effect.OutputStage(*f.area, 32, true, true);
    EXPECT_EQ(f.out[5][5], 1.0f);
}

TEST_F(EffectBaseTest, WithoutPoolMemoryTheStagesAndBusOperationsDoNothing)
{
    std::unique_ptr<BRenderThreadArea> area(new BRenderThreadArea());
    PlainEffect orphan;
    // What a pool that could not supply the arrays leaves.
    orphan.processBuffers.Free();
    orphan.delayBuffers.Free();
    EXPECT_EQ(orphan.processBuffers.GetCount(), 0);
    EXPECT_EQ(orphan.delayBuffers.GetCount(), 0);
    std::vector<float> row(64, 0.5f);
    orphan.SetInputBuffer(row.data(), 0);
    orphan.SetOutputBuffer(row.data(), 0);
    orphan.SetChannelCount(1);
    orphan.dryLevelTarget = 1.0f;
    orphan.ResetSmoothing();
    orphan.DryStage(*area, 64, true, false);
    orphan.OutputStage(*area, 64, true, false);
    EXPECT_EQ(row[0], 0.0f); // the area's scratch is silent: wet only, no dry
    orphan.AddToInputBus(*area, 10, 64);
    orphan.FeedSideChain(64);
    orphan.ReadSendInput(64);
    orphan.MergeProcessBuffers();
    orphan.ResizeDelayBuffers(100, nullptr);
    EXPECT_FALSE(orphan.IsSounding());
}

// A send effect on `threads` processing threads whose bus input is delayed by `delay`.
struct BusInputFixture {
    BusInputFixture(int32_t threads, int32_t delay) : stage(threads)
    {
        for (int32_t t = 0; t < threads; ++t) {
            areas.emplace_back(new BRenderThreadArea());
            areas.back()->threadIndex = t;
        }
        stage.effect.ResizeDelayBuffers(delay, nullptr);
    }
    // Thread t sends `value` on both channels for `frames` frames at `delay`.
    void Send(int32_t thread, float value, int32_t delay, int32_t frames)
    {
        for (int32_t c = 0; c < 2; ++c)
            std::fill(areas[thread]->sendChannels[c], areas[thread]->sendChannels[c] + frames, value);
        stage.effect.AddToInputBus(*areas[thread], delay, frames);
    }
    StageFixture stage;
    std::vector<std::unique_ptr<BRenderThreadArea>> areas;
};

TEST_F(EffectBaseTest, BusInputFromSeveralThreadsArrivesSummedItsDelayLater)
{
    SetThreads(3);
    constexpr int32_t kDelay = 40;
    BusInputFixture f(3, kDelay);
    PlainEffect& effect = f.stage.effect;
    ASSERT_EQ(effect.delayBuffers.GetCount(), 3);
    ASSERT_TRUE(effect.delayBuffers[2].IsUsable());
    EXPECT_EQ(effect.delayBuffers[2].frames, 1072);
    f.Send(0, 0.5f, kDelay, 32);
    f.Send(2, 0.25f, kDelay, 32);
    f.Send(1, 1.0f, kDelay + 8, 32);
    // Pending in the rings: sounding with the input flag clear.
    EXPECT_FALSE(effect.inputActive);
    EXPECT_TRUE(effect.IsSounding());
    std::vector<float> heard;
    for (int32_t block = 0; block < 3; ++block) {
        effect.ReadSendInput(32);
        heard.insert(heard.end(), f.stage.in[1].begin(), f.stage.in[1].begin() + 32);
    }
    EXPECT_EQ(heard[kDelay - 1], 0.0f);
    EXPECT_EQ(heard[kDelay], 0.75f);
    EXPECT_EQ(heard[kDelay + 8], 1.75f);
    EXPECT_EQ(heard[kDelay + 31], 1.75f);
    EXPECT_EQ(heard[kDelay + 32], 1.0f);
    EXPECT_EQ(heard[kDelay + 40], 0.0f);
    EXPECT_FALSE(effect.IsSounding());

    // The side-chain form reads into process buffer 0 and marks the frames valid.
    f.Send(1, 0.5f, 0, 16);
    effect.FeedSideChain(16);
    EXPECT_EQ(effect.processBuffers[0].GetChannel(1)[15], 0.5f);
    EXPECT_EQ(effect.processBuffers[0].validFrames, 16);
}

TEST_F(EffectBaseTest, TheGuardAndTheRingSizeRuleKeepTheBusInputSafe)
{
    SetThreads(2);
    BusInputFixture f(2, 100);
    PlainEffect& effect = f.stage.effect;
    float* const ring = effect.delayBuffers[1].samples;
    ASSERT_NE(ring, nullptr);
    // The same shape keeps the ring; a negative delay leaves no ring at all.
    effect.ResizeDelayBuffers(110, nullptr);
    EXPECT_EQ(effect.delayBuffers[1].samples, ring);
    effect.SetChannelCount(3);
    effect.ResizeDelayBuffers(110, nullptr);
    EXPECT_EQ(effect.delayBuffers[1].channels, 3);
    effect.ResizeDelayBuffers(-20, nullptr);
    EXPECT_EQ(effect.delayBuffers[0].frames, 0);
    f.Send(0, 1.0f, 0, 32);
    EXPECT_FALSE(effect.IsSounding());

    effect.SetChannelCount(2);
    effect.ResizeDelayBuffers(100, nullptr);
    effect.suspended = 1;
    f.Send(0, 1.0f, 0, 32);
    EXPECT_EQ(effect.delayBuffers[0].validFrames, 0);
    effect.suspended = 0;
    f.Send(0, 1.0f, 0, 32);
    effect.suspended = 1;
    std::fill(f.stage.in[0].begin(), f.stage.in[0].end(), -1.0f);
    effect.ReadSendInput(32);
    effect.FeedSideChain(32);
    EXPECT_EQ(f.stage.in[0][0], -1.0f);
    EXPECT_EQ(effect.delayBuffers[0].validFrames, 32);
    EXPECT_FALSE(effect.IsSounding());
    effect.suspended = 0;
    EXPECT_TRUE(effect.IsSounding());
}

TEST_F(EffectBaseTest, ProcessBuffersOfOtherThreadsMergeIntoTheFirst)
{
    SetThreads(3);
    StageFixture f(3);
    PlainEffect& effect = f.effect;
    for (int32_t t = 0; t < 3; ++t)
        for (int32_t c = 0; c < 2; ++c)
            std::fill_n(effect.processBuffers[t].GetChannel(c), 1024, 1.0f + static_cast<float>(t));
    effect.processBuffers[0].validFrames = 8;
    effect.processBuffers[1].validFrames = 20;
    effect.processBuffers[2].validFrames = 0; // holds nothing for this block
    effect.MergeProcessBuffers();
    // Added where the first held this block's frames, copied past them.
    const float* row = effect.processBuffers[0].GetChannel(1);
    EXPECT_EQ(row[7], 3.0f);
    EXPECT_EQ(row[8], 2.0f);
    EXPECT_EQ(row[19], 2.0f);
    EXPECT_EQ(row[20], 1.0f);
    EXPECT_EQ(effect.processBuffers[0].validFrames, 20);
    EXPECT_EQ(effect.processBuffers[1].validFrames, 0);
}

} // namespace
