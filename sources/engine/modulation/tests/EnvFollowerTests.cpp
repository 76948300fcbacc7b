// The envelope follower against a double-precision model of its rules: peak
// and output per frame, the 32 stored ticks along the voice's control
// periods, the values a render hands out, and the parameter transfer.

#include "ModulationTestSupport.h"

#include "engine/modulation/BEnvFollowA.h"
#include "engine/modulation/BEnvFollowerCreation.h"
#include "engine/modulation/ModulatorParameterTransfer.h"
#include "engine/modulation/BGlide.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BModuleSlot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace env_follower_test {

using modulation_test::PoolTest;
using EnvFollower = PoolTest;

// The follower's per-frame rule in double precision.
struct Model {
    double gain, attack, decay;
    double peak = 0.0, output = 0.0;

    double Step(double x)
    {
        const double r = std::fabs(std::clamp(gain * x, -1.0, 1.0));
        peak = r >= peak ? r : std::max(r, peak * decay);
        output = output >= peak ? peak : std::min(1.0 - (1.0 - output) * attack, peak);
        return output;
    }
};

using Follower = BEnvFollowAWithTargets<1>;

void SetUpFollower(BEnvFollowA& follower, float gain, float attack, float decay)
{
    follower.inputGain = gain;
    follower.attackCoefficient = attack;
    follower.decayCoefficient = decay;
    follower.ClearRetrigger(0);
}

std::vector<float> Burst(int32_t silentBefore, int32_t loud, int32_t silentAfter, float level)
{
    std::vector<float> x(size_t(silentBefore + loud + silentAfter), 0.0f);
    for (int32_t j = 0; j < loud; ++j)
        x[size_t(silentBefore + j)] = (j % 2 == 0 ? level : -level);
    return x;
}

TEST_F(EnvFollower, PeakAndOutputFollowTheRectifiedClippedInputFrameByFrame)
{
    struct Case {
        const char* what;
        float gain, attack, decay;
        std::vector<float> input;
    };
    const Case cases[] = {
        // Clipped to 1: gain 2 on 0.7 and on full scale.
        {"loud burst clips to 1, then silence decays", 2.0f, 0.99f, 0.995f, Burst(10, 300, 700, 0.7f)},
        {"full scale at unity gain", 1.0f, 0.9f, 0.999f, Burst(0, 64, 200, 1.0f)},
        {"quiet burst under the clip", 0.5f, 0.98f, 0.99f, Burst(5, 400, 600, 0.8f)},
        // Multipliers of 1 (adaption 0): the peak holds and the output never
        // leaves 0 while it rises from there.
        {"multipliers of one", 1.0f, 1.0f, 1.0f, Burst(0, 100, 100, 0.5f)},
        // One step (attack 0): the output reaches the peak at once.
        {"attack of one step", 1.0f, 0.0f, 0.99f, Burst(3, 50, 300, 0.6f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Follower follower;
    SetUpFollower(follower, c.gain, c.attack, c.decay);
        Model model{c.gain, c.attack, c.decay};
        // One frame per block: every frame's state is seen.
        for (size_t j = 0; j < c.input.size(); ++j) {
            follower.Analyze(&c.input[j], 1);
            const double expected = model.Step(c.input[j]);
            ASSERT_NEAR(follower.output, expected, 2e-6) << "frame " << j;
            ASSERT_NEAR(follower.peak, model.peak, 2e-6) << "frame " << j;
            ASSERT_LE(follower.peak, 1.0f);
        }
    }
}

TEST_F(EnvFollower, SilenceDecaysAndTheOutputFallsAsFastAsThePeak)
{
    Follower follower;
    SetUpFollower(follower, 1.0f, 0.0f, 0.99f);
    const std::vector<float> loud(64, 1.0f);
    follower.Analyze(loud.data(), int32_t(loud.size()));
    ASSERT_EQ(follower.output, 1.0f);
    const std::vector<float> silence(500, 0.0f);
    for (int32_t j = 0; j < 500; ++j) {
        follower.Analyze(&silence[size_t(j)], 1);
        ASSERT_NEAR(follower.peak, std::pow(0.99, j + 1), 1e-5);
        ASSERT_EQ(follower.output, follower.peak);
    }
}

TEST_F(EnvFollower, StoredTicksFollowTheVoicePeriodsAndARenderHandsOutTheNewest)
{
    // A ramp input makes every frame's output its own: output = |x| with
    // attack 0 (one step) and a decay of 0, so tick t holds the input of the
    // last frame of its period.
    Follower follower;
    SetUpFollower(follower, 1.0f, 0.0f, 0.0f);
    std::vector<float> ramp(4096);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i + 1) / 8192.0f;

    // 1024 frames fill all 32 ticks: tick t is frame 32 t + 31.
    follower.Analyze(ramp.data(), 1024);
    for (int32_t t = 0; t < 32; ++t)
        ASSERT_EQ(follower.outputTicks[t], ramp[size_t(32 * t + 31)]) << t;

    // 256 frames: the older 24 ticks move to the front, then 8 new ones.
    follower.Analyze(ramp.data() + 1024, 256);
    for (int32_t t = 0; t < 24; ++t)
        ASSERT_EQ(follower.outputTicks[t], ramp[size_t(32 * (t + 8) + 31)]) << t;
    for (int32_t t = 24; t < 32; ++t)
        ASSERT_EQ(follower.outputTicks[t], ramp[size_t(1024 + 32 * (t - 24) + 31)]) << t;

    float out[8];
    follower.Render(out, 8);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], ramp[size_t(1024 + 32 * i + 31)]) << i;
}

