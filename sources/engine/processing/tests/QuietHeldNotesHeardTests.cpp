// Notes held over quiet buffers: once their records have nothing to do, the
// event stage stops walking them until something could change one. Heard
// through the host's render entry: a note-off and a note-on long after the
// held notes started sound from their own frames, at every odd buffer
// length as in 512-frame buffers, bit for bit.

#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace quiet_held_notes_heard {

using sample_signals::Signal;

constexpr float kRate = 44100.0f;
constexpr int32_t kFrames = 60000;
// The upper of two held notes ends, then a third note starts.
constexpr int32_t kOff = 30011;
constexpr int32_t kOn = 45007;

// The first frame at which the two renders differ, or -1.
int64_t FirstDifference(const Signal& a, const Signal& b)
{
    for (size_t f = 0; f < size_t(kFrames); ++f)
        for (size_t ch = 0; ch < 2; ++ch)
            if (std::memcmp(&a[ch][f], &b[ch][f], sizeof(float)) != 0)
                return int64_t(f);
    return -1;
}

class QuietHeldNotesHeard : public engine_test::HostedGroupTest {
protected:
    // Keys 60 and 72 held from the start; `off` and `on` add the later events.
    Signal Play(uint32_t length, bool off, bool on)
    {
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(kRate, Open::kAtHostRate);
        EXPECT_NE(AddZone(sample_signals::Sine(3 * int64_t(kFrames), double(kRate), 441.0, 0.25)), nullptr);
        program_->RebuildKeyZoneTable();
        std::vector<Event> events = {{0, 0x90, 60, 100}, {101, 0x90, 72, 100}};
        if (off)
            events.push_back({kOff, 0x80, 72, 0});
        if (on)
            events.push_back({kOn, 0x90, 67, 100});
        return HostedGroupTest::Play(events, kFrames, int32_t(length));
    }
};

TEST_F(QuietHeldNotesHeard, ANoteOffAndANoteOnAfterQuietBuffersSoundFromTheirFrames)
{
    const Signal reference = Play(512, true, true);
    // Two tones, one, then two again: about 3 dB apart.
    const double both = sample_signals::RmsDb(reference[0], kOff - 8820, kOff);
    const double one = sample_signals::RmsDb(reference[0], kOff + 4410, kOn);
    const double again = sample_signals::RmsDb(reference[0], kOn + 4410, kFrames);
    EXPECT_NEAR(both - one, 3.0, 0.5);
    EXPECT_NEAR(again - one, 3.0, 0.5);
    // Each event is heard from the frame after its own: the release's fade
    // starts at full level, the new note's sine at its zero.
    EXPECT_EQ(FirstDifference(reference, Play(512, false, false)), kOff + 1);
    EXPECT_EQ(FirstDifference(reference, Play(512, true, false)), kOn + 1);
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(FirstDifference(Play(length, true, true), reference), -1);
    }
}

} // namespace quiet_held_notes_heard
