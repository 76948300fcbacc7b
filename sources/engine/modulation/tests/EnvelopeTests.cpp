// The envelopes tick by tick against curves computed here in closed form
// (x grows or decays by a constant ratio per tick, each stage maps x to its
// output), with note-offs, retriggers, one-shot, modulated times, copies and
// their creation and settings from the parameter blocks.

#include "ModulationTestSupport.h"

#include "engine/modulation/BEnvelopeAHDSR.h"
#include "engine/modulation/BEnvelopeCreation.h"
#include "engine/modulation/BEnvelopeDBD.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BModuleSlot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace modulation_test;

constexpr float kEnvelopeRate = 44100.0f * 0.03125f;
// Outputs lie in 0..1; a tick too early or late moves them by far more.
constexpr double kCurveTolerance = 5e-4;

// Ticks of a time: truncated for the AHDSR, to the nearest for the DBD.
int32_t AhdsrTicks(float ms)
{
    return static_cast<int32_t>(ms * 0.001f * kEnvelopeRate);
}

int32_t DbdTicks(float ms)
{
    return static_cast<int32_t>(ms * 0.001f * kEnvelopeRate + 0.5f);
}

struct AhdsrSettings {
    float curve = 0.0f;
    float attackMs = 0.0f;
    float holdMs = 0.0f;
    float decayMs = 0.0f;
    float sustain = 1.0f;
    float releaseMs = 0.0f;
    bool oneShot = false;
};

// x falls from 1.075 to 0.075 over n ticks; the fall's share still left after
// k ticks, 1 .. 0.
double FallLeft(int32_t k, int32_t n)
{
    return (1.075 * std::pow(0.075 / 1.075, static_cast<double>(k) / n) - 0.075);
}

// Attack output after k of n ticks: o is 25 at curve 0 and 1/20000 at
// curve -1 and +1; x runs from o to o + 1 (rising) or back (falling).
double AttackOutput(float curve, int32_t k, int32_t n)
{
    const double t = static_cast<double>(k) / n;
    if (curve > 0.0f) {
        const double o = std::exp((1.0 - curve) * std::log(500000.0) - std::log(20000.0));
        return o + 1.0 - (o + 1.0) * std::pow(o / (o + 1.0), t);
    }
    const double o = std::exp((curve + 1.0) * std::log(500000.0) - std::log(20000.0));
    return o * std::pow((o + 1.0) / o, t) - o;
}

// The AHDSR's curve in closed form, the release starting `noteOff` ticks in
// (negative: never) from whatever the curve gave at that tick.
std::vector<double> ExpectedAhdsr(const AhdsrSettings& s, int32_t noteOff, int32_t total)
{
    const int32_t a = AhdsrTicks(s.attackMs);
    const int32_t h = AhdsrTicks(s.holdMs);
    const int32_t d = AhdsrTicks(s.decayMs);
    const int32_t r = AhdsrTicks(s.releaseMs);
    const double bottom = s.oneShot ? 0.0 : static_cast<double>(s.sustain);
    const auto held = [&](int32_t t) {
        if (t < a)
            return AttackOutput(s.curve, t, a);
        if (t < a + h)
            return 1.0;
        if (t < a + h + d)
            return FallLeft(t - a - h, d) * (1.0 - bottom) + bottom;
        return s.oneShot ? 0.0 : bottom;
    };
    std::vector<double> out(total);
    const bool releases = noteOff >= 0 && !s.oneShot;
    const double from = releases ? held(noteOff) : 0.0;
    for (int32_t t = 0; t < total; ++t) {
        if (!releases || t < noteOff)
            out[t] = held(t);
        else
            out[t] = t - noteOff < r ? FallLeft(t - noteOff, r) * from : 0.0;
    }
    return out;
}

// Renders `total` ticks in calls of `perCall` ticks; the note-off is given
// before the call that holds its tick, with its offset into that call.
template <class E>
std::vector<float> RenderTicks(E& envelope, int32_t total, int32_t perCall, int32_t noteOff = -1)
{
    std::vector<float> out(total);
    for (int32_t done = 0; done < total; done += perCall) {
        const int32_t n = std::min(perCall, total - done);
        if (noteOff >= done && noteOff < done + n)
            envelope.NoteOff(noteOff - done);
        envelope.Render(out.data() + done, n);
    }
    return out;
}

