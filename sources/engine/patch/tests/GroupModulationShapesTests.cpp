// The modulation-shape scripts of a group's assignments, heard: a velocity
// source on the volume with a table or a curve, played through the host's
// render entry and measured against the same note without the shape.

#include "engine/parblocks/BModCurve.h"
#include "engine/parblocks/BModTable.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/processing/tests/RenderingThread.h"
#include "engine/units/BContMod.h"
#include "engine/units/BModShapeNode.h"

#include "gp/MessageBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace group_modulation_shapes_test {

using sample_signals::RmsDb;

constexpr int32_t kVolumeTarget = 2;
constexpr size_t kFrames = 8820;
// Measured well after the onset, in whole periods of the 441 Hz tone.
constexpr size_t kFrom = 2205;
constexpr size_t kTo = 6615;

class GroupModulationShapes : public engine_test::HostedGroupTest {
protected:
    void SetUp() override
    {
        HostedGroupTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        // Long enough for every rate and for a rendering thread's run: no
        // loop, the note holds its level.
        ASSERT_NE(AddZone(sample_signals::Sine(20 * 44100, 44100.0, 441.0, 0.5)), nullptr);
        program_->RebuildKeyZoneTable();
    }

    BModAssignment& UseVelocityOnVolume()
    {
        BParExternalMod* source = Group().externalModulators.ResetSlot(0);
        EXPECT_NE(source, nullptr);
        source->sourceClass = BParExternalMod::kSource;
        source->sourceKind = BParExternalMod::kVelocity;
        source->assignments[0].targetKind = kVolumeTarget;
        source->assignments[0].intensity = 1.0f;
        source->assignmentCount = 1;
        Rebuild();
        return source->assignments[0];
    }

    void Rebuild() { Group().RebuildModulation(true, false, false, true); }

    static void UseFlatTable(BModAssignment& entry, float value)
    {
        auto table = std::make_unique<BModTable>();
        for (float& v : table->values)
            v = value;
        entry.table = std::move(table);
        entry.usesTable = true;
    }

    // A straight falling curve: full level at velocity 0, none at 127.
    static void UseFallingCurve(BModAssignment& entry)
    {
        auto curve = std::make_unique<BModCurve>();
        curve->points[0] = {0.0f, 1.0f, 0.0f};
        curve->points[1] = {1.0f, 0.0f, 0.0f};
        curve->pointCount = 2;
        entry.curve = std::move(curve);
        entry.usesTable = false;
    }

    BContModTargetChain& GroupChain()
    {
        BContModTargetSpan span;
        static_cast<BContMod*>(Group().modulatorInstances[BGroup::kInternalModulators].object)->GetTargets(span);
        return span.entries[0].chain;
    }

    // Key 60 at `velocity` from frame 5, let go after kFrames; the level of
    // the measured stretch.
    double NoteLevelDb(uint8_t velocity, uint32_t block = 441)
    {
        const sample_signals::Signal out =
            Play({{5, 0x90, 60, velocity}, {int32_t(kFrames), 0x80, 60, 0}}, int32_t(kFrames + 4410), int32_t(block));
        return RmsDb(out[0], kFrom, kTo);
    }

    // Note-on and note-off in one buffer of 441 frames: the level of the
    // three periods between them.
    double ShortNoteLevelDb()
    {
        const sample_signals::Signal out = Play({{5, 0x90, 60, 127}, {405, 0x80, 60, 0}}, 4410, 441);
        return RmsDb(out[0], 105, 405);
    }
};

