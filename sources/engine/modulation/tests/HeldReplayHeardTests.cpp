// A voice whose modulators all hold writes their last rows again without
// checking them. Heard through the host's render entry: two controllers on
// the pitch, where the second's row starts from the first's, and an envelope
// on the volume. Whatever moves while the rest holds (a controller, an
// entry's intensity edited in place) must be heard at once, and the held
// stretches after it must keep what it moved to.

#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace held_replay_heard {

using sample_signals::Signal;

constexpr float kRate = 44100.0f;
constexpr double kToneHz = 441.0;
constexpr int32_t kFrames = 60000;
constexpr float kSustain = 0.5f;
// Semitones of each controller at full scale.
constexpr double kFirstSpan = 1.0;
constexpr double kSecondSpan = 2.0;
// The first controller goes up and comes back; the note ends, and a short
// one starts and ends inside one buffer.
constexpr int32_t kFirstUp = 12007;
constexpr int32_t kFirstBack = 36011;
constexpr int32_t kOff = 48013;
constexpr int32_t kShortOn = 56021;
constexpr int32_t kShortOff = 56038;
// In-place edits: the second controller's intensity, then the envelope's.
constexpr int32_t kPitchEdit = 24001;
constexpr int32_t kVolumeEdit = 42000;
constexpr int32_t kSecondSlot = 1;

// The pitch in semitones above the tone from `from` on.
double SemitonesAt(const Signal& heard, int32_t from)
{
    const double hz = sample_signals::PeakFrequency(heard[0], size_t(from) + 1000, 8192, double(kRate));
    return 12.0 * std::log2(hz / kToneHz);
}

// The pitch in semitones above the tone over the four periods from `from`
// on, timed by their rising zero crossings: a change shows in the very
// periods it reaches.
double SemitonesOverPeriods(const Signal& heard, int32_t from)
{
    const std::vector<float>& x = heard[0];
    std::vector<double> crossings;
    for (size_t f = size_t(from); f + 1 < x.size() && crossings.size() < 5; ++f)
        if (x[f] < 0.0f && x[f + 1] >= 0.0f)
            crossings.push_back(double(f) + double(x[f]) / double(x[f] - x[f + 1]));
    if (crossings.size() < 5)
        return std::nan("");
    const double period = (crossings[4] - crossings[0]) / 4.0;
    return 12.0 * std::log2(double(kRate) / period / kToneHz);
}

double LevelDb(const Signal& heard, int32_t first, int32_t last)
{
    return sample_signals::RmsDb(heard[0], size_t(first), size_t(last));
}

// Makes `edit` before the first buffer that starts at or after `from`, and
// keeps that buffer's start in `doneAt` (negative until then).
template <class Edit>
void OnceFrom(int32_t at, int32_t from, int32_t& doneAt, const Edit& edit)
{
    if (doneAt < 0 && at >= from) {
        doneAt = at;
        edit();
    }
}

// Fails at the first frame that differs.
void ExpectSameBits(const Signal& heard, const Signal& reference)
{
    sample_signals::ExpectSameBits(heard, reference, kFrames);
}

// The render at each odd buffer length against the reference, stopping at
// the first length that differs.
template <class Render>
void ExpectEveryLengthSoundsAs(const Signal& reference, const Render& play)
{
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(ExpectSameBits(play(length), reference));
    }
}

class HeldReplayHeard : public engine_test::HostedGroupTest {
protected:
    void AddController(int32_t slot, int32_t controller, double semitones)
    {
        AddControllerOn(slot, controller, kPitchTarget, float(semitones / 12.0));
    }

    void AddControllerOn(int32_t slot, int32_t controller, int32_t target, float intensity)
    {
        BParExternalMod* source = Group().externalModulators.ResetSlot(slot);
        ASSERT_NE(source, nullptr);
        source->sourceClass = BParExternalMod::kSource;
        source->sourceKind = BParExternalMod::kController;
        source->controllerNumber = controller;
        source->assignments[0].targetKind = target;
        source->assignments[0].intensity = intensity;
        source->assignmentCount = 1;
    }

