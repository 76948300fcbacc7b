// The instrument-level panel built-ins and the zone, loop and sample reads as
// an instrument's script runs them: texts compiled into a hosted rack's
// instrument, what init sets checked in the instrument's model, what a
// controller's callback reads heard through the host's buffer entry.

#include "engine/editing/OutputChannelEdits.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/editing/BSlotOperations.h"
#include "engine/patch/SliceTable.h"
#include "engine/scripting/tests/ScriptedGroupTest.h"
#include "engine/processing/tests/RenderedOutput.h"
#include "engine/scripting/BScriptBridge.h"
#include "script/BScriptParser.h"
#include "script/ScriptUIControls.h"
#include "script/ScriptStatusText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace script_instrument_panel_test {

using sample_signals::Signal;

constexpr double kRate = 44100.0;

Signal Tone(double frequency, double seconds)
{
    return Signal(2, sample_signals::Sine(int64_t(kRate * seconds), kRate, frequency, 0.3)[0]);
}

class ScriptInstrumentPanel : public engine_test::ScriptedGroupTest {
protected:
    void SetUp() override
    {
        engine_test::ScriptedGroupTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(float(kRate)));
        // The sample's file name is what get_sample reads: a path in the
        // test's own folder, never opened.
        const BPath path = BPath::FromFileSystemPath(std::filesystem::path(::testing::TempDir()) / "Snare.wav");
        sample_ = std::make_unique<BSamplePoolItem>(path, BSample::kFileWav);
        sample_signals::FillPlain(*sample_, Tone(1000.0, 2.0));
        zone_ = engine_test::AddSampleZone(*program_, *sample_);
        ASSERT_NE(zone_, nullptr);
        program_->AssignZoneId(*zone_);
        program_->RebuildKeyZoneTable();
    }

    void ExpectStatus(const char* warning)
    {
        const std::string status = TakeStatus();
        if (warning[0] == '\0')
            EXPECT_EQ(status, "");
        else
            EXPECT_NE(status.find(warning), std::string::npos) << status;
    }

    std::string ZoneId() const { return std::to_string(zone_->uniqueID); }

    std::unique_ptr<BSamplePoolItem> sample_;
    BZone* zone_ = nullptr;
};

// Each row one init compiled alone: the rows and pixels the panel keeps, the
// width the instrument stores for the script's slot, and the range message.
TEST_F(ScriptInstrumentPanel, PanelSizeIsClampedAfterItsMessage)
{
    const struct {
        const char* statement;
        int32_t rows;
        int32_t pixels;
        int32_t width;
        const char* warning;
    } rows[] = {
        {"set_ui_height(0)", 1, 56, 0, "the number of rows in the script UI must be between 1 and 8"},
        {"set_ui_height(2)", 2, 92, 0, ""},
        {"set_ui_height(5)", 5, 219, 0, ""},
        {"set_ui_height(9)", 8, 345, 0, "the number of rows in the script UI must be between 1 and 8"},
        {"set_ui_height_px(100)", 3, 100, 0, ""},
        {"set_ui_height_px(135)", 3, 135, 0, ""},
        {"set_ui_height_px(800)", 17, 750, 0, "the height of the script UI must be between 50 and 750"},
        {"set_ui_height_px(10)", 1, 50, 0, "the height of the script UI must be between 50 and 750"},
        {"set_ui_width_px(500)", -1, 0, 633, "the width of the script UI must be between 633 and 1000"},
        {"set_ui_width_px(800)", -1, 0, 800, ""},
        {"set_control_par($INST_PERFVIEW_ID, $CONTROL_PAR_WIDTH, 1200)", -1, 0, 1000,
         "the width of the script UI must be between 633 and 1000"},
        {"set_control_par($INST_PERFVIEW_ID, $CONTROL_PAR_HEIGHT, 300)", 6, 300, 0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.statement);
        program_->perfViewWidths[0] = 0;
        TakeStatus();
        CompileScript(std::string("on init\ndeclare $h\ndeclare $w\n") + row.statement +
                "\n$h := get_control_par($INST_PERFVIEW_ID, $CONTROL_PAR_HEIGHT)\n"
                "$w := get_control_par($INST_PERFVIEW_ID, $CONTROL_PAR_WIDTH)\nend on\n");
        EXPECT_EQ(Script()->GetUIHeightRows(), row.rows);
        EXPECT_EQ(Script()->GetUIHeightPixels(), row.pixels);
        EXPECT_EQ(Read("$h"), row.pixels);
        EXPECT_EQ(program_->perfViewWidths[0], row.width);
        EXPECT_EQ(Read("$w"), row.width);
        ExpectStatus(row.warning);
    }
}

// The icon's hide flag, the library texts (a second set replaces the
// first, a text line adds one) and the icon picture read back in init;
// outside init each is refused with its message and changes nothing.
TEST_F(ScriptInstrumentPanel, IconAndLibraryTextsAreSetInInitOnly)
{
    using Which = ScriptHost::InstrumentText;
    CompileScript("on init\ndeclare @icon\n"
            "set_control_par($INST_ICON_ID, $CONTROL_PAR_HIDE, 1)\n"
            "set_control_par_str($INST_LIB_COPYRIGHT_ID, $CONTROL_PAR_TEXT, \"first\")\n"
            "set_control_par_str($INST_LIB_COPYRIGHT_ID, $CONTROL_PAR_TEXT, \"second\")\n"
            "set_control_par_str($INST_LIB_DESCRIPTION_ID, $CONTROL_PAR_TEXTLINE, \"one\")\n"
            "set_control_par_str($INST_LIB_DESCRIPTION_ID, $CONTROL_PAR_TEXTLINE, \"two\")\n"
            "set_control_par_str($INST_LIB_PIC_TWO_ID, $CONTROL_PAR_PICTURE, \"pic2\")\n"
            "set_control_par_str($INST_ICON_ID, $CONTROL_PAR_PICTURE, \"drums\")\n"
            "@icon := get_control_par_str($INST_ICON_ID, $CONTROL_PAR_PICTURE)\n"
            "end on\n"
            "on controller\n"
            "set_control_par($INST_ICON_ID, $CONTROL_PAR_HIDE, 0)\n"
            "if ($CC_NUM = 20)\n"
            "set_control_par_str($INST_LIB_COPYRIGHT_ID, $CONTROL_PAR_TEXT, \"late\")\n"
            "else\n"
            "set_control_par($INST_PERFVIEW_ID, $CONTROL_PAR_WIDTH, 700)\n"
            "end if\n"
            "end on\n");
    EXPECT_FALSE(program_->IsInstrumentIconShown());
    EXPECT_EQ(program_->scriptInstrumentTexts[Which::kLibraryCopyright], "second");
    EXPECT_EQ(program_->scriptInstrumentTexts[Which::kLibraryDescription], "one\ntwo");
    EXPECT_EQ(program_->scriptInstrumentTexts[Which::kLibraryPictureTwo], "pic2");
    EXPECT_EQ(Text("@icon"), "drums");
    EXPECT_EQ(TakeStatus(), "");

    const int32_t width = program_->perfViewWidths[0];
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(3, 0, 0xB0, 20, 1));
    Render(441, 33);
    EXPECT_TRUE(program_->IsInstrumentIconShown()) << "the icon is shown again outside init";
    EXPECT_EQ(program_->scriptInstrumentTexts[Which::kLibraryCopyright], "second");
    ExpectStatus("set instrument library copyright is only allowed in the init callback!");
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(5, 0, 0xB0, 21, 1));
    Render(441, 17);
    EXPECT_EQ(program_->perfViewWidths[0], width);
    ExpectStatus("set_control_par($INST_PERFVIEW_ID, ...) is only allowed in the init callback!");
}

