// What the scripted panel hands a script's controls through the engine: an
// XY pad's coordinates, a table's columns, the active indexes, the panel
// state word and a mouse area's dropped files, read back as the panels and
// the script's own callbacks read them; the callbacks a pad and a table run
// heard through the host's buffer entry.

#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/scripting/tests/ScriptedGroupTest.h"
#include "engine/processing/tests/RenderingAudioThread.h"
#include "engine/processing/tests/RenderedOutput.h"
#include "script/BScriptParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace script_control_hand_over_test {

using sample_signals::Signal;

constexpr double kRate = 44100.0;
constexpr int32_t kTable = 6;
constexpr int32_t kXYPad = 13;
constexpr int32_t kMouseArea = 15;
// The panels' property codes.
constexpr int32_t kValueCode = 1;
constexpr int32_t kActiveIndexCode = 30;
constexpr int32_t kShiftCode = 67;

constexpr const char* kScript = "on init\n"
                                "declare ui_xy ?pad[4]\n"
                                "declare ui_table %steps[4] (2, 2, 100)\n"
                                "declare ui_mouse_area $drop\n"
                                "declare ui_knob $knob (0, 10, 1)\n"
                                "declare $count\n"
                                "declare $type\n"
                                "declare $shift\n"
                                "declare @first\n"
                                "declare @second\n"
                                "declare $padx\n"
                                "declare $last\n"
                                "end on\n"
                                "on ui_control (?pad)\n"
                                "$last := 1\n"
                                "set_engine_par($ENGINE_PAR_VOLUME, real_to_int(?pad[0] * 1000000.0), 0, -1, -1)\n"
                                "$padx := real_to_int(?pad[0] * 1000.0)\n"
                                "end on\n"
                                "on ui_control (%steps)\n"
                                "set_engine_par($ENGINE_PAR_TUNE, %steps[0] * 10000, 0, -1, -1)\n"
                                "end on\n"
                                "on ui_control ($drop)\n"
                                "$count := num_elements(!OV_DND_ITEMS_AUDIO)\n"
                                "$type := $OV_MOUSE_EVENT_TYPE\n"
                                "@first := !OV_DND_ITEMS_AUDIO[0]\n"
                                "@second := !OV_DND_ITEMS_AUDIO[1]\n"
                                "end on\n"
                                "on ui_control ($knob)\n"
                                "$last := 2\n"
                                "$shift := get_control_par(get_ui_id($knob), $CONTROL_PAR_KEY_SHIFT)\n"
                                "end on\n";

Signal Tone(double frequency, double seconds)
{
    return Signal(2, sample_signals::Sine(int64_t(kRate * seconds), kRate, frequency, 0.3)[0]);
}

class ScriptControlHandOver : public engine_test::ScriptedGroupTest {
protected:
    void SetUp() override
    {
        engine_test::ScriptedGroupTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(float(kRate)));
        ASSERT_NE(AddZone(Tone(1000.0, 3.0)), nullptr);
        program_->RebuildKeyZoneTable();
        program_->GetScriptSlot(0)->text = kScript;
        program_->GetScriptSlot(0)->applyPending = true;
        rack_->RecompileScripts(Index(), false);
        ASSERT_NE(Script(), nullptr);
        ASSERT_EQ(program_->GetScriptSlot(0)->compileError, "");
    }

    int32_t Index() const { return program_->GetProgramIndex(); }
    BScriptControlProperty Property(int32_t kind, int32_t code, int32_t element = -1)
    {
        return rack_->GetScriptControlProperty(Index(), 0, kind, 0, code, element);
    }
    // The request is taken at a block's end and runs in the next block.
    void RunCallbacks(uint32_t length = 100)
    {
        for (int32_t block = 0; block < 2; ++block)
            ASSERT_TRUE(host_->renderBuffer(length));
    }
};

