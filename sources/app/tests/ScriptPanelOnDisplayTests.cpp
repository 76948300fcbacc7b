// The scripted panel in the running program on a test X server, playing on
// the WAV-file device: an instrument whose script declares a label, a knob, a
// button and a menu opens in the editor by its header's edit switch and shows
// the panel; the knob dragged with the pointer runs its callback, whose text
// the panel shows; the menu opens under its button; the button's callback
// plays the note the knob chose, as the recording shows.

#include "app/tests/ProgramRun.h"
#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/RecordedWav.h"
#include "app/tests/SineBurstWav.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "testing/ScriptLabelScript.h"
#include "testing/ScriptPictureFiles.h"
#include "testing/XYPadModeScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace script_panel_on_display_tests {

using app_test::ProgramRun;
using app_test::Eventually;
using app_test::WaitFor;

constexpr uint32_t kRate = 48000;
constexpr double kRootPitch = 480.0;

constexpr const char* kScript = "on init\n"
                                "declare ui_label $shown (2, 1)\n"
                                "declare ui_knob $pitch (0, 12, 1)\n"
                                "declare ui_button $play\n"
                                "declare ui_menu $mode\n"
                                "add_menu_item($mode, \"Soft\", 0)\n"
                                "add_menu_item($mode, \"Hard\", 1)\n"
                                "set_text($shown, \"idle\")\n"
                                "set_control_help($pitch, \"Transposes the note\")\n"
                                "end on\n"
                                "on ui_control ($pitch)\n"
                                "set_text($shown, \"pitch \" & $pitch)\n"
                                "end on\n"
                                "on ui_control ($play)\n"
                                "play_note(60 + $pitch, 100, 0, 300000)\n"
                                "set_text($shown, \"played \" & $pitch)\n"
                                "end on\n";

// Where the program shows them, in rack coordinates: the first slot's edit
// switch, and in the editor, under the header, the editors' tab bar and the
// script slots' tabs, the knob's dial and the panel's button and menu.
constexpr int kPanelShotHeight = 262;
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kDialLeft = 448;
constexpr int kDialRight = 535;
constexpr int kDialY = 188;
constexpr int kButtonX = 307;
constexpr int kButtonY = 174;
constexpr int kMenuX = 400;
constexpr int kMenuY = 174;

// The program started on an instrument `name` of one looped tone at the root
// pitch whose script is `script`.
class ScriptedInstrumentOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void StartScripted(const char* script, const char* name, double level, int shotHeight, const std::string& runName)
    {
        if (!SetUpHeard())
            return;
        home_.write("tone.wav", app_test::SineBurstWav(kRate, kRate, 0, kRootPitch, level));
        InstrumentSpec instrument;
        instrument.name = name;
        InstrumentZoneSpec& zone = instrument.zones.emplace_back();
        zone.sample = home_.path() / "tone.wav";
        zone.root = 60;
        zone.loop = InstrumentLoopSpec{0, int32_t(kRate), 0, false};
        instrument.script = script;
        shotHeight_ = shotHeight;
        std::string file = name;
        file[0] = char(std::tolower(file[0]));
        ASSERT_NO_FATAL_FAILURE(StartWith(instrument, file + ".qzi", runName));
    }
    // The info bar above the status bar at the window's bottom, against its reference.
    void ExpectHelpLine(const std::string& name)
    {
        constexpr int kStatusBarHeight = 20;
        constexpr int kInfoBarHeight = 50;
        const auto helpLine = [&] {
            const testing_support::PngImage window = WindowShot();
            return testing_support::crop(window, kRackLeft, window.height - kStatusBarHeight - kInfoBarHeight,
                                         kRackWidth, kInfoBarHeight);
        };
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden(helpLine, name, std::string(test->test_suite_name()) + "." + test->name());
    }
    // A second more recorded from `before`, the program quit, its recording
    // decoded by sox (nothing when either fails).
    std::optional<app_test::Recording> RecordingASecondOnFrom(size_t before)
    {
        if (!Eventually([&] { return RecordedFrames() >= before + kRate; })) {
            ADD_FAILURE() << "no second recorded\n" << run_->err();
            return std::nullopt;
        }
        EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
        return app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    }
};

class ScriptPanelOnDisplay : public ScriptedInstrumentOnDisplay {
protected:
    void SetUp() override { StartScripted(kScript, "Scripted", 0.5, kPanelShotHeight, "scriptpanel"); }
};

TEST_F(ScriptPanelOnDisplay, TheEditedInstrumentsPanelTakesTheKnobTheMenuAndTheButton)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    OpenScriptEditor();
    ExpectGolden("script-panel-shown");

    // The dial's cap from its left stop, halfway, then past the right end.
    MoveTo(kDialLeft + 2, kDialY);
    Xdo({"mousedown", "1"});
    DragTo(kDialLeft + 40, kDialY);
    ExpectGolden("script-panel-knob-dragging");
    DragTo(kDialRight + 20, kDialY);
    Xdo({"mouseup", "1"});
    // The callback runs on the audio thread; the panel shows its text.
    ExpectGolden("script-panel-knob-released");

    ClickAt(kMenuX, kMenuY);
    ExpectGolden("script-panel-menu-open");
    Xdo({"key", "Escape"});

    const size_t before = RecordedFrames();
    ClickAt(kButtonX, kButtonY);
    ExpectGolden("script-panel-played");
    const std::optional<app_test::Recording> recording = RecordingASecondOnFrom(before);
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 1u) << "only the button plays\n" << run_->out() << run_->err();
    const auto [start, end] = sounds[0];
    // 0.3 s: the note the callback played, an octave above the root.
    EXPECT_NEAR(double(end - start), 0.3 * kRate, 0.02 * kRate);
    const app_test::SineMeasure measure = app_test::MeasureSine(*recording, start + 480, start + 9600);
    EXPECT_NEAR(measure.frequency, 2.0 * kRootPitch, 1.0);
}