void ExpectCurve(const std::vector<float>& got, const std::vector<double>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t t = 0; t < got.size(); ++t)
        ASSERT_NEAR(got[t], want[t], kCurveTolerance) << "tick " << t;
}

class Envelopes : public PoolTest {
protected:
    BEnvelopeAHDSR& Ahdsr(const AhdsrSettings& s, int32_t targets = 1)
    {
        BModuleSlot& slot = NextSlot();
        CreateEnvelopeModulator(slot, BParEnv::kAHDSR, targets);
        auto* envelope = dynamic_cast<BEnvelopeAHDSR*>(slot.object);
        EXPECT_NE(envelope, nullptr);
        envelope->SetValue(kEnvelopeRate);
        envelope->SetParameters(s.curve, s.attackMs, s.holdMs, s.decayMs, s.sustain, s.releaseMs);
        envelope->SetOneShot(s.oneShot ? 1 : 0);
        envelope->ClearRetrigger(0);
        return *envelope;
    }

    BEnvelopeDBD& Dbd(float decay1Ms, float breakLevel, float decay2Ms, bool noBreak = false)
    {
        BModuleSlot& slot = NextSlot();
        CreateEnvelopeModulator(slot, BParEnv::kDBD, 1);
        auto* envelope = dynamic_cast<BEnvelopeDBD*>(slot.object);
        EXPECT_NE(envelope, nullptr);
        envelope->SetValue(kEnvelopeRate);
        envelope->noBreak = noBreak ? 1 : 0;
        envelope->SetParameters(decay1Ms, breakLevel, decay2Ms);
        envelope->ClearRetrigger(0);
        return *envelope;
    }

    // A byte copy of the whole object, targets included, in a block of its
    // own, as a voice holds it.
    template <class E>
    E& VoiceCopy(const E& group)
    {
        const BModuleSlot* slot = std::find_if(std::begin(slots_), std::end(slots_),
                                               [&](const BModuleSlot& s) { return s.object == &group; });
        EXPECT_NE(slot, std::end(slots_));
        const auto size = static_cast<size_t>(slot->size);
        voiceBlocks_.emplace_back(new unsigned char[size + 64]);
        unsigned char* raw = voiceBlocks_.back().get();
        void* place = raw + (64 - reinterpret_cast<uintptr_t>(raw) % 64);
        std::memcpy(place, static_cast<const void*>(slot->object), size);
        return *static_cast<E*>(static_cast<BSoundObj*>(place));
    }

    void ReleaseEnvelopes()
    {
        for (BModuleSlot& slot : slots_)
            slot.Release();
        used_ = 0;
    }

    void TearDown() override
    {
        ReleaseEnvelopes();
        PoolTest::TearDown();
    }

private:
    BModuleSlot& NextSlot()
    {
        EXPECT_LT(used_, 8);
        return slots_[used_++];
    }

    BModuleSlot slots_[8];
    int used_ = 0;
    std::vector<std::unique_ptr<unsigned char[]>> voiceBlocks_;
};

struct AhdsrCase {
    std::string name;
    AhdsrSettings settings;
    int32_t noteOff;  // tick, -1 none
    int32_t total;
};

