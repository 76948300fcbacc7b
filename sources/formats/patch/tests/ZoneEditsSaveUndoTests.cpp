// Loop and zone-envelope edits of a loaded instrument, saved with its own
// saver and loaded again: the loaded zone equals the edited one and plays
// the same samples; undoing every edit gives back the zone and how it sounded.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/editing/GroupSoloEdits.h"
#include "engine/editing/ZoneEnvelopeEdits.h"
#include "engine/editing/ZoneLoopEdits.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/HostedRack.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/tests/UndoFileTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

namespace zone_edits_save_undo_tests {

// What the edits change of zone 0, to compare zones by.
struct ZoneState {
    // The five loop values come from the zone's loop 0, the rest from its level envelope 0;
    // further loops or envelopes take no part in a comparison.
    int32_t start, length, mode, xfade;
    float tune;
    std::vector<int32_t> positions;
    std::vector<float> levels;
    // Stays -1 when the envelope has no points, so two zones without one compare equal whatever
    // their unused target holds.
    int32_t target;

    // Memberwise, with the floats compared exactly: a tuning or level that comes back from a file
    // slightly rounded counts as a difference.
    bool operator==(const ZoneState&) const = default;
};

class ZoneEditsSaveUndo : public UndoFileTest {
protected:
    void SetUp() override
    {
        UndoFileTest::SetUp();
        // The stream is a temporary, closed at the end of this statement, so the WAV is complete
        // before an instrument refers to it. The channels are one radian apart and so differ: at
        // frame 0 the left is 0 and the right about 7573.
        std::ofstream(folder_.path() / "tone.wav", std::ios::binary)
            << Pcm16WavBytes(20000, 2, 44100, [](int i, int c) { return int(9000.0 * std::sin(i * 0.05 + c)); });
        WriteOneZoneInstrument("zone.qzi", "tone.wav", "Zone");
        Load("zone.qzi");
    }
    void TearDown() override
    {
        host_.reset();
        UndoFileTest::TearDown();
    }

    void Load(const std::string& file)
    {
        // The old host goes before the new one is built. References to a zone or loop taken before
        // a Load must not be used after it.
        host_.reset();
        rack_ = engine_test::HostRack(host_, 44100.0f);
        ASSERT_NE(rack_, nullptr);
        ASSERT_EQ(rack_->LoadInstrument(0, 0, PathOf(file), 1), kLoadOk);
        ASSERT_TRUE(host_->open());
    }

    BZone& Zone() { return *rack_->GetProgram(0)->GetZone(0); }

    ZoneState State()
    {
        const BLoop& loop = *Zone().loops.GetLoop(0);
        ZoneState state{loop.start, loop.length, loop.mode, loop.xfadeLength, loop.tune, {}, {}, -1};
        const BZoneLevelEnv& envelope = Zone().levelEnvelopes[0];
        // A null point list means there is no envelope, and the count is then left unread.
        for (int32_t i = 0; envelope.points != nullptr && i < envelope.pointCount; ++i) {
            state.positions.push_back(envelope.points[i].position);
            state.levels.push_back(envelope.points[i].value);
        }
        state.target = envelope.points != nullptr ? envelope.target : -1;
        return state;
    }

    // A note held for 12000 frames in buffers of 441, its release, the left channel.
    std::vector<float> Note()
    {
        std::vector<float> out;
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        // Whole buffers only: 27 of them make 11907 frames, so a 28th is rendered and the result
        // holds 12348.
        while (out.size() < 12000) {
            EXPECT_TRUE(host_->renderBuffer(441));
            const float* left = rack_->getOutputBuses().at(0)->getChannel(0);
            out.insert(out.end(), left, left + 441);
        }
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        // Another 8820 frames let the release die away, so that the next note starts from silence
        // and can be compared sample by sample.
        for (int32_t b = 0; b < 20; ++b)
            EXPECT_TRUE(host_->renderBuffer(441));
        return out;
    }