    // A fresh group playing the tone under the volume envelope; answers the
    // envelope's values.
    float* StartTone()
    {
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(kRate, Open::kAtHostRate);
        EXPECT_NE(AddZone(sample_signals::Sine(int64_t(kFrames) * 2, double(kRate), kToneHz, 0.5)), nullptr);
        UseEnvelope(0, 2, 1.0f, 5.0f);
        return Group().internalModulators.Get(0)->env.ahdsr.values;
    }

    static constexpr int32_t kPitchTarget = 6;

    // `before` runs before each host buffer with the frames done.
    Signal Play(uint32_t length, const std::function<void(int32_t)>& before = {})
    {
        float* values = StartTone();
        values[BParEnv_AHDSR::Sustain] = kSustain;
        values[BParEnv_AHDSR::Release] = 20.0f;
        AddController(0, 1, kFirstSpan);
        AddController(kSecondSlot, 2, kSecondSpan);
        Group().RebuildModulation(true, true, false, true);
        const std::vector<Event> events = {
            {0, 0xB0, 2, 127},      {0, 0x90, 60, 100},     {kFirstUp, 0xB0, 1, 127}, {kFirstBack, 0xB0, 1, 0},
            {kOff, 0x80, 60, 0},    {kShortOn, 0x90, 64, 90}, {kShortOff, 0x80, 64, 0},
        };
        return HostedGroupTest::Play(events, kFrames, int32_t(length), before);
    }
};

TEST_F(HeldReplayHeard, AControllerMovedUnderAHeldOneIsHeardAndKept)
{
    const Signal reference = Play(512);
    // Each stretch holds the sum of both controllers; the level holds the
    // sustain throughout.
    const struct {
        int32_t from;
        double semitones;
    } stretches[] = {
        {0, kSecondSpan},
        {kFirstUp, kFirstSpan + kSecondSpan},
        {kPitchEdit, kFirstSpan + kSecondSpan},
        {kFirstBack, kSecondSpan},
    };
    const double sustained = LevelDb(reference, 2000, 11000);
    for (const auto& stretch : stretches) {
        SCOPED_TRACE(stretch.from);
        EXPECT_NEAR(SemitonesAt(reference, stretch.from), stretch.semitones, 0.02);
        EXPECT_NEAR(LevelDb(reference, stretch.from + 1000, stretch.from + 9000), sustained, 0.05);
    }
    EXPECT_GT(sample_signals::PeakDb(reference[0], size_t(kShortOn), size_t(kShortOff) + 200), -80.0);
    ExpectEveryLengthSoundsAs(reference, [this](uint32_t length) { return Play(length); });
}

// Edits from an editing thread while both controllers and the envelope
// hold: the second controller's intensity, then the envelope's.
TEST_F(HeldReplayHeard, EntriesEditedInPlaceWhileHeldAreHeardAtOnce)
{
    constexpr double kEditedSpan = 4.0;
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        int32_t pitchAt = -1;
        int32_t volumeAt = -1;
        const Signal heard = Play(length, [&](int32_t at) {
            OnceFrom(at, kPitchEdit, pitchAt, [&] {
                Group().externalModulators.Get(kSecondSlot)->assignments[0].intensity = float(kEditedSpan / 12.0);
                Group().RebuildModulation(false, false, false, true);
            });
            OnceFrom(at, kVolumeEdit, volumeAt, [&] {
                Group().internalModulators.Get(0)->assignments[0].intensity = 0.5f;
                Group().RebuildModulation(false, false, false, true);
            });
        });
        ASSERT_GE(pitchAt, 0);
        ASSERT_GE(volumeAt, 0);
        EXPECT_NEAR(SemitonesAt(heard, kFirstUp), kFirstSpan + kSecondSpan, 0.02);
        EXPECT_NEAR(SemitonesAt(heard, pitchAt), kFirstSpan + kEditedSpan, 0.02);
        // Held again after the first controller comes back.
        EXPECT_NEAR(SemitonesAt(heard, kFirstBack), kEditedSpan, 0.02);
        // Half the envelope's intensity scales the volume down from 1 by
        // half of what the sustain did: 0.75 instead of 0.5.
        EXPECT_NEAR(LevelDb(heard, volumeAt + 200, kOff) - LevelDb(heard, volumeAt - 4000, volumeAt),
                    20.0 * std::log10(0.75 / double(kSustain)), 0.02);
    }
}