TEST_F(Envelopes, AhdsrFollowsItsStagesTickByTick)
{
    // 14.5 ms is 19 ticks, 29 ms 39, 50 ms 68, 100 ms 137 at 1378.125 ticks/s.
    const AhdsrCase cases[] = {
        {"whole note, curve 0", {0.0f, 29.0f, 14.5f, 50.0f, 0.4f, 100.0f}, 200, 400},
        {"slow attack curve", {-1.0f, 50.0f, 0.0f, 29.0f, 0.6f, 29.0f}, 150, 220},
        {"fast attack curve", {1.0f, 50.0f, 0.0f, 29.0f, 0.6f, 29.0f}, 150, 220},
        {"mid curve", {-0.332f, 100.0f, 0.0f, 100.0f, 0.25f, 50.0f}, 300, 400},
        {"release during attack", {0.0f, 100.0f, 14.5f, 50.0f, 0.5f, 50.0f}, 60, 160},
        {"release during hold", {0.0f, 14.5f, 50.0f, 50.0f, 0.5f, 50.0f}, 40, 160},
        {"release during decay", {0.0f, 14.5f, 0.0f, 100.0f, 0.2f, 29.0f}, 70, 160},
        {"release time 0 ends at the release tick", {0.0f, 29.0f, 0.0f, 50.0f, 0.5f, 0.0f}, 100, 140},
        {"attack 0 starts at 1", {0.0f, 0.0f, 0.0f, 50.0f, 0.3f, 29.0f}, 120, 180},
        {"decay 0 jumps to the sustain level", {0.0f, 29.0f, 14.5f, 0.0f, 0.7f, 29.0f}, 90, 150},
        {"sustain 0", {0.0f, 14.5f, 0.0f, 50.0f, 0.0f, 29.0f}, 100, 150},
        {"sustain 1", {0.0f, 14.5f, 0.0f, 50.0f, 1.0f, 29.0f}, 100, 150},
        {"one shot ignores the note-off", {0.0f, 14.5f, 14.5f, 50.0f, 0.5f, 29.0f, true}, 30, 150},
        {"held without note-off", {0.0f, 14.5f, 0.0f, 29.0f, 0.5f, 29.0f}, -1, 100},
    };
    for (const AhdsrCase& c : cases) {
        for (const int32_t perCall : {32, 7, 1}) {
            SCOPED_TRACE(c.name + ", " + std::to_string(perCall) + " ticks per call");
            BEnvelopeAHDSR& envelope = Ahdsr(c.settings);
            ExpectCurve(RenderTicks(envelope, c.total, perCall, c.noteOff),
                        ExpectedAhdsr(c.settings, c.noteOff, c.total));
            const bool ends = c.settings.oneShot || c.noteOff >= 0;
            EXPECT_EQ(envelope.IsFinished(), ends);
            EXPECT_EQ(envelope.stage, ends ? BEnvelopeAHDSR::kEnd : BEnvelopeAHDSR::kSustain);
            ReleaseEnvelopes();
        }
    }
}

TEST_F(Envelopes, AhdsrAttackCurvesHaveTheirShape)
{
    // Halfway through a 100 ms attack: slow start, nearly linear, fast start.
    const float curves[] = {-1.0f, 0.0f, 1.0f};
    float half[3];
    for (int i = 0; i < 3; ++i) {
        BEnvelopeAHDSR& envelope = Ahdsr({curves[i], 100.0f, 0.0f, 0.0f, 1.0f, 0.0f});
        const std::vector<float> out = RenderTicks(envelope, AhdsrTicks(100.0f), 32);
        half[i] = out[out.size() / 2];
        EXPECT_EQ(out[0], 0.0f);
    }
    EXPECT_LT(half[0], 0.01f);
    EXPECT_NEAR(half[1], 0.5f, 0.02f);
    EXPECT_GT(half[2], 0.99f);
}

TEST_F(Envelopes, AhdsrWithoutAttackHoldAndDecayHoldsTheSustainFromTheStart)
{
    BEnvelopeAHDSR& envelope = Ahdsr({0.0f, 0.0f, 0.0f, 0.0f, 0.35f, 29.0f});
    // The engine does not render a constant envelope; it takes its output.
    EXPECT_TRUE(envelope.IsOutputConstant());
    EXPECT_FLOAT_EQ(envelope.GetConstantOutput(), 0.35f);
    float out[4];
    envelope.Render(out, 4);
    for (float v : out)
        EXPECT_NEAR(v, 0.35f, 1e-6f);

    // A sustain edit shows at once; a note-off makes it render again.
    envelope.SetParameters(0.0f, 0.0f, 0.0f, 0.0f, 0.8f, 29.0f);
    EXPECT_FLOAT_EQ(envelope.GetConstantOutput(), 0.8f);
    envelope.NoteOff(2);
    EXPECT_FALSE(envelope.IsOutputConstant());
    envelope.Render(out, 4);
    EXPECT_NEAR(out[1], 0.8f, 1e-6f);
    EXPECT_NEAR(out[2], 0.8f, 1e-6f);
    EXPECT_LT(out[3], 0.8f);
}

TEST_F(Envelopes, NoteOffBeyondTheBlockCountsDownAcrossBlocks)
{
    const AhdsrSettings s{0.0f, 14.5f, 0.0f, 29.0f, 0.5f, 29.0f};
    BEnvelopeAHDSR& envelope = Ahdsr(s);
    std::vector<float> out(150);
    envelope.Render(out.data(), 10);
    envelope.NoteOff(75);  // 75 ticks after the start of the next block: tick 85
    for (int32_t done = 10; done < 150; done += 32)
        envelope.Render(out.data() + done, std::min(32, 150 - done));
    ExpectCurve(out, ExpectedAhdsr(s, 85, 150));
}

