// Modulators that hold most of a note, heard through the host's render
// entry: an envelope on the volume through attack, decay, sustain and
// release, the velocity on the volume after it and the wheel on the pitch,
// which holds, moves, holds and comes back. A held modulator writes its last
// values again instead of running its targets, so edits made while it holds
// must be heard at once, and every host buffer length must render the same
// bits.

#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace held_modulator_heard {

using sample_signals::Signal;

constexpr float kRate = 44100.0f;
constexpr double kToneHz = 441.0;
constexpr int32_t kFrames = 56000;
constexpr float kAttackMs = 20.0f;
constexpr float kDecayMs = 30.0f;
constexpr float kReleaseMs = 40.0f;
constexpr float kSustain = 0.5f;
// Frames at which the envelope reaches its sustain.
constexpr int32_t kSustained = int32_t((kAttackMs + kDecayMs) * kRate / 1000.0f);
constexpr int32_t kWheelUp = 10007;
constexpr int32_t kWheelBack = 30013;
constexpr int32_t kOff = 46011;
// A short note starts and ends inside one buffer.
constexpr int32_t kShortOn = 52021;
constexpr int32_t kShortOff = 52038;
constexpr int32_t kWheelSlot = 1;

Signal Tone()
{
    Signal signal(1, std::vector<float>(size_t(kFrames) * 2));
    for (size_t f = 0; f < signal[0].size(); ++f)
        signal[0][f] = float(0.5 * std::sin(2.0 * M_PI * kToneHz * double(f) / double(kRate)));
    return signal;
}

double PitchAt(const Signal& heard, int32_t from)
{
    return sample_signals::PeakFrequency(heard[0], size_t(from) + 1000, 8192, double(kRate));
}

double LevelDb(const Signal& heard, int32_t first, int32_t last)
{
    return sample_signals::RmsDb(heard[0], size_t(first), size_t(last));
}

class HeldModulatorHeard : public engine_test::HostedGroupTest {
protected:
    void AddSource(int32_t slot, int32_t kind, int32_t controller, int32_t target, float intensity)
    {
        BParExternalMod* source = Group().externalModulators.ResetSlot(slot);
        ASSERT_NE(source, nullptr);
        source->sourceClass = BParExternalMod::kSource;
        source->sourceKind = kind;
        source->controllerNumber = controller;
        source->assignments[0].targetKind = target;
        source->assignments[0].intensity = intensity;
        source->assignmentCount = 1;
    }

    // `before` runs before each host buffer with the frames done.
    Signal Play(uint32_t length, float sustain, const std::function<void(int32_t)>& before = {})
    {
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(kRate, Open::kAtHostRate);
        EXPECT_NE(AddZone(Tone()), nullptr);
        UseEnvelope(0, 2, 1.0f, kAttackMs);
        float* values = Group().internalModulators.Get(0)->env.ahdsr.values;
        values[BParEnv_AHDSR::Decay] = kDecayMs;
        values[BParEnv_AHDSR::Sustain] = sustain;
        values[BParEnv_AHDSR::Release] = kReleaseMs;
        AddSource(0, BParExternalMod::kVelocity, 0, 2, 0.5f);
        AddSource(kWheelSlot, BParExternalMod::kController, 1, 6, 1.0f / 12.0f);
        Group().RebuildModulation(true, true, false, true);
        const std::vector<Event> events = {
            {0, 0x90, 60, 100},    {kWheelUp, 0xB0, 1, 127},  {kWheelBack, 0xB0, 1, 0},
            {kOff, 0x80, 60, 0},   {kShortOn, 0x90, 64, 90},  {kShortOff, 0x80, 64, 0},
        };
        return HostedGroupTest::Play(events, kFrames, int32_t(length), before);
    }
};

TEST_F(HeldModulatorHeard, TheEnvelopeHoldsItsSustainAndTheWheelItsPitchUntilTheyMove)
{
    const Signal full = Play(441, 1.0f);
    const Signal heard = Play(441, kSustain);
    // Still rising a quarter into the attack; the sustain sits at its level
    // below a full one, before, while and after the wheel moves.
    EXPECT_LT(LevelDb(heard, 0, 220), LevelDb(heard, kSustained, kSustained + 1000) - 6.0);
    const double sustainDb = 20.0 * std::log10(double(kSustain));
    for (const int32_t from : {kSustained + 500, kWheelUp + 1000, kWheelBack + 1000, kOff - 2000}) {
        SCOPED_TRACE(from);
        EXPECT_NEAR(LevelDb(heard, from, from + 1500) - LevelDb(full, from, from + 1500), sustainDb, 0.01);
    }
    EXPECT_NEAR(PitchAt(heard, 0) / kToneHz, 1.0, 0.001);
    EXPECT_NEAR(PitchAt(heard, kWheelUp) / (kToneHz * std::exp2(1.0 / 12.0)), 1.0, 0.001);
    EXPECT_NEAR(PitchAt(heard, kWheelBack) / kToneHz, 1.0, 0.001);
    // Half way through the release it is well down; past it, silent.
    const auto releaseFrames = int32_t(kReleaseMs * kRate / 1000.0f);
    EXPECT_LT(LevelDb(heard, kOff + releaseFrames / 2, kOff + releaseFrames / 2 + 200),
              LevelDb(heard, kOff - 1000, kOff) - 10.0);
    EXPECT_LT(sample_signals::PeakDb(heard[0], size_t(kOff + releaseFrames + 200), size_t(kShortOn)), -120.0);
}

