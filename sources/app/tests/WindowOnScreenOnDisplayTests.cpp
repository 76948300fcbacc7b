// The main window stays on its screen as the panels the user shows make it
// taller: on a screen 1000 pixels high, the master panel, the output section
// and the keyboard shown one after the other leave the info and status bars
// in view at the window's bottom.

#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/XwdPicture.h"
#include "testing/PngFile.h"
#include "testing/TempFolder.h"
#include "testing/XvfbServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace window_on_screen_on_display_tests {

using app_test::ProgramRun;
using app_test::WaitFor;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1000;
// The frame with the master panel, the output section with its inserts, the
// keyboard and the info bar, as the view settings give it.
constexpr int kAllPanelsFrameHeight = 852;
// What the screen's bottom shows of the window: its info and status bars.
constexpr int kBarsHeight = 70;

TEST(WindowOnScreen, ShowingTheMasterOutputsAndKeyboardKeepsTheBarsOnAThousandPixelScreen)
{
    std::string reason;
    const std::unique_ptr<testing_support::XvfbServer> x =
        testing_support::XvfbServer::start(reason, kScreenWidth, kScreenHeight);
    if (x == nullptr) GTEST_SKIP() << reason;
    testing_support::TempFolder home;
    ASSERT_TRUE(app_test::SaveEarlierRunSettings(home.path()));
    ProgramRun run(home.path(), {"--device", "WAV File Audio Device", app_test::PianoPath()}, ProgramRun::Input::kNone,
                   "onscreen", std::string(), x->display());
    std::string window;
    ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(run, *x, window));
    const auto value = [&](const std::string& key) { return app_test::WindowInfoValue(*x, window, key); };
    ASSERT_TRUE(app_test::WaitUntilViewable(*x, window));
    ASSERT_EQ(x->run({"xdotool", "windowfocus", "--sync", window}), 0);
    for (const char* key : {"F4", "F2", "F3"}) ASSERT_EQ(x->run({"xdotool", "key", key}), 0);
    ASSERT_TRUE(WaitFor([&] { return value("Height:") == app_test::kMenuBarHeight + kAllPanelsFrameHeight; }))
        << value("Height:");
    // The window grows first and moves after: the server may show the new
    // height at the old place for a moment.
    EXPECT_TRUE(WaitFor([&] { return value("Absolute upper-left Y:") + value("Height:") <= kScreenHeight; }))
        << value("Absolute upper-left Y:") << " + " << value("Height:");
    EXPECT_EQ(value("Height:"), app_test::kMenuBarHeight + kAllPanelsFrameHeight);
    const int left = value("Absolute upper-left X:");
    const auto bottom = [&] {
        return testing_support::crop(app_test::ReadXwd(x->output({"xwd", "-root", "-silent"})), left,
                                     kScreenHeight - kBarsHeight, app_test::kMainWindowWidth, kBarsHeight);
    };
    // Once the moved window has painted where it went.
    app_test::ExpectWindowMatchesGolden(
        [&] { return app_test::SettledShot(bottom); },
        "window-on-screen-bars", "WindowOnScreen.ShowingTheMasterOutputsAndKeyboardKeepsTheBarsOnAThousandPixelScreen");
    run.Kill();
}

} // namespace window_on_screen_on_display_tests