TEST_F(Envelopes, RetriggerRestartsFromTheFirstStageWithALength)
{
    const AhdsrSettings s{0.0f, 29.0f, 14.5f, 29.0f, 0.5f, 29.0f};
    BEnvelopeAHDSR& envelope = Ahdsr(s);
    RenderTicks(envelope, 120, 32, 80);
    ASSERT_TRUE(envelope.IsFinished());
    envelope.skipSustain = 1;
    envelope.ClearRetrigger(17);
    EXPECT_FALSE(envelope.IsFinished());
    EXPECT_EQ(envelope.released, 0);
    EXPECT_EQ(envelope.skipSustain, 0);
    EXPECT_EQ(envelope.pending, BEnvelopeBase::kStarted);
    ExpectCurve(RenderTicks(envelope, 120, 32, 80), ExpectedAhdsr(s, 80, 120));

    // Without attack and hold the restart begins in the decay.
    envelope.SetParameters(0.0f, 0.0f, 0.0f, 29.0f, 0.5f, 29.0f);
    envelope.ClearRetrigger(0);
    EXPECT_EQ(envelope.stage, BEnvelopeAHDSR::kDecay);
}

TEST_F(Envelopes, SkipSustainGoesFromTheDecayToTheRelease)
{
    const AhdsrSettings s{0.0f, 14.5f, 0.0f, 29.0f, 0.5f, 29.0f};
    BEnvelopeAHDSR& envelope = Ahdsr(s);
    envelope.skipSustain = 1;  // set by the voice start after the restart
    const int32_t decayEnd = AhdsrTicks(14.5f) + AhdsrTicks(29.0f);
    ExpectCurve(RenderTicks(envelope, 100, 32), ExpectedAhdsr(s, decayEnd, 100));
    EXPECT_TRUE(envelope.IsFinished());

    // Also when the times are modulated, which restarts the envelope at its
    // first render.
    BEnvelopeAHDSR& modulated = Ahdsr(s);
    const float sustainInput = std::cbrt(0.5f);
    modulated.inputs[BEnvelopeAHDSR::kSustain] = &sustainInput;
    modulated.skipSustain = 1;
    RenderTicks(modulated, 100, 32);
    EXPECT_TRUE(modulated.IsFinished());
}

TEST_F(Envelopes, RateChangeResetsTheSettingsUntilTheyAreAppliedAgain)
{
    BEnvelopeAHDSR& envelope = Ahdsr({0.0f, 29.0f, 14.5f, 50.0f, 0.5f, 100.0f});
    envelope.SetValue(kEnvelopeRate * 2.0f);
    for (int32_t s : {0, 1, 2, 4})
        EXPECT_EQ(envelope.length[s], 0);
    EXPECT_EQ(envelope.length[BEnvelopeAHDSR::kSustain], BEnvelopeBase::kForever);
    EXPECT_FLOAT_EQ(envelope.GetConstantOutput(), 1.0f);

    envelope.SetParameters(0.0f, 29.0f, 14.5f, 50.0f, 0.5f, 100.0f);
    EXPECT_EQ(envelope.length[BEnvelopeAHDSR::kAttack], static_cast<int32_t>(29.0f * 0.001f * kEnvelopeRate * 2.0f));
    EXPECT_EQ(envelope.length[BEnvelopeAHDSR::kRelease], static_cast<int32_t>(100.0f * 0.001f * kEnvelopeRate * 2.0f));
    // A decay still lands on the sustain level at its last tick.
    envelope.ClearRetrigger(0);
    const int32_t toSustain = envelope.length[0] + envelope.length[1] + envelope.length[2];
    std::vector<float> out = RenderTicks(envelope, toSustain + 1, 32);
    EXPECT_NEAR(out[toSustain - 1], 0.5 + 0.5 * FallLeft(envelope.length[2] - 1, envelope.length[2]), 1e-4);
    EXPECT_FLOAT_EQ(out[toSustain], 0.5f);
}

