// The program's main window on a test X server: the main form in a window
// of the size its view settings give, the close box that ends the program
// cleanly (the sanitizers' verdict is in the exit code) and asks first while
// a change is unsaved, and SIGTERM, which never asks.

#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/XwdPicture.h"
#include "testing/PngFile.h"
#include "testing/SharedXvfbServer.h"
#include "testing/TempFolder.h"
#include "testing/XCloseRequest.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace main_window_on_display_tests {

using app_test::ProgramRun;
using app_test::WaitFor;

class MainWindowOnDisplay : public app_test::ProgramOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded())
            return;
        Start();
    }
    void Start()
    {
        run_ = std::make_unique<ProgramRun>(home_.path(), std::vector<std::string>{}, ProgramRun::Input::kNone,
                                            "display", std::string(), x_->display());
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    }
    // The window's origin on the screen, from xwininfo.
    std::pair<int, int> Origin() const
    {
        return {app_test::WindowInfoValue(*x_, window_, "Absolute upper-left X:"),
                app_test::WindowInfoValue(*x_, window_, "Absolute upper-left Y:")};
    }
    void CloseAndExpectCleanEnd()
    {
        ASSERT_TRUE(testing_support::requestWindowClose(x_->display(), window_));
        EXPECT_EQ(run_->Wait(), 0) << run_->out() << run_->err();
        EXPECT_NE(run_->out().find("quitting"), std::string::npos) << run_->out();
    }

};

// The reference was drawn with FreeType 2.12.1, where it matches exactly;
// other versions place glyph edges a little differently: up to 40 levels a
// channel on at most 1% of the pixels.
TEST_F(MainWindowOnDisplay, ShowsTheMainFormInAWindowOfItsComputedSize)
{
    // Over the rack's empty space, where no control gives the info bar a hint.
    ASSERT_EQ(x_->run({"xdotool", "mousemove", "--sync", "--window", window_, "600", "400"}), 0);
    const testing_support::PngImage shot = app_test::ExpectWindowMatchesGolden(
        [&] { return app_test::ReadXwd(x_->output({"xwd", "-id", window_, "-silent"})); }, "main-window",
        "MainWindowOnDisplay.ShowsTheMainFormInAWindowOfItsComputedSize");
    EXPECT_EQ(shot.width, app_test::kMainWindowWidth);
    EXPECT_EQ(shot.height, app_test::kMainWindowHeight);
}

TEST_F(MainWindowOnDisplay, TheCloseBoxEndsTheProgramAndTheNextStartOpensWhereTheWindowWas)
{
    ASSERT_EQ(x_->run({"xdotool", "windowmove", "--sync", window_, "70", "40"}), 0);
    ASSERT_TRUE(WaitFor([&] { return Origin() == std::make_pair(70, 40); }));
    CloseAndExpectCleanEnd();
    EXPECT_TRUE(app_test::FindMainWindow(*x_).empty());

    Start();
    EXPECT_TRUE(WaitFor([&] { return Origin() == std::make_pair(70, 40); }))
        << Origin().first << "," << Origin().second;
    CloseAndExpectCleanEnd();
}

// The example piano, and a change the program has not saved: its volume
// fader dragged to the left.
class UnsavedChangeOnDisplay : public app_test::ProgramOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded())
            return;
        run_ = std::make_unique<ProgramRun>(home_.path(), std::vector<std::string>{app_test::PianoPath()},
                                            ProgramRun::Input::kNone, "unsaved", std::string(), x_->display());
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
        // The fader's knob in the first slot's header, then 40 pixels to the left.
        for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
                 {"mousemove", "--sync", "--window", window_, "468", "167"},
                 {"mousedown", "1"},
                 {"mousemove", "--sync", "--window", window_, "448", "167"},
                 {"mousemove", "--sync", "--window", window_, "428", "167"},
                 {"mouseup", "1"}}) {
            std::vector<std::string> line{"xdotool"};
            line.insert(line.end(), step.begin(), step.end());
            ASSERT_EQ(x_->run(line), 0);
        }
    }
};

// The close box asks "Really quit? (changes will be lost)" (Enter answers its
// default, No); SIGTERM then quits at once without asking and saves the
// settings, among them where the window was.
TEST_F(UnsavedChangeOnDisplay, TheCloseBoxAsksWhileSigtermQuitsWithoutAskingAndSavesTheSettings)
{
    ASSERT_TRUE(testing_support::requestWindowClose(x_->display(), window_));
    std::string box;
    ASSERT_TRUE(WaitFor([&] { return !(box = app_test::FindBox(*x_)).empty() || !run_->running(); }))
        << run_->out() << run_->err();
    ASSERT_EQ(x_->run({"xdotool", "windowfocus", "--sync", box}), 0);
    ASSERT_EQ(x_->run({"xdotool", "key", "Return"}), 0);
    ASSERT_TRUE(WaitFor([&] { return app_test::FindBox(*x_).empty(); }));
    ASSERT_TRUE(run_->running()) << "No quit the program";

    ASSERT_EQ(x_->run({"xdotool", "windowmove", "--sync", window_, "70", "40"}), 0);
    ASSERT_TRUE(WaitFor([&] { return app_test::WindowInfoValue(*x_, window_, "Absolute upper-left X:") == 70; }));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << "no quit without an answer\n" << run_->err();
    EXPECT_NE(run_->out().find("quitting"), std::string::npos) << run_->out();
    EXPECT_EQ(app_test::StoredProgramNumber(home_.path(), "windowPos_X"), std::optional<uint64_t>(70));
    EXPECT_EQ(app_test::StoredProgramNumber(home_.path(), "windowPos_Y"), std::optional<uint64_t>(40));
}

} // namespace main_window_on_display_tests