// The pointer passing over the knob shows the script's help for it in the
// info bar under the rack.
TEST_F(ScriptPanelOnDisplay, TheKnobsHelpShowsInTheInfoBarWhenThePointerPassesIt)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    OpenScriptEditor();
    ExpectHelpLine("script-panel-help-before");
    GlideTo(kButtonX, kButtonY + 40, (kDialLeft + kDialRight) / 2, kDialY);
    ExpectHelpLine("script-panel-help-on-knob");
}

// A button whose callback writes a message: the line shows in the status bar
// at the window's bottom, as it goes to the terminal.
constexpr const char* kMessageScript = "on init\n"
                                       "declare ui_label $shown (2, 1)\n"
                                       "declare ui_button $play\n"
                                       "end on\n"
                                       "on ui_control ($play)\n"
                                       "message(\"pressed \" & $play)\n"
                                       "end on\n";

class ScriptMessageOnDisplay : public ScriptedInstrumentOnDisplay {
protected:
    void SetUp() override { StartScripted(kMessageScript, "Messages", 0.5, kPanelShotHeight, "scriptmessage"); }
};

TEST_F(ScriptMessageOnDisplay, TheButtonsMessageShowsInTheStatusBar)
{
    constexpr int kStatusBarHeight = 20;
    const auto statusLine = [&] {
        const testing_support::PngImage window = WindowShot();
        return testing_support::crop(window, 0, window.height - kStatusBarHeight, window.width, kStatusBarHeight);
    };
    const auto expectStatusLine = [&](const std::string& name) {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden(statusLine, name, std::string(test->test_suite_name()) + "." + test->name());
    };
    ClickAt(kEditSwitchX, kEditSwitchY);
    OpenScriptEditor();
    ClickAt(kButtonX, kButtonY);
    ASSERT_TRUE(run_->WaitForOutput("pressed 1")) << run_->out() << run_->err();
    expectStatusLine("script-message-status-bar");
}

// A button whose callback plays a note and says so: the note plays on the
// slot whatever MIDI channel the slot listens on.
constexpr const char* kNoteScript = "on init\n"
                                    "declare ui_label $shown (2, 1)\n"
                                    "declare ui_button $play\n"
                                    "end on\n"
                                    "on ui_control ($play)\n"
                                    "play_note(60, 100, 0, 300000)\n"
                                    "message(\"played \" & $play)\n"
                                    "end on\n";

// The slot header's MIDI channel menu in rack coordinates: its button, and
// below the header, whose read-outs change by themselves, where its page
// ("omni", then Ports A to D, from x 398 to 573) and Port A's channels (in
// the page that opens beside it, from x 574) show.
struct Box {
    int left, top, width, height;
};
constexpr Box kChannelButton{406, 37, 80, 16};
constexpr int kBelowHeaderY = 104;
constexpr Box kMenuPages{398, kBelowHeaderY, 236, 200};
constexpr Box kPortAChannels{580, kBelowHeaderY, 40, 200};
constexpr int kOmni = 0;

class ScriptNoteOnChannel : public ScriptedInstrumentOnDisplay, public testing::WithParamInterface<int> {
protected:
    void SetUp() override { StartScripted(kNoteScript, "Channels", 0.5, kPanelShotHeight, "scriptchannel"); }
    static std::vector<uint32_t> Pixels(const testing_support::PngImage& window, Box box)
    {
        return testing_support::crop(window, kRackLeft + box.left, kRackTop + box.top, box.width, box.height).pixels;
    }
    std::vector<uint32_t> Shown(Box box) const { return Pixels(WindowShot(), box); }
    // The channel (1 to 16 on Port A, or omni) chosen from the header's menu
    // as a user does with the keys once it is open (rows lit by the pointer
    // follow moves the program may take together); returns once the menu
    // has closed and the header shows another channel.
    void ChooseChannel(int channel)
    {
        // Compared with the window drawn whole, before the menu opens.
        const testing_support::PngImage before = app_test::SettledShot([&] { return WindowShot(); });
        const std::vector<uint32_t> shown = Pixels(before, kChannelButton);
        const std::vector<uint32_t> closed = Pixels(before, kMenuPages);
        const std::vector<uint32_t> none = Pixels(before, kPortAChannels);
        ClickAt(kChannelButton.left + kChannelButton.width / 2, kChannelButton.top + kChannelButton.height / 2);
        ASSERT_TRUE(WaitFor([&] { return Shown(kMenuPages) != closed; })) << "the menu never opened";
        // Else the wait for Port A's channels below would not wait.
        ASSERT_EQ(Shown(kPortAChannels), none) << "the first page reaches where Port A's channels open";
        // The page's first row is omni, its second Port A.
        Xdo({"key", "Down"});
        if (channel != kOmni) {
            Xdo({"key", "Down", "Right"});
            ASSERT_TRUE(WaitFor([&] { return Shown(kPortAChannels) != none; })) << "Port A's channels never showed";
            for (int c = 0; c < channel; ++c)
                Xdo({"key", "Down"});
        }
        Xdo({"key", "Return"});
        ASSERT_TRUE(WaitFor([&] { return Shown(kMenuPages) == closed && Shown(kChannelButton) != shown; }))
            << "the header does not show the channel";
    }
};