    void Edit()
    {
        BEngine& e = *rack_;
        ASSERT_EQ(SetZoneLoopMode(e, 0, 0, 0, BLoop::kModeUntilEnd, false), 0);
        ASSERT_EQ(SetZoneLoopStart(e, 0, 0, 0, 4000, true, false, false), 0);
        // The 2500 is expected back as the loop's length, not as a frame of the sample: with the
        // start at 4000 the loop reaches to 6500.
        ASSERT_EQ(SetZoneLoopEnd(e, 0, 0, 0, 2500, true, false, false), 0);
        ASSERT_EQ(SetZoneLoopTuning(e, 0, 0, 0, 0.5f), 0);
        ASSERT_EQ(SetZoneLoopXfade(e, 0, 0, 0, 100, false), 0);
        ASSERT_EQ(AddZoneEnvelope(e, 0, 0, zone_envelope::kVolume), 0);
        // The new envelope already has a point at 0, which is lowered here; the next call adds the
        // second at 6000. Both lie within the held note, so the change of level is heard.
        SetZoneEnvelopePointLevel(e, 0, 0, 0, 0, 0.25f);
        AddZoneEnvelopePoint(e, 0, 0, 0, 6000, 1.0f, false);
    }

    std::unique_ptr<OV::AB::InterfaceBase> host_;
    BInstrument* rack_ = nullptr;
};

TEST_F(ZoneEditsSaveUndo, ASavedEditLoadsAsItWasAndUndoGivesBackTheZone)
{
    const ZoneState before = State();
    const std::vector<float> plain = Note();
    // An ASSERT inside Edit only returns from Edit; the wrapper is what ends the test too.
    ASSERT_NO_FATAL_FAILURE(Edit());
    const ZoneState edited = State();
    EXPECT_EQ(edited.start, 4000);
    EXPECT_EQ(edited.length, 2500);
    EXPECT_EQ(edited.positions, (std::vector<int32_t>{0, 6000}));
    const std::vector<float> played = Note();
    double change = 0.0;
    for (size_t f = 0; f < plain.size(); ++f)
        change = std::max(change, double(std::fabs(played[f] - plain[f])));
    // Shows that the edits are audible. Without it the comparisons below would also pass if the
    // edits never reached the sound.
    EXPECT_GT(change, 1e-2);

    // Saved before the undo, which takes the edits out of the rack again.
    ASSERT_EQ(Save(*rack_, "edited.qzi", 0, 0), PatchSaver::kSaved);
    // Undo walks back to the loaded instrument.
    int32_t steps = 0;
    while (rack_->UndoRedo(0, -1))
        ++steps;
    // Edit makes eight calls and each has to leave at least one step; a call may leave more.
    EXPECT_GE(steps, 8);
    EXPECT_EQ(State(), before);
    const std::vector<float> undone = Note();
    for (size_t f = 0; f < plain.size(); ++f)
        ASSERT_EQ(undone[f], plain[f]) << "frame " << f;

    Load("edited.qzi");
    EXPECT_EQ(State(), edited);
    const std::vector<float> reloaded = Note();
    for (size_t f = 0; f < played.size(); ++f)
        ASSERT_EQ(reloaded[f], played[f]) << "frame " << f;
}

// A muted group is saved muted and is silent when loaded again; an undo,
// which restores by loading, keeps it silent too. Unmuted, it sounds.
TEST_F(ZoneEditsSaveUndo, AMutedGroupStaysSilentAfterASaveAndAnUndo)
{
    const auto peak = [](const std::vector<float>& heard) {
        float most = 0.0f;
        for (const float v : heard) most = std::max(most, std::fabs(v));
        return most;
    };
    // The baseline: silence after the mute means something only if the group sounds before it.
    ASSERT_GT(peak(Note()), 0.1f);
    SetGroupMute(*rack_, 0, 0, true);
    EXPECT_EQ(peak(Note()), 0.0f);
    ASSERT_EQ(Save(*rack_, "muted.qzi", 0, 0), PatchSaver::kSaved);

    Load("muted.qzi");
    EXPECT_EQ(rack_->GetProgram(0)->GetGroup(0)->muted, 1);
    EXPECT_EQ(peak(Note()), 0.0f) << "loaded muted";
    // This edit is there to give the undo a step to take back; the state it returns to is a muted
    // one.
    ASSERT_EQ(SetZoneLoopTuning(*rack_, 0, 0, 0, 0.5f), 0);
    ASSERT_TRUE(rack_->UndoRedo(0, -1));
    EXPECT_EQ(peak(Note()), 0.0f) << "undone, still muted";
    SetGroupMute(*rack_, 0, 0, false);
    // Sound after unmuting shows that the mute caused the silence, not a sample lost in the load
    // or the undo.
    EXPECT_GT(peak(Note()), 0.1f);
}

} // namespace zone_edits_save_undo_tests