// The table's level replaces the velocity's; the curve turns it round; both
// at every host buffer length and after a rate change. A note's own values
// (velocity among them) reach a level through the script cubed: a table at
// 0.25 is heard at 1/64.
TEST_F(GroupModulationShapes, ATableOrCurveOnTheVolumeShapesTheLevelHeard)
{
    const double full = NoteLevelDb(127);
    BModAssignment& entry = UseVelocityOnVolume();
    const double at127 = NoteLevelDb(127);
    const double at64 = NoteLevelDb(64);
    EXPECT_NEAR(at127, full, 0.05) << "without a shape velocity 127 is full level";
    const double signal64 = std::pow(10.0, (at64 - full) / 20.0);
    ASSERT_GT(signal64, 0.4);
    ASSERT_LT(signal64, 0.6);
    EXPECT_EQ(GroupChain().nodes[BContModTargetChain::kHeadNode], nullptr) << "the plain form needs no script";
    const double shortPlain = ShortNoteLevelDb();

    UseFlatTable(entry, 0.25f);
    Rebuild();
    ASSERT_NE(dynamic_cast<BModShapeNode*>(GroupChain().nodes[BContModTargetChain::kHeadNode]), nullptr);
    for (uint32_t block : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(block);
        EXPECT_NEAR(NoteLevelDb(127, block) - full, -36.12, 0.05);
        EXPECT_NEAR(NoteLevelDb(64, block) - full, -36.12, 0.05);
    }
    EXPECT_NEAR(ShortNoteLevelDb() - shortPlain, -36.12, 0.05);

    UseFallingCurve(entry);
    Rebuild();
    EXPECT_LT(NoteLevelDb(127) - full, -80.0);
    EXPECT_NEAR(NoteLevelDb(64) - full, 60.0 * std::log10(1.0 - signal64), 0.1);

    // At 48 kHz the script is written again for the new rate.
    ChangeDeviceRate(48000.0f);
    entry.curve.reset();
    Rebuild();
    const double full48 = NoteLevelDb(127, 100);
    UseFlatTable(entry, 0.5f);
    Rebuild();
    EXPECT_NEAR(NoteLevelDb(127, 100) - full48, -18.06, 0.05);
}

// A shape set while a note holds reaches that note at the next buffer; a
// rebuild that leaves the text as it was keeps the compiled script.
TEST_F(GroupModulationShapes, AShapeSetDuringAHeldNoteReachesItAndAnUnchangedOneIsKept)
{
    BModAssignment& entry = UseVelocityOnVolume();
    NoteOn(3, 60, 127);
    std::vector<float> before = RenderLeft(4410, 441);
    UseFlatTable(entry, 0.25f);
    Rebuild();
    const BContModTargetNode* node = GroupChain().nodes[BContModTargetChain::kHeadNode];
    ASSERT_NE(node, nullptr);
    std::vector<float> after = RenderLeft(4410, 441);
    EXPECT_NEAR(RmsDb(after, 441, 4410) - RmsDb(before, 441, 4410), -36.12, 0.05);
    entry.intensity = 1.0f;
    Rebuild();
    EXPECT_EQ(GroupChain().nodes[BContModTargetChain::kHeadNode], node);

    // Back to the plain form, heard at once and without a script.
    entry.table.reset();
    entry.usesTable = false;
    Rebuild();
    EXPECT_EQ(GroupChain().nodes[BContModTargetChain::kHeadNode], nullptr);
    std::vector<float> plain = RenderLeft(4410, 441);
    EXPECT_NEAR(RmsDb(plain, 441, 4410) - RmsDb(before, 441, 4410), 0.0, 0.05);
}

// Scripts set, changed and cleared while another thread renders held notes:
// the chains change hands in the audio thread's task and the replaced ones
// go only after it (the thread checker watches). The last one is heard.
TEST_F(GroupModulationShapes, ShapesChangedWhileAnotherThreadRendersNeverRace)
{
    BModAssignment& entry = UseVelocityOnVolume();
    NoteOn(0, 60, 127);
    {
        engine_test::RenderingThread audio(*host_, 33);
        for (int32_t round = 0; round < 8; ++round) {
            if (round % 3 == 2) {
                entry.table.reset();
                entry.usesTable = false;
            } else {
                UseFlatTable(entry, 0.25f + 0.05f * float(round));
            }
            Rebuild();
            audio.WaitForBlocks(2);
        }
        UseFlatTable(entry, 0.5f);
        Rebuild();
        audio.WaitForBlocks(2);
        audio.Stop();
    }
    const std::vector<float> shaped = RenderLeft(4410, 441);
    entry.table.reset();
    entry.usesTable = false;
    Rebuild();
    const std::vector<float> plain = RenderLeft(4410, 441);
    // Whole periods, wherever the rendering thread left the note.
    EXPECT_NEAR(RmsDb(shaped, 441, 4341) - RmsDb(plain, 441, 4341), -18.06, 0.05);
}

// The entry's invert switch reaches the script: the table's value turned
// round, 1 - 0.25.
TEST_F(GroupModulationShapes, AnInvertedEntryTurnsTheTablesValueRound)
{
    const double full = NoteLevelDb(127);
    BParExternalMod* source = Group().externalModulators.ResetSlot(0);
    ASSERT_NE(source, nullptr);
    source->sourceClass = BParExternalMod::kSource;
    source->sourceKind = BParExternalMod::kVelocity;
    BModAssignment& entry = source->assignments[0];
    entry.targetKind = kVolumeTarget;
    entry.intensity = 1.0f;
    entry.flags = BModAssignment::kFlagInverted;
    source->assignmentCount = 1;
    UseFlatTable(entry, 0.25f);
    Rebuild();
    EXPECT_NEAR(NoteLevelDb(127) - full, 60.0 * std::log10(0.75), 0.05);
}