// The slot on channel 2, 16 or omni: the button clicked on the panel plays
// its 0.3 s note at the root's pitch, well above the silence.
TEST_P(ScriptNoteOnChannel, TheButtonsNoteIsHeard)
{
    ASSERT_NO_FATAL_FAILURE(ChooseChannel(GetParam()));
    ClickAt(kEditSwitchX, kEditSwitchY);
    OpenScriptEditor();
    const size_t before = RecordedFrames();
    ClickAt(kButtonX, kButtonY);
    ASSERT_TRUE(run_->WaitForOutput("played 1")) << run_->out() << run_->err();
    const std::optional<app_test::Recording> recording = RecordingASecondOnFrom(before);
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 1u) << "the button's note\n" << run_->out() << run_->err();
    const auto [start, end] = sounds[0];
    EXPECT_NEAR(double(end - start), 0.3 * kRate, 0.02 * kRate);
    EXPECT_GT(app_test::LevelDb(recording->frames, start + 480), -30.0);
    EXPECT_NEAR(app_test::MeasureSine(*recording, start + 480, start + 9600).frequency, kRootPitch, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Slot, ScriptNoteOnChannel, testing::Values(2, 16, kOmni),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == kOmni ? std::string("Omni") : "Channel" + std::to_string(info.param);
                         });

// An XY pad placed by pixels whose callback sets the group's volume from the
// cursor's x, a table whose first column sets its tune, and a button that
// plays a note.
const std::string kPadScript = "on init\n"
                               "declare ui_button $play\n"
                               "declare ui_xy ?pad[2]\n"
                               "declare $id\n" +
                               testing_support::PlaceXYPad() +
                               "declare ui_table %steps[8] (3, 2, 100)\n"
                               "$id := get_ui_id(%steps)\n"
                               "set_control_par($id, $CONTROL_PAR_POS_X, 440)\n"
                               "set_control_par($id, $CONTROL_PAR_POS_Y, 0)\n"
                               "set_control_par($id, $CONTROL_PAR_WIDTH, 160)\n"
                               "set_control_par($id, $CONTROL_PAR_HEIGHT, 101)\n"
                               "%steps[0] := 50\n"
                               "set_ui_height_px(110)\n"
                               "end on\n"
                               "on ui_control (?pad)\n"
                               "set_engine_par($ENGINE_PAR_VOLUME, real_to_int(?pad[0] * 1000000.0), 0, -1, -1)\n"
                               "end on\n"
                               "on ui_control (%steps)\n"
                               "set_engine_par($ENGINE_PAR_TUNE, %steps[0] * 10000, 0, -1, -1)\n"
                               "end on\n"
                               "on ui_control ($play)\n"
                               "play_note(60, 100, 0, 300000)\n"
                               "end on\n";

// The pad's field in rack coordinates: the cursor's centre travels 112 pixels
// from x 318, and 92 up from y 259; the button in the panel's first cell.
constexpr int kPadLeft = 318;
constexpr int kPadBottom = 259;
constexpr int kPadTravel = 112;
constexpr int kPlayX = 123;
// The table's first column, 20 pixels wide from x 454; its top (100) at y 141
// and its bottom (0) at y 241.
constexpr int kTableLeft = 454;
constexpr int kTableBottom = 263;
constexpr int kPlayY = 174;
// Down to the pad's bottom edge.
constexpr int kPadShotHeight = 274;

class ScriptPadOnDisplay : public ScriptedInstrumentOnDisplay {
protected:
    // Quiet enough that the volume's top (+12 dB) does not clip.
    void SetUp() override { StartScripted(kPadScript.c_str(), "Padded", 0.05, kPadShotHeight, "scriptpad"); }
};

