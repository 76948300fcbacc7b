// The scripted panel in the running program on a test X server, playing on
// the WAV-file device: an instrument whose script declares a label, a knob, a
// button and a menu opens in the editor by its header's edit switch and shows
// the panel; the knob dragged with the pointer runs its callback, whose text
// the panel shows; the menu opens under its button; the button's callback
// plays the note the knob chose, as the recording shows.

#include "app/InstrumentMaker.h"
#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/RecordedWav.h"
#include "app/tests/SineBurstWav.h"
#include "app/tests/XwdPicture.h"
#include "platform/WavFileAudioDriver.h"
#include "testing/PngFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace script_panel_on_display_tests {

using app_test::ProgramRun;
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
                                "end on\n"
                                "on ui_control ($pitch)\n"
                                "set_text($shown, \"pitch \" & $pitch)\n"
                                "end on\n"
                                "on ui_control ($play)\n"
                                "play_note(60 + $pitch, 100, 0, 300000)\n"
                                "set_text($shown, \"played \" & $pitch)\n"
                                "end on\n";

// Where the program shows them, in the main window: the rack starts at
// (326, 79); the first slot's edit switch, and in the editor, under the
// header and the editors' tab bar, the knob's dial and the panel's button
// and menu.
constexpr int kRackTop = app_test::kMenuBarHeight + app_test::kHeaderHeight;
constexpr int kRackWidth = 664;
constexpr int kShotHeight = 240;
constexpr int kEditSwitchX = 345;
constexpr int kEditSwitchY = 124;
constexpr int kDialLeft = 774;
constexpr int kDialRight = 861;
constexpr int kDialY = 245;
constexpr int kButtonX = 633;
constexpr int kButtonY = 231;
constexpr int kMenuX = 726;
constexpr int kMenuY = 231;

class ScriptPanelOnDisplay : public app_test::ProgramOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded())
            return;
        if (!app_test::HaveSox())
            GTEST_SKIP() << "sox is not installed";
        home_.write("tone.wav", app_test::SineBurstWav(kRate, kRate, 0, kRootPitch, 0.5));
        InstrumentSpec instrument;
        instrument.name = "Scripted";
        InstrumentZoneSpec& zone = instrument.zones.emplace_back();
        zone.sample = home_.path() / "tone.wav";
        zone.root = 60;
        zone.loop = InstrumentLoopSpec{0, int32_t(kRate), 0, false};
        instrument.script = kScript;
        std::string error;
        file_ = home_.path() / "scripted.qzi";
        ASSERT_TRUE(MakeSampleInstrument(file_, instrument, error)) << error;
        run_ = std::make_unique<ProgramRun>(
            home_.path(), std::vector<std::string>{"--device", platform::audio::kWavFileDeviceName, file_.string()},
            ProgramRun::Input::kNone, "scriptpanel", std::string(), x_->display());
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    }
    void Xdo(const std::vector<std::string>& command)
    {
        std::vector<std::string> line{"xdotool"};
        line.insert(line.end(), command.begin(), command.end());
        ASSERT_EQ(x_->run(line), 0);
    }
    // From elsewhere first: a move to where the pointer is already never syncs.
    void MoveTo(int x, int y)
    {
        Xdo({"mousemove", "--sync", "--window", window_, std::to_string(x), std::to_string(y - 3)});
        Xdo({"mousemove", "--sync", "--window", window_, std::to_string(x), std::to_string(y)});
    }
    void ClickAt(int x, int y)
    {
        MoveTo(x, y);
        Xdo({"click", "1"});
    }
    // The rack's part of the window: the header and the panel under it.
    testing_support::PngImage Shot() const
    {
        return testing_support::crop(app_test::ReadXwd(x_->output({"xwd", "-id", window_, "-silent"})),
                                     app_test::kBrowserWidth, kRackTop, kRackWidth, kShotHeight);
    }
    void ExpectGolden(const std::string& name)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden([&] { return Shot(); }, name,
                                            std::string(test->test_suite_name()) + "." + test->name());
    }
    size_t RecordedFrames() const
    {
        std::error_code error;
        const auto size = std::filesystem::file_size(app_test::WavOf(home_.path()), error);
        return error || size < 58 ? 0 : size_t(size - 58) / 8;
    }

    std::filesystem::path file_;
};

TEST_F(ScriptPanelOnDisplay, TheEditedInstrumentsPanelTakesTheKnobTheMenuAndTheButton)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ExpectGolden("script-panel-shown");

    // The dial's cap from its left stop, halfway, then past the right end.
    MoveTo(kDialLeft + 2, kDialY);
    Xdo({"mousedown", "1"});
    Xdo({"mousemove", "--sync", "--window", window_, std::to_string(kDialLeft + 40), std::to_string(kDialY)});
    ExpectGolden("script-panel-knob-dragging");
    Xdo({"mousemove", "--sync", "--window", window_, std::to_string(kDialRight + 20), std::to_string(kDialY)});
    Xdo({"mouseup", "1"});
    // The callback runs on the audio thread; the panel shows its text.
    ExpectGolden("script-panel-knob-released");

    ClickAt(kMenuX, kMenuY);
    ExpectGolden("script-panel-menu-open");
    Xdo({"key", "Escape"});

    const size_t before = RecordedFrames();
    ClickAt(kButtonX, kButtonY);
    ExpectGolden("script-panel-played");
    ASSERT_TRUE(WaitFor([&] { return RecordedFrames() >= before + kRate; })) << run_->err();
    EXPECT_EQ(run_->Signal(SIGTERM, std::chrono::seconds(60)), 0) << run_->out() << run_->err();

    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 1u) << "only the button plays\n" << run_->out() << run_->err();
    const auto [start, end] = sounds[0];
    // 0.3 s: the note the callback played, an octave above the root.
    EXPECT_NEAR(double(end - start), 0.3 * kRate, 0.02 * kRate);
    const app_test::SineMeasure measure = app_test::MeasureSine(*recording, start + 480, start + 9600);
    EXPECT_NEAR(measure.frequency, 2.0 * kRootPitch, 1.0);
}

} // namespace script_panel_on_display_tests