// Smoothing on a controller's way to the volume: a drop from 127 to 0 is
// heard as the exponential glide the script writes (99 % of the way in
// 100 * 0.00003125 * 44100 ticks of 32 frames), not at once.
TEST_F(GroupModulationShapes, ASmoothedControllerGlidesToItsNewLevel)
{
    BParExternalMod* source = Group().externalModulators.ResetSlot(0);
    ASSERT_NE(source, nullptr);
    source->sourceClass = BParExternalMod::kSource;
    source->sourceKind = BParExternalMod::kController;
    source->controllerNumber = 1;
    BModAssignment& entry = source->assignments[0];
    entry.targetKind = kVolumeTarget;
    entry.intensity = 1.0f;
    source->assignmentCount = 1;
    constexpr int32_t kDrop = 8820;
    const double ticks = 100 * 0.00003125 * 44100.0;
    // Peak of the period starting `frames` after the drop, against before it.
    auto levelAfterDrop = [&](int32_t smoothing, int32_t frames, uint32_t block) {
        entry.option699 = uint16_t(smoothing);
        Rebuild();
        const sample_signals::Signal out = Play({{0, 0xB0, 1, 127}, {5, 0x90, 60, 127}, {kDrop, 0xB0, 1, 0},
                                                 {kDrop + 8820, 0x80, 60, 0}},
                                                kDrop + 8820, int32_t(block));
        return sample_signals::PeakDb(out[0], size_t(kDrop + frames), size_t(kDrop + frames + 100)) -
               sample_signals::PeakDb(out[0], size_t(kDrop - 1000), size_t(kDrop - 900));
    };
    for (uint32_t block : {17u, 33u, 64u, 100u, 256u, 441u}) {
        SCOPED_TRACE(block);
        EXPECT_LT(levelAfterDrop(0, 200, block), -60.0) << "without smoothing the drop is at once";
        // Half the smoothing time: e^(-4.605 / 2), -20 dB.
        const int32_t half = int32_t(ticks * 0.5 * 32.0);
        EXPECT_NEAR(levelAfterDrop(100, half, block), 20.0 * std::log10(std::exp(-4.605170185988092 * 0.5)), 1.0);
        EXPECT_GT(levelAfterDrop(100, 200, block), -3.0);
        EXPECT_LT(levelAfterDrop(100, int32_t(ticks * 32.0) + 200, block), -38.0);
    }
}

// An assignment naming one of the group's own scripts runs that text; one
// that does not compile is shown to the user and leaves the target unmoved.
TEST_F(GroupModulationShapes, TheGroupsOwnScriptsRunAndABrokenOneIsReported)
{
    std::vector<std::string> boxes;
    const OV::GP::MessageBoxHandler previous = OV::GP::messageBoxHandler();
    OV::GP::setMessageBoxHandler([&](std::string_view text, int32_t, int32_t, int32_t icon, const char*) {
        boxes.emplace_back(text);
        EXPECT_EQ(icon, OV::GP::kIconError);
        return int32_t(OV::GP::kButtonOK);
    });
    const double full = NoteLevelDb(127);
    BModAssignment& entry = UseVelocityOnVolume();
    Group().modulationScripts.push_back("on modulate\n  $out := $in * 0.125 * $intensity\nend on\n");
    entry.shapeReference = 1;
    Rebuild();
    EXPECT_NEAR(NoteLevelDb(127) - full, -18.06, 0.05);
    // The default script: the level the velocity gives, as without one.
    entry.shapeReference = 0;
    Rebuild();
    EXPECT_NEAR(NoteLevelDb(127) - full, 0.0, 0.05);
    EXPECT_TRUE(boxes.empty());

    Group().modulationScripts[1] = "on modulate\n  $out := \nend on\n";
    entry.shapeReference = 1;
    Rebuild();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Error: syntax error");
    EXPECT_NEAR(NoteLevelDb(127) - full, 0.0, 0.05) << "a script without blocks passes the level on";
    OV::GP::setMessageBoxHandler(previous);
}

} // namespace group_modulation_shapes_test