// Held modulators taken out of the group under a held note: a row goes with
// its modulator from the buffer after the edit, and the one left holds and
// moves as before; once the last is out the note plays unmodulated.
TEST_F(HeldReplayHeard, HeldModulatorsTakenOutAreNotHeardFromTheNextBuffer)
{
    constexpr int32_t kRemoval = 6007;
    constexpr int32_t kAllOut = 24001;
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        int32_t removedAt = -1;
        int32_t allOutAt = -1;
        const Signal heard = Play(length, [&](int32_t at) {
            OnceFrom(at, kRemoval, removedAt, [&] {
                Group().externalModulators.Free(kSecondSlot);
                Group().RebuildModulation(true, false, false, true);
            });
            OnceFrom(at, kAllOut, allOutAt, [&] {
                Group().externalModulators.Free(0);
                Group().internalModulators.Free(0);
                Group().RebuildModulation(true, false, false, true);
            });
        });
        ASSERT_GE(removedAt, 0);
        ASSERT_GE(allOutAt, 0);
        EXPECT_NEAR(SemitonesOverPeriods(heard, removedAt - 500), kSecondSpan, 0.01);
        // From one control period after each edit on.
        EXPECT_NEAR(SemitonesOverPeriods(heard, removedAt + 64), 0.0, 0.01);
        EXPECT_NEAR(SemitonesOverPeriods(heard, allOutAt - 500), kFirstSpan, 0.01);
        EXPECT_NEAR(SemitonesOverPeriods(heard, allOutAt + 64), 0.0, 0.01);
        // The sustain's scale is gone with the envelope.
        const auto peakDb = [&](int32_t first, int32_t last) {
            return sample_signals::PeakDb(heard[0], size_t(first), size_t(last));
        };
        EXPECT_NEAR(peakDb(allOutAt + 64, allOutAt + 464) - peakDb(allOutAt - 464, allOutAt - 64),
                    -20.0 * std::log10(double(kSustain)), 0.02);
    }
}

// More held rows than a voice keeps a record of: the envelope on the
// volume, then controllers on the formant shift, the pitch and the pan. They
// sound the same at every buffer length, each where it holds, and the pan
// moved under the held rest is heard from the periods after it.
TEST_F(HeldReplayHeard, MoreHeldRowsThanAVoiceRecordsEachSound)
{
    constexpr int32_t kFormantTarget = 14;
    constexpr int32_t kPanTarget = 3;
    constexpr int32_t kPanBack = 30011;
    const auto play = [&](uint32_t length) {
        float* values = StartTone();
        values[BParEnv_AHDSR::Sustain] = kSustain;
        AddControllerOn(0, 4, kFormantTarget, 0.5f);
        AddController(1, 1, kFirstSpan);
        AddControllerOn(2, 3, kPanTarget, 0.5f);
        Group().RebuildModulation(true, true, false, true);
        const std::vector<Event> events = {
            {0, 0xB0, 4, 127}, {0, 0xB0, 1, 127}, {0, 0xB0, 3, 127}, {0, 0x90, 60, 100}, {kPanBack, 0xB0, 3, 0},
        };
        return HostedGroupTest::Play(events, kFrames, int32_t(length));
    };
    const auto balanceDb = [](const Signal& heard, int32_t first, int32_t last) {
        return sample_signals::RmsDb(heard[1], size_t(first), size_t(last)) -
               sample_signals::RmsDb(heard[0], size_t(first), size_t(last));
    };
    const Signal reference = play(512);
    EXPECT_NEAR(SemitonesAt(reference, 2000), kFirstSpan, 0.02);
    EXPECT_GT(balanceDb(reference, kPanBack - 4000, kPanBack - 64), 3.0);
    EXPECT_NEAR(balanceDb(reference, kPanBack + 64, kPanBack + 4000), 0.0, 0.01);
    ExpectEveryLengthSoundsAs(reference, play);
}