TEST_F(ScriptControlHandOver, CursorsCoordinatesAndStateReachTheControlsOfTheirKindsOnly)
{
    // A table's active index stays inside its columns (else 0); an XY pad's is
    // stored as given.
    const struct {
        int32_t kind;
        int32_t cursor;
        bool both;
        int32_t active;
    } cursors[] = {
        {kTable, 3, true, 3}, {kTable, 4, true, 0}, {kTable, -1, true, 0}, {kTable, 2, false, 0},
        {kXYPad, 2, true, 2}, {kXYPad, 40, true, 40}, {kXYPad, 0, false, 40},
    };
    for (const auto& c : cursors) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.cursor);
        rack_->SetScriptControlCursor(Index(), 0, c.kind, 0, c.cursor, c.both);
        EXPECT_EQ(Property(c.kind, kActiveIndexCode).integer, c.active);
    }

    // Coordinates clamp to 0..1; only an XY pad takes them, a coordinate
    // beyond its count is ignored.
    rack_->SetScriptControlRealValue(Index(), 0, kXYPad, 0, 1, 1.5, false);
    rack_->SetScriptControlRealValue(Index(), 0, kXYPad, 0, 2, -0.5, false);
    rack_->SetScriptControlRealValue(Index(), 0, kXYPad, 0, 4, 0.5, false);
    rack_->SetScriptControlRealValue(Index(), 0, kTable, 0, 0, 0.5, false);
    EXPECT_DOUBLE_EQ(Property(kXYPad, kValueCode, 1).real, 1.0);
    EXPECT_DOUBLE_EQ(Property(kXYPad, kValueCode, 2).real, 0.0);
    EXPECT_EQ(Property(kTable, kValueCode, 0).integer, 0);
    double coordinate = -1.0;
    EXPECT_TRUE(Script()->ReadRealByName("?pad", 1, coordinate));
    EXPECT_DOUBLE_EQ(coordinate, 1.0);

    // The state word carries the modifier keys a callback reads; a level
    // meter or a mouse area keeps none.
    rack_->SetScriptControlState(Index(), 0, 2, 0, 1u << 28);
    EXPECT_EQ(Property(2, kShiftCode).integer, 1);
    rack_->SetScriptControlState(Index(), 0, kMouseArea, 0, 1u << 28);
    EXPECT_EQ(Property(kMouseArea, kShiftCode).integer, 0);
    ASSERT_TRUE(rack_->QueueScriptControlCallback(Index(), 0, 2, 0));
    RunCallbacks();
    EXPECT_EQ(Read("$shift"), 1);
    EXPECT_EQ(program_->modified, 1) << "a panel write marks the instrument edited";

    // Rebuilding the panel is asked of a script that is there only.
    Script()->ClearLayoutChanged();
    program_->perfViewRebuild.store(0);
    rack_->InvalidateScriptPanel(Index(), 1);
    EXPECT_EQ(program_->perfViewRebuild.load(), 0);
    rack_->InvalidateScriptPanel(Index(), 0);
    EXPECT_TRUE(rack_->IsScriptUIRebuildNeeded(Index(), 0));
    EXPECT_EQ(program_->perfViewRebuild.load(), 1);
}

