// An XY pad whose coordinates the script gives host automation ids: the
// host's parameter list names, ranges and shows each coordinate, a host
// write moves the cursor as a real 0..1 and reads back so, and the pad's
// callback moves what it drives, heard through the host's buffer entry.

#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/scripting/tests/ScriptedGroupTest.h"
#include "engine/processing/tests/RenderingAudioThread.h"
#include "engine/processing/tests/RenderedOutput.h"
#include "script/BScriptParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace script_xy_pad_automation_test {

using sample_signals::Signal;

constexpr double kRate = 44100.0;
constexpr int32_t kXYPad = 13;
// Host numbers the script gives the x and the y of the pad's first cursor.
constexpr int32_t kHostX = 5;
constexpr int32_t kHostY = 6;

// The x sets the group's volume, the y its tune; the y's label shows the
// tune in percent, the x keeps none.
constexpr const char* kScript =
    "on init\n"
    "declare ui_xy ?pad[4]\n"
    "declare $id\n"
    "declare $runs\n"
    "$id := get_ui_id(?pad)\n"
    "set_control_par_arr($id, $CONTROL_PAR_AUTOMATION_ID, 5, 0)\n"
    "set_control_par_arr($id, $CONTROL_PAR_AUTOMATION_ID, 6, 1)\n"
    "set_control_par_arr($id, $CONTROL_PAR_AUTOMATION_ID, 9, 3)\n"
    "set_control_par_str_arr($id, $CONTROL_PAR_AUTOMATION_NAME, \"Level\", 0)\n"
    "set_control_par_str_arr($id, $CONTROL_PAR_AUTOMATION_NAME, \"Pitch\", 1)\n"
    "?pad[0] := 1.0\n"
    "?pad[1] := 0.5\n"
    "end on\n"
    "on ui_control (?pad)\n"
    "inc($runs)\n"
    "set_engine_par($ENGINE_PAR_VOLUME, real_to_int(?pad[0] * 1000000.0), 0, -1, -1)\n"
    "set_engine_par($ENGINE_PAR_TUNE, real_to_int(?pad[1] * 1000000.0), 0, -1, -1)\n"
    "set_control_par_str_arr($id, $CONTROL_PAR_LABEL, real_to_int(?pad[1] * 100.0) & \" %\", 1)\n"
    "end on\n";

class ScriptXYPadAutomation : public engine_test::ScriptedGroupTest {
protected:
    void SetUp() override
    {
        engine_test::ScriptedGroupTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(float(kRate)));
        ASSERT_NE(AddZone(Signal(2, sample_signals::Sine(int64_t(kRate * 3.0), kRate, 1000.0, 0.3)[0])), nullptr);
        program_->RebuildKeyZoneTable();
        program_->name = "Pads";
        ASSERT_NO_FATAL_FAILURE(CompileScript(kScript));
    }

    double Coordinate(int32_t element)
    {
        double value = -1.0;
        EXPECT_TRUE(Script()->ReadRealByName("?pad", element, value));
        return value;
    }
    int32_t Runs()
    {
        int32_t value = -1;
        EXPECT_TRUE(Script()->ReadIntByName("$runs", 0, value));
        return value;
    }
    // The coordinate as the engine's parameter access reads it.
    BParameterCell Read(int32_t element, int32_t form)
    {
        BParameterCell cell;
        rack_->GetEngineParameter(&cell, 0, ParamIdBlockIndexD, form, 0, -1, element);
        return cell;
    }
    std::string Name(int32_t index)
    {
        std::string name;
        rack_->getParameterName(index, 64, name);
        return name;
    }
    std::string Text(int32_t index)
    {
        std::string text;
        EXPECT_TRUE(rack_->getParameterText(index, 0.5, text));
        return text;
    }
    // A request is taken at a block's end and runs in the next block.
    void RunCallbacks()
    {
        for (int32_t block = 0; block < 2; ++block)
            ASSERT_TRUE(host_->renderBuffer(100));
    }
};

TEST_F(ScriptXYPadAutomation, TheHostNamesRangesShowsAndReadsBackEachCoordinate)
{
    // Each coordinate goes by its own automation name; one without a name
    // the script gave goes by the pad's.
    EXPECT_EQ(Name(kHostX), "Level - Pads");
    EXPECT_EQ(Name(kHostY), "Pitch - Pads");
    EXPECT_EQ(Name(9), "pad - Pads");
    EXPECT_EQ(Name(7), "#007");
    for (const int32_t index : {kHostX, kHostY}) {
        OV::AB::ParameterInfo info;
        rack_->getParameterInfo(index, info);
        EXPECT_EQ(info.flags & OV::AB::IInstrument::kParameterNotAssigned, 0u) << index;
        EXPECT_EQ(info.minimum, 0.0f);
        EXPECT_EQ(info.maximum, 1.0f);
        EXPECT_EQ(info.defaultValue, 0.0f) << "a pad's range is 0 to 1 with the third value 0";
        EXPECT_EQ(info.unit, "");
    }

    // What the init callback set reads as the real it is, not truncated.
    EXPECT_FLOAT_EQ(Read(1, kValueNormalized).GetFloat(), 0.5f);
    EXPECT_EQ(std::string(Read(1, kValueText).GetText()), "0.500");
    EXPECT_EQ(Text(kHostY), "0.500") << "no label yet: the coordinate";

    // The host's writes: clamped to 0..1, read back in each form, shown.
    const struct {
        float written;
        float stored;
        const char* text;
    } writes[] = {{0.3f, 0.3f, "0.300"}, {0.0f, 0.0f, "0.000"}, {1.5f, 1.0f, "1.000"}, {0.25f, 0.25f, "0.250"}};
    for (const auto& w : writes) {
        SCOPED_TRACE(w.written);
        rack_->setParameter(kHostX, w.written);
        EXPECT_FLOAT_EQ(float(Coordinate(0)), w.stored) << "the script's own variable";
        EXPECT_FLOAT_EQ(Read(0, kValuePlain).GetFloat(), w.stored);
        EXPECT_FLOAT_EQ(Read(0, kValueNormalized).GetFloat(), w.stored);
        EXPECT_EQ(std::string(Read(0, kValueText).GetText()), w.text);
        EXPECT_EQ(Text(kHostX), w.text);
        EXPECT_FLOAT_EQ(float(rack_->GetScriptControlProperty(0, 0, kXYPad, 0, 1, 0).real), w.stored)
            << "what the panel reads";
    }
    EXPECT_DOUBLE_EQ(Coordinate(1), 0.5) << "the other coordinate stays";
    EXPECT_EQ(program_->modified, 1) << "a host write edits the instrument";

    // The callback gives the y a label of its own, which the host then shows.
    rack_->setParameter(kHostY, 0.75f);
    RunCallbacks();
    EXPECT_EQ(Text(kHostY), "75 %");
    EXPECT_EQ(Text(kHostX), "0.250");

    // A coordinate beyond the pad's four, or a control it does not have,
    // reads nothing.
    EXPECT_EQ(Read(4, kValueNormalized).GetFloat(), 0.0f);
    BParameterCell second;
    rack_->GetEngineParameter(&second, 0, ParamIdBlockIndexD + 1, kValueNormalized, 0, -1, 0);
    EXPECT_EQ(second.GetInt(), 0);
}