TEST_F(Envelopes, ModulationInputsAreReadAtTheStartAndTheReleaseOnly)
{
    // 22 ms is 30 ticks; through milliseconds and back it would be 29.
    const AhdsrSettings s{0.0f, 29.0f, 0.0f, 22.0f, 0.5f, 29.0f};
    BEnvelopeAHDSR& envelope = Ahdsr(s);
    float attack = 0.3f;
    float sustain = 0.9f;
    float release = 0.2f;
    envelope.inputs[BEnvelopeAHDSR::kAttack] = &attack;
    envelope.inputs[BEnvelopeAHDSR::kSustain] = &sustain;
    envelope.inputs[BEnvelopeAHDSR::kRelease] = &release;
    std::vector<float> out(200);
    envelope.Render(out.data(), 32);
    // Started with the modulated attack and sustain: 2 x 7501^v - 2 ms, v cubed.
    const int32_t attackTicks = AhdsrTicks(2.0f * std::pow(7501.0f, 0.3f) - 2.0f);
    EXPECT_NEAR(envelope.length[BEnvelopeAHDSR::kAttack], attackTicks, 1);
    EXPECT_FLOAT_EQ(envelope.GetConstantOutput(), 0.9f * 0.9f * 0.9f);
    // Lengths without an input stay exactly as set.
    EXPECT_EQ(envelope.length[BEnvelopeAHDSR::kDecay], AhdsrTicks(22.0f));
    for (int32_t t = 1; t < std::min(attackTicks, 32); ++t)
        EXPECT_NEAR(out[t], AttackOutput(0.0f, t, envelope.length[0]), kCurveTolerance);

    // Later changes do not reach a running stage.
    const int32_t attackLength = envelope.length[BEnvelopeAHDSR::kAttack];
    attack = 1.0f;
    sustain = 0.1f;
    for (int block = 1; block < 4; ++block)
        envelope.Render(out.data() + block * 32, 32);
    EXPECT_EQ(envelope.length[BEnvelopeAHDSR::kAttack], attackLength);

    // The release time is taken when the release begins.
    release = 0.35f;
    envelope.NoteOff(0);
    envelope.Render(out.data() + 128, 32);
    EXPECT_NEAR(envelope.length[BEnvelopeAHDSR::kRelease], AhdsrTicks(2.0f * std::pow(12501.0f, 0.35f) - 2.0f), 1);
    EXPECT_EQ(envelope.length[BEnvelopeAHDSR::kAttack], attackLength);
    EXPECT_EQ(envelope.stage, BEnvelopeAHDSR::kRelease);
}

TEST_F(Envelopes, DbdRunsItsTwoLinesAndIgnoresTheNote)
{
    struct DbdCase {
        const char* name;
        float decay1Ms, breakLevel, decay2Ms;
        bool noBreak;
    };
    // 7.3 ms is 10 ticks to the nearest.
    const DbdCase cases[] = {
        {"rise to the break and fall", 7.3f, 0.5f, 7.3f, false},
        {"fall to a negative break", 29.0f, -0.4f, 14.5f, false},
        {"decay 1 = 0 starts at the break", 0.0f, 0.5f, 7.3f, false},
        {"no break falls once to 0", 29.0f, 0.5f, 7.3f, true},
        {"decay 2 = 0 drops to 0 after the break", 7.3f, 0.8f, 0.0f, false},
    };
    for (const DbdCase& c : cases) {
        SCOPED_TRACE(c.name);
        BEnvelopeDBD& envelope = Dbd(c.decay1Ms, c.breakLevel, c.decay2Ms, c.noBreak);
        const double level = c.noBreak ? 0.0 : c.breakLevel;
        const int32_t d1 = DbdTicks(c.decay1Ms);
        const int32_t d2 = c.noBreak ? 0 : DbdTicks(c.decay2Ms);
        const int32_t total = d1 + d2 + 20;
        std::vector<double> want(total);
        for (int32_t t = 0; t < total; ++t) {
            if (t < d1)
                want[t] = 1.0 / 3.0 + (level - 1.0 / 3.0) * t / d1;
            else if (t < d1 + d2)
                want[t] = level - level * (t - d1) / d2;
            else
                want[t] = 0.0;
        }
        envelope.NoteOff(0);
        const std::vector<float> got = RenderTicks(envelope, total, 6, 3);
        for (int32_t t = 0; t < total; ++t)
            ASSERT_NEAR(got[t], want[t], 1e-5) << "tick " << t;
        EXPECT_TRUE(envelope.IsFinished());
        EXPECT_FALSE(envelope.IsOutputConstant());
    }
}