// The wallpaper init names: a file is the instrument's wallpaper; a name
// only its resources' pictures hold is shown and not stored; a name found
// nowhere, or one that climbs out of the pictures, is refused in the status
// text and changes nothing.
TEST_F(ScriptInstrumentPanel, AWallpaperIsAFileOrAPictureOfTheInstrumentsResources)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "wallpaper-test";
    std::filesystem::create_directories(folder / "Resources" / "pictures");
    const std::filesystem::path file = folder / "wood.png";
    for (const std::filesystem::path& made : {file, folder / "Resources" / "pictures" / "stone.png",
                                              folder / "Resources" / "secret.png"})
        std::ofstream(made) << "picture";
    program_->resourcesPath = BPath::FromFileSystemPath(folder / "Resources", true);
    const auto setBy = [&](const std::string& name) {
        rack_->SlotOperations().Status().TakeStatusTextChanged();
        CompileScript("on init\nset_control_par_str($INST_WALLPAPER_ID, $CONTROL_PAR_PICTURE, \"" + name +
                "\")\nend on\n");
        return rack_->SlotOperations().Status().TakeStatusTextChanged();
    };
    const BPath stored = BPath::FromFileSystemPath(file);
    EXPECT_FALSE(setBy(file.string()));
    EXPECT_TRUE(program_->wallpaperFile.IsEqual(stored, false));
    EXPECT_TRUE(program_->wallpaperShown.IsEqual(stored, false));
    EXPECT_EQ(program_->perfViewRebuild.exchange(0), 1);

    EXPECT_FALSE(setBy("stone"));
    EXPECT_TRUE(program_->wallpaperFile.IsEqual(stored, false)) << "the stored wallpaper stays";
    EXPECT_TRUE(program_->wallpaperShown.IsEqual(
        BPath::FromFileSystemPath(folder / "Resources" / "pictures" / "stone.png"), false));

    const std::string refusals[] = {"marble", "../secret.png", (folder / "none.png").string()};
    for (const std::string& refused : refusals) {
        SCOPED_TRACE(refused);
        EXPECT_TRUE(setBy(refused));
        EXPECT_EQ(rack_->SlotOperations().Status().GetStatusText(), "Wallpaper not found or not loadable");
        EXPECT_TRUE(program_->wallpaperFile.IsEqual(stored, false));
    }
    std::filesystem::remove_all(folder);
}

// The zone's values as the script reads them: gains and ratios as cents and
// hundredths of a dB, pan in thousandths, the loop's tuning, the sample's
// names; a missing zone and an out-of-range loop or parameter by message.
TEST_F(ScriptInstrumentPanel, ZoneLoopAndSampleReads)
{
    BLoop* loop = zone_->loops.GetLoop(0);
    ASSERT_NE(loop, nullptr);
    loop->tune = 2.0f;
    loop->start = 100;
    loop->length = 2000;
    loop->mode = BLoop::kModeUntilRelease;
    loop->alternating = 1;
    zone_->zonePan = -0.5f;
    zone_->lowKey = 12;
    const std::string id = ZoneId();
    const struct {
        float volume;
        std::string expression;
        int32_t result;
        const char* warning;
    } table[] = {
        {2.0f, "get_zone_par(" + id + ", $ZONE_PAR_VOLUME)", 600, ""},
        {1.0f, "get_zone_par(" + id + ", $ZONE_PAR_VOLUME)", 0, ""},
        {0.0f, "get_zone_par(" + id + ", $ZONE_PAR_VOLUME)", std::numeric_limits<int32_t>::min(), ""},
        {1.0f, "get_zone_par(" + id + ", $ZONE_PAR_PAN)", -500, ""},
        {1.0f, "get_zone_par(" + id + ", $ZONE_PAR_LOW_KEY)", 12, ""},
        {1.0f, "get_zone_par(" + id + " + 1000, $ZONE_PAR_LOW_KEY)", -1, "doesn't exist."},
        {1.0f, "get_loop_par(" + id + ", 0, $LOOP_PAR_TUNING)", 1200, ""},
        {1.0f, "get_loop_par(" + id + ", 0, $LOOP_PAR_START)", 100, ""},
        {1.0f, "get_loop_par(" + id + ", 0, $LOOP_PAR_LENGTH)", 2000, ""},
        {1.0f, "get_loop_par(" + id + ", 0, $LOOP_PAR_MODE)", 4, ""},
        {1.0f, "get_loop_par(" + id + ", 1, $LOOP_PAR_MODE)", 0, ""},
        {1.0f, "get_loop_par(" + id + ", 0, 600)", 0, "get_loop_par(): parameter not valid!"},
        {1.0f, "get_loop_par(" + id + ", 8, $LOOP_PAR_START)", 0, "get_loop_par(): loop index not valid!"},
        {1.0f, "get_loop_par(" + id + ", -1, $LOOP_PAR_START)", 0, "get_loop_par(): loop index not valid!"},
        {1.0f, "get_loop_par(-5, 0, $LOOP_PAR_START)", -1, "Zone with Id -5 doesn't exist."},
        {1.0f, "get_font_id(\"a\") + get_font_id(\"a\")", 6789 + 6790, ""},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.expression);
        zone_->zoneVolume = row.volume;
        TakeStatus();
        CompileScript("on init\ndeclare $r := 99\n$r := " + row.expression + "\nend on\n");
        EXPECT_EQ(Read("$r"), row.result);
        ExpectStatus(row.warning);
    }

    CompileScript("on init\ndeclare @ext\ndeclare @name\ndeclare @full\ndeclare @none\n"
            "@ext := get_sample(" + id + ", $OV_FILE_EXTENSION)\n"
            "@name := get_sample(" + id + ", $OV_FILE_NAME)\n"
            "@full := get_sample(" + id + ")\n"
            "@none := get_sample(" + id + " + 7, $OV_FILE_NAME)\n"
            "end on\n");
    EXPECT_EQ(Text("@ext"), "wav");
    EXPECT_EQ(Text("@name"), "Snare");
    EXPECT_EQ(Text("@full"), (std::filesystem::path(::testing::TempDir()) / "Snare.wav").lexically_normal().string());
    EXPECT_EQ(Text("@none"), "");
    ExpectStatus("doesn't exist.");
}

// A file name without a dot has no extension; the tuning read by a
// controller's callback on the audio thread is the one init read.
TEST_F(ScriptInstrumentPanel, ReadsInACallbackMatchInit)
{
    sample_->path = BPath::FromFileSystemPath(std::filesystem::path(::testing::TempDir()) / "Kick");
    zone_->zoneTune = 0.5f;
    const std::string id = ZoneId();
    CompileScript("on init\ndeclare @ext\n@ext := \"x\"\ndeclare $tune\ndeclare $late\n"
            "@ext := get_sample(" + id + ", $OV_FILE_EXTENSION)\n"
            "$tune := get_zone_par(" + id + ", $ZONE_PAR_TUNE)\n"
            "end on\n"
            "on controller\n$late := get_zone_par(" + id + ", $ZONE_PAR_TUNE)\nend on\n");
    EXPECT_EQ(Text("@ext"), "");
    EXPECT_EQ(Read("$tune"), -1200);
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(16, 0, 0xB0, 20, 1));
    Render(100, 100);
    EXPECT_EQ(Read("$late"), -1200);
}

