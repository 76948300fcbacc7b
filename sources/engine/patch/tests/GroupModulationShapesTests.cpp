// The modulation-shape scripts of a group's assignments, heard: a velocity
// source on the volume with a table or a curve, played through the host's
// render entry and measured against the same note without the shape.

#include "engine/editing/ModulationTableImport.h"
#include "engine/parblocks/BModCurve.h"
#include "engine/parblocks/BModTable.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/processing/tests/RenderingThread.h"
#include "engine/units/BContMod.h"
#include "engine/units/BModShapeNode.h"

#include "formats/files/BPath.h"
#include "gp/MessageBox.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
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

    // An edit of entry 0 of the velocity source as an editor writes it,
    // through the engine's parameter access.
    // `refresh` off: a gesture's intermediate write.
    int32_t WriteEntry(int32_t id, const BParameterCell& value, int32_t generic, bool refresh = true)
    {
        return rack_->SetEngineParameter(0, id, kValuePlain, &value, BGroup::kInternalModulators, 0, generic, true,
                                         false, refresh, false);
    }

    // Key 60 at velocity 127 held from frame 5 until 500 frames before the
    // end, in host buffers of `block`;
    // each edit runs before the first buffer at or after its frame, which
    // it learns. The left channel.
    struct Edit {
        int32_t frame;
        std::function<void()> run;
        int32_t ranAt = -1;
    };
    std::vector<float> HoldWithEdits(std::vector<Edit>& edits, int32_t frames, uint32_t block)
    {
        const sample_signals::Signal out =
            Play({{5, 0x90, 60, 127}, {frames - 500, 0x80, 60, 0}}, frames, int32_t(block), [&](int32_t at) {
                for (Edit& edit : edits)
                    if (edit.ranAt < 0 && at >= edit.frame) {
                        edit.run();
                        edit.ranAt = at;
                    }
            });
        return out[0];
    }

    // 20 periods of the tone from `from` on.
    static double LevelFrom(const std::vector<float>& out, int32_t from)
    {
        return RmsDb(out, size_t(from), size_t(from) + 2200);
    }

    const BContModTargetNode* HeadNode() { return GroupChain().nodes[BContModTargetChain::kHeadNode]; }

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

// Table elements written as engine parameters (an element with 702, one
// whose value was set in place with 703) reach a held note at the next
// buffer, with no rebuild: the running script keeps its place, and a
// rebuild afterwards keeps it too. Also after a rate change.
TEST_F(GroupModulationShapes, TableElementsWrittenAsParametersReachAHeldNoteAtOnce)
{
    const double full44 = NoteLevelDb(127);
    BModAssignment& entry = UseVelocityOnVolume();
    const auto play = [&](uint32_t block, double full) {
        UseFlatTable(entry, 0.25f);
        Rebuild();
        const BContModTargetNode* node = HeadNode();
        ASSERT_NE(node, nullptr);
        auto* table = static_cast<BModTable*>(entry.table.get());
        // Velocity 127 reads element 127; the level is cubed (0.5 -> -18.06 dB).
        std::vector<Edit> edits = {
            {8820, [&] { EXPECT_EQ(WriteEntry(702, BParameterCell::Float(0.5f), 127), kParameterWriteDone); }},
            {17640, [&] {
                 table->values[127] = 0.125f;
                 EXPECT_EQ(WriteEntry(703, BParameterCell::Float(0.0f), 127), kParameterWriteDone);
             }},
            {26460, [&] { EXPECT_EQ(HeadNode(), node) << "no script was made anew"; Rebuild(); }},
        };
        const std::vector<float> out = HoldWithEdits(edits, 30000, block);
        EXPECT_EQ(HeadNode(), node) << "a rebuild keeps the script that took the values";
        EXPECT_NEAR(LevelFrom(out, edits[0].ranAt - 2200) - full, -36.12, 0.1);
        EXPECT_NEAR(LevelFrom(out, edits[0].ranAt + 64) - full, -18.06, 0.1);
        EXPECT_NEAR(LevelFrom(out, edits[1].ranAt + 64) - full, 60.0 * std::log10(0.125), 0.1);
        EXPECT_NEAR(LevelFrom(out, edits[2].ranAt + 64) - full, 60.0 * std::log10(0.125), 0.1);
    };
    for (uint32_t block : {17u, 441u}) {
        SCOPED_TRACE(block);
        play(block, full44);
    }
    ChangeDeviceRate(48000.0f);
    entry.table.reset();
    entry.usesTable = false;
    Rebuild();
    const double full48 = NoteLevelDb(127, 100);
    SCOPED_TRACE("48 kHz");
    play(100, full48);
}