TEST_F(Envelopes, DbdModulationIsReadAtTheStart)
{
    BEnvelopeDBD& envelope = Dbd(7.3f, 0.5f, 7.3f);
    float decay1 = 0.5f;
    float breakLevel = 2.0f;  // clamped to 1
    envelope.inputs[BEnvelopeDBD::kDecay1Input] = &decay1;
    envelope.inputs[BEnvelopeDBD::kBreakInput] = &breakLevel;
    float out[8];
    envelope.Render(out, 8);
    const int32_t d1 = DbdTicks(2.0f * std::sqrt(12501.0f) - 2.0f);
    EXPECT_NEAR(envelope.length[BEnvelopeDBD::kDecay1], d1, 1);
    EXPECT_EQ(envelope.length[BEnvelopeDBD::kDecay2], DbdTicks(7.3f));
    EXPECT_FLOAT_EQ(envelope.breakLevel, 1.0f);
    EXPECT_NEAR(out[7], 1.0 / 3.0 + (1.0 - 1.0 / 3.0) * 7 / envelope.length[0], 1e-5);
    EXPECT_TRUE(envelope.SetParameters(7.3f, 0.25f, 7.3f));
    EXPECT_FALSE(envelope.SetParameters(7.3f, 0.25f, 14.5f));
}

TEST_F(Envelopes, VoiceCopyGoesOnMidStageWithEditedSettings)
{
    const AhdsrSettings s{0.0f, 14.5f, 0.0f, 100.0f, 0.5f, 50.0f};
    BEnvelopeAHDSR& group = Ahdsr(s, 3);
    BEnvelopeAHDSR& voice = VoiceCopy(group);
    voice.ClearRetrigger(0);
    std::vector<float> out = RenderTicks(voice, 60, 32);
    ASSERT_EQ(voice.stage, BEnvelopeAHDSR::kDecay);
    const int32_t left = voice.remaining;
    const float x = voice.value;

    // A sustain and release edit reaches the copy; its stage goes on.
    group.SetParameters(0.0f, 14.5f, 0.0f, 100.0f, 0.2f, 29.0f);
    voice.CopyState(group);
    EXPECT_EQ(voice.stage, BEnvelopeAHDSR::kDecay);
    EXPECT_EQ(voice.remaining, left);
    EXPECT_EQ(voice.value, x);
    EXPECT_EQ(voice.stateCopied, 1);
    out.resize(200);
    for (int32_t done = 60; done < 200; done += 25) {
        if (done == 160)
            voice.NoteOff(0);
        voice.Render(out.data() + done, std::min(25, 200 - done));
    }
    EXPECT_FLOAT_EQ(out[159], 0.2f);
    EXPECT_EQ(voice.length[BEnvelopeAHDSR::kRelease], AhdsrTicks(29.0f));
    EXPECT_NEAR(out[160 + AhdsrTicks(29.0f) - 1], 0.2 * FallLeft(AhdsrTicks(29.0f) - 1, AhdsrTicks(29.0f)), 1e-5);

    // A copy whose sustain came from its own input keeps that one.
    BEnvelopeAHDSR& modulated = VoiceCopy(group);
    const float input = 0.5f;
    modulated.inputs[BEnvelopeAHDSR::kSustain] = &input;
    modulated.ClearRetrigger(0);
    RenderTicks(modulated, 4, 4);
    group.SetParameters(0.0f, 14.5f, 0.0f, 50.0f, 0.9f, 29.0f);
    modulated.CopyState(group);
    EXPECT_FLOAT_EQ(modulated.GetConstantOutput(), 0.125f);
    EXPECT_EQ(modulated.length[BEnvelopeAHDSR::kDecay], AhdsrTicks(50.0f));

    // The DBD likewise.
    BEnvelopeDBD& dbdGroup = Dbd(29.0f, 0.5f, 29.0f);
    BEnvelopeDBD& dbdVoice = VoiceCopy(dbdGroup);
    dbdVoice.ClearRetrigger(0);
    float dbdOut[10];
    dbdVoice.Render(dbdOut, 10);
    const float before = dbdVoice.value;
    dbdGroup.SetParameters(58.0f, 0.5f, 29.0f);
    dbdVoice.CopyState(dbdGroup);
    EXPECT_EQ(dbdVoice.value, before);
    EXPECT_EQ(dbdVoice.length[BEnvelopeDBD::kDecay1], DbdTicks(58.0f));
    EXPECT_EQ(dbdVoice.increment[BEnvelopeDBD::kDecay1], dbdGroup.increment[BEnvelopeDBD::kDecay1]);
}