// output_channel_name reads the rack's outputs: a rename in the window is
// read by the next callback; an index outside the outputs reads nothing.
TEST_F(ScriptInstrumentPanel, OutputChannelNamesFollowARename)
{
    ASSERT_TRUE(SetOutputName(*rack_, 0, "Main Out"));
    CompileScript("on init\ndeclare @first\ndeclare @outside\ndeclare @late\n"
            "@first := output_channel_name(0)\n@outside := \"x\" & output_channel_name(128) & "
            "output_channel_name(-1)\nend on\n"
            "on controller\n@late := output_channel_name(0) & \"|\" & output_channel_name(1)\nend on\n");
    EXPECT_EQ(Text("@first"), "Main Out");
    EXPECT_EQ(Text("@outside"), "x");
    const BOutputConfiguration& outputs = rack_->GetRack()->GetOutputConfiguration();
    const std::string second = outputs.partitions[1].name;
    ASSERT_TRUE(SetOutputName(*rack_, 0, "A name cut at sixteen"));
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(16, 0, 0xB0, 20, 1));
    Render(100, 100);
    EXPECT_EQ(Text("@late"), "A name cut at si|" + second);
}

// Placement, listener and slot checks by a table: each statement in init,
// its message and what it leaves.
TEST_F(ScriptInstrumentPanel, PlacementListenerAndSlotChecks)
{
    const struct {
        const char* statement;
        const char* warning;
    } rows[] = {
        {"move_control($k, 7, 1)", "move_control(): wrong x-position (must be btw. 0 and 6)"},
        {"move_control($k, 0, 1)", ""},
        {"move_control($k, 2, 7)", "move_control(): wrong y-position"},
        {"set_listener($OV_SIGNAL_TIMER_BEAT, 5)", "Beat timer divisor is not valid!"},
        {"set_listener($OV_SIGNAL_TIMER_BEAT, 16)", ""},
        {"set_listener(9, 1)", "The signal type is not valid!"},
        {"set_num_user_zones(600)", "You cannot have more than 512 user zones."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.statement);
        TakeStatus();
        CompileScript(std::string("on init\ndeclare $r := 99\ndeclare ui_knob $k (0, 10, 1)\n") + row.statement +
                "\nend on\n");
        ExpectStatus(row.warning);
    }
    CompileScript("on init\ndeclare ui_knob $k (0, 10, 1)\nmove_control($k, 7, 2)\n"
            "set_listener($OV_SIGNAL_TIMER_BEAT, 16)\nset_listener($OV_SIGNAL_TIMER_BEAT, 5)\nend on\n");
    const BScriptParser::UIControl* knob = Script()->GetControl(2, 0);
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->gridX, 5) << "column 7 is placed in column 6";
    EXPECT_EQ(Script()->GetListenerValue(4), 16) << "a refused divisor changes nothing";
    CompileScript("on init\ndeclare ui_knob $k (0, 10, 1)\nmove_control($k, 0, 2)\nend on\n");
    EXPECT_NE(Script()->GetControl(2, 0)->hideFlags & BScriptParser::UIControl::kHideWhole, 0);

    // The rack's slots are 0 to 63: the multi's load to 64 or 65 is refused
    // and queues nothing.
    for (const char* slot : {"64", "65"}) {
        SCOPED_TRACE(slot);
        TakeStatus();
        rack_->GetRack()->GetScriptSlots().Get(0)->text =
            (std::string("on init\nload_patch(\"x.qkn\", ") + slot + ")\nend on\n").c_str();
        rack_->RefreshMultiScripts(0b1);
        BScriptParser* multi = rack_->GetRack()->GetScriptEngine(0);
        ASSERT_NE(multi, nullptr);
        ASSERT_EQ(multi->GetErrorText(), "");
        ExpectStatus("load_patch(): slot doesn't exist");
        BAsyncCommand command;
        EXPECT_FALSE(rack_->GetScriptBridge().GetAsyncCommands().Take(command));
    }
}

// set_skin_offset in init and in a callback reaches the engine's read the
// front end asks; a negative offset is refused with its message and read as
// 0; a multi script may not ask for one.
TEST_F(ScriptInstrumentPanel, ASkinOffsetIsStoredForTheFrontEndAndANegativeOneIsRefused)
{
    const int32_t program = program_->GetProgramIndex();
    EXPECT_EQ(rack_->GetScriptSkinOffset(program, 0), 0) << "no script";
    CompileScript("on init\nset_skin_offset(120)\nend on\n"
            "on controller\nset_skin_offset(%CC[20] - 1)\nend on\n");
    ExpectStatus("");
    EXPECT_EQ(rack_->GetScriptSkinOffset(program, 0), 120);
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0xB0, 20, 41));
    ASSERT_TRUE(host_->renderBuffer(17));
    EXPECT_EQ(rack_->GetScriptSkinOffset(program, 0), 40) << "set in a callback";
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0xB0, 20, 0));
    ASSERT_TRUE(host_->renderBuffer(17));
    ExpectStatus("set_skin_offset(): wrong parameter");
    EXPECT_EQ(rack_->GetScriptSkinOffset(program, 0), 0);
    EXPECT_EQ(rack_->GetScriptSkinOffset(program, 1), 0) << "an empty slot";

    rack_->GetRack()->GetScriptSlots().Get(0)->text = "on init\nset_skin_offset(5)\nend on\n";
    rack_->RefreshMultiScripts(0b1);
    BScriptParser* multi = rack_->GetRack()->GetScriptEngine(0);
    const std::string error =
        multi != nullptr ? multi->GetErrorText() : rack_->GetRack()->GetScriptSlots().Get(0)->compileError;
    EXPECT_NE(error.find("set_skin_offset() is not allowed in a multi script!"), std::string::npos) << error;
}

// set_ui_color in a callback run by the host's buffers while a panel's
// thread reads the colour: every read is opaque and one the script set, and
// the last is that of the last controller.
TEST_F(ScriptInstrumentPanel, APanelColourSetInCallbacksIsReadWholeBesideTheBlocks)
{
    const int32_t program = program_->GetProgramIndex();
    EXPECT_EQ(rack_->GetInstrumentPanelColour(program), 0u) << "no script";
    CompileScript("on init\nset_ui_color(0A0000h)\nend on\n"
            "on controller\nset_ui_color(7F000000h + %CC[20] * 65793)\nend on\n");
    EXPECT_EQ(rack_->GetInstrumentPanelColour(program), 0xFF0A0000u);
    std::atomic<bool> done{false};
    std::atomic<int32_t> wrong{0};
    std::thread panel([&] {
        while (!done.load(std::memory_order_acquire)) {
            const uint32_t colour = rack_->GetInstrumentPanelColour(program);
            const uint32_t grey = colour & 0xFFu;
            const bool set = colour == 0xFF0A0000u || colour == (0xFF000000u | grey * 0x010101u);
            if (!set)
                wrong.fetch_add(1, std::memory_order_relaxed);
        }
    });
    for (uint8_t value = 1; value <= 100; ++value) {
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0xB0, 20, value));
        ASSERT_TRUE(host_->renderBuffer(33));
    }
    done.store(true, std::memory_order_release);
    panel.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(rack_->GetInstrumentPanelColour(program), 0xFF646464u);
}

