// A group filter whose cutoff a controller moves and then holds, heard
// through the host's render entry: once held, the filter stays where the
// controller left it, as loud as a note that started there.

#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParFX.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace held_cutoff_heard {

using sample_signals::RmsDb;
using sample_signals::Signal;

constexpr float kRate = 44100.0f;
constexpr int32_t kFrames = 30000;
// The controller goes from 0 to full here, or is full before the note.
constexpr int32_t kMove = 8011;
constexpr int32_t kLegacyLowPass = 8;

class HeldCutoffHeard : public engine_test::HostedGroupTest {
protected:
    // The note with controller 1 on the filter's cutoff, moved at `move`
    // (before the note when negative).
    Signal Play(int32_t move, uint32_t length)
    {
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(kRate, Open::kAtHostRate);
        EXPECT_NE(AddZone(sample_signals::Harmonics(kFrames + 4096, kRate)), nullptr);
        UseFilterOnController(kLegacyLowPass);
        std::vector<Event> events;
        if (move < 0)
            events.push_back({0, 0xB0, 1, 127});
        events.push_back({0, 0x90, 60, 100});
        if (move >= 0)
            events.push_back({move, 0xB0, 1, 127});
        return HostedGroupTest::Play(events, kFrames, int32_t(length));
    }
};

TEST_F(HeldCutoffHeard, AHeldControllerKeepsTheCutoffItMovedTo)
{
    const Signal moved = Play(kMove, 441);
    const Signal opened = Play(-1, 441);
    const double closedDb = RmsDb(moved[0], 3000, size_t(kMove));
    const double heldDb = RmsDb(moved[0], 20000, size_t(kFrames));
    // The cutoff moved, and the level with it.
    EXPECT_GT(std::fabs(heldDb - closedDb), 1.0) << closedDb << " " << heldDb;
    EXPECT_NEAR(heldDb, RmsDb(opened[0], 20000, size_t(kFrames)), 0.05);
}

} // namespace held_cutoff_heard
