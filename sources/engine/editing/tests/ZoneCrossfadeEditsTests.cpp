// The batch tool's fade removal on a hosted instrument: one axis at a time,
// nothing for a missing zone or fades already gone, and no race with notes
// that start on the zone meanwhile.

#include "engine/editing/ZoneCrossfadeEdits.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/processing/tests/RenderingThread.h"
#include "engine/sync/LiveValue.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace zone_crossfade_edits_test {

class ZoneCrossfadeEdits : public engine_test::HostedGroupTest {
protected:
    void SetUp() override
    {
        HostedGroupTest::SetUp();
        MakeHostedGroup(44100.0f);
    }
    BEngine& Engine() { return *rack_; }
};

// Run under ThreadSanitizer: the fades are written while another thread
// starts notes on the zone, which read them.
TEST_F(ZoneCrossfadeEdits, OneAxisGoesAtATimeWhileAnotherThreadStartsNotes)
{
    BZone* zone = AddZone(sample_signals::Sine(44100, 44100.0, 441.0, 0.5), 40, 80);
    ASSERT_NE(zone, nullptr);
    engine_test::RenderingThread audio(*host_, 17, [&](int32_t block) {
        const auto key = uint8_t(40 + block % 40);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(3, 0, 0x90, key, uint8_t(1 + block % 120)));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(9, 0, 0x80, key, 0));
    });
    for (int32_t round = 0; round < 6; ++round) {
        {
            BProcessingLocks::SlotGuard guard(rack_->GetProcessingLocks(), 0);
            WriteLive(zone->fadeLowKey, int16_t(4 + round));
            WriteLive(zone->fadeHighVelo, int16_t(20));
        }
        audio.WaitForBlocks(2);
        EXPECT_TRUE(RemoveZoneCrossfades(Engine(), 0, 0, false));
        EXPECT_EQ(zone->fadeLowKey, 0);
        EXPECT_EQ(zone->fadeHighVelo, 20) << "the velocity fades stay";
        EXPECT_FALSE(RemoveZoneCrossfades(Engine(), 0, 0, false)) << "nothing left on the axis";
        audio.WaitForBlocks(2);
        EXPECT_TRUE(RemoveZoneCrossfades(Engine(), 0, 0, true));
        EXPECT_EQ(zone->fadeHighVelo, 0);
    }
    audio.Stop();
    for (const auto& [program, z] : {std::pair{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {8192, 0}})
        EXPECT_FALSE(RemoveZoneCrossfades(Engine(), program, z, false)) << program << " " << z;
}

// Fades from the overlaps, as the table of cases gives them: the zone's own
// fades only, the excess of two overlaps taken half from the high fade.
TEST_F(ZoneCrossfadeEdits, AppliedFadesAreTheZonesOverlapsWithTheOthers)
{
    struct Case {
        const char* name;
        int16_t low, high;                  // the zone's keys
        std::vector<std::pair<int16_t, int16_t>> others;
        int16_t lowFade, highFade;
    };
    const std::vector<Case> cases = {
        {"one below reaching in", 40, 60, {{30, 44}}, 5, 0},
        {"one above from inside", 40, 60, {{57, 70}}, 0, 4},
        {"both ends", 40, 60, {{30, 44}, {57, 70}}, 5, 4},
        {"one inside the zone", 40, 60, {{45, 50}}, 0, 0},
        {"no overlap", 40, 60, {{61, 70}}, 0, 0},
        {"one covering it all", 40, 60, {{30, 70}}, 21, 0},
        {"two whose fades pass the width", 40, 43, {{38, 42}, {41, 50}}, 2, 2},
        {"an odd excess, the low fade gives more", 40, 43, {{38, 42}, {42, 50}}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(44100.0f);
        BZone* zone = AddZone(sample_signals::Sine(4410, 44100.0, 441.0, 0.5), c.low, c.high);
        ASSERT_NE(zone, nullptr);
        for (const auto& [low, high] : c.others) {
            BZone* other = AddZone(sample_signals::Sine(4410, 44100.0, 441.0, 0.5), low, high);
            ASSERT_NE(other, nullptr);
            other->fadeHighKey = 7;
        }
        zone = program_->GetZone(0);
        const bool changes = c.lowFade != 0 || c.highFade != 0;
        EXPECT_EQ(ApplyZoneCrossfades(Engine(), 0, 0, false), changes);
        EXPECT_EQ(zone->fadeLowKey, c.lowFade);
        EXPECT_EQ(zone->fadeHighKey, c.highFade);
        EXPECT_EQ(zone->fadeLowVelo, 0) << "the other axis stays";
        for (int32_t z = 1; z < program_->GetZoneCount(); ++z)
            EXPECT_EQ(program_->GetZone(z)->fadeHighKey, 7) << "the others keep theirs";
        EXPECT_FALSE(ApplyZoneCrossfades(Engine(), 0, 0, false)) << "applied again, nothing changes";
    }
    for (const auto& [program, z] : {std::pair{0, 9}, {0, -1}, {1, 0}, {-1, 0}, {8192, 0}})
        EXPECT_FALSE(ApplyZoneCrossfades(Engine(), program, z, true)) << program << " " << z;
}

} // namespace zone_crossfade_edits_test