// The icon a script hides and shows again from its callbacks, read by the
// window on its own thread while the blocks run: each callback's choice is
// seen, the last one stays.
TEST_F(ScriptInstrumentPanel, AnIconShownAndHiddenInCallbacksIsReadBesideTheBlocks)
{
    CompileScript("on init\nend on\n"
            "on controller\nset_control_par($INST_ICON_ID, $CONTROL_PAR_HIDE, %CC[20] mod 2)\nend on\n");
    ASSERT_TRUE(program_->IsInstrumentIconShown());
    std::atomic<bool> done{false};
    std::atomic<int32_t> hidden{0};
    std::thread window([&] {
        while (!done.load(std::memory_order_acquire))
            if (!program_->IsInstrumentIconShown())
                hidden.fetch_add(1, std::memory_order_relaxed);
    });
    for (uint8_t value = 1; value <= 100; ++value) {
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0xB0, 20, value));
        ASSERT_TRUE(host_->renderBuffer(17));
        EXPECT_EQ(program_->IsInstrumentIconShown(), value % 2 == 0) << int(value);
    }
    done.store(true, std::memory_order_release);
    window.join();
    EXPECT_TRUE(program_->IsInstrumentIconShown());
}

// The panel property built-ins by a table: each in init, its message, and the
// property as the scripted panel reads it (kind, index, property code).
TEST_F(ScriptInstrumentPanel, PanelPropertyBuiltinsReportAndMendBadValues)
{
    constexpr int32_t kKnob = 2, kTable = 6;
    constexpr int32_t kHide = 8, kUnit = 15, kDefault = 16, kShownColumns = 17;
    const struct {
        const char* statement;
        const char* warning;
        int32_t kind, index, code, expected;
    } rows[] = {
        {"hide_part($k, $HIDE_PART_TITLE)", "", kKnob, 0, kHide, 2},
        {"hide_part($k, 33)", "wrong parameter value in hide_part()!", kKnob, 0, kHide, 0},
        {"hide_part($k, -1)", "wrong parameter value in hide_part()!", kKnob, 0, kHide, 0},
        {"set_knob_unit($k, $KNOB_UNIT_HZ)", "", kKnob, 0, kUnit, 2},
        {"set_knob_unit($k, 7)", "wrong parameter value in set_knob_unit()!", kKnob, 0, kUnit, 0},
        {"set_knob_defval($k, 4)", "", kKnob, 0, kDefault, 4},
        {"set_knob_defval($k, 11)", "wrong parameter value in set_knob_defval()!", kKnob, 0, kDefault, 10},
        {"set_knob_defval($k, -3)", "wrong parameter value in set_knob_defval()!", kKnob, 0, kDefault, 0},
        // A knob from 10 down to 0 takes a default between the two.
        {"set_knob_defval($r, 7)", "", kKnob, 1, kDefault, 7},
        {"set_knob_defval($r, 12)", "wrong parameter value in set_knob_defval()!", kKnob, 1, kDefault, 10},
        {"set_table_steps_shown(%t, 5)", "", kTable, 0, kShownColumns, 5},
        {"set_table_steps_shown(%t, 0)", "wrong parameter value in set_table_steps_shown()!", kTable, 0,
         kShownColumns, 1},
        {"set_table_steps_shown(%t, 9)", "wrong parameter value in set_table_steps_shown()!", kTable, 0,
         kShownColumns, 8},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.statement);
        TakeStatus();
        CompileScript(std::string("on init\ndeclare ui_knob $k (0, 10, 1)\ndeclare ui_knob $r (10, 0, 1)\n"
                            "set_knob_defval($r, 10)\ndeclare ui_table %t[8] (2, 2, 100)\n") +
                row.statement + "\nend on\n");
        ExpectStatus(row.warning);
        EXPECT_EQ(rack_->GetScriptControlProperty(program_->GetProgramIndex(), 0, row.kind, row.index, row.code).integer,
                  row.expected);
    }
}

// attach_level_meter's checks by a table, each row one init: the source the
// panel reads (group, slot, generic index, channel) and the message. Slot and
// group are kept before the channel is checked, the channel before the index.
TEST_F(ScriptInstrumentPanel, AttachLevelMeterKeepsWhatItsChecksPassed)
{
    constexpr int32_t kMeter = 14;
    const struct {
        const char* statement;
        const char* warning;
        int32_t group, slot, bus, channel;
    } rows[] = {
        {"attach_level_meter(get_ui_id($m), -1, -1, 1, 3)", "", -1, -1, 3, 1},
        {"attach_level_meter(get_ui_id($m), -1, -1, 0, $OV_LEVEL_METER_MAIN)", "", -1, -1, 20, 0},
        {"attach_level_meter(get_ui_id($m), 2, 5, 0, $OV_LEVEL_METER_INSERT)", "", 5, 2, -1, 0},
        {"attach_level_meter(get_ui_id($m), -1, -1, 16, 3)", "attach_level_meter(): channel index is not valid", -1,
         -1, 0, 0},
        {"attach_level_meter(get_ui_id($m), -1, -1, 15, 16)", "attach_level_meter(): generic index is not valid", -1,
         -1, 0, 15},
        {"attach_level_meter(get_ui_id($m), -1, -1, 2, -3)", "attach_level_meter(): generic index is not valid", -1,
         -1, 0, 2},
        {"attach_level_meter(get_ui_id($k), -1, -1, 1, 3)", "attach_level_meter(): control ID is not valid!", 0, 0,
         0, 0},
        {"attach_level_meter(77, -1, -1, 1, 3)", "control ID was not declared", 0, 0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.statement);
        TakeStatus();
        CompileScript(std::string("on init\ndeclare ui_knob $k (0, 10, 1)\ndeclare ui_level_meter $m\n") + row.statement +
                "\nend on\n");
        ExpectStatus(row.warning);
        const auto read = [&](int32_t code) {
            return rack_->GetScriptControlProperty(program_->GetProgramIndex(), 0, kMeter, 0, code).integer;
        };
        EXPECT_EQ(read(77), row.group);
        EXPECT_EQ(read(78), row.slot);
        EXPECT_EQ(read(79), row.bus);
        EXPECT_EQ(read(80), row.channel);
    }
}

// A controller's callback moves the meter to another bus while the host
// plays: the panel's values flag is raised once and the panel reads the new
// source.
TEST_F(ScriptInstrumentPanel, AMeterAttachedInACallbackReachesThePanel)
{
    CompileScript("on init\ndeclare ui_level_meter $m\nend on\n"
            "on controller\nattach_level_meter(get_ui_id($m), -1, -1, 1, %CC[20])\nend on\n");
    const int32_t index = program_->GetProgramIndex();
    rack_->TakeScriptPropertiesChanged(index, 0);
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(16, 0, 0xB0, 20, 7));
    Render(100, 17);
    EXPECT_TRUE(rack_->TakeScriptPropertiesChanged(index, 0));
    EXPECT_FALSE(rack_->TakeScriptPropertiesChanged(index, 0));
    EXPECT_EQ(rack_->GetScriptControlProperty(index, 0, 14, 0, 79).integer, 7);
    EXPECT_EQ(rack_->GetScriptControlProperty(index, 0, 14, 0, 80).integer, 1);
}

constexpr const char* kMenuScript = "on init\ndeclare ui_menu $m\nadd_menu_item($m, \"one\", 1)\n"
                                    "add_menu_item($m, \"two\", 2)\nadd_menu_item($m, \"three\", 3)\n"
                                    "declare ui_knob $k (0, 10, 1)\ndeclare $r := 99\ndeclare @s\n@s := \"x\"\n";