// The pad's cursor dragged to three quarters, a note played, the cursor
// dragged back to a quarter and the note played again: the second note is
// quieter by the group volume's gain at 0.25 against its gain at 0.75. The
// table's first column drawn to 75: the third note is higher by the tune's
// ratio at 0.75.
TEST_F(ScriptPadOnDisplay, TheDraggedPadAndTheDrawnTableSetTheVolumeAndTheTuneHeard)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    OpenScriptEditor();
    MoveTo(kPadLeft, kPadBottom);
    Xdo({"mousedown", "1"});
    DragTo(kPadLeft + kPadTravel * 3 / 4, kPadBottom);
    Xdo({"mouseup", "1"});
    ExpectGolden("script-pad-three-quarters");
    size_t before = RecordedFrames();
    ClickAt(kPlayX, kPlayY);
    ASSERT_TRUE(Eventually([&] { return RecordedFrames() >= before + kRate; })) << run_->err();

    MoveTo(kPadLeft + kPadTravel * 3 / 4, kPadBottom);
    Xdo({"mousedown", "1"});
    DragTo(kPadLeft + kPadTravel / 2, kPadBottom - 40);
    ExpectGolden("script-pad-dragging");
    DragTo(kPadLeft + kPadTravel / 4, kPadBottom);
    Xdo({"mouseup", "1"});
    ExpectGolden("script-pad-quarter");
    before = RecordedFrames();
    ClickAt(kPlayX, kPlayY);
    ASSERT_TRUE(Eventually([&] { return RecordedFrames() >= before + kRate; })) << run_->err();

    // The first column drawn to 75, the pointer then drawing on to the right.
    MoveTo(kTableLeft + 5, kTableBottom - 75);
    Xdo({"mousedown", "1"});
    DragTo(kTableLeft + 50, kTableBottom - 30);
    ExpectGolden("script-table-drawing");
    Xdo({"mouseup", "1"});
    ExpectGolden("script-table-drawn");
    before = RecordedFrames();
    ClickAt(kPlayX, kPlayY);
    const std::optional<app_test::Recording> recording = RecordingASecondOnFrom(before);
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 3u) << run_->out() << run_->err();
    const double full = app_test::LevelDb(recording->frames, sounds[0].first + 480);
    const double quarter = app_test::LevelDb(recording->frames, sounds[1].first + 480);
    const double expected = 20.0 * std::log10(ParameterDescriptorTable::Get(411).FromNormalized(0.25f) /
                                              ParameterDescriptorTable::Get(411).FromNormalized(0.75f));
    EXPECT_NEAR(quarter - full, expected, 0.5);
    // Tune 0.75 of its range: half of its upward span.
    const double ratio = std::exp2(ParameterDescriptorTable::Get(413).FromNormalized(0.5f));
    EXPECT_NEAR(app_test::MeasureSine(*recording, sounds[0].first + 480, sounds[0].first + 9600).frequency,
                kRootPitch, 1.0);
    EXPECT_NEAR(app_test::MeasureSine(*recording, sounds[2].first + 480, sounds[2].first + 9600).frequency,
                kRootPitch * ratio, 2.0);
}

class ScriptPadModeOnDisplay : public ScriptedInstrumentOnDisplay, public testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        script_ = testing_support::XYPadModeScript(GetParam());
        StartScripted(script_.c_str(), "Moded", 0.05, kPadShotHeight, "scriptpadmode" + std::to_string(GetParam()));
    }
    std::string script_;
};

// Mode 1: a press on the first cursor drags the selected second one by half
// the pointer's travel across and all of it up (0.5 to 0.75, 0 to 0.5).
// Mode 2: the press first puts the second cursor's centre on the pointer (a
// quarter across and up), then it travels as in mode 1 (to 0.5 and 0.75).
// The first cursor stays at 0 in both.
TEST_P(ScriptPadModeOnDisplay, TheSelectedCursorFollowsThePointerAsTheModeSays)
{
    const int mode = GetParam();
    const std::string name = "script-pad-mode" + std::to_string(mode);
    ClickAt(kEditSwitchX, kEditSwitchY);
    OpenScriptEditor();
    const int pressX = mode == 1 ? kPadLeft : kPadLeft + kPadTravel / 4;
    const int pressY = mode == 1 ? kPadBottom : kPadBottom - 23;
    MoveTo(pressX, pressY);
    Xdo({"mousedown", "1"});
    DragTo(pressX + 28, pressY - 23);
    DragTo(pressX + 56, pressY - 46);
    ExpectGolden(name + "-dragging");
    Xdo({"mouseup", "1"});
    ExpectGolden(name + "-after");
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

INSTANTIATE_TEST_SUITE_P(Mode, ScriptPadModeOnDisplay, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return "Mode" + std::to_string(info.param); });

// A value edit whose callback plays the typed number of semitones over the
// root, a slider and a text edit whose callbacks show what they were given.
constexpr const char* kEntryScript = "on init\n"
                                     "declare ui_label $shown (2, 1)\n"
                                     "declare ui_value_edit $note (0, 24, 0)\n"
                                     "declare ui_slider $mix (0, 100)\n"
                                     "declare ui_text_edit @name\n"
                                     "set_text($shown, \"idle\")\n"
                                     "end on\n"
                                     "on ui_control ($note)\n"
                                     "play_note(60 + $note, 100, 0, 300000)\n"
                                     "set_text($shown, \"note \" & $note)\n"
                                     "end on\n"
                                     "on ui_control ($mix)\n"
                                     "set_text($shown, \"mix \" & $mix)\n"
                                     "end on\n"
                                     "on ui_control (@name)\n"
                                     "set_text($shown, \"name \" & @name)\n"
                                     "end on\n";

// In rack coordinates: the value edit's number, the slider's left end and
// right end, and the text edit, all in the panel's first row.
constexpr int kEntryY = 179;
constexpr int kValueEditX = 330;
constexpr int kSliderLeft = 359;
constexpr int kSliderRight = 443;
constexpr int kTextEditX = 490;

class ScriptEntryOnDisplay : public ScriptedInstrumentOnDisplay {
protected:
    void SetUp() override { StartScripted(kEntryScript, "Entries", 0.5, kPanelShotHeight, "scriptentry"); }
};

