// The program's main window on a test X server: the main form in a window
// of its size that cannot be resized, and the close box that ends the
// program cleanly (the sanitizers' verdict is in the exit code).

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
        EXPECT_EQ(run_->Wait(std::chrono::seconds(60)), 0) << run_->out() << run_->err();
        EXPECT_NE(run_->out().find("quitting"), std::string::npos) << run_->out();
    }

};

// The reference was drawn with FreeType 2.12.1, where it matches exactly;
// other versions place glyph edges a little differently: up to 40 levels a
// channel on at most 1% of the pixels.
TEST_F(MainWindowOnDisplay, ShowsTheMainFormInAWindowOfItsFixedSize)
{
    const std::string hints = x_->output({"xprop", "-id", window_, "WM_NORMAL_HINTS"});
    const std::string size =
        std::to_string(app_test::kMainWindowWidth) + " by " + std::to_string(app_test::kMainWindowHeight);
    EXPECT_NE(hints.find("minimum size: " + size), std::string::npos) << hints;
    EXPECT_NE(hints.find("maximum size: " + size), std::string::npos) << hints;

    // Over the rack's empty space, where no control gives the info bar a hint.
    ASSERT_EQ(x_->run({"xdotool", "mousemove", "--sync", "--window", window_, "600", "400"}), 0);
    const testing_support::PngImage shot = app_test::ExpectWindowMatchesGolden(
        [&] { return app_test::ReadXwd(x_->output({"xwd", "-id", window_, "-silent"})); }, "main-window",
        "MainWindowOnDisplay.ShowsTheMainFormInAWindowOfItsFixedSize");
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

} // namespace main_window_on_display_tests