// Two held notes of one group, each holding three rows (the envelope on the
// volume, a controller on the pitch, its velocity on the pan), write their
// own values into the rows the thread's voices share: each is heard at its
// own pan at every buffer length, also where a render takes more than four
// values a row.
TEST_F(HeldReplayHeard, TwoNotesHoldingThreeRowsEachAreHeardAtTheirOwnPan)
{
    constexpr int32_t kPanTarget = 3;
    constexpr int32_t kLowKey = 60;
    constexpr int32_t kHighKey = 72;
    const auto play = [&](uint32_t length) {
        float* values = StartTone();
        values[BParEnv_AHDSR::Sustain] = kSustain;
        AddController(0, 1, kFirstSpan);
        AddControllerOn(kSecondSlot, 0, kPanTarget, 0.5f);
        Group().externalModulators.Get(kSecondSlot)->sourceKind = BParExternalMod::kVelocity;
        Group().RebuildModulation(true, true, false, true);
        const std::vector<Event> events = {
            {0, 0xB0, 1, 127}, {0, 0x90, kLowKey, 127}, {0, 0x90, kHighKey, 16}};
        return HostedGroupTest::Play(events, kFrames, int32_t(length));
    };
    // Right over left of the tone of one note, the controller's semitone up.
    const auto balanceDb = [](const Signal& heard, int32_t key) {
        const double hz = kToneHz * std::exp2((double(key - kLowKey) + kFirstSpan) / 12.0);
        return sample_signals::ToneLevelDb(heard[1], hz, 20000, 22050, double(kRate)) -
               sample_signals::ToneLevelDb(heard[0], hz, 20000, 22050, double(kRate));
    };
    const Signal reference = play(512);
    const double loud = balanceDb(reference, kLowKey);
    const double soft = balanceDb(reference, kHighKey);
    EXPECT_GT(loud, 3.0);
    EXPECT_GT(soft, 0.0);
    EXPECT_GT(loud, soft + 3.0);
    ExpectEveryLengthSoundsAs(reference, play);
}