// Twelve typed into the value edit plays the note an octave up; the slider
// dragged to its end and a name typed show in the label.
TEST_F(ScriptEntryOnDisplay, WhatIsTypedOrDraggedReachesTheScriptWhichPlaysTheTypedNote)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    OpenScriptEditor();
    ExpectGolden("script-panel-entries");

    MoveTo(kValueEditX, kEntryY);
    Xdo({"click", "--repeat", "2", "--delay", "80", "1"});
    const size_t before = RecordedFrames();
    Xdo({"type", "--delay", "40", "12"});
    Xdo({"key", "Return"});
    ASSERT_TRUE(Eventually([&] { return RecordedFrames() >= before + kRate; })) << run_->err();
    ExpectGolden("script-panel-value-typed");

    MoveTo(kSliderLeft, kEntryY);
    Xdo({"mousedown", "1"});
    DragTo(kSliderLeft + 30, kEntryY);
    DragTo(kSliderRight + 20, kEntryY);
    Xdo({"mouseup", "1"});
    ExpectGolden("script-panel-slider-dragged");

    ClickAt(kTextEditX, kEntryY);
    Xdo({"key", "ctrl+a"});
    Xdo({"type", "--delay", "40", "Lead"});
    Xdo({"key", "Return"});
    ExpectGolden("script-panel-name-typed");
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();

    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    // The press that starts typing plays nothing.
    ASSERT_EQ(sounds.size(), 1u) << run_->out() << run_->err();
    const auto [start, end] = sounds[0];
    EXPECT_NEAR(double(end - start), 0.3 * kRate, 0.02 * kRate);
    EXPECT_NEAR(app_test::MeasureSine(*recording, start + 480, start + 9600).frequency, 2.0 * kRootPitch, 1.0);
}

// A button in a panel moved by (100, 21), and one outside it that hides the
// panel and, pressed again, shows it.
constexpr const char* kPageScript = "on init\n"
                                    "declare ui_panel $page\n"
                                    "declare ui_button $hide\n"
                                    "declare ui_button $play\n"
                                    "set_control_par(get_ui_id($page), $CONTROL_PAR_POS_X, 100)\n"
                                    "set_control_par(get_ui_id($page), $CONTROL_PAR_POS_Y, 21)\n"
                                    "set_control_par(get_ui_id($play), $CONTROL_PAR_PARENT_PANEL, get_ui_id($page))\n"
                                    "end on\n"
                                    "on ui_control ($hide)\n"
                                    "if ($hide = 1)\n"
                                    "set_control_par(get_ui_id($page), $CONTROL_PAR_HIDE, $HIDE_WHOLE_CONTROL)\n"
                                    "else\n"
                                    "set_control_par(get_ui_id($page), $CONTROL_PAR_HIDE, 0)\n"
                                    "end if\n"
                                    "end on\n"
                                    "on ui_control ($play)\n"
                                    "play_note(72, 100, 0, 300000)\n"
                                    "end on\n";

// In rack coordinates: the hide button in the first cell, the play button
// in the second moved by the panel's offset.
constexpr int kHideX = 124;
constexpr int kHideY = 179;
constexpr int kPagePlayX = 316;
constexpr int kPagePlayY = 200;

class ScriptPageOnDisplay : public ScriptedInstrumentOnDisplay {
protected:
    void SetUp() override { StartScripted(kPageScript, "Paged", 0.5, kPanelShotHeight, "scriptpage"); }
    void ClickAndListen(int x, int y)
    {
        ClickAt(x, y);
        ASSERT_NO_FATAL_FAILURE(Play(kRate / 2));
    }
};

// The panel's button plays where the panel put it; hidden with its panel it
// is gone and a click where it was plays nothing; shown again it plays.
TEST_F(ScriptPageOnDisplay, APanelsButtonPlaysWhereThePanelPutsItAndNotWhileThePanelIsHidden)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    OpenScriptEditor();
    ExpectGolden("script-panel-page-shown");
    ASSERT_NO_FATAL_FAILURE(ClickAndListen(kPagePlayX, kPagePlayY));
    ClickAt(kHideX, kHideY);
    ExpectGolden("script-panel-page-hidden");
    const size_t hiddenFrom = RecordedFrames();
    ASSERT_NO_FATAL_FAILURE(ClickAndListen(kPagePlayX, kPagePlayY));
    const size_t hiddenTo = RecordedFrames();
    ClickAt(kHideX, kHideY);
    ASSERT_NO_FATAL_FAILURE(ClickAndListen(kPagePlayX, kPagePlayY));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();

    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 2u) << "before the panel hid and after it showed again\n" << run_->out() << run_->err();
    for (const auto& [start, end] : sounds) {
        EXPECT_TRUE(end <= hiddenFrom || start >= hiddenTo) << "a note while the panel was hidden, at " << start;
        EXPECT_NEAR(app_test::MeasureSine(*recording, start + 480, start + 9600).frequency, 2.0 * kRootPitch, 1.0);
    }
}

// A waveform showing the tone's zone with the play cursor at half its second,
// a slice bar the user drags up and a button that plays the note the bar
// sets: the bar's full height is an octave.
constexpr const char* kWaveScript =
    "on init\n"
    "declare ui_label $shown (2, 1)\n"
    "declare ui_button $play\n"
    "declare ui_waveform $wave (4, 3)\n"
    "attach_zone($wave, find_zone(\"tone\"), $UI_WAVEFORM_USE_SLICES + $UI_WAVEFORM_USE_TABLE)\n"
    "set_control_par(get_ui_id($wave), $CONTROL_PAR_WAVE_CURSOR_COLOR, 16711680)\n"
    "set_ui_wf_property($wave, $UI_WF_PROP_PLAY_CURSOR, 0, 500000)\n"
    "set_text($shown, \"idle\")\n"
    "end on\n"
    "on ui_control ($wave)\n"
    "set_text($shown, \"slice \" & get_ui_wf_property($wave, $UI_WF_PROP_TABLE_VAL, 0))\n"
    "end on\n"
    "on ui_control ($play)\n"
    "play_note(60 + 12 * get_ui_wf_property($wave, $UI_WF_PROP_TABLE_VAL, 0) / 1000000, 100, 0, 300000)\n"
    "end on\n";