// The menu item reads by a table: each in init, its message and what it
// gives the script.
TEST_F(ScriptInstrumentPanel, MenuItemReadsReportWhatTheyCannotRead)
{
    const struct {
        const char* statement;
        const char* warning;
        int32_t number;
        const char* text;
    } rows[] = {
        {"$r := get_menu_item_value(get_ui_id($m), 1)", "", 2, "x"},
        {"$r := get_menu_item_value(get_ui_id($m), 3)", "get_menu_item_value() had no valid parameters!", 0, "x"},
        {"$r := get_menu_item_value(get_ui_id($k), 0)", "get_menu_item_value() had no valid parameters!", 0, "x"},
        {"$r := get_menu_item_value(123456, 0)", "get_menu_item_value(): control ID was not declared", 0, "x"},
        {"$r := get_menu_item_visibility(get_ui_id($m), 0)", "", 1, "x"},
        {"set_menu_item_visibility(get_ui_id($m), 0, 0)\n$r := get_menu_item_visibility(get_ui_id($m), 0)", "", 0,
         "x"},
        {"$r := get_menu_item_visibility(get_ui_id($m), -1)", "get_menu_item_visibility() had no valid parameters!", 0,
         "x"},
        {"@s := get_menu_item_str(get_ui_id($m), 2)", "", 99, "three"},
        {"@s := get_menu_item_str(get_ui_id($m), 5)", "", 99, ""},
        {"@s := get_menu_item_str(get_ui_id($k), 0)", "the controlID in get_menu_item_str() control is not a menu!",
         99, ""},
        {"@s := get_menu_item_str(123456, 0)", "control ID was not declared", 99, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.statement);
        TakeStatus();
        CompileScript(std::string(kMenuScript) + row.statement + "\nend on\n");
        ExpectStatus(row.warning);
        EXPECT_EQ(Read("$r"), row.number);
        EXPECT_EQ(Text("@s"), row.text);
    }
}

// The menu item setters and the pixel placement by a table: each in init, its
// message, and a property as the scripted panel reads it (kind, code and
// element; the menu's items are elements of property codes 18 text, 19 value
// and 20 shown).
TEST_F(ScriptInstrumentPanel, MenuItemSettersAndPixelPlacementReachThePanel)
{
    constexpr int32_t kKnob = 2, kMenu = 3;
    constexpr int32_t kX = 4, kHide = 8, kItemText = 18, kItemValue = 19, kItemShown = 20;
    const struct {
        const char* statement;
        const char* warning;
        int32_t kind, code, element, expected;
        const char* text;
    } rows[] = {
        {"set_menu_item_visibility(get_ui_id($m), 1, 0)", "", kMenu, kItemShown, 1, 0, nullptr},
        {"set_menu_item_visibility(get_ui_id($m), 1, 2)", "", kMenu, kItemShown, 1, 1, nullptr},
        {"set_menu_item_value(get_ui_id($m), 2, 30)", "", kMenu, kItemValue, 2, 30, nullptr},
        {"set_menu_item_value(get_ui_id($m), 3, 30)", "", kMenu, kItemValue, 2, 3, nullptr},
        {"set_menu_item_value(get_ui_id($k), 0, 5)", "set_menu_item_visibility() control is not a menu!", kMenu,
         kItemValue, 0, 1, nullptr},
        {"set_menu_item_value(123456, 0, 5)", "control ID was not declared", kMenu, kItemValue, 0, 1, nullptr},
        {"set_menu_item_str(get_ui_id($m), 0, \"first\")", "", kMenu, kItemText, 0, 0, "first"},
        {"set_menu_item_str(get_ui_id($m), -1, \"first\")", "", kMenu, kItemText, 0, 0, "one"},
        {"move_control_px($k, 300, 700)", "", kKnob, kX, -1, 300, nullptr},
        {"move_control_px($k, 1200, 10)", "move_control_px(): wrong x-position", kKnob, kX, -1, 1000, nullptr},
        {"move_control_px($k, 1200, 10)", "move_control_px(): wrong x-position", kKnob, kHide, -1, 0, nullptr},
        {"move_control_px($k, 10, 800)", "move_control_px(): wrong y-position", kKnob, kHide, -1, 0, nullptr},
        {"move_control_px($k, 10, -5)", "move_control_px(): wrong y-position", kKnob, kHide, -1, 16, nullptr},
        {"move_control_px($k, -1, 5)\nmove_control_px($k, 20, 5)", "move_control_px(): wrong x-position", kKnob,
         kHide, -1, 0, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.statement);
        TakeStatus();
        CompileScript(std::string(kMenuScript) + row.statement + "\nend on\n");
        ExpectStatus(row.warning);
        const BScriptControlProperty read =
            rack_->GetScriptControlProperty(program_->GetProgramIndex(), 0, row.kind, 0, row.code, row.element);
        if (row.text != nullptr)
            EXPECT_EQ(read.text, row.text);
        else
            EXPECT_EQ(read.integer, row.expected);
    }
}

// A controller's callback rewrites a menu item while the host renders, and
// the panel reads it on another thread meanwhile: each read is one whole text
// the script wrote, never a text being replaced.
TEST_F(ScriptInstrumentPanel, AMenuItemRewrittenWhileThePanelReadsItIsReadWhole)
{
    CompileScript(std::string(kMenuScript) +
            "end on\non controller\nif (%CC[20] = 1)\n"
            "set_menu_item_str(get_ui_id($m), 0, \"a much longer first item\")\nelse\n"
            "set_menu_item_str(get_ui_id($m), 0, \"one\")\nend if\n"
            "set_menu_item_visibility(get_ui_id($m), 1, %CC[20])\nend on\n");
    const int32_t index = program_->GetProgramIndex();
    std::atomic<bool> done{false};
    std::atomic<int32_t> reads{0};
    std::atomic<int32_t> torn{0};
    std::thread panel([&] {
        while (!done.load()) {
            const std::string text = rack_->GetScriptControlProperty(index, 0, 3, 0, 18, 0).text;
            if (text != "one" && text != "a much longer first item")
                ++torn;
            ++reads;
        }
    });
    // A loaded machine may not start the reader before the renders end.
    while (reads.load() == 0)
        std::this_thread::yield();
    for (int32_t i = 0; i < 300; ++i) {
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(16, 0, 0xB0, 20, uint8_t(i % 2)));
        Render(17, 17);
    }
    done = true;
    panel.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    // Events the panel's reads held back run in later blocks; with the panel
    // gone, a last value and a quarter of a second of blocks settle the item.
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(16, 0, 0xB0, 20, 1));
    Render(11025, 17);
    EXPECT_EQ(rack_->GetScriptControlProperty(index, 0, 3, 0, 18, 0).text, "a much longer first item");
    EXPECT_EQ(rack_->GetScriptControlProperty(index, 0, 3, 0, 20, 1).integer, 1);
}

// Names typed into a text edit on the panel's thread while a controller's
// callback copies the edit's text into a label: the label holds one whole
// typed name each time the panel reads it.
TEST_F(ScriptInstrumentPanel, ATextTypedWhileACallbackReadsItIsReadWhole)
{
    CompileScript("on init\ndeclare ui_text_edit @name\ndeclare ui_label $shown (1, 1)\n@name := \"one\"\n"
            "set_text($shown, @name)\nend on\non controller\nset_text($shown, @name)\nend on\n");
    const int32_t index = program_->GetProgramIndex();
    constexpr const char* kNames[] = {"one", "a much longer typed name"};
    std::atomic<bool> done{false};
    std::atomic<int32_t> torn{0};
    std::thread panel([&] {
        for (int32_t i = 0; !done.load(); ++i) {
            rack_->SetScriptControlText(index, 0, 10, 0, kNames[i % 2]);
            const std::string shown = rack_->GetScriptControlProperty(index, 0, 5, 0, 1).text;
            if (shown != kNames[0] && shown != kNames[1])
                ++torn;
        }
    });
    for (int32_t i = 0; i < 300; ++i) {
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(16, 0, 0xB0, 20, uint8_t(i % 2)));
        Render(17, 17);
    }
    done = true;
    panel.join();
    EXPECT_EQ(torn.load(), 0);
    rack_->SetScriptControlText(index, 0, 10, 0, kNames[1]);
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(16, 0, 0xB0, 20, 1));
    Render(11025, 17);
    EXPECT_EQ(rack_->GetScriptControlProperty(index, 0, 5, 0, 1).text, kNames[1]);
}