class ScriptXYPadAutomationHeard : public ScriptXYPadAutomation, public ::testing::WithParamInterface<uint32_t> {};

// The host moves the cursor to (0.25, 0.75) inside a buffer; its callback
// turns the group's volume to the x and its tune to the y: the level falls by
// the volume's gain and the pitch rises by the tune's ratio. After a change
// to 48 kHz, with the note ended and started and the x moved to 0.5 in one
// buffer, the new level is heard at the same pitch.
TEST_P(ScriptXYPadAutomationHeard, AHostWriteMovesTheCursorAndItsCallbackWhatIsHeard)
{
    const uint32_t length = GetParam();
    const uint32_t inside = length > 1 ? length / 2 : 0;
    NoteOn(0);
    const double levelBefore = sample_signals::RmsDb(Render(13230, length)[0], 4410, 13230);

    host_->postMidiEvent(OV::AB::MidiEvent::makeParameterChange(inside, kHostX, 0.25f));
    host_->postMidiEvent(OV::AB::MidiEvent::makeParameterChange(inside, kHostY, 0.75f));
    const Signal moved = Render(13230, length);
    EXPECT_DOUBLE_EQ(Coordinate(0), 0.25);
    EXPECT_DOUBLE_EQ(Coordinate(1), 0.75);
    EXPECT_EQ(Runs(), 2) << "a callback for each coordinate written";
    const float quarter = ParameterDescriptorTable::Get(411).FromNormalized(0.25f);
    EXPECT_NEAR(Group().volume, quarter, 1e-6f);
    EXPECT_NEAR(sample_signals::RmsDb(moved[0], 4410, 13230) - levelBefore, 20.0 * std::log10(quarter), 0.3);
    const double ratio = std::exp2(ParameterDescriptorTable::Get(413).FromNormalized(0.5f));
    EXPECT_NEAR(rendered_output::Frequency(moved[0], kRate, 4410, 13230), 1000.0 * ratio, 2.0);

    ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(48000.0f));
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
    NoteOn(inside);
    host_->postMidiEvent(OV::AB::MidiEvent::makeParameterChange(inside, kHostX, 0.5f));
    const Signal later = Render(14400, length);
    EXPECT_DOUBLE_EQ(Coordinate(0), 0.5);
    const float half = ParameterDescriptorTable::Get(411).FromNormalized(0.5f);
    EXPECT_NEAR(sample_signals::RmsDb(later[0], 4800, 14400) - levelBefore, 20.0 * std::log10(half), 0.5);
    EXPECT_NEAR(rendered_output::Frequency(later[0], 48000.0, 4800, 14400), 1000.0 * ratio, 2.0);
}

INSTANTIATE_TEST_SUITE_P(HostBuffers, ScriptXYPadAutomationHeard, ::testing::Values(1u, 17u, 33u, 100u, 441u));

// The host's thread automates the pad while the audio thread renders and
// runs the callbacks and the panel's thread reads the coordinates: every
// read is a coordinate the host wrote, and the last callback reads the last.
TEST_F(ScriptXYPadAutomation, TheHostAutomatesThePadWhileTheAudioThreadRunsItsCallbacks)
{
    {
        engine_test::RenderingAudioThread audio(*rack_);
        for (int32_t step = 0; step <= 400; ++step) {
            rack_->setParameter(kHostX, float(step) / 400.0f);
            const double shown = rack_->GetScriptControlProperty(0, 0, kXYPad, 0, 1, 0).real;
            EXPECT_GE(shown, 0.0);
            EXPECT_LE(shown, 1.0);
            std::string text;
            rack_->getParameterText(kHostX, 0.5, text);
            EXPECT_EQ(text.size(), 5u) << text;
        }
        audio.WaitForBlocks(3);
    }
    EXPECT_DOUBLE_EQ(Coordinate(0), 1.0);
    EXPECT_NEAR(Group().volume, ParameterDescriptorTable::Get(411).FromNormalized(1.0f), 1e-6f);
}

} // namespace script_xy_pad_automation_test