TEST_F(Envelopes, PhaseStateAndPositionCarryOver)
{
    const AhdsrSettings s{0.0f, 29.0f, 0.0f, 100.0f, 0.4f, 50.0f};
    BEnvelopeAHDSR& shared = Ahdsr(s);
    BEnvelopeAHDSR& other = Ahdsr(s);
    std::vector<float> out = RenderTicks(shared, 70, 32, 65);
    other.CopyPhaseState(shared);
    std::vector<float> a(40);
    std::vector<float> b(40);
    shared.Render(a.data(), 40);
    other.Render(b.data(), 40);
    EXPECT_EQ(a, b);

    BEnvelopeAHDSR& positioned = Ahdsr(s);
    BModPhase phase;
    phase.value = 0.25;
    phase.words[0] = BEnvelopeAHDSR::kDecay;
    positioned.SetPhase(phase);
    const int32_t d = AhdsrTicks(100.0f);
    EXPECT_EQ(positioned.remaining, static_cast<int32_t>(std::trunc(d - d * 0.25)));
    BModPhase read;
    positioned.GetPhase(read);
    EXPECT_EQ(read.words[0], static_cast<uint32_t>(BEnvelopeAHDSR::kDecay));
    EXPECT_NEAR(read.value, 0.25, 1.0 / d);
    const int32_t elapsed = d - positioned.remaining;
    EXPECT_NEAR(positioned.value, 1.075 * std::pow(0.075 / 1.075, static_cast<double>(elapsed) / d), 1e-5);
}

TEST_F(Envelopes, RenderAlwaysEnds)
{
    // No rate yet, so no stage has a length.
    BModuleSlot slot;
    CreateEnvelopeModulator(slot, BParEnv::kAHDSR, 2);
    auto* bare = dynamic_cast<BEnvelopeAHDSR*>(slot.object);
    ASSERT_NE(bare, nullptr);
    bare->ClearRetrigger(0);
    float out[32];
    bare->Render(out, 32);
    EXPECT_TRUE(bare->IsFinished());
    slot.Release();

    // Negative and NaN times and offsets.
    BEnvelopeAHDSR& envelope = Ahdsr({0.0f, -5.0f, NAN, 14.5f, 0.5f, -1.0f});
    envelope.NoteOff(-3);
    envelope.Render(out, 32);
    EXPECT_TRUE(envelope.IsFinished());
    EXPECT_EQ(out[31], 0.0f);

    BModPhase end;
    end.value = 1.0;
    end.words[0] = 99;
    envelope.SetPhase(end);
    envelope.Render(out, 32);
    EXPECT_EQ(envelope.stage, BEnvelopeAHDSR::kEnd);
}

TEST_F(Envelopes, CreationMakesTheKindWithItsTargetCount)
{
    struct Made {
        int32_t kind, targets;
        int32_t size;  // 0: nothing made
        int32_t envelopeKind;
    };
    const Made table[] = {
        {BParEnv::kAHDSR, 1, sizeof(BEnvelopeAHDSRWithTargets<1>), BEnvelopeBase::kAHDSR},
        {BParEnv::kAHDSR, 16, sizeof(BEnvelopeAHDSRWithTargets<16>), BEnvelopeBase::kAHDSR},
        {BParEnv::kAHDSR, 7, sizeof(BEnvelopeAHDSRWithTargets<7>), BEnvelopeBase::kAHDSR},
        {BParEnv::kDBD, 1, sizeof(BEnvelopeDBDWithTargets<1>), BEnvelopeBase::kDBD},
        {BParEnv::kDBD, 16, sizeof(BEnvelopeDBDWithTargets<16>), BEnvelopeBase::kDBD},
        {3, 4, 0, 0},
        {-1, 4, 0, 0},
        {BParEnv::kAHDSR, 0, 0, 0},
        {BParEnv::kDBD, 17, 0, 0},
    };
    for (const Made& m : table) {
        SCOPED_TRACE(std::to_string(m.kind) + " with " + std::to_string(m.targets));
        const uint64_t before = EngineUsed();
        BModuleSlot slot;
        CreateEnvelopeModulator(slot, m.kind, m.targets);
        EXPECT_EQ(slot.size, m.size);
        if (m.size == 0) {
            EXPECT_EQ(slot.object, nullptr);
            continue;
        }
        auto* envelope = dynamic_cast<BEnvelopeBase*>(slot.object);
        ASSERT_NE(envelope, nullptr);
        EXPECT_EQ(envelope->kind, m.envelopeKind);
        EXPECT_EQ(envelope->refreshMask, m.envelopeKind == BEnvelopeBase::kAHDSR ? 3 : 1);
        EXPECT_EQ(envelope->capabilityFlags, BContMod::kEnvelopeInputs | BContMod::kShareable);
        EXPECT_EQ(envelope->GetTargetCount(), m.targets);
        EXPECT_EQ(envelope->pending, 0);
        EXPECT_EQ(envelope->IsFinished(), false);
        EXPECT_EQ(envelope->prototype, envelope);
        slot.Release();
        EXPECT_EQ(EngineUsed(), before);
    }
}