// The table's shown columns change while the instrument plays: a controller's
// callback sets them, and the panel reads the new count.
TEST_F(ScriptInstrumentPanel, TableStepsShownSetInACallbackReachThePanel)
{
    CompileScript("on init\ndeclare ui_table %t[16] (2, 2, 100)\nend on\n"
            "on controller\nset_table_steps_shown(%t, %CC[20])\nend on\n");
    EXPECT_EQ(rack_->GetScriptControlProperty(program_->GetProgramIndex(), 0, 6, 0, 17).integer, 16);
    for (const int32_t shown : {4, 0, 17}) {
        SCOPED_TRACE(shown);
        TakeStatus();
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(16, 0, 0xB0, 20, uint8_t(shown)));
        Render(100, 17);
        ExpectStatus(shown == 4 ? "" : "wrong parameter value in set_table_steps_shown()!");
        EXPECT_EQ(rack_->GetScriptControlProperty(program_->GetProgramIndex(), 0, 6, 0, 17).integer,
                  std::clamp(shown, 1, 16));
    }
}

// A waveform control's properties as set_ui_wf_property leaves them and
// get_ui_wf_property reads them back, the background's alpha apart from its
// colour; a table index outside 0..255 and an unknown code warn and read 0.
TEST_F(ScriptInstrumentPanel, WaveformPropertiesReadBackWhatWasSet)
{
    const struct {
        const char* statements;
        const char* read;
        int32_t result;
        const char* warning;
    } rows[] = {
        {"set_ui_wf_property($w, $UI_WF_PROP_PLAY_CURSOR, 0, 1234)", "$UI_WF_PROP_PLAY_CURSOR, 0", 1234, ""},
        {"set_ui_wf_property($w, $UI_WF_PROP_TABLE_VAL, 255, -9)", "$UI_WF_PROP_TABLE_VAL, 255", -9, ""},
        {"set_ui_wf_property($w, $UI_WF_PROP_TABLE_VAL, 256, 5)", "$UI_WF_PROP_TABLE_VAL, 0", 0,
         "set_wf_ui_property(): index out of bounds!"},
        {"attach_zone($w, 77, $UI_WAVEFORM_USE_SLICES)", "$UI_WF_PROP_FLAGS, 0", 1, ""},
        {"set_ui_wf_property($w, 7, 0, 1193046)", "7, 0", int32_t(0xFF123456), ""},
        {"set_ui_wf_property($w, 8, 0, 128)", "8, 0", 0x80, ""},
        {"set_ui_wf_property($w, 6, 0, 2130771712)", "6, 0", 0xFF00, ""},
        {"", "$UI_WF_PROP_TABLE_VAL, -1", 0, "get_wf_ui_property(): index iout of bounds!"},
        {"", "11, 0", 0, "get_wf_ui_property(): property not valid!"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.statements);
        TakeStatus();
        CompileScript(std::string("on init\ndeclare ui_waveform $w(6, 6)\ndeclare $r\n") + row.statements +
                "\n$r := get_ui_wf_property($w, " + row.read + ")\nend on\n");
        EXPECT_EQ(Read("$r"), row.result);
        ExpectStatus(row.warning);
    }
}

// A one-second sample of four quarter-second tones (300, 600, 900 and
// 1200 Hz) cut into four slices at the tone changes, in group "Drums"; loop
// 0 repeats slices 1 and 2 twice, loop 1 plays once (not a slice loop).
class ScriptSliceQueries : public ScriptInstrumentPanel, public ::testing::WithParamInterface<uint32_t> {
protected:
    static constexpr int32_t kSliceFrames = 11025;

    void SetUp() override
    {
        engine_test::ScriptedGroupTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(float(kRate)));
        const BPath path = BPath::FromFileSystemPath(std::filesystem::path(::testing::TempDir()) / "Beats.wav");
        sample_ = std::make_unique<BSamplePoolItem>(path, BSample::kFileWav);
        std::vector<float> tones;
        for (const double frequency : {300.0, 600.0, 900.0, 1200.0}) {
            const Signal part = Tone(frequency, 0.25);
            tones.insert(tones.end(), part[0].begin(), part[0].end());
        }
        sample_signals::FillPlain(*sample_, Signal(2, tones));
        zone_ = engine_test::AddSampleZone(*program_, *sample_);
        ASSERT_NE(zone_, nullptr);
        program_->AssignZoneId(*zone_);
        program_->RebuildKeyZoneTable();
        Group().name = "Drums";
        std::vector<SliceTable::Entry> bounds;
        for (int32_t b = 0; b <= 4; ++b)
            bounds.push_back({b * kSliceFrames, float(b * kSliceFrames), 0});
        zone_->slices = SliceTable(bounds, 4 * kSliceFrames);
        SetLoop(0, BLoop::kModeUntilEnd, kSliceFrames, 2 * kSliceFrames, 2);
        SetLoop(1, BLoop::kModeOneShot, 0, kSliceFrames, 0);
    }

    void WriteGroupParameter(int32_t id, const BParameterCell& value)
    {
        ASSERT_EQ(rack_->SetEngineParameter(program_->GetProgramIndex(), id, kValuePlain, &value, 0, 0, -1, true,
                                            false, true, false),
                  kParameterWriteDone);
    }

    // The group's "Internal Trigger" switch goes on, then the group becomes
    // a beat machine, as the source panel writes them: the mode change
    // gives the instrument its slice script.
    void UseInternallyTriggeredBeatMachine()
    {
        ASSERT_NO_FATAL_FAILURE(WriteGroupParameter(533, BParameterCell::Byte(1)));
        ASSERT_NO_FATAL_FAILURE(WriteGroupParameter(528, BParameterCell::Int(BParSrcMode::kBeatMachine)));
        const BParScript* sequencer = program_->GetScriptSlot(BProgram::kFirstSystemScriptSlot);
        ASSERT_NE(std::string(sequencer->text.c_str()).find("_slice_length($groupIdx"), std::string::npos);
        ASSERT_EQ(sequencer->compileError, "");
    }

    // Slice s of the sample, as the zone holds it.
    std::vector<float> SliceMaterial(int32_t s) const
    {
        const Signal tone = Tone(300.0 * (s + 1), 0.25);
        return tone[0];
    }

    void SetLoop(int32_t index, int32_t mode, int32_t start, int32_t length, int32_t count)
    {
        BLoop& loop = *zone_->loops.GetLoop(index);
        loop.mode = mode;
        loop.start = loop.liveStart = start;
        loop.length = loop.liveLength = length;
        loop.count = count;
    }
};