// The waveform takes columns 2 to 5 of rows 0 to 2, the button the first
// cell of row 1, in rack coordinates.
constexpr int kWaveShotHeight = 242;
constexpr int kWaveX = 400;
constexpr int kWaveTop = 169;
constexpr int kWaveBottom = 221;
constexpr int kWavePlayX = 123;
constexpr int kWavePlayY = 195;

class ScriptWaveFormOnDisplay : public ScriptedInstrumentOnDisplay {
protected:
    void SetUp() override { StartScripted(kWaveScript, "Waved", 0.5, kWaveShotHeight, "scriptwave"); }
};

// The bar dragged from the bottom past the top: the label shows the full
// value and the button plays an octave above the root.
TEST_F(ScriptWaveFormOnDisplay, TheDraggedSliceBarSetsTheNoteTheButtonPlays)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    OpenScriptEditor();
    ExpectGolden("script-wave-shown");
    MoveTo(kWaveX, kWaveBottom - 2);
    Xdo({"mousedown", "1"});
    DragTo(kWaveX, (kWaveTop + kWaveBottom) / 2);
    ExpectGolden("script-wave-dragging");
    DragTo(kWaveX, kWaveTop - 40);
    Xdo({"mouseup", "1"});
    ExpectGolden("script-wave-dragged");
    const size_t before = RecordedFrames();
    ClickAt(kWavePlayX, kWavePlayY);
    const std::optional<app_test::Recording> recording = RecordingASecondOnFrom(before);
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 1u) << run_->out() << run_->err();
    EXPECT_NEAR(app_test::MeasureSine(*recording, sounds[0].first + 480, sounds[0].first + 9600).frequency,
                2.0 * kRootPitch, 1.0);
}

} // namespace script_panel_on_display_tests

namespace script_panel_on_display_tests {

// Eight cycles of 2048 frames, a sine turning into a falling saw; the group
// plays them as a wavetable, which the script shows as a stack in green to
// red. Its button shows the last cycle alone and plays it, an octave above
// the keyboard's middle C.
constexpr const char* kTableScript =
    "on init\n"
    "declare ui_label $shown (1, 1)\n"
    "declare ui_button $last\n"
    "declare ui_wavetable $table\n"
    "set_control_par(get_ui_id($table), $CONTROL_PAR_GRID_X, 2)\n"
    "set_control_par(get_ui_id($table), $CONTROL_PAR_GRID_WIDTH, 5)\n"
    "set_control_par(get_ui_id($table), $CONTROL_PAR_GRID_HEIGHT, 6)\n"
    "set_control_par(get_ui_id($table), $CONTROL_PAR_WT_ZONE, find_zone(\"cycles\"))\n"
    "set_control_par(get_ui_id($table), $CONTROL_PAR_WT_VIS_MODE, $OV_WT_VIS_3D)\n"
    "set_control_par(get_ui_id($table), $CONTROL_PAR_PARALLAX_X, 400000)\n"
    "set_control_par(get_ui_id($table), $CONTROL_PAR_PARALLAX_Y, 300000)\n"
    "set_control_par(get_ui_id($table), $CONTROL_PAR_WAVETABLE_COLOR, 65280)\n"
    "set_control_par(get_ui_id($table), $CONTROL_PAR_WAVETABLE_ALPHA, 160)\n"
    "set_control_par(get_ui_id($table), $CONTROL_PAR_WAVETABLE_END_COLOR, 16711680)\n"
    "set_text($shown, \"stack\")\n"
    "end on\n"
    "on ui_control ($last)\n"
    "set_control_par(get_ui_id($table), $CONTROL_PAR_WT_VIS_MODE, $OV_WT_VIS_2D)\n"
    "set_engine_par($ENGINE_PAR_WT_POSITION, 1000000, 0, -1, -1)\n"
    "set_text($shown, \"last\")\n"
    "play_note(72, 100, 0, 300000)\n"
    "end on\n";

constexpr int kTableShotHeight = 290;
constexpr int kTableCycle = 2048;
constexpr int kTableCycles = 8;

std::string TableCyclesWav()
{
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const int frames = kTableCycle * kTableCycles;
    const uint32_t data = uint32_t(frames) * 2;
    std::string s = "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(kRate) + u32(kRate * 2) +
                    u16(2) + u16(16) + "data" + u32(data);
    for (int i = 0; i < frames; ++i) {
        const double mix = double(i / kTableCycle) / (kTableCycles - 1);
        const double p = double(i % kTableCycle) / kTableCycle;
        const double v = 0.8 * ((1.0 - mix) * std::sin(2.0 * M_PI * p) + mix * (1.0 - 2.0 * p));
        s += u16(uint16_t(int16_t(std::lround(32767.0 * v))));
    }
    return s;
}

class ScriptWaveTableOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        if (!SetUpHeard())
            return;
        home_.write("cycles.wav", TableCyclesWav());
        InstrumentSpec instrument;
        instrument.name = "Cycles";
        instrument.zones.emplace_back().sample = home_.path() / "cycles.wav";
        instrument.wavetable = true;
        instrument.script = kTableScript;
        shotHeight_ = kTableShotHeight;
        ASSERT_NO_FATAL_FAILURE(StartWith(instrument, "cycles.qzi", "scriptwavetable"));
    }
};