TEST_F(Envelopes, ParametersComeFromTheBlockAtTheTempo)
{
    auto block = std::make_unique<BParInternalMod>();
    block->SetDefaults();
    block->modulatorKind = BParInternalMod::kEnvelope;
    block->bypassed = 1;
    BParEnv_AHDSR& a = block->env.ahdsr;
    a.values[BParEnv_AHDSR::Attack] = 29.0f;
    a.values[BParEnv_AHDSR::Hold] = 14.5f;
    a.values[BParEnv_AHDSR::Decay] = 2.0f;  // two quarter notes when synced
    a.decaySync.synced = true;
    a.values[BParEnv_AHDSR::Sustain] = 0.3f;
    a.values[BParEnv_AHDSR::Release] = 100.0f;
    a.values[BParEnv_AHDSR::Curve] = 0.5f;
    a.option681 = 1;

    BEnvelopeAHDSR& ahdsr = Ahdsr({});
    ApplyEnvelopeParameters(*block, ahdsr, 120.0f);
    EXPECT_EQ(ahdsr.disabled, 1);
    EXPECT_EQ(ahdsr.length[BEnvelopeAHDSR::kAttack], AhdsrTicks(29.0f));
    EXPECT_EQ(ahdsr.length[BEnvelopeAHDSR::kHold], AhdsrTicks(14.5f));
    EXPECT_EQ(ahdsr.length[BEnvelopeAHDSR::kDecay], AhdsrTicks(1000.0f));
    EXPECT_EQ(ahdsr.length[BEnvelopeAHDSR::kRelease], AhdsrTicks(100.0f));
    EXPECT_FLOAT_EQ(ahdsr.GetConstantOutput(), 0.3f);
    EXPECT_EQ(ahdsr.attackCurve, 0.5f);
    EXPECT_EQ(ahdsr.oneShot, 1);
    ApplyEnvelopeParameters(*block, ahdsr, 60.0f);
    EXPECT_EQ(ahdsr.length[BEnvelopeAHDSR::kDecay], AhdsrTicks(2000.0f));

    // Easy mode is the DBD without break.
    block->env.envelopeType = BParEnv::kDBD;
    block->bypassed = 0;
    BParEnv_DBD& d = block->env.dbd;
    d.values[BParEnv_DBD::Decay1] = 29.0f;
    d.values[BParEnv_DBD::Break] = 0.6f;
    d.values[BParEnv_DBD::Decay2] = 14.5f;
    d.option680 = true;
    BEnvelopeDBD& dbd = Dbd(0.0f, 0.0f, 0.0f);
    ApplyEnvelopeParameters(*block, dbd, 120.0f);
    EXPECT_EQ(dbd.disabled, 0);
    EXPECT_EQ(dbd.noBreak, 1);
    EXPECT_EQ(dbd.length[BEnvelopeDBD::kDecay1], DbdTicks(29.0f));
    EXPECT_EQ(dbd.length[BEnvelopeDBD::kDecay2], 0);
    EXPECT_EQ(dbd.breakLevel, 0.0f);

    // A module of the other kind takes the bypass flag only.
    block->bypassed = 1;
    ApplyEnvelopeParameters(*block, ahdsr, 120.0f);
    EXPECT_EQ(ahdsr.length[BEnvelopeAHDSR::kAttack], AhdsrTicks(29.0f));
    EXPECT_EQ(ahdsr.disabled, 1);
}

} // namespace
