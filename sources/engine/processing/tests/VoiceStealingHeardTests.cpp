// Voice stealing heard through the host's render entry: which voice a new
// note takes the place of depends on the notes' frames, never on where the
// host's buffers happen to end, so every buffer length steals the voice the
// 512-frame render steals, bit for bit.

#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/patch/BVoiceLimit.h"

#include <gtest/gtest.h>

#include <vector>

namespace voice_stealing_heard {

using sample_signals::Signal;

constexpr float kRate = 44100.0f;
constexpr int32_t kFrames = 4000;
// The levels of keys 60, 72, 48, 62 and 65, in 32nds of full scale: which
// voice went shows in what the others add up to.
constexpr int32_t kKeys[] = {60, 72, 48, 62, 65};

class VoiceStealingHeard : public engine_test::HostedGroupTest {
protected:
    struct Case {
        const char* what;
        uint16_t mode;
        uint8_t preferReleased;
        std::vector<Event> events;
        int32_t victimKey;
    };

    Signal Play(const Case& c, uint32_t length)
    {
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(kRate, Open::kAtHostRate);
        for (int32_t k = 0; k < 5; ++k) {
            BZone* zone = AddZone(sample_signals::Constant(20000, float(1 << k) / 32.0f), int16_t(kKeys[k]),
                                  int16_t(kKeys[k]));
            EXPECT_NE(zone, nullptr);
            if (zone == nullptr)
                return {};
            zone->rootKey = int16_t(kKeys[k]);
            // Released voices play on: only a steal ends one.
            BLoop& oneShot = *zone->loops.GetLoop(0);
            oneShot.mode = BLoop::kModeOneShot;
            oneShot.length = oneShot.liveLength = 20000;
        }
        program_->RebuildKeyZoneTable();
        BVoiceLimit& limit = program_->GetVoiceLimit(0);
        limit.maxNumVoices = 4;
        limit.mode = c.mode;
        limit.preferReleased = c.preferReleased;
        limit.msFadeTime = 0;
        return HostedGroupTest::Play(c.events, kFrames, int32_t(length));
    }
};

TEST_F(VoiceStealingHeard, TheVictimIsTheSameAtEveryBufferLength)
{
    // Frames 1024 to 1535 are one 512-frame buffer; the events inside it lie
    // in different buffers at the other lengths.
    const std::vector<Case> cases = {
        // Key 48 let go before the fifth note, in the same 512-frame buffer:
        // it is released by the time the new note starts.
        {"prefer released",
         BVoiceLimit::kKillOldest,
         1,
         {{0, 0x90, 60, 100}, {100, 0x90, 72, 100}, {200, 0x90, 48, 100}, {300, 0x90, 62, 100},
          {1100, 0x80, 48, 0}, {1300, 0x90, 65, 100}},
         48},
        // Keys 48 and 62 start in one 512-frame buffer, 62 later: it is the newest.
        {"kill newest",
         BVoiceLimit::kKillNewest,
         0,
         {{0, 0x90, 60, 100}, {100, 0x90, 72, 100}, {1030, 0x90, 48, 100}, {1100, 0x90, 62, 100},
          {1300, 0x90, 65, 100}},
         62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Signal reference = Play(c, 512);
        ASSERT_EQ(reference.size(), 2u);
        float victimLevel = 0.0f;
        for (int32_t k = 0; k < 5; ++k)
            if (kKeys[k] == c.victimKey)
                victimLevel = float(1 << k) / 32.0f;
        // Everything but the victim sounds on once its fade is over.
        for (const size_t frame : {size_t(1400), size_t(kFrames - 1)})
            EXPECT_NEAR(reference[0][frame], 31.0f / 32.0f - victimLevel, 1e-6f) << "frame " << frame;
        for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
            SCOPED_TRACE(length);
            ASSERT_NO_FATAL_FAILURE(sample_signals::ExpectSameBits(Play(c, length), reference, kFrames));
        }
    }
}

} // namespace voice_stealing_heard
