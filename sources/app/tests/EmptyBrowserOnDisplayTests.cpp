// The program's first start on a test X server, before any library or
// quick-load folder exists: the libraries tab and the quick-load panel say
// that they are empty and how to fill them.

#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/XwdPicture.h"
#include "platform/SimulatedAudioDriver.h"
#include "testing/PngFile.h"
#include "testing/SharedXvfbServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace empty_browser_on_display_tests {

using app_test::ProgramRun;

struct Area {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
constexpr int kBrowserTop = app_test::kMenuBarHeight + app_test::kHeaderHeight;
constexpr int kLibrariesTabX = 37;
constexpr int kLibrariesTabY = kBrowserTop + 16;
// The libraries tab's list, below its switches.
constexpr Area kLibraryList{0, kBrowserTop + 82, app_test::kBrowserWidth, 150};
// The quick-load panel under the rack, as Ctrl+F shows it.
constexpr Area kQuickLoadPanel{app_test::kBrowserWidth, 313, 664, 120};

class EmptyBrowserOnDisplay : public app_test::ProgramOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded()) return;
        run_ = std::make_unique<ProgramRun>(home_.path(),
                                            std::vector<std::string>{"--device", platform::audio::kWavFileDeviceName},
                                            ProgramRun::Input::kNone, "empty", std::string(), x_->display());
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    }
    void ExpectAreaMatchesGolden(const Area& area, const std::string& name)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden(
            [&] { return testing_support::crop(WindowShot(), area.left, area.top, area.width, area.height); }, name,
            std::string(test->test_suite_name()) + "." + test->name());
    }
};

// No library is installed: the tab's list says so, and that a library's
// installer or the --add-library option adds one.
TEST_F(EmptyBrowserOnDisplay, TheLibrariesTabSaysNoLibraryIsInstalledAndHowToAddOne)
{
    ClickOn(kLibrariesTabX, kLibrariesTabY);
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kLibraryList, "libraries-none-installed"));
}

// The quick-load lists are empty: beside the empty column the panel says
// so, and that its menu's "Add new folder" or a drag from the browser fills it.
TEST_F(EmptyBrowserOnDisplay, TheQuickLoadPanelSaysItHasNoFolderAndHowToAddOne)
{
    Xdo({"windowfocus", "--sync", window_});
    Xdo({"key", "ctrl+f"});
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kQuickLoadPanel, "quick-load-empty"));
}

} // namespace empty_browser_on_display_tests
