// The step modulator tick by tick: its stepping, wrap and hold, the phase
// moved back by a sample offset, the modulated rate and step values, what a
// state copy carries, and its creation and parameter transfer from a block.

#include "ModulationTestSupport.h"

#include "engine/modulation/BArp32Step.h"
#include "engine/modulation/BStepModCreation.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BModuleSlot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace step_modulator_test {

using modulation_test::PoolTest;
using StepModulator = PoolTest;

// A step modulator whose step k holds 10 k, so an output names its step.
// At control rate 2, 1 Hz is an increment of exactly 0.5.
BArp32Step* MakeNumbered(BModuleSlot& slot, int32_t steps, float controlRate = 2.0f, float hz = 1.0f)
{
    CreateStepModulator(slot, 0, 1);
    auto* step = dynamic_cast<BArp32Step*>(slot.object);
    if (step == nullptr)
        return nullptr;
    step->SetValue(controlRate);
    step->SetStepCount(steps);
    for (int32_t k = 0; k < BArp32Step::kMaxSteps; ++k)
        step->SetStep(k, 10.0f * float(k));
    step->SetFrequency(hz);
    return step;
}

std::vector<float> RenderRuns(BArp32Step& step, std::initializer_list<int32_t> runs)
{
    std::vector<float> out;
    for (int32_t n : runs) {
        std::vector<float> run(size_t(n), -1.0f);
        step.Render(run.data(), n);
        out.insert(out.end(), run.begin(), run.end());
    }
    return out;
}