// A drawn line's elements are written without the running script taking
// them, each take being a wait for the audio thread: the held note keeps the
// old value until the gesture's last write, which hands the whole table over
// without making the script anew.
TEST_F(GroupModulationShapes, TableElementsWrittenMidGestureAreHeardFromItsLastWrite)
{
    const double full = NoteLevelDb(127);
    BModAssignment& entry = UseVelocityOnVolume();
    UseFlatTable(entry, 0.25f);
    Rebuild();
    const BContModTargetNode* node = HeadNode();
    ASSERT_NE(node, nullptr);
    std::vector<Edit> edits = {
        {8820, [&] { EXPECT_EQ(WriteEntry(702, BParameterCell::Float(0.5f), 127, false), kParameterWriteDone); }},
        {17640, [&] { EXPECT_EQ(WriteEntry(703, BParameterCell::Float(0.0f), 126, true), kParameterWriteDone); }},
    };
    const std::vector<float> out = HoldWithEdits(edits, 26460, 441);
    EXPECT_EQ(HeadNode(), node) << "no script was made anew";
    EXPECT_EQ(static_cast<const BModTable*>(entry.table.get())->values[127], 0.5f) << "the table holds the value";
    // Velocity 127 reads element 127; the level is cubed (0.25 -> -36.12 dB, 0.5 -> -18.06 dB).
    EXPECT_NEAR(LevelFrom(out, edits[0].ranAt + 64) - full, -36.12, 0.1) << "not yet taken";
    EXPECT_NEAR(LevelFrom(out, edits[1].ranAt + 64) - full, -18.06, 0.1) << "taken by the last write";
}

// A table imported from a text file while the note holds is heard at the
// next buffer too.
TEST_F(GroupModulationShapes, AnImportedTableReachesAHeldNoteAtOnce)
{
    const double full = NoteLevelDb(127);
    BModAssignment& entry = UseVelocityOnVolume();
    UseFlatTable(entry, 0.25f);
    Rebuild();
    testing_support::TempFolder folder;
    const std::filesystem::path file = folder.path() / "table.txt";
    std::ofstream(file, std::ios::binary) << "126 0.5\n127 0.5\n";
    std::vector<Edit> edits = {{8820, [&] {
                                    int32_t applied = 0;
                                    EXPECT_TRUE(ImportModulationTable(*rack_, 0, 0, BGroup::kInternalModulators, 0,
                                                                      BPath::FromFileSystemPath(file), &applied));
                                    EXPECT_EQ(applied, 2);
                                }}};
    const std::vector<float> out = HoldWithEdits(edits, 13230, 33);
    EXPECT_NEAR(LevelFrom(out, edits[0].ranAt - 2200) - full, -36.12, 0.1);
    EXPECT_NEAR(LevelFrom(out, edits[0].ranAt + 64) - full, -18.06, 0.1);
}

// Table elements written while another thread renders the held note: the
// values change hands in the audio thread's task (the thread checker
// watches); the last one is heard.
TEST_F(GroupModulationShapes, TableWritesWhileAnotherThreadRendersNeverRace)
{
    BModAssignment& entry = UseVelocityOnVolume();
    NoteOn(0, 60, 127);
    const std::vector<float> plain = RenderLeft(4410, 441);
    UseFlatTable(entry, 0.25f);
    Rebuild();
    {
        engine_test::RenderingThread audio(*host_, 33);
        for (int32_t round = 0; round < 12; ++round) {
            EXPECT_EQ(WriteEntry(702, BParameterCell::Float(0.25f + 0.02f * float(round)), 127), kParameterWriteDone);
            audio.WaitForBlocks(2);
        }
        EXPECT_EQ(WriteEntry(702, BParameterCell::Float(0.5f), 127), kParameterWriteDone);
        audio.WaitForBlocks(2);
        audio.Stop();
    }
    const std::vector<float> shaped = RenderLeft(4410, 441);
    // Whole periods, wherever the rendering thread left the note.
    EXPECT_NEAR(RmsDb(shaped, 441, 4341) - RmsDb(plain, 441, 4341), -18.06, 0.05);
}

