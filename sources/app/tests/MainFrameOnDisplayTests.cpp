// The main frame of the real program on a test X server: the window maps at
// the size the stored view settings give, the status bar's grip resizes it,
// the next start opens at the size stored at the end, and the header, info
// bar and status bar look as their reference.

#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/XwdPicture.h"
#include "platform/SettingsStore.h"
#include "testing/PngFile.h"
#include "testing/SharedXvfbServer.h"
#include "testing/TempFolder.h"
#include "testing/XCloseRequest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <utility>

namespace main_frame_on_display_tests {

using app_test::ProgramRun;
using app_test::WaitFor;

constexpr int kRackAreaWidth = 664;
constexpr int kStatusBarHeight = 20;
constexpr int kInfoBarHeight = 50;

class MainFrameOnDisplay : public app_test::ProgramOnDisplayTest {
protected:
    // View settings as an earlier run left them.
    void StoreViewSettings(const std::vector<std::pair<std::string, uint32_t>>& values)
    {
        ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [&](platform::SettingsStore& store, const std::string& key) {
            for (const auto& [name, value] : values)
                store.set(key, name, platform::SettingsValue::uint32(value));
        }));
    }
    void Start()
    {
        run_ = std::make_unique<ProgramRun>(home_.path(), std::vector<std::string>{}, ProgramRun::Input::kNone,
                                            "frame", std::string(), x_->display());
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    }
    // The client size below the menu bar, from xwininfo.
    std::pair<int, int> FrameSize() const
    {
        return {app_test::WindowInfoValue(*x_, window_, "Width:"),
                app_test::WindowInfoValue(*x_, window_, "Height:") - app_test::kMenuBarHeight};
    }
    void CloseAndExpectCleanEnd()
    {
        ASSERT_TRUE(testing_support::requestWindowClose(x_->display(), window_));
        EXPECT_EQ(run_->Wait(std::chrono::seconds(60)), 0) << run_->out() << run_->err();
    }
    void Mouse(const std::vector<std::string>& command)
    {
        std::vector<std::string> line{"xdotool"};
        line.insert(line.end(), command.begin(), command.end());
        ASSERT_EQ(x_->run(line), 0);
    }
    testing_support::PngImage Shot() const { return app_test::ReadXwd(x_->output({"xwd", "-id", window_, "-silent"})); }
    // Once the window is painted and holds still: the same twice in a row.
    testing_support::PngImage SettledShot() const
    {
        testing_support::PngImage shot = Shot();
        EXPECT_TRUE(WaitFor([&] {
            const testing_support::PngImage next = Shot();
            const bool same = next.width > 0 && next.pixels == shot.pixels;
            shot = next;
            return same;
        }));
        return shot;
    }
    // From elsewhere first: a move to where the pointer is already never syncs.
    void MoveTo(int x, int y)
    {
        Mouse({"mousemove", "--sync", "--window", window_, std::to_string(x), std::to_string(y - 6)});
        Mouse({"mousemove", "--sync", "--window", window_, std::to_string(x), std::to_string(y)});
    }
    void ClickAt(int x, int y)
    {
        MoveTo(x, y);
        Mouse({"click", "1"});
    }
    void ExpectWindowGolden(const std::string& name)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden([&] { return Shot(); }, name,
                                            std::string(test->test_suite_name()) + "." + test->name());
    }

};

TEST_F(MainFrameOnDisplay, TheWindowMapsAtTheComputedSizeAndTheNextStartOpensAtTheStoredSize)
{
    // A browser of 400 beside the rack, and a frame taller than the panels need.
    StoreViewSettings({{"browserWidth", 400}, {"totalGUIHeight", 700}, {"keyboardVisible", 0}});
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(FrameSize(), std::make_pair(kRackAreaWidth + 400, 700));

    // The grip: from inside the status bar, 50 to the right and 40 down.
    const int x = 600;
    const int y = app_test::kMenuBarHeight + 700 - kStatusBarHeight / 2;
    Mouse({"mousemove", "--sync", "--window", window_, std::to_string(x), std::to_string(y)});
    Mouse({"mousedown", "1"});
    Mouse({"mousemove", "--sync", "--window", window_, std::to_string(x + 25), std::to_string(y + 20)});
    Mouse({"mousemove", "--sync", "--window", window_, std::to_string(x + 50), std::to_string(y + 40)});
    Mouse({"mouseup", "1"});
    EXPECT_TRUE(WaitFor([&] { return FrameSize() == std::make_pair(kRackAreaWidth + 450, 740); }))
        << FrameSize().first << "x" << FrameSize().second;
    CloseAndExpectCleanEnd();

    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(FrameSize(), std::make_pair(kRackAreaWidth + 450, 740));
    CloseAndExpectCleanEnd();
}