// The edit switch opens the panel on the stack; the button (the first cell
// of the second row) turns it into the saw alone, and the note it plays is
// heard at its pitch.
TEST_F(ScriptWaveTableOnDisplay, TheStackShowsTheZonesCyclesAndTheButtonShowsTheLastAlone)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    OpenScriptEditor();
    ExpectGolden("script-wavetable-stack");
    const size_t before = RecordedFrames();
    ClickAt(kWavePlayX, kWavePlayY);
    ExpectGolden("script-wavetable-last");
    ASSERT_TRUE(Eventually([&] { return RecordedFrames() >= before + kRate; })) << run_->err();
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();

    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 1u) << run_->out() << run_->err();
    EXPECT_NEAR(app_test::MeasureSine(*recording, sounds[0].first + 480, sounds[0].first + 9600).frequency,
                440.0 * std::exp2(3.0 / 12.0), 1.0);
}

// An instrument beside its "Resources" folder, whose script shows a label on
// a picture in a picture font and a slider drawn by a picture strip.
class ScriptPicturesOnDisplay : public ScriptedInstrumentOnDisplay {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testing_support::WriteScriptPictures(home_.path() / "Resources"));
        StartScripted(testing_support::kPictureScript, "Pictured", 0.5, kPanelShotHeight, "scriptpictures");
    }
    struct Box {
        int left = 0;
        int top = 0;
        int right = -1;
        int bottom = -1;
        int count = 0;
        int width() const { return right - left + 1; }
        int height() const { return bottom - top + 1; }
    };
    // The pixels of one colour in the rack's picture: where they lie, how many.
    static Box Find(const testing_support::PngImage& shot, uint32_t colour)
    {
        Box box{shot.width, shot.height, -1, -1, 0};
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                if ((shot.at(x, y) | 0xFF000000u) == colour) {
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                           std::max(box.bottom, y), box.count + 1};
                }
        return box;
    }
};

TEST_F(ScriptPicturesOnDisplay, ThePicturesAndTheFontShowAndThePictureSliderFollowsItsDrag)
{
    using namespace testing_support;
    ClickAt(kEditSwitchX, kEditSwitchY);
    OpenScriptEditor();
    PngImage shot;
    ASSERT_TRUE(WaitFor([&] {
        shot = Shot();
        return Find(shot, DialColour(0)).count == kDialSize * kDialSize;
    })) << run_->err();
    // The plate in the frame the script set, at its frame's size, with "ab"
    // in the script's font, as on the button; nothing of the picture outside
    // the folder.
    const Box plate = Find(shot, kPlateFrames[1]);
    EXPECT_EQ(plate.width(), kPlateWidth);
    EXPECT_EQ(plate.height(), kPlateHeight);
    EXPECT_EQ(Find(shot, kGlyphColour).count, 2 * 2 * kGlyphWidth * kGlyphHeight);
    EXPECT_EQ(Find(shot, kEscapeColour).count, 0);
    ExpectGolden("script-pictures-shown");

    // Dragged to the right, the dial shows a frame between its ends.
    const Box dial = Find(shot, DialColour(0));
    const int middle = (dial.top + dial.bottom) / 2;
    MoveTo(dial.left + 1, middle);
    Xdo({"mousedown", "1"});
    DragTo(dial.left + 16, middle);
    ExpectGolden("script-pictures-dial-dragging");
    shot = Shot();
    const uint32_t shown = shot.at((dial.left + dial.right) / 2, middle) | 0xFF000000u;
    EXPECT_NE(shown, DialColour(0));
    EXPECT_NE(shown, DialColour(kDialFrames - 1));
    EXPECT_EQ(Find(shot, shown).count, kDialSize * kDialSize) << "a frame of the dial";

    // Let go past its end: the last frame, and the script's answer, the
    // plate's other frame and the value in the plain label.
    DragTo(dial.right + 30, middle);
    Xdo({"mouseup", "1"});
    // Both in one shot: the window may show one before the other is painted.
    ASSERT_TRUE(WaitFor([&] {
        shot = Shot();
        return Find(shot, kPlateFrames[0]).count > 0 && Find(shot, DialColour(kDialFrames - 1)).count == kDialSize * kDialSize;
    })) << "the plate's other frame beside the dial's whole last frame\n" << run_->err();
    ExpectGolden("script-pictures-dial-released");
}

// Labels without pictures of their own on the panel's plates, a value edit
// and a table on their wells; the label of five lines in two cells scrolls
// by its bar.
// Down to the plates of the labels placed by pixels.
constexpr int kLabelShotHeight = 274;

class ScriptLabelsOnDisplay : public ScriptPicturesOnDisplay {
protected:
    void SetUp() override { StartScripted(testing_support::kLabelScript, "Labelled", 0.5, kLabelShotHeight, "scriptlabels"); }
};

