// A voice started without an envelope checks none for its end; a volume
// envelope the group gains while the voice sounds reaches it with its
// copies, and from then on ends it: released, the envelope finishes and the
// voice goes, at every buffer length as at 512 frames.

#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace added_envelope_end_heard {

using sample_signals::Signal;

constexpr float kRate = 44100.0f;
constexpr double kToneHz = 441.0;
constexpr int32_t kFrames = 30000;
// The envelope comes in while the note sounds; the note-off follows.
constexpr int32_t kAdd = 9024;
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

    // The render in buffers of `length`, the one before the envelope comes
    // in cut short so that every length adds it at the same frame; and the
    // first buffer start with no voice left (-1 while one is).
    Signal Play(uint32_t length, int32_t& endedAt)
    {
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(kRate, Open::kAtHostRate);
        EXPECT_NE(AddZone(sample_signals::Sine(int64_t(kFrames) * 2, double(kRate), kToneHz, 0.5)), nullptr);
        const Event events[] = {{0, 0x90, 60, 100}, {kOff, 0x80, 60, 0}};
        endedAt = -1;
        Signal out(2);
        for (int32_t at = 0; at < kFrames;) {
            if (at > 0 && endedAt < 0 && ActiveVoices() == 0)
                endedAt = at;
            if (at == kAdd) {
                EXPECT_EQ(ActiveVoices(), 1u);
                UseEnvelope(0, kVolumeTarget, 1.0f);
            }
            const int32_t frames = at < kAdd ? std::min(int32_t(length), kAdd - at) : int32_t(length);
            for (const Event& e : events)
                if (e.frame >= at && e.frame < at + frames)
                    host_->postMidiEvent(
                        OV::AB::MidiEvent::makeShort(uint32_t(e.frame - at), 0, e.status, e.key, e.velocity));
            RenderBufferInto(out, uint32_t(frames));
            at += frames;
        }
        return out;
    }
};

TEST_F(AddedEnvelopeEndHeard, AVolumeEnvelopeAddedUnderAHeldNoteEndsItsVoiceOnceReleased)
{
    int32_t referenceEnd = -1;
    const Signal reference = Play(512, referenceEnd);
    // At its sustain of 1 the envelope leaves the level as it was; after its
    // release nothing sounds, and the voice is gone.
    EXPECT_NEAR(sample_signals::RmsDb(reference[0], size_t(kOff) - 4000, size_t(kOff)),
                sample_signals::RmsDb(reference[0], size_t(kAdd) - 4000, size_t(kAdd)), 0.01);
    EXPECT_LT(sample_signals::PeakDb(reference[0], size_t(kGone), size_t(kFrames)), -120.0);
    EXPECT_GT(referenceEnd, kOff);
    EXPECT_LE(referenceEnd, kGone);
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        int32_t endedAt = -1;
        const Signal heard = Play(length, endedAt);
        ASSERT_NO_FATAL_FAILURE(sample_signals::ExpectSameBits(heard, reference, kFrames));
        // Gone where the reference has it go: it leaves in the block after
        // the one that finds it ended, which at 512 frames may be the next
        // buffer.
        EXPECT_GT(endedAt, referenceEnd - 2 * 512);
        EXPECT_LE(endedAt, referenceEnd);
    }
}

} // namespace added_envelope_end_heard