TEST_F(EnvFollower, BlocksNotMultiplesOf32KeepTheVoicesTickGrid)
{
    // Blocks of 100 frames from a voice start: the voice's ticks lie every
    // 32 frames of its audio; the last tick of a block runs past it
    // (blockPadding) and holds the block's last frame until the next block
    // finishes it.
    Follower follower;
    SetUpFollower(follower, 1.0f, 0.0f, 0.0f);
    std::vector<float> ramp(2000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i + 1) / 4096.0f;
    int32_t done = 0;
    for (const int32_t frames : {100, 100, 17, 1, 441, 1024}) {
        const int32_t phase = done & 31;
        follower.blockPadding = (32 - ((phase + frames) & 31)) & 31;
        follower.Analyze(ramp.data() + done, frames);
        done += frames;
        // Newest tick first: the one holding frame done - 1, then whole periods.
        const int32_t ticks = (phase + frames + 31) / 32;
        for (int32_t back = 0; back < std::min(ticks, 32); ++back) {
            const int32_t end = std::min(done - 1, ((done - 1) / 32 - back) * 32 + 31);
            ASSERT_EQ(follower.outputTicks[31 - back], ramp[size_t(end)]) << "block ending " << done << " back " << back;
        }
        float out[33];
        const int32_t fresh = ticks - (phase != 0 ? 1 : 0);
        follower.Render(out, fresh);
        if (fresh > 0) {
            EXPECT_EQ(out[fresh - 1], ramp[size_t(done - 1)]);
        }
    }
}