TEST_F(ScriptLabelsOnDisplay, TheLabelsShowTheirTextsInTheirBandsAndTheTallOneScrolls)
{
    // The tall label's scroll bar, drawn in the pane's colour: its outline
    // and its thumb, which fills the bar across.
    constexpr uint32_t kBarColour = 0xFFA0A0A0;
    // Where the tall label lies in the rack: the panel's second and third columns.
    constexpr int kTallLeft = 160;
    constexpr int kTallTop = 157;
    const auto tall = [&](const testing_support::PngImage& shot) {
        return testing_support::crop(shot, kTallLeft, kTallTop, 200, 55);
    };
    // The first row inside the bar's outline that the thumb fills.
    const auto thumbTop = [&](const testing_support::PngImage& label, const Box& bar) {
        for (int y = bar.top + 1; y < bar.bottom; ++y) {
            int across = 0;
            for (int x = bar.left; x <= bar.right; ++x)
                across += (label.at(x, y) | 0xFF000000u) == kBarColour ? 1 : 0;
            if (across > 2)
                return y;
        }
        return bar.bottom;
    };
    ClickAt(kEditSwitchX, kEditSwitchY);
    OpenScriptEditor();
    testing_support::PngImage shot;
    ASSERT_TRUE(WaitFor([&] {
        shot = Shot();
        return Find(tall(shot), kBarColour).count > 0;
    })) << run_->err();
    ExpectGolden("script-labels-shown");
    const Box bar = Find(tall(shot), kBarColour);
    ASSERT_GT(bar.height(), 12);
    const int before = thumbTop(tall(shot), bar);
    EXPECT_LT(before, bar.top + 4) << "the thumb at the top of its bar: the first lines show";

    // A click on the bar below its thumb: the thumb goes down its bar, which
    // stays where it was, and the later lines come up.
    ClickAt(kTallLeft + (bar.left + bar.right) / 2, kTallTop + bar.bottom - 2);
    ASSERT_TRUE(WaitFor([&] {
        shot = Shot();
        return thumbTop(tall(shot), bar) > before;
    })) << run_->err();
    const Box after = Find(tall(shot), kBarColour);
    EXPECT_EQ(after.top, bar.top);
    EXPECT_EQ(after.bottom, bar.bottom);
    ExpectGolden("script-labels-scrolled");
}
// A script whose performance view, a document among the instrument's
// resources, declares the label, knob and button: the view shows under the
// rack header without opening any editor.
constexpr const char* kViewScript = "on init\n"
                                    "load_performance_view(\"view\")\n"
                                    "set_text($shown, \"idle\")\n"
                                    "end on\n"
                                    "on ui_control ($pitch)\n"
                                    "set_text($shown, \"pitch \" & $pitch)\n"
                                    "end on\n"
                                    "on ui_control ($play)\n"
                                    "play_note(60 + $pitch, 100, 0, 300000)\n"
                                    "set_text($shown, \"played \" & $pitch)\n"
                                    "end on\n";
constexpr const char* kViewDocument = R"({"formatVersion": 0, "type": {"name": "UI", "version": 0},
 "value": {"performanceView": {"size": {"width": 633, "height": 100}, "background": {"color": 3160128},
  "controls": [
   {"index": 4, "value": {"common": {"id": "shown", "position": {"x": 10, "y": 10}, "size": {"width": 200, "height": 20}}}},
   {"index": 3, "value": {"common": {"id": "pitch", "position": {"x": 260, "y": 10}, "infoPaneText": "Transposes the note"},
                          "name": "Pitch", "value": {"min": 0, "max": 12, "default": 0}}},
   {"index": 1, "value": {"common": {"id": "play", "position": {"x": 420, "y": 30}, "size": {"width": 87, "height": 18}},
                          "text": {"string": "Play"}}}]}}})";
constexpr int kViewShotHeight = 180;

class PerformanceViewOnDisplay : public ScriptedInstrumentOnDisplay {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(home_.path() / "Resources" / "performance_view");
        home_.write("Resources/performance_view/view.qczp", kViewDocument);
        StartScripted(kViewScript, "Viewed", 0.5, kViewShotHeight, "perfview");
    }
};

// Where the view shows them, in rack coordinates: the knob's track and the button.
constexpr int kViewDialLeft = 275;
constexpr int kViewDialRight = 357;
constexpr int kViewDialY = 138;
constexpr int kViewButtonX = 477;
constexpr int kViewButtonY = 145;

TEST_F(PerformanceViewOnDisplay, TheViewShowsUnderTheHeaderAndItsControlsRunTheScript)
{
    ExpectGolden("perf-view-shown");

    // The knob from its left stop past its right end: its callback shows 12.
    MoveTo(kViewDialLeft + 4, kViewDialY);
    Xdo({"mousedown", "1"});
    DragTo(kViewDialRight + 20, kViewDialY);
    Xdo({"mouseup", "1"});
    ExpectGolden("perf-view-knob-released");

    const size_t before = RecordedFrames();
    ClickAt(kViewButtonX, kViewButtonY);
    ExpectGolden("perf-view-played");
    const std::optional<app_test::Recording> recording = RecordingASecondOnFrom(before);
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 1u) << "only the button plays\n" << run_->out() << run_->err();
    const auto [start, end] = sounds[0];
    EXPECT_NEAR(double(end - start), 0.3 * kRate, 0.02 * kRate);
    // The knob's 12 semitones: an octave above the root.
    const app_test::SineMeasure measure = app_test::MeasureSine(*recording, start + 480, start + 9600);
    EXPECT_NEAR(measure.frequency, 2.0 * kRootPitch, 1.0);
}
// The knob's help from the document shows in the info bar while the pointer is on it.
TEST_F(PerformanceViewOnDisplay, TheKnobsHelpFromTheDocumentShowsInTheInfoBar)
{
    ExpectGolden("perf-view-shown");
    GlideTo(kViewButtonX, kViewButtonY + 20, (kViewDialLeft + kViewDialRight) / 2, kViewDialY);
    ExpectHelpLine("perf-view-help-on-knob");
}
} // namespace script_panel_on_display_tests