TEST_F(HeldModulatorHeard, EveryHostBufferLengthRendersTheSameBits)
{
    const Signal reference = Play(512, kSustain);
    // The short note sounds.
    EXPECT_GT(sample_signals::PeakDb(reference[0], size_t(kShortOn), size_t(kShortOff) + 200), -80.0);
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        const Signal heard = Play(length, kSustain);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t f = 0; f < size_t(kFrames); ++f)
                ASSERT_EQ(heard[ch][f], reference[ch][f]) << "channel " << ch << " frame " << f;
    }
}

// Edits from an editing thread while everything holds: the wheel's
// intensity while the wheel is up, then the sustain level.
TEST_F(HeldModulatorHeard, EditsWhileHeldAreHeardAtOnce)
{
    constexpr int32_t kIntensityEdit = 20000;
    constexpr int32_t kSustainEdit = 40000;
    for (const uint32_t length : {17u, 441u}) {
        SCOPED_TRACE(length);
        int32_t sustainAt = -1;
        int32_t intensityAt = -1;
        const Signal heard = Play(length, kSustain, [&](int32_t at) {
            if (sustainAt < 0 && at >= kSustainEdit) {
                sustainAt = at;
                Group().internalModulators.Get(0)->env.ahdsr.values[BParEnv_AHDSR::Sustain] = kSustain / 2.0f;
                Group().RebuildModulation(false, false, false, true);
            }
            if (intensityAt < 0 && at >= kIntensityEdit) {
                intensityAt = at;
                Group().externalModulators.Get(kWheelSlot)->assignments[0].intensity = 3.0f / 12.0f;
                Group().RebuildModulation(false, false, false, true);
            }
        });
        ASSERT_GE(sustainAt, 0);
        ASSERT_GE(intensityAt, 0);
        const double before = LevelDb(heard, sustainAt - 3000, sustainAt);
        EXPECT_NEAR(LevelDb(heard, sustainAt + 500, sustainAt + 3500) - before, -6.0206, 0.01);
        EXPECT_NEAR(PitchAt(heard, kWheelUp) / (kToneHz * std::exp2(1.0 / 12.0)), 1.0, 0.001);
        EXPECT_NEAR(PitchAt(heard, intensityAt) / (kToneHz * std::exp2(3.0 / 12.0)), 1.0, 0.001);
    }
}

// The release velocity runs only once its note is released: the pitch it
// drives stays the key's until the note-off and moves by its share from
// there, at every host buffer length the same bits, with a second note
// starting and ending inside one buffer.
TEST_F(HeldModulatorHeard, TheReleaseVelocityMovesThePitchOnlyFromTheNoteOff)
{
    constexpr int32_t kReleased = 20011;
    constexpr int32_t kLength = 40000;
    const auto play = [&](uint32_t length) {
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(kRate, Open::kAtHostRate);
        EXPECT_NE(AddZone(Tone()), nullptr);
        UseEnvelope(0, 2, 1.0f);
        Group().internalModulators.Get(0)->env.ahdsr.values[BParEnv_AHDSR::Release] = 1000.0f;
        // Two semitones at full release velocity.
        AddSource(1, BParExternalMod::kReleaseVelocity, 0, 6, 2.0f / 12.0f);
        Group().RebuildModulation(true, true, false, true);
        const std::vector<Event> events = {
            {0, 0x90, 60, 100}, {kReleased, 0x80, 60, 127}, {kShortOn - 20000, 0x90, 64, 90},
            {kShortOff - 20000, 0x80, 64, 127},
        };
        return HostedGroupTest::Play(events, kLength, int32_t(length), {});
    };
    const Signal reference = play(512);
    EXPECT_NEAR(PitchAt(reference, 0) / kToneHz, 1.0, 0.001);
    EXPECT_NEAR(PitchAt(reference, kReleased - 10000) / kToneHz, 1.0, 0.001);
    EXPECT_NEAR(PitchAt(reference, kReleased) / (kToneHz * std::exp2(2.0 / 12.0)), 1.0, 0.001);
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        const Signal heard = play(length);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t f = 0; f < size_t(kLength); ++f)
                ASSERT_EQ(heard[ch][f], reference[ch][f]) << "channel " << ch << " frame " << f;
    }
}

} // namespace held_modulator_heard