// A note whose envelope decays into its sustain by itself while a pitch bend
// and a controller move it, then ends: each is heard from its own frame at
// every buffer length, though the voice writes its held rows without asking
// its modulators in between.
TEST_F(HeldReplayHeard, BendControllerAndNoteOffUnderHeldRowsAreHeardWhereTheyHappen)
{
    constexpr int32_t kBend = 9011;
    constexpr int32_t kMove = 15013;
    constexpr int32_t kEnd = 30011;
    const auto play = [&](uint32_t length) {
        float* values = StartTone();
        values[BParEnv_AHDSR::Decay] = 40.0f;
        values[BParEnv_AHDSR::Sustain] = kSustain;
        values[BParEnv_AHDSR::Release] = 20.0f;
        AddController(0, 1, kFirstSpan);
        AddControllerOn(kSecondSlot, 0, kPitchTarget, float(kSecondSpan / 12.0));
        Group().externalModulators.Get(kSecondSlot)->sourceKind = BParExternalMod::kPitchBend;
        Group().RebuildModulation(true, true, false, true);
        // Half way up: (96 x 128 - 8192) / 8192.
        const std::vector<Event> events = {
            {0, 0x90, 60, 100}, {kBend, 0xE0, 0, 96}, {kMove, 0xB0, 1, 127}, {kEnd, 0x80, 60, 0}};
        return HostedGroupTest::Play(events, kFrames, int32_t(length));
    };
    const auto peakDb = [](const Signal& heard, int32_t first, int32_t last) {
        return sample_signals::PeakDb(heard[0], size_t(first), size_t(last));
    };
    const Signal reference = play(512);
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        const Signal heard = play(length);
        EXPECT_NEAR(SemitonesOverPeriods(heard, kBend - 500), 0.0, 0.01);
        EXPECT_NEAR(SemitonesOverPeriods(heard, kBend + 64), kSecondSpan / 2.0, 0.01);
        EXPECT_NEAR(SemitonesOverPeriods(heard, kMove - 500), kSecondSpan / 2.0, 0.01);
        EXPECT_NEAR(SemitonesOverPeriods(heard, kMove + 64), kSecondSpan / 2.0 + kFirstSpan, 0.01);
        // The decay ends at the sustain, which holds until the note-off's
        // control period and falls from there.
        const double sustained = peakDb(heard, 5000, 5400);
        EXPECT_NEAR(sustained - peakDb(heard, 215, 235), 20.0 * std::log10(double(kSustain)), 0.1);
        EXPECT_NEAR(peakDb(heard, kEnd - 400, kEnd - 64), sustained, 0.01);
        EXPECT_LT(peakDb(heard, kEnd + 100, kEnd + 200), sustained - 0.5);
        EXPECT_LT(peakDb(heard, kEnd + 882, kEnd + 982), sustained - 20.0);
        ASSERT_NO_FATAL_FAILURE(ExpectSameBits(heard, reference));
    }
}

// A script's value for a held note, set from a controller the modulators do
// not read, is heard from the periods after it at every buffer length.
TEST_F(HeldReplayHeard, AScriptValueSetUnderHeldRowsIsHeardFromItsBuffer)
{
    constexpr int32_t kSet = 15013;
    const auto play = [&](uint32_t length) {
        float* values = StartTone();
        values[BParEnv_AHDSR::Sustain] = kSustain;
        AddController(0, 1, kFirstSpan);
        AddControllerOn(kSecondSlot, 0, kPitchTarget, float(kSecondSpan / 12.0));
        BParExternalMod* source = Group().externalModulators.Get(kSecondSlot);
        source->sourceKind = BParExternalMod::kScriptValue;
        source->scriptValueIndex = 0;
        Group().RebuildModulation(true, true, false, true);
        program_->RebuildKeyZoneTable();
        CompileScript("on init\n"
                      "declare $held\n"
                      "end on\n"
                      "on note\n"
                      "$held := $EVENT_ID\n"
                      "set_event_par_arr($EVENT_ID, $EVENT_PAR_MOD_VALUE_IDX, 0, 0)\n"
                      "end on\n"
                      "on controller\n"
                      "if ($CC_NUM = 20)\n"
                      "  set_event_par_arr($held, $EVENT_PAR_MOD_VALUE_IDX, 500000, 0)\n"
                      "end if\n"
                      "end on\n");
        const std::vector<Event> events = {{0, 0xB0, 1, 127}, {0, 0x90, 60, 100}, {kSet, 0xB0, 20, 127}};
        return HostedGroupTest::Play(events, kFrames, int32_t(length));
    };
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        const Signal heard = play(length);
        EXPECT_NEAR(SemitonesOverPeriods(heard, kSet - 500), kFirstSpan, 0.01);
        EXPECT_NEAR(SemitonesOverPeriods(heard, kSet + 64), kFirstSpan + kSecondSpan / 2.0, 0.01);
        EXPECT_NEAR(SemitonesOverPeriods(heard, kFrames - 1000), kFirstSpan + kSecondSpan / 2.0, 0.01);
    }
}

} // namespace held_replay_heard