TEST_F(StepModulator, StepsAtItsIncrementAndLoopsOrHoldsItsLastStep)
{
    struct Case {
        const char* what;
        int32_t steps;
        float hz;  // at control rate 2
        bool oneShot;
        std::vector<float> expected;  // step numbers, 16 ticks
        double endPhase;
    };
    const Case cases[] = {
        {"four steps at 0.5, looping", 4, 1.0f, false, {0, 0, 1, 1, 2, 2, 3, 3, 0, 0, 1, 1, 2, 2, 3, 3}, 0.0},
        {"four steps at 0.5, one shot", 4, 1.0f, true, {0, 0, 1, 1, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, 3.0},
        {"three steps at 0.75", 3, 1.5f, false, {0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2}, 0.0},
        {"one step", 1, 1.0f, false, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BModuleSlot slot;
        BArp32Step* step = MakeNumbered(slot, c.steps, 2.0f, c.hz);
        ASSERT_NE(step, nullptr);
        step->SetOneShot(c.oneShot ? 1 : 0);
        // Runs of several lengths: no run boundary shows in the sequence.
        const std::vector<float> out = RenderRuns(*step, {1, 7, 3, 5});
        ASSERT_EQ(out.size(), c.expected.size());
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(out[i], 10.0f * c.expected[i]) << "tick " << i;
        BModPhase phase;
        step->GetPhase(phase);
        EXPECT_EQ(phase.value, c.endPhase);
        if (c.oneShot) {
            // Held: the increment is gone and later runs repeat the last step.
            EXPECT_EQ(step->increment, 0.0);
            for (float v : RenderRuns(*step, {9}))
                EXPECT_EQ(v, 30.0f);
        }
    }
}

// Ticks that nothing rendered (a shared sequence between notes) move it on
// as far as rendering them would have.
TEST_F(StepModulator, RunningOnOverUnrenderedTicksLandsWhereRenderingThemWould)
{
    for (const bool oneShot : {false, true}) {
        for (const uint32_t ticks : {1u, 3u, 8u, 13u, 1001u}) {
            SCOPED_TRACE(ticks);
            BModuleSlot rendered;
            BModuleSlot skipped;
            BArp32Step* a = MakeNumbered(rendered, 4, 2.0f, 1.0f);
            BArp32Step* b = MakeNumbered(skipped, 4, 2.0f, 1.0f);
            ASSERT_NE(a, nullptr);
            ASSERT_NE(b, nullptr);
            a->SetOneShot(oneShot ? 1 : 0);
            b->SetOneShot(oneShot ? 1 : 0);
            std::vector<float> scratch(ticks);
            a->Render(scratch.data(), int32_t(ticks));
            b->SyncToTime(ticks);
            EXPECT_EQ(RenderRuns(*b, {8}), RenderRuns(*a, {8}));
        }
    }
}

TEST_F(StepModulator, ASampleOffsetStartsTheNextRunThatManyIncrementsEarlier)
{
    struct Case {
        int32_t offset, run;
        float hz;         // at control rate 2
        double expected;  // the phase after the run
    };
    const Case cases[] = {
        {0, 3, 1.0f, 1.5},
        {8, 3, 1.0f, 1.5 - 0.25 * 0.5},
        // Back below 0 wraps to the end of the sequence.
        {16, 8, 1.0f, 4.0 - 0.5 * 0.5},
        {31, 1, 0.5f, 0.25 - 31.0 / 32.0 * 0.25 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        BModuleSlot slot;
        BArp32Step* step = MakeNumbered(slot, 4, 2.0f, c.hz);
        ASSERT_NE(step, nullptr);
        step->sampleOffset = c.offset;
        RenderRuns(*step, {c.run});
        BModPhase phase;
        step->GetPhase(phase);
        EXPECT_DOUBLE_EQ(phase.value, c.expected);
        // The next run plays the step that phase lies in.
        step->sampleOffset = 0;
        EXPECT_EQ(RenderRuns(*step, {1})[0], 10.0f * std::floor(float(c.expected)));
    }
}

// A normalized rate x gives 2^(14.316152 x - 6.584316) steps per second
// through a fast power of two good to 0.3 %: 0.0104 to 212.6.
TEST_F(StepModulator, ARateInputSpansTheLfoRangeAndStaysFinite)
{
    constexpr float kControlRate = 44100.0f / 32.0f;
    struct Case {
        float input;
        double hz;
    };
    const Case cases[] = {
        {0.0f, std::exp2(-6.584316)},
        {1.0f, std::exp2(14.316152 - 6.584316)},
        {0.5f, std::exp2(0.5 * 14.316152 - 6.584316)},
        {-2.0f, std::exp2(-6.584316)},
        {7.0f, std::exp2(14.316152 - 6.584316)},
    };
    EXPECT_NEAR(cases[0].hz, 0.0104, 0.0001);
    EXPECT_NEAR(cases[1].hz, 212.6, 0.1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        BModuleSlot slot;
        BArp32Step* step = MakeNumbered(slot, 32, kControlRate, 1.0f);
        ASSERT_NE(step, nullptr);
        const std::vector<float> rate(64, c.input);
        step->rateInput = rate.data();
        float out[64];
        step->Render(out, 64);
        BModPhase phase;
        step->GetPhase(phase);
        const double hz = phase.value / 64.0 * double(kControlRate);
        EXPECT_NEAR(hz / c.hz, 1.0, 0.003);
    }
    // What a rate input cannot be still gives steps.
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        BModuleSlot slot;
        BArp32Step* step = MakeNumbered(slot, 4, kControlRate, 1.0f);
        ASSERT_NE(step, nullptr);
        const std::vector<float> rate(16, bad);
        step->rateInput = rate.data();
        float out[16];
        step->Render(out, 16);
        for (float v : out)
            EXPECT_TRUE(std::isfinite(v));
        EXPECT_TRUE(std::isfinite(step->phase));
    }
}

TEST_F(StepModulator, StepValueInputsDriveTheirStepsTickByTick)
{
    BModuleSlot slot;
    BArp32Step* step = MakeNumbered(slot, 4);
    ASSERT_NE(step, nullptr);
    // Step 1 follows its input, step 3 too but for one value that is not a
    // number (the step keeps what it had); steps 0 and 2 stay.
    float second[16];
    float fourth[16];
    for (int i = 0; i < 16; ++i) {
        second[i] = 0.01f * float(i);
        fourth[i] = -0.5f * float(i);
    }
    fourth[7] = std::numeric_limits<float>::quiet_NaN();
    const auto find = [&](int32_t target) -> const float* {
        if (target == BArp32Step::kFirstStepTarget + 1)
            return second;
        if (target == BArp32Step::kFirstStepTarget + 3)
            return fourth;
        return nullptr;
    };
    EXPECT_TRUE(step->ConnectInputs(find));
    float out[16];
    step->Render(out, 16);
    const float expected[16] = {0, 0, second[2], second[3], 20, 20, fourth[6], fourth[6],
                                0, 0, second[10], second[11], 20, 20, fourth[14], fourth[15]};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], expected[i]) << "tick " << i;

    // Nothing written in the next render: nothing stays wired.
    EXPECT_FALSE(step->ConnectInputs([](int32_t) -> const float* { return nullptr; }));
    EXPECT_EQ(step->stepModulated, 0);
    EXPECT_EQ(step->rateInput, nullptr);
}

TEST_F(StepModulator, AStateCopyTakesIncrementOneShotAndStepsButNotPositionOrCount)
{
    BModuleSlot slots[2];
    BArp32Step* from = MakeNumbered(slots[0], 8, 2.0f, 1.5f);
    BArp32Step* to = MakeNumbered(slots[1], 4, 2.0f, 0.5f);
    ASSERT_TRUE(from && to);
    from->SetOneShot(1);
    for (int32_t k = 0; k < BArp32Step::kMaxSteps; ++k)
        from->SetStep(k, -float(k));
    from->phase = 5.5;
    to->phase = 1.25;
    from->disabled = 1;

    to->CopyState(*from);
    EXPECT_EQ(to->increment, 0.75);
    EXPECT_EQ(to->oneShot, 1);
    for (int32_t k = 0; k < BArp32Step::kMaxSteps; ++k)
        EXPECT_EQ(to->steps[k], -float(k));
    EXPECT_EQ(to->phase, 1.25);
    EXPECT_EQ(to->stepCount, 4);
    EXPECT_EQ(to->disabled, 1);
    EXPECT_EQ(to->stateCopied, 1);

    // A voice of a shared modulator goes on from the group's position.
    to->CopyPhaseState(*from);
    EXPECT_EQ(to->phase, 5.5);
}