// What init reads of the groups, zones and slices: names found, times in
// microseconds at the sample's rate, slice loops as slice indices; what
// is not there reads as the built-ins' not-found values.
TEST_F(ScriptSliceQueries, InitReadsGroupsZonesAndSlices)
{
    const struct {
        const char* expression;
        int32_t value;
    } rows[] = {
        {"find_zone(\"Beats\")", zone_->uniqueID},
        {"find_group(\"Drums\")", 0},
        {"num_slices(0)", 4},
        {"num_slices_zone($zone)", 4},
        {"slice_start(0, 2)", 500000},
        {"slice_length(0, 2)", 250000},
        {"zone_slice_start($zone, 3)", 750000},
        {"zone_slice_length($zone, 0)", 250000},
        {"slice_idx_loop_start(0, 0)", 1},
        {"slice_idx_loop_end(0, 0)", 3},
        {"slice_loop_count(0, 0)", 2},
        {"zone_slice_idx_loop_start($zone, 1)", -1},
        {"zone_slice_loop_count($zone, 1)", -1},
        {"slice_idx_loop_start(0, 8)", 0},
        {"slice_start(0, 4)", 0},
        {"slice_length(0, -1)", 0},
        {"num_slices(7)", 0},
        {"num_slices_zone($zone + 1)", 0},
        {"get_sample_length($zone)", 1000000},
        {"get_sample_length(-5)", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expression);
        TakeStatus();
        CompileScript(std::string("on init\ndeclare $zone\ndeclare $r\n$zone := find_zone(\"Beats\")\n$r := ") +
                row.expression + "\nend on\n");
        EXPECT_EQ(Read("$r"), row.value);
        ExpectStatus("");
    }
    CompileScript("on init\ndeclare @name\n@name := group_name(0)\ndeclare @none\n@none := group_name(3)\nend on\n");
    EXPECT_EQ(Text("@name"), "Drums");
    EXPECT_EQ(Text("@none"), "");
}

// A group rename holds the slot's guard. A note callback that reads
// group_name meanwhile reads no name, never one being replaced; once the
// guard is free it reads the name.
TEST_F(ScriptSliceQueries, GroupNameInACallbackReadsNothingDuringARename)
{
    CompileScript("on init\ndeclare @name\nend on\non note\n@name := group_name(0)\nend on\n");
    BProgramContainer* container = rack_->GetRack()->GetSlot(0);
    ASSERT_NE(container, nullptr);
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread renaming([&] {
        std::lock_guard<std::recursive_mutex> guard(container->GetLock());
        held = true;
        while (!release)
            std::this_thread::yield();
    });
    while (!held)
        std::this_thread::yield();
    NoteOn(0);
    Render(441, 441);
    EXPECT_EQ(Text("@name"), "");
    release = true;
    renaming.join();
    NoteOn(0);
    Render(441, 441);
    EXPECT_EQ(Text("@name"), "Drums");
}

// A name that matches nothing gives its message and the invalid index.
TEST_F(ScriptSliceQueries, NamesNotFoundWarn)
{
    const struct {
        const char* expression;
        int32_t value;
        const char* warning;
    } rows[] = {
        {"find_zone(\"Beats.wav\")", -1, "zone \"Beats.wav\" not found - index will be invalid!"},
        {"find_group(\"drums\")", 0, "group \"drums\" not found - index will be invalid!"},
        {"find_mod(0, \"LFO\")", 0, "object \"LFO\" not found - index will be invalid!"},
        {"find_target(0, 0, \"Cutoff\")", 0, "object \"Cutoff\" not found - index will be invalid!"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expression);
        TakeStatus();
        CompileScript(std::string("on init\ndeclare $r := 5\n$r := ") + row.expression + "\nend on\n");
        EXPECT_EQ(Read("$r"), row.value);
        ExpectStatus(row.warning);
    }
}

// The note callback plays slice 2 alone, from its start for its length as
// the slice built-ins give them: 900 Hz is heard, then nothing once the
// slice's quarter second (and the release) is over; the same at 48 kHz.
TEST_P(ScriptSliceQueries, NotePlaysOneSliceFromTheSliceBuiltins)
{
    // The sampler would play the zone's loops: none here.
    SetLoop(0, BLoop::kModeNone, 0, 0, 0);
    SetLoop(1, BLoop::kModeNone, 0, 0, 0);
    CompileScript("on init\ndeclare $id\nend on\non note\nignore_event($EVENT_ID)\n"
            "$id := play_note($EVENT_NOTE, $EVENT_VELOCITY, slice_start(0, 2), slice_length(0, 2))\nend on\n");
    NoteOn(0);
    const Signal out = Render(2 * kSliceFrames, GetParam());
    EXPECT_NEAR(rendered_output::Frequency(out[0], kRate, 441, kSliceFrames - 441), 900.0, 2.0);
    EXPECT_GT(sample_signals::RmsDb(out[0], 441, kSliceFrames - 441), -20.0);
    EXPECT_LT(sample_signals::RmsDb(out[0], kSliceFrames + 2205, 2 * kSliceFrames), -60.0);

    // At 48 kHz the times still address the sample's own frames.
    ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(48000.0f));
    constexpr size_t kQuarter = 12000;
    NoteOn(0);
    const Signal again = Render(2 * kQuarter, GetParam());
    EXPECT_NEAR(rendered_output::Frequency(again[0], 48000.0, 480, kQuarter - 480), 900.0, 2.0);
    EXPECT_GT(sample_signals::RmsDb(again[0], 480, kQuarter - 480), -20.0);
    EXPECT_LT(sample_signals::RmsDb(again[0], kQuarter + 2400, 2 * kQuarter), -60.0);
}

// A beat-machine group that sequences its slices itself: the program's own
// slice script, generated for it, steps from one key through slice 0, loop 0
// (slices 1 and 2) twice more and slice 3, waiting each slice's length,
// counted in frames of the host's render.
TEST_P(ScriptSliceQueries, ABeatMachineGroupsSliceScriptStepsThroughTheSlicesAtTheirLengths)
{
    ASSERT_NO_FATAL_FAILURE(UseInternallyTriggeredBeatMachine());
    const int32_t sequencerSlot = BProgram::kFirstSystemScriptSlot;
    auto sliceIndex = [&] {
        int32_t value = -99;
        EXPECT_TRUE(program_->GetScriptEngine(sequencerSlot)->ReadIntByName("$sliceIdx", 0, value));
        return value;
    };
    NoteOn(0);
    // The script runs a block at a time: each read is half a slice away
    // from a step.
    Render(kSliceFrames / 2, GetParam());
    const int32_t steps[] = {0, 1, 2, 1, 2, 1, 2, 3, 4};
    for (size_t k = 0; k < std::size(steps); ++k) {
        EXPECT_EQ(sliceIndex(), steps[k]) << "in slice time " << k;
        Render(kSliceFrames, GetParam());
    }
    EXPECT_EQ(sliceIndex(), 4) << "the sequence ended";
}