// The panel fills the audio list after a drop: the area's callback counts
// the dropped files and reads them by index; entries outside 0..511, other
// lists and other kinds are ignored.
TEST_F(ScriptControlHandOver, AMouseAreasCallbackReadsTheFilesDroppedOnIt)
{
    constexpr int32_t kAudioList = 4;
    constexpr int32_t kMidiList = 2;
    const std::vector<std::string> dropped = {"/samples/kick.wav", "/samples/snare.wav"};
    for (int32_t item = 0; item < 512; ++item)
        rack_->SetMouseAreaDropItem(Index(), 0, kMouseArea, 0, kAudioList, item,
                                    size_t(item) < dropped.size() ? dropped[size_t(item)].c_str() : nullptr);
    rack_->SetMouseAreaDropItem(Index(), 0, kMouseArea, 0, kMidiList, 0, "/songs/a.mid");
    rack_->SetMouseAreaDropItem(Index(), 0, kMouseArea, 0, kAudioList, 512, "/samples/outside.wav");
    rack_->SetMouseAreaDropItem(Index(), 0, kMouseArea, 0, 5, 2, "/samples/list5.wav");
    rack_->SetMouseAreaDropItem(Index(), 0, kXYPad, 0, kAudioList, 2, "/samples/pad.wav");
    rack_->SetScriptControlPosition(Index(), 0, kMouseArea, 0, 30, 12);
    ASSERT_TRUE(rack_->QueueScriptControlCallback(Index(), 0, kMouseArea, 0, 4, 1));
    RunCallbacks(17);
    EXPECT_EQ(Read("$count"), 2);
    EXPECT_EQ(Read("$type"), 4) << "$OV_MOUSE_EVENT_TYPE_DROP";
    EXPECT_EQ(Text("@first"), dropped[0]);
    EXPECT_EQ(Text("@second"), dropped[1]);

    // A second drop of one file clears the rest of the list.
    for (int32_t item = 0; item < 512; ++item)
        rack_->SetMouseAreaDropItem(Index(), 0, kMouseArea, 0, kAudioList, item,
                                    item == 0 ? "/samples/hat.wav" : nullptr);
    ASSERT_TRUE(rack_->QueueScriptControlCallback(Index(), 0, kMouseArea, 0, 4, 1));
    RunCallbacks(17);
    EXPECT_EQ(Read("$count"), 1);
    EXPECT_EQ(Text("@first"), "/samples/hat.wav");
    EXPECT_EQ(Text("@second"), "");
}

// A drag's moves come faster than blocks: merged, forty of them wait as one
// request, which runs once and reads where the drag ended; plain requests
// still take an entry each, and the seventeenth is dropped.
TEST_F(ScriptControlHandOver, ADragsMovesWaitAsOneRequestThatReadsWhereTheDragEnded)
{
    for (int32_t move = 1; move <= 40; ++move) {
        rack_->SetScriptControlRealValue(Index(), 0, kXYPad, 0, 0, move / 40.0, false);
        ASSERT_TRUE(rack_->QueueScriptControlCallback(Index(), 0, kXYPad, 0, 0, 0, true)) << move;
    }
    int32_t accepted = 0;
    for (int32_t i = 0; i < 16; ++i)
        accepted += rack_->QueueScriptControlCallback(Index(), 0, 2, 0) ? 1 : 0;
    EXPECT_EQ(accepted, 15) << "the pad's request holds one entry";
    EXPECT_TRUE(rack_->QueueScriptControlCallback(Index(), 0, kXYPad, 0, 0, 0, true)) << "merged into its own";
    EXPECT_FALSE(rack_->QueueScriptControlCallback(Index(), 0, kTable, 0, 0, 0, true)) << "no entry left";
    RunCallbacks(33);
    EXPECT_EQ(Read("$padx"), 1000);
}

// Callbacks run in the order the user asked for them; a drag that goes on
// after a knob was turned has its callback run after the knob's.
TEST_F(ScriptControlHandOver, TheCallbackAskedForLastRunsLast)
{
    ASSERT_TRUE(rack_->QueueScriptControlCallback(Index(), 0, kXYPad, 0, 0, 0, true));
    ASSERT_TRUE(rack_->QueueScriptControlCallback(Index(), 0, 2, 0));
    RunCallbacks(17);
    EXPECT_EQ(Read("$last"), 2);

    ASSERT_TRUE(rack_->QueueScriptControlCallback(Index(), 0, kXYPad, 0, 0, 0, true));
    ASSERT_TRUE(rack_->QueueScriptControlCallback(Index(), 0, 2, 0));
    ASSERT_TRUE(rack_->QueueScriptControlCallback(Index(), 0, kXYPad, 0, 0, 0, true));
    RunCallbacks(17);
    EXPECT_EQ(Read("$last"), 1) << "the drag's merged request counts as asked for last";
}

