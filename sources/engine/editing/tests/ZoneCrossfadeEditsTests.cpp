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

} // namespace zone_crossfade_edits_test