TEST_F(EnvFollower, BlocksPastTheHistoryAndNonFiniteValuesStayInBoundsAndFinite)
{
    // A block longer than the 1024 frames the ticks cover keeps its last
    // 1024 frames (the sanitizer would catch a write past the ticks).
    Follower follower;
    SetUpFollower(follower, 1.0f, 0.0f, 0.0f);
    std::vector<float> ramp(3000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i + 1) / 4096.0f;
    follower.blockPadding = 0;
    follower.Analyze(ramp.data(), 3000 - 3000 % 32);
    EXPECT_EQ(follower.outputTicks[31], ramp[size_t(3000 - 3000 % 32 - 1)]);
    EXPECT_EQ(follower.outputTicks[0], ramp[size_t(3000 - 3000 % 32 - 1024 + 31)]);

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> odd = {nan, inf, -inf, 0.5f, nan, 1e30f, -1e30f, 0.0f};
    for (const auto& [gain, coefficient] : {std::pair{1.0f, 0.9f}, {nan, 0.9f}, {inf, nan}, {1.0f, inf}}) {
        Follower f;
    SetUpFollower(f, gain, coefficient, coefficient);
        for (int32_t round = 0; round < 40; ++round)
            f.Analyze(odd.data(), int32_t(odd.size()));
        float out[32];
        f.Render(out, 32);
        for (float v : out) {
            ASSERT_TRUE(std::isfinite(v));
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
        }
    }
}

TEST_F(EnvFollower, NoteStartClearsAndCopiesCarryTheirParts)
{
    Follower a;
    SetUpFollower(a, 2.0f, 0.5f, 0.25f);
    const std::vector<float> loud(1024, 0.4f);
    a.Analyze(loud.data(), 1024);
    ASSERT_GT(a.output, 0.0f);

    Follower b;
    SetUpFollower(b, 1.0f, 1.0f, 1.0f);
    b.CopyState(a);
    EXPECT_EQ(b.attackCoefficient, 0.5f);
    EXPECT_EQ(b.decayCoefficient, 0.25f);
    EXPECT_EQ(b.inputGain, 2.0f);
    EXPECT_EQ(b.output, 0.0f);
    b.CopyPhaseState(a);
    EXPECT_EQ(b.peak, a.peak);
    EXPECT_EQ(b.output, a.output);

    a.stateCopied = 1;
    a.ClearRetrigger(17);
    EXPECT_EQ(a.stateCopied, 0);
    EXPECT_EQ(a.peak, 0.0f);
    EXPECT_EQ(a.output, 0.0f);
    for (float t : a.outputTicks)
        ASSERT_EQ(t, 0.0f);
    EXPECT_TRUE(a.IsFinished());
    EXPECT_NE(a.capabilityFlags & BContMod::kNeedsVoiceAudio, 0u);
}

using EnvFollowerTransfer = PoolTest;

TEST_F(EnvFollowerTransfer, CreationGivesEveryTargetCountAndNoneOutsideIt)
{
    for (int32_t n = 0; n <= 17; ++n) {
        BModuleSlot slot;
        CreateEnvFollowerModulator(slot, n);
        auto* follower = dynamic_cast<BEnvFollowA*>(slot.object);
        if (n < 1 || n > 16) {
            EXPECT_EQ(slot.object, nullptr) << n;
            continue;
        }
        ASSERT_NE(follower, nullptr) << n;
        EXPECT_EQ(follower->GetTargetCount(), n);
        EXPECT_NE(follower->capabilityFlags & BContMod::kNeedsVoiceAudio, 0u);
        slot.Release();
    }
}