// The reference was drawn with FreeType 2.12.1, where it matches exactly; other
// versions: up to 40 levels a channel on at most 1% of the pixels (GoldenWindow.h).
// The bars hold no words of their own: the info bar shows the hint under the pointer.
TEST_F(MainFrameOnDisplay, TheHeaderInfoBarAndStatusBarLookAsTheirReference)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(FrameSize(), std::make_pair(app_test::kMainWindowWidth, app_test::kMainFormHeight));
    // The header above the browser and the rack, the two bars below them.
    const auto bars = [&] {
        const testing_support::PngImage shot = app_test::ReadXwd(x_->output({"xwd", "-id", window_, "-silent"}));
        testing_support::PngImage out;
        if (shot.width != app_test::kMainWindowWidth || shot.height != app_test::kMainWindowHeight) return out;
        const int headerTop = app_test::kMenuBarHeight;
        const int barsTop = shot.height - kStatusBarHeight - kInfoBarHeight;
        out.width = shot.width;
        out.height = app_test::kHeaderHeight + kStatusBarHeight + kInfoBarHeight;
        const auto rows = [&](int from, int count) {
            out.pixels.insert(out.pixels.end(), shot.pixels.begin() + ptrdiff_t(from) * shot.width,
                              shot.pixels.begin() + ptrdiff_t(from + count) * shot.width);
        };
        rows(headerTop, app_test::kHeaderHeight);
        rows(barsTop, kStatusBarHeight + kInfoBarHeight);
        return out;
    };
    // Over the rack's empty space, where no control gives a hint.
    MoveTo(app_test::kBrowserWidth + 300, 400);
    app_test::ExpectWindowMatchesGolden(bars, "main-frame-bars",
                                        "MainFrameOnDisplay.TheHeaderInfoBarAndStatusBarLookAsTheirReference");
    // The info bar's line under the rack is the hint of the control under the pointer.
    MoveTo(app_test::kBrowserWidth + 101 + 58, app_test::kMenuBarHeight + 3 + 26);
    app_test::ExpectWindowMatchesGolden(bars, "main-frame-bars-view-hint",
                                        "MainFrameOnDisplay.TheHeaderInfoBarAndStatusBarLookAsTheirReference");
    CloseAndExpectCleanEnd();
}

// The header's View button and its menu, in the window: the button in the full
// strip (right of the browser while it is shown), the menu's rows below its
// top, 15 apart, in the order Browser, Master, Info, Outputs, Keyboard, Quickload.
constexpr int kViewButtonX = 101 + 58;
constexpr int kViewButtonY = app_test::kMenuBarHeight + 3 + 26;
constexpr int kViewFirstRowY = app_test::kMenuBarHeight + 27;
constexpr int kViewRowPitch = 15;
constexpr int kBrowserRow = 0;
constexpr int kInfoRow = 2;

// The View menu shows which panels are shown and greys those the rack has
// not; closed by Escape or by a choice it leaves nothing behind, and its
// Info and Browser choices hide the info bar and the browser and show them again.
TEST_F(MainFrameOnDisplay, TheViewMenuLeavesNothingBehindAndItsChoicesShowAndHideTheirPanels)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    bool browserShown = true;
    const auto buttonX = [&] { return kViewButtonX + (browserShown ? app_test::kBrowserWidth : 0); };
    const auto open = [&] {
        const testing_support::PngImage closed = SettledShot();
        ClickAt(buttonX(), kViewButtonY);
        ASSERT_TRUE(WaitFor([&] { return Shot().pixels != closed.pixels; })) << "the menu never opened";
    };
    const auto choose = [&](int row) {
        ASSERT_NO_FATAL_FAILURE(open());
        ClickAt(buttonX() + 10, kViewFirstRowY + row * kViewRowPitch);
        if (row == kBrowserRow) browserShown = !browserShown;
        MoveTo(buttonX(), kViewButtonY + 200);
    };
    // Away from the controls, whose hints the info bar would show.
    MoveTo(buttonX(), kViewButtonY + 200);
    const testing_support::PngImage before = SettledShot();
    ASSERT_NO_FATAL_FAILURE(open());
    ExpectWindowGolden("view-menu-open");
    Mouse({"key", "Escape"});
    MoveTo(buttonX(), kViewButtonY + 200);
    EXPECT_TRUE(WaitFor([&] { return Shot().pixels == before.pixels; })) << "the closed menu left pixels behind";

    ASSERT_NO_FATAL_FAILURE(choose(kInfoRow));
    ExpectWindowGolden("view-info-bar-hidden");
    ASSERT_NO_FATAL_FAILURE(choose(kBrowserRow));
    ExpectWindowGolden("view-info-bar-and-browser-hidden");
    ASSERT_NO_FATAL_FAILURE(choose(kBrowserRow));
    ASSERT_NO_FATAL_FAILURE(choose(kInfoRow));
    EXPECT_TRUE(WaitFor([&] { return Shot().pixels == before.pixels; })) << "the panels never came back as they were";
    CloseAndExpectCleanEnd();
}

} // namespace main_frame_on_display_tests