TEST_F(StepModulator, IsCreatedForModeZeroWithOneToSixteenTargets)
{
    for (int32_t n = 0; n <= 17; ++n) {
        for (int32_t mode : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "targets " << n << " mode " << mode);
            BModuleSlot slot;
            CreateStepModulator(slot, mode, n);
            const bool made = mode == 0 && n >= 1 && n <= 16;
            ASSERT_EQ(slot.object != nullptr, made);
            if (!made)
                continue;
            auto* step = dynamic_cast<BArp32Step*>(slot.object);
            ASSERT_NE(step, nullptr);
            EXPECT_EQ(step->GetTargetCount(), n);
            BContModTargetSpan span;
            EXPECT_EQ(step->GetTargets(span).count, n);
            EXPECT_EQ(step->capabilityFlags, BContMod::kStepValueInputs | BContMod::kFrequencyInput |
                                                 BContMod::kShareable);
            EXPECT_TRUE(step->IsActive());
            EXPECT_EQ(step->rateScale, 1.0f / 44100.0f);
            // A copy for a voice is a full copy.
            EXPECT_NE(slot.clone, nullptr);
        }
    }
}

TEST_F(StepModulator, TheBlockGivesStepsBelowItsCountOneShotAndTheRateAtTheTempo)
{
    constexpr float kControlRate = 48000.0f / 32.0f;
    struct Case {
        const char* what;
        int32_t steps;
        bool synced;
        float rate;  // Hz, or note units per step
        float tempo;
        double hz;
    };
    const Case cases[] = {
        {"eight steps, 5 Hz", 8, false, 5.0f, 120.0f, 5.0},
        {"all 32 steps, a quarter at 120 BPM", 32, true, 1.0f, 120.0f, 2.0},
        {"one step, two quarters at 90 BPM", 1, true, 2.0f, 90.0f, 0.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BParInternalMod block;
        block.modulatorKind = BParInternalMod::kStepModulator;
        block.arp.SetDefaults();
        block.arp.stepCount = c.steps;
        for (int32_t k = 0; k < BParArp::kMaxSteps; ++k)
            block.arp.steps[k] = 0.03f * float(k + 1);
        block.arp.option684 = true;
        block.arp.rate = c.rate;
        block.arp.rateSync.synced = c.synced;
        block.arp.rateSync.unit = 1.0f;
        block.bypassed = 1;

        BModuleSlot slot;
        CreateStepModulator(slot, 0, 2);
        auto* step = dynamic_cast<BArp32Step*>(slot.object);
        ASSERT_NE(step, nullptr);
        step->SetValue(kControlRate);
        for (int32_t k = 0; k < BArp32Step::kMaxSteps; ++k)
            step->SetStep(k, -1.0f);
        ApplyStepModParameters(block, *step, c.tempo);

        EXPECT_EQ(step->stepCount, c.steps);
        for (int32_t k = 0; k < BArp32Step::kMaxSteps; ++k)
            EXPECT_EQ(step->steps[k], k < c.steps ? block.arp.steps[k] : -1.0f) << "step " << k;
        EXPECT_EQ(step->oneShot, 1);
        EXPECT_EQ(step->disabled, 1);
        EXPECT_NEAR(step->increment * double(kControlRate) / c.hz, 1.0, 1e-6);
        // Rate modulation starts from the rate it was given.
        EXPECT_NEAR(step->GetInputBaseValue(BArp32Step::kRateTarget),
                    (std::log2(c.hz) + 6.584316) / 14.316152, 0.002);
        EXPECT_EQ(step->GetInputBaseValue(BArp32Step::kFirstStepTarget), block.arp.steps[0]);
    }
    // A count no table holds reaches the modulator as one it can step through.
    BParInternalMod block;
    block.modulatorKind = BParInternalMod::kStepModulator;
    block.arp.SetDefaults();
    BModuleSlot slot;
    CreateStepModulator(slot, 0, 1);
    auto* step = dynamic_cast<BArp32Step*>(slot.object);
    ASSERT_NE(step, nullptr);
    for (const int32_t count : {0, -5, 33, 1000}) {
        block.arp.stepCount = count;
        ApplyStepModParameters(block, *step, 120.0f);
        EXPECT_EQ(step->stepCount, std::clamp(count, 1, 32)) << count;
    }
}

} // namespace step_modulator_test
