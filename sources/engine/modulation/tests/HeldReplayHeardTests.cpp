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

double LevelDb(const Signal& heard, int32_t first, int32_t last)
{
    return sample_signals::RmsDb(heard[0], size_t(first), size_t(last));
}

class HeldReplayHeard : public engine_test::HostedGroupTest {
protected:
    void AddController(int32_t slot, int32_t controller, double semitones)
    {
        BParExternalMod* source = Group().externalModulators.ResetSlot(slot);
        ASSERT_NE(source, nullptr);
        source->sourceClass = BParExternalMod::kSource;
        source->sourceKind = BParExternalMod::kController;
        source->controllerNumber = controller;
        source->assignments[0].targetKind = 6;
        source->assignments[0].intensity = float(semitones / 12.0);
        source->assignmentCount = 1;
    }

    // `before` runs before each host buffer with the frames done.
    Signal Play(uint32_t length, const std::function<void(int32_t)>& before = {})
    {
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(kRate, Open::kAtHostRate);
        EXPECT_NE(AddZone(sample_signals::Sine(int64_t(kFrames) * 2, double(kRate), kToneHz, 0.5)), nullptr);
        UseEnvelope(0, 2, 1.0f, 5.0f);
        float* values = Group().internalModulators.Get(0)->env.ahdsr.values;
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
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        const Signal heard = Play(length);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t f = 0; f < size_t(kFrames); ++f)
                ASSERT_EQ(heard[ch][f], reference[ch][f]) << "channel " << ch << " frame " << f;
    }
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
            if (pitchAt < 0 && at >= kPitchEdit) {
                pitchAt = at;
                Group().externalModulators.Get(kSecondSlot)->assignments[0].intensity = float(kEditedSpan / 12.0);
                Group().RebuildModulation(false, false, false, true);
            }
            if (volumeAt < 0 && at >= kVolumeEdit) {
                volumeAt = at;
                Group().internalModulators.Get(0)->assignments[0].intensity = 0.5f;
                Group().RebuildModulation(false, false, false, true);
            }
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

} // namespace held_replay_heard
