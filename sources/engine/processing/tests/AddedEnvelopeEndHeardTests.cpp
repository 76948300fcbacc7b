// A voice started without an envelope checks none for its end; a volume
// envelope the group gains while the voice sounds reaches it with its
// copies, and from then on ends it: released, the envelope finishes and the
// voice goes, at every buffer length.

#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <vector>

namespace added_envelope_end_heard {

using sample_signals::Signal;

constexpr float kRate = 44100.0f;
constexpr double kToneHz = 441.0;
constexpr int32_t kFrames = 30000;
// The envelope comes in while the note sounds; the note-off follows.
constexpr int32_t kAdd = 9001;
constexpr int32_t kOff = 20011;
// The envelope's release (10 ms) is over well before this.
constexpr int32_t kGone = kOff + 2000;
constexpr int32_t kVolumeTarget = 2;

class AddedEnvelopeEndHeard : public engine_test::HostedGroupTest {
protected:
    size_t ActiveVoices()
    {
        size_t count = 0;
        for (BVoice* v = rack_->GetVoicePool().GetFirstActiveVoice(); v != nullptr; v = v->NextActive())
            ++count;
        return count;
    }

    // The render, and the first frame after which no voice is left (-1 while
    // one is).
    Signal Play(uint32_t length, int32_t& endedAt)
    {
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(kRate, Open::kAtHostRate);
        EXPECT_NE(AddZone(sample_signals::Sine(int64_t(kFrames) * 2, double(kRate), kToneHz, 0.5)), nullptr);
        const std::vector<Event> events = {{0, 0x90, 60, 100}, {kOff, 0x80, 60, 0}};
        bool added = false;
        endedAt = -1;
        return HostedGroupTest::Play(events, kFrames, int32_t(length), [&](int32_t at) {
            if (at > 0 && endedAt < 0 && ActiveVoices() == 0)
                endedAt = at;
            if (!added && at >= kAdd) {
                added = true;
                ASSERT_EQ(ActiveVoices(), 1u);
                UseEnvelope(0, kVolumeTarget, 1.0f);
            }
        });
    }
};

TEST_F(AddedEnvelopeEndHeard, AVolumeEnvelopeAddedUnderAHeldNoteEndsItsVoiceOnceReleased)
{
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u, 512u}) {
        SCOPED_TRACE(length);
        int32_t endedAt = -1;
        const Signal heard = Play(length, endedAt);
        // At its sustain of 1 the envelope leaves the level as it was; after
        // its release nothing sounds, and the voice is gone.
        EXPECT_NEAR(sample_signals::RmsDb(heard[0], size_t(kOff) - 4000, size_t(kOff)),
                    sample_signals::RmsDb(heard[0], size_t(kAdd) - 4000, size_t(kAdd)), 0.01);
        EXPECT_LT(sample_signals::PeakDb(heard[0], size_t(kGone), size_t(kFrames)), -120.0);
        EXPECT_GT(endedAt, kOff);
        EXPECT_LE(endedAt, kGone);
    }
}

} // namespace added_envelope_end_heard
