// The program's MIDI inputs as its windows show them, with the program on a
// test X server and its MIDI on a Jack server (its sound goes to the WAV-file
// device): the slot header's MIDI channel menu names the input that plays on
// Port A, and the MIDI page's status menu leaves nothing of itself behind.

#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/XwdPicture.h"
#include "platform/WavFileAudioDriver.h"
#include "testing/JackTestServer.h"
#include "testing/PngFile.h"
#include "testing/SharedXvfbServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace midi_inputs_on_display_tests {

using app_test::ProgramRun;
using app_test::WaitFor;

// Main window coordinates: the first slot's MIDI channel menu, and the part
// of the window its open menu takes.
constexpr int kChannelMenuX = 770;
constexpr int kChannelMenuY = 124;
constexpr int kChannelMenuAreaLeft = 520;
constexpr int kChannelMenuAreaTop = 110;
constexpr int kChannelMenuAreaWidth = 460;
constexpr int kChannelMenuAreaHeight = 120;
// The header's Options button; in the dialog, the MIDI page's button, its
// first row's status cell and a place on the page away from the list's rows.
constexpr int kHeaderOptionsX = 656;
constexpr int kHeaderOptionsY = 50;
constexpr int kMidiPageX = 44;
constexpr int kMidiPageY = 215;
constexpr int kStatusCellX = 500;
constexpr int kStatusCellY = 88;
constexpr int kAwayX = 300;
constexpr int kAwayY = 223;

class MidiInputsOnDisplay : public app_test::ProgramOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded())
            return;
        testing_support::JackTestServer* jack = testing_support::JackTestServer::shared();
        if (jack == nullptr)
            GTEST_SKIP() << "no Jack server: " << testing_support::JackTestServer::reason();
        run_ = std::make_unique<ProgramRun>(
            home_.path(), std::vector<std::string>{"--device", platform::audio::kWavFileDeviceName, app_test::PianoPath()},
            ProgramRun::Input::kNone, "midiinputs", jack->name(), x_->display());
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    }
    void ExpectGolden(const std::function<testing_support::PngImage()>& shoot, const std::string& name)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden(shoot, name, std::string(test->test_suite_name()) + "." + test->name());
    }
    testing_support::PngImage Shot(const std::string& window) const
    {
        return app_test::ReadXwd(x_->output({"xwd", "-id", window, "-silent"}));
    }
    void PointIn(const std::string& window, int x, int y)
    {
        Xdo({"mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y - 3)});
        Xdo({"mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y)});
    }
    void ClickIn(const std::string& window, int x, int y)
    {
        PointIn(window, x, y);
        Xdo({"click", "1"});
    }
};

// The program's own Jack input runs on Port A: the channel menu names it
// there, and the ports without an input "not available".
TEST_F(MidiInputsOnDisplay, TheChannelMenuNamesTheInputPlayingOnPortA)
{
    const auto menu = [&] {
        return testing_support::crop(WindowShot(), kChannelMenuAreaLeft, kChannelMenuAreaTop, kChannelMenuAreaWidth,
                                     kChannelMenuAreaHeight);
    };
    const testing_support::PngImage closed = app_test::SettledShot(menu);
    ClickOn(kChannelMenuX, kChannelMenuY);
    ASSERT_TRUE(WaitFor([&] { return menu().pixels != closed.pixels; })) << "the menu never opened";
    ExpectGolden(menu, "midi-channel-menu-port-a-input");
    Xdo({"key", "Escape"});
}

// The status menu opened on the first row shows once, where it opened; a
// click beside it closes it, and the page shows the row it chose and no
// trace of the menu.
TEST_F(MidiInputsOnDisplay, TheMidiPagesStatusMenuLeavesNothingBehind)
{
    ClickOn(kHeaderOptionsX, kHeaderOptionsY);
    std::string dialog;
    ASSERT_TRUE(WaitFor([&] {
        dialog = testing_support::findWindowByTitle(*x_, "Options");
        return !dialog.empty() || !run_->running();
    })) << run_->out() << run_->err();
    ASSERT_TRUE(app_test::WaitUntilViewable(*x_, dialog));
    ClickIn(dialog, kMidiPageX, kMidiPageY);
    PointIn(dialog, kAwayX, kAwayY);
    ExpectGolden([&] { return Shot(dialog); }, "options-midi-page-jack-input");
    const testing_support::PngImage page = app_test::SettledShot([&] { return Shot(dialog); });

    ClickIn(dialog, kStatusCellX, kStatusCellY);
    ASSERT_TRUE(WaitFor([&] { return Shot(dialog).pixels != page.pixels; })) << "the status menu never opened";
    ExpectGolden([&] { return Shot(dialog); }, "options-midi-page-status-menu");
    ClickIn(dialog, kAwayX, kAwayY);
    ExpectGolden([&] { return Shot(dialog); }, "options-midi-page-status-menu-closed");
    Xdo({"key", "Escape"});
}

} // namespace midi_inputs_on_display_tests