// What the slice script plays is heard: a key at frame 100 gives slice 0,
// the loop's slices 1 and 2 three times and slice 3, each slice's own
// material from the first frame of its slot, then silence. Each slot is
// matched against the slice with one gain for all: what is left over is
// at least 30 dB down, so a slot a frame late or the wrong slice fails.
TEST_P(ScriptSliceQueries, AnInternallyTriggeredBeatMachinePlaysItsSlicesEachOnItsSlot)
{
    ASSERT_NO_FATAL_FAILURE(UseInternallyTriggeredBeatMachine());
    constexpr int32_t kKeyFrame = 100;
    const Signal out = Play({{kKeyFrame, 0x90, 60, 100}}, kKeyFrame + 10 * kSliceFrames, int32_t(GetParam()));
    EXPECT_LT(sample_signals::RmsDb(out[0], 0, kKeyFrame), -120.0);

    const int32_t slices[] = {0, 1, 2, 1, 2, 1, 2, 3};
    // The slice's own release ramp closes each slot.
    constexpr size_t kSteady = kSliceFrames - 1000;
    double firstGain = 0.0;
    for (size_t k = 0; k < std::size(slices); ++k) {
        SCOPED_TRACE("slot " + std::to_string(k));
        const size_t slot = size_t(kKeyFrame) + k * size_t(kSliceFrames);
        const std::vector<float> material = SliceMaterial(slices[k]);
        double cross = 0.0;
        double power = 0.0;
        for (size_t n = 0; n < kSteady; ++n) {
            cross += double(out[0][slot + n]) * material[n];
            power += double(material[n]) * material[n];
        }
        const double gain = cross / power;
        double residual = 0.0;
        double heard = 0.0;
        for (size_t n = 0; n < kSteady; ++n) {
            const double error = out[0][slot + n] - gain * material[n];
            residual += error * error;
            heard += double(out[0][slot + n]) * out[0][slot + n];
        }
        EXPECT_LT(10.0 * std::log10(residual / heard), -30.0);
        if (k == 0)
            firstGain = gain;
        EXPECT_GT(gain, 0.1);
        EXPECT_NEAR(20.0 * std::log10(gain / firstGain), 0.0, 0.1);
    }
    const size_t end = size_t(kKeyFrame) + std::size(slices) * size_t(kSliceFrames);
    EXPECT_LT(sample_signals::RmsDb(out[0], end + 2205, out[0].size()), -60.0);
}

// A key pressed and let go within one buffer stops the sequence: the slice
// already playing ends on its slot, no other follows. At 48 kHz the slot
// keeps the slice's time: 12000 frames.
TEST_P(ScriptSliceQueries, AKeyLetGoEndsTheSliceSequenceAfterTheSliceInPlay)
{
    ASSERT_NO_FATAL_FAILURE(UseInternallyTriggeredBeatMachine());
    const auto hostFrames = int32_t(GetParam());
    const Signal out = Play({{5, 0x90, 60, 100}, {6, 0x80, 60, 0}}, 3 * kSliceFrames, hostFrames);
    EXPECT_NEAR(rendered_output::Frequency(out[0], kRate, 441, kSliceFrames - 1000), 300.0, 2.0);
    EXPECT_GT(sample_signals::RmsDb(out[0], 441, kSliceFrames - 1000), -20.0);
    EXPECT_LT(sample_signals::RmsDb(out[0], kSliceFrames + 2205, 3 * kSliceFrames), -60.0);

    ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(48000.0f));
    constexpr size_t kSlot = 12000;
    const Signal again = Play({{0, 0x90, 60, 100}}, 9 * kSlot, hostFrames);
    const double expected[] = {300.0, 600.0, 900.0, 600.0, 900.0, 600.0, 900.0, 1200.0};
    for (size_t k = 0; k < std::size(expected); ++k)
        EXPECT_NEAR(rendered_output::Frequency(again[0], 48000.0, k * kSlot + 480, (k + 1) * kSlot - 1000),
                    expected[k], 2.0)
            << "slot " << k;
    EXPECT_LT(sample_signals::RmsDb(again[0], 8 * kSlot + 2400, 9 * kSlot), -60.0);
}

// Back in sampler mode, with the switch still on, the key plays the zone
// again: the slice script that kept the group from the keys is gone.
TEST_F(ScriptSliceQueries, LeavingTheBeatMachineGivesTheKeysTheGroupBack)
{
    ASSERT_NO_FATAL_FAILURE(UseInternallyTriggeredBeatMachine());
    ASSERT_NO_FATAL_FAILURE(WriteGroupParameter(528, BParameterCell::Int(BParSrcMode::kSampler)));
    EXPECT_EQ(std::string(program_->GetScriptSlot(BProgram::kFirstSystemScriptSlot)->text.c_str())
                  .find("_slice_length"),
              std::string::npos);
    const Signal out = Play({{3, 0x90, 60, 100}}, kSliceFrames, 100);
    EXPECT_NEAR(rendered_output::Frequency(out[0], kRate, 441, kSliceFrames - 441), 300.0, 2.0);
    EXPECT_GT(sample_signals::RmsDb(out[0], 441, kSliceFrames - 441), -20.0);
}

// A start criterion written as the group start panel writes it decides the
// next note: "start on key" 70..72 keeps key 60 silent until a key of that
// range has been pressed.
TEST_F(ScriptSliceQueries, AStartCriterionWrittenAsThePanelWritesItDecidesTheNextNote)
{
    SetLoop(0, BLoop::kModeNone, 0, 0, 0);
    ASSERT_NO_FATAL_FAILURE(WriteGroupParameter(544, BParameterCell::Int(1)));
    ASSERT_NO_FATAL_FAILURE(WriteGroupParameter(545, BParameterCell::Int(70)));
    ASSERT_NO_FATAL_FAILURE(WriteGroupParameter(546, BParameterCell::Int(72)));
    const Signal before = Play({{7, 0x90, 60, 100}, {2000, 0x80, 60, 0}}, 4410, 33);
    EXPECT_LT(sample_signals::RmsDb(before[0], 0, 4410), -100.0);
    // The key switch sounds as well; its note is over before the next.
    const Signal keySwitch = Play({{7, 0x90, 71, 100}, {20, 0x80, 71, 0}}, 2 * 44100, 33);
    EXPECT_GT(sample_signals::RmsDb(keySwitch[0], 0, 2205), -40.0);
    const Signal after = Play({{9, 0x90, 60, 100}}, 4410, 33);
    EXPECT_GT(sample_signals::RmsDb(after[0], 441, 4410), -20.0);
    EXPECT_NEAR(rendered_output::Frequency(after[0], kRate, 441, 4410), 300.0, 2.0);
}

// The switch turned while the host renders and plays keys: each write
// regenerates the scripts beside the render. Afterwards, with the switch
// on, a key plays the slice sequence.
TEST_F(ScriptSliceQueries, TheSwitchTurnedWhileTheHostRendersKeepsTheSequenceWhole)
{
    ASSERT_NO_FATAL_FAILURE(WriteGroupParameter(528, BParameterCell::Int(BParSrcMode::kBeatMachine)));
    std::atomic<bool> stop{false};
    std::thread render([&] {
        for (int32_t n = 0; !stop.load(); ++n) {
            if (n % 10 == 0)
                host_->postMidiEvent(OV::AB::MidiEvent::makeShort(3, 0, n % 20 == 0 ? 0x90 : 0x80, 60, 100));
            host_->renderBuffer(33);
        }
    });
    for (int32_t i = 0; i < 40; ++i)
        WriteGroupParameter(533, BParameterCell::Byte(uint8_t(i % 2 == 0 ? 1 : 0)));
    WriteGroupParameter(533, BParameterCell::Byte(1));
    stop.store(true);
    render.join();
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
    Render(3 * 44100, 441);

    const Signal out = Play({{0, 0x90, 60, 100}}, 3 * kSliceFrames, 441);
    const double expected[] = {300.0, 600.0, 900.0};
    for (size_t k = 0; k < std::size(expected); ++k)
        EXPECT_NEAR(rendered_output::Frequency(out[0], kRate, k * kSliceFrames + 441, (k + 1) * kSliceFrames - 1000),
                    expected[k], 2.0)
            << "slot " << k;
}

INSTANTIATE_TEST_SUITE_P(HostBuffers, ScriptSliceQueries, ::testing::Values(1u, 17u, 441u));

} // namespace script_instrument_panel_test