// A smoothed table entry edited while the note holds glides from where it
// stood to the new value; a script made anew would start its glide over
// and jump there.
TEST_F(GroupModulationShapes, AnEditedElementOfASmoothedTableGlidesThereFromWhereItStood)
{
    const double full = NoteLevelDb(127);
    BModAssignment& entry = UseVelocityOnVolume();
    entry.option699 = 320;  // 99 % of the way in 441 ticks of 32 frames
    UseFlatTable(entry, 0.25f);
    Rebuild();
    for (uint32_t block : {17u, 441u}) {
        SCOPED_TRACE(block);
        const BContModTargetNode* node = HeadNode();
        std::vector<Edit> edits = {
            {8820, [&] { EXPECT_EQ(WriteEntry(702, BParameterCell::Float(0.5f), 127), kParameterWriteDone); }},
            {8820 + 4410, [&] { Rebuild(); }},
        };
        const std::vector<float> out = HoldWithEdits(edits, 8820 + 441 * 32 + 8820, block);
        EXPECT_EQ(HeadNode(), node);
        const auto shortLevel = [&](int32_t from) { return RmsDb(out, size_t(from), size_t(from) + 400) - full; };
        EXPECT_NEAR(LevelFrom(out, edits[0].ranAt - 2200) - full, -36.12, 0.1);
        // About 2 to 14 ticks on: 0.255 to 0.284 of the way's 0.25 to 0.5.
        const double early = shortLevel(edits[0].ranAt + 64);
        EXPECT_LT(early, -32.0) << "on its way, not there";
        EXPECT_GT(early, -35.5) << "on its way";
        // Through the rebuild: about 0.445 (-21.1 dB), where a glide begun
        // anew would stand at 0.5.
        const double later = shortLevel(edits[1].ranAt + 64);
        EXPECT_LT(later, -19.5);
        EXPECT_GT(later, -22.5);
        EXPECT_NEAR(LevelFrom(out, edits[0].ranAt + 441 * 32 + 1000) - full, -18.06, 0.3);
        // Back for the next round.
        EXPECT_EQ(WriteEntry(702, BParameterCell::Float(0.25f), 127), kParameterWriteDone);
    }
}

// The entry's invert switch flipped while a note holds is heard at the next
// buffer, with the script (1 - 0.25, cubed) and in the unshaped form
// (velocity 127 inverted: silence), and flipped back.
TEST_F(GroupModulationShapes, FlippingTheInvertSwitchReachesAHeldNoteAtOnce)
{
    const double full = NoteLevelDb(127);
    BModAssignment& entry = UseVelocityOnVolume();
    struct Case {
        const char* what;
        bool shaped;
        double plainDb;
        double invertedDb;
    };
    const Case cases[] = {
        {"table 0.25", true, 60.0 * std::log10(0.25), 60.0 * std::log10(0.75)},
        {"unshaped", false, 0.0, -200.0},
    };
    for (const Case& c : cases) {
        if (c.shaped) {
            UseFlatTable(entry, 0.25f);
        } else {
            entry.table.reset();
            entry.usesTable = false;
        }
        Rebuild();
        for (uint32_t block : {17u, 441u}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << block);
            std::vector<Edit> edits = {
                {8820, [&] { EXPECT_EQ(WriteEntry(698, BParameterCell::Byte(1), 0), kParameterWriteDone); }},
                {17640, [&] { EXPECT_EQ(WriteEntry(698, BParameterCell::Byte(0), 0), kParameterWriteDone); }},
            };
            const std::vector<float> out = HoldWithEdits(edits, 22050, block);
            EXPECT_NEAR(LevelFrom(out, edits[0].ranAt - 2200) - full, c.plainDb, 0.1);
            const double inverted = LevelFrom(out, edits[0].ranAt + 64) - full;
            if (c.invertedDb < -100.0)
                EXPECT_LT(inverted, -100.0);
            else
                EXPECT_NEAR(inverted, c.invertedDb, 0.1);
            EXPECT_NEAR(LevelFrom(out, edits[1].ranAt + 64) - full, c.plainDb, 0.1);
        }
    }
}

} // namespace group_modulation_shapes_test