TEST_F(EnvFollowerTransfer, FollowerMultipliersComeFromTheAdaptionOverTheTimesInFrames)
{
    struct Case {
        float attackMs, releaseMs, gainDb, adaptDb, rate;
    };
    const Case cases[] = {
        {10.0f, 100.0f, 0.0f, -12.0f, 44100.0f},
        {0.0f, 0.0f, 6.0f, -12.0f, 44100.0f},   // both one step
        {5.0f, 250.0f, -6.0f, 0.0f, 48000.0f},  // adaption 0: both 1
        {0.01f, 1000.0f, 12.0f, -48.0f, 96000.0f},
        {0.02f, 3.3f, 1.5f, -3.0f, 44100.0f},   // under one frame: one step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.attackMs << " ms / " << c.releaseMs << " ms at " << c.rate);
        BModuleSlot slot;
        CreateEnvFollowerModulator(slot, 2);
        auto& follower = *static_cast<BEnvFollowA*>(slot.object);
        BParInternalMod block;
        block.modulatorKind = BParInternalMod::kEnvelopeFollower;
        block.bypassed = 1;
        float* v = block.envFollower.values;
        v[BParEnvF::Attack] = c.attackMs;
        v[BParEnvF::Decay] = c.releaseMs;
        v[BParEnvF::Gain] = c.gainDb;
        v[BParEnvF::Adapt] = c.adaptDb;
        ApplyModulatorParameters(block, follower, c.rate, 120.0f);

        const double k = std::pow(2.0, double(c.adaptDb) / 6.0);
        const auto steps = [&](float ms) { return std::max(1.0, std::floor(double(ms) * double(c.rate) / 1000.0)); };
        EXPECT_EQ(follower.disabled, 1);
        EXPECT_FLOAT_EQ(follower.adaptionBase, float(k));
        EXPECT_FLOAT_EQ(follower.attackCoefficient, float(std::pow(k, 1.0 / steps(c.attackMs))));
        EXPECT_FLOAT_EQ(follower.decayCoefficient, float(std::pow(k, 1.0 / steps(c.releaseMs))));
        EXPECT_FLOAT_EQ(follower.inputGain, float(std::pow(2.0, double(c.gainDb) / 6.0)));
        if (c.adaptDb == 0.0f) {
            EXPECT_EQ(follower.attackCoefficient, 1.0f);
            EXPECT_EQ(follower.decayCoefficient, 1.0f);
        }
        if (c.attackMs == 0.0f) {
            EXPECT_FLOAT_EQ(follower.attackCoefficient, float(k));
        }
        slot.Release();
    }
}

TEST_F(EnvFollowerTransfer, GlideTimeIsConvertedAtTheTempoAndTheModeChoosesAConstantTime)
{
    struct Case {
        int32_t unitCode;  // 0 free
        float value, tempo;
        int32_t mode;
        double expectedMs;
    };
    const Case cases[] = {
        {0, 250.0f, 120.0f, BParGlide::kSpeed, 250.0},
        {0, 40.0f, 90.0f, BParGlide::kTime, 40.0},
        // Two quarter notes: 1 s at 120 bpm, 4/3 s at 90 bpm.
        {BNoteValue::kQuarterCode, 2.0f, 120.0f, BParGlide::kTime, 1000.0},
        {BNoteValue::kQuarterCode, 2.0f, 90.0f, BParGlide::kSpeed, 2.0 * 60000.0 / 90.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " at " << c.tempo);
        BModuleSlot slot;
        slot.Create<BGlideWithTargets<1>>();
        auto& glide = *static_cast<BGlide*>(slot.object);
        glide.constantTime = c.mode != BParGlide::kTime;
        BParInternalMod block;
        block.modulatorKind = BParInternalMod::kGlide;
        block.glide.mode = c.mode;
        block.glide.values[BParGlide::Speed] = c.value;
        if (c.unitCode != 0)
            block.glide.speedSync.SetUnitCode(c.unitCode);
        ApplyModulatorParameters(block, glide, 44100.0f, c.tempo);
        EXPECT_NEAR(glide.glideTime, c.expectedMs, 1e-3 * c.expectedMs);
        EXPECT_EQ(glide.constantTime, c.mode == BParGlide::kTime);
        EXPECT_EQ(glide.disabled, 0);
        slot.Release();
    }
    // Another kind's block leaves a glide's settings alone.
    BModuleSlot slot;
    slot.Create<BGlideWithTargets<1>>();
    auto& glide = *static_cast<BGlide*>(slot.object);
    glide.glideTime = 33.0f;
    BParInternalMod follower;
    follower.modulatorKind = BParInternalMod::kEnvelopeFollower;
    ApplyModulatorParameters(follower, glide, 44100.0f, 120.0f);
    EXPECT_EQ(glide.glideTime, 33.0f);
    slot.Release();
}

} // namespace env_follower_test