// The panel's thread drags the pad and fills the drop list while the audio
// thread runs blocks and callbacks: the last callback reads where the drag
// ended and the dropped file whole.
TEST_F(ScriptControlHandOver, ThePanelDragsAndDropsWhileTheAudioThreadRunsTheCallbacks)
{
    {
        engine_test::RenderingAudioThread audio(*rack_);
        for (int32_t move = 0; move <= 400; ++move) {
            rack_->SetScriptControlRealValue(Index(), 0, kXYPad, 0, 0, move / 400.0, false);
            rack_->SetScriptControlCursor(Index(), 0, kXYPad, 0, 0, true);
            rack_->QueueScriptControlCallback(Index(), 0, kXYPad, 0, 0, 0, true);
            rack_->SetMouseAreaDropItem(Index(), 0, kMouseArea, 0, 4, 0, move % 2 == 0 ? "/a/even.wav" : "/a/odd.wav");
            rack_->QueueScriptControlCallback(Index(), 0, kMouseArea, 0, 4, 1, true);
            EXPECT_GE(Property(kXYPad, kValueCode, 0).real, 0.0);
        }
        while (!rack_->QueueScriptControlCallback(Index(), 0, kXYPad, 0, 0, 0, true))
            audio.WaitForBlocks(1);
        while (!rack_->QueueScriptControlCallback(Index(), 0, kMouseArea, 0, 4, 1, true))
            audio.WaitForBlocks(1);
        audio.WaitForBlocks(3);
    }
    EXPECT_EQ(Read("$padx"), 1000);
    EXPECT_EQ(Text("@first"), "/a/even.wav");
}

class ScriptControlHandOverHeard : public ScriptControlHandOver, public ::testing::WithParamInterface<uint32_t> {};

// The pad moved to x 0.25 runs its callback, which turns group 0's volume to
// 0.25; the table's first column at 75 turns its tune to 0.75: the level
// falls by the volume's gain and the pitch rises by the tune's ratio, also
// after a rate change with the note ended and started in one buffer.
TEST_P(ScriptControlHandOverHeard, ThePadAndTheTablesCallbacksMoveWhatIsHeard)
{
    const uint32_t length = GetParam();
    NoteOn(0);
    const Signal before = Render(13230, length);
    const double levelBefore = sample_signals::RmsDb(before[0], 4410, 13230);
    EXPECT_NEAR(rendered_output::Frequency(before[0], kRate, 4410, 13230), 1000.0, 1.0);

    rack_->SetScriptControlRealValue(Index(), 0, kXYPad, 0, 0, 0.25, false);
    ASSERT_TRUE(rack_->QueueScriptControlCallback(Index(), 0, kXYPad, 0));
    const Signal quieter = Render(13230, length);
    EXPECT_EQ(Read("$padx"), 250);
    const float gain = ParameterDescriptorTable::Get(411).FromNormalized(0.25f);
    EXPECT_NEAR(Group().volume, gain, 1e-6f);
    EXPECT_NEAR(sample_signals::RmsDb(quieter[0], 4410, 13230) - levelBefore, 20.0 * std::log10(gain), 0.3);

    rack_->SetScriptControlValue(Index(), 0, kTable, 0, 75, 0);
    ASSERT_TRUE(rack_->QueueScriptControlCallback(Index(), 0, kTable, 0));
    const Signal higher = Render(13230, length);
    const double ratio = std::exp2(ParameterDescriptorTable::Get(413).FromNormalized(0.5f));
    EXPECT_NEAR(rendered_output::Frequency(higher[0], kRate, 4410, 13230), 1000.0 * ratio, 2.0);

    ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(48000.0f));
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
    NoteOn(length > 1 ? 1 : 0);
    const Signal later = Render(14400, length);
    EXPECT_NEAR(rendered_output::Frequency(later[0], 48000.0, 4800, 14400), 1000.0 * ratio, 2.0);
    EXPECT_NEAR(sample_signals::RmsDb(later[0], 4800, 14400) - levelBefore, 20.0 * std::log10(gain), 0.5);
}

INSTANTIATE_TEST_SUITE_P(HostBuffers, ScriptControlHandOverHeard, ::testing::Values(1u, 17u, 33u, 100u, 441u));

} // namespace script_control_hand_over_test
