// The main frame of the real program on a test X server: the window maps at
// the size the stored view settings give, the status bar's grip and the X
// server resize it within the sizes the layout has, a window manager's
// maximise and restore lay it out anew, the next start opens at the size
// stored at the end, and the header, info bar and status bar look as
// their reference.

#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/RecordedWav.h"
#include "app/tests/XwdPicture.h"
#include "platform/SettingsStore.h"
#include "testing/ChildProcess.h"
#include "testing/PngFile.h"
#include "testing/SharedXvfbServer.h"
#include "testing/TempFolder.h"
#include "testing/XCloseRequest.h"
#include "testing/XWindowState.h"
#include "testing/XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

namespace main_frame_on_display_tests {

using app_test::ProgramRun;
using app_test::Eventually;
using app_test::WaitFor;

constexpr int kRackAreaWidth = 664;
constexpr int kStatusBarHeight = 20;
constexpr int kInfoBarHeight = 50;
// The browser's widths and the frame's heights the layout keeps to: the
// tallest frame is 1200 high where the screen has room, on the test's screen
// its height below the menu bar.
constexpr int kWidestBrowser = 549;
constexpr int kTallestFrame = std::min(1200, testing_support::XvfbServer::kHeight - app_test::kMenuBarHeight);

// The header's View button and its menu, in the window: the button in the full
// strip (right of the browser while it is shown), the menu's rows below its
// top, 15 apart, in the order Browser, Master, Info, Outputs, Keyboard, Quickload.
constexpr int kViewButtonX = 101 + 58;
constexpr int kViewButtonY = app_test::kMenuBarHeight + 3 + 26;
constexpr int kViewFirstRowY = app_test::kMenuBarHeight + 27;
constexpr int kViewRowPitch = 15;
// Window coordinates of the master panel's tempo field, in the panel's row of fields.
constexpr int kMasterFieldsY = 106;
constexpr int kMasterTempoX = 568;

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
        EXPECT_EQ(run_->Wait(), 0) << run_->out() << run_->err();
    }
    void Mouse(const std::vector<std::string>& command)
    {
        std::vector<std::string> line{"xdotool"};
        line.insert(line.end(), command.begin(), command.end());
        ASSERT_EQ(x_->run(line), 0);
    }
    // The whole window as the X server shows it.
    testing_support::PngImage Shot() const
    {
        return app_test::ReadXwd(x_->output({"xwd", "-id", window_, "-silent"}));
    }
    // "program specified minimum size: 990 by 661" from WM_NORMAL_HINTS; (-1, -1) when not given.
    std::pair<int, int> SizeHint(const std::string& which) const
    {
        std::istringstream hints(x_->output({"xprop", "-id", window_, "WM_NORMAL_HINTS"}));
        const std::string key = "program specified " + which + " size: ";
        for (std::string line; std::getline(hints, line);) {
            const size_t at = line.find(key);
            std::pair<int, int> size{-1, -1};
            if (at != std::string::npos &&
                std::sscanf(line.c_str() + at + key.size(), "%d by %d", &size.first, &size.second) == 2)
                return size;
        }
        return {-1, -1};
    }
    testing_support::PngImage SettledShot() const
    {
        return app_test::SettledShot([&] { return Shot(); });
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
    // The View menu's Master row, with the browser shown.
    void OpenMasterPanel()
    {
        constexpr int kMasterRow = 1;
        const int buttonX = kViewButtonX + app_test::kBrowserWidth;
        const testing_support::PngImage closed = SettledShot();
        ClickAt(buttonX, kViewButtonY);
        ASSERT_TRUE(WaitFor([&] { return app_test::WithoutLoadReadOuts(Shot()) != app_test::WithoutLoadReadOuts(closed); }))
            << "the menu never opened";
        ClickAt(buttonX + 10, kViewFirstRowY + kMasterRow * kViewRowPitch);
    }
    // A field typed into as a user does it: a double click, the digits, Return.
    void TypeInto(int x, int y, const std::string& text)
    {
        MoveTo(x, y);
        Mouse({"click", "--repeat", "2", "--delay", "80", "1"});
        Mouse({"type", "--delay", "30", "--", text});
        Mouse({"key", "Return"});
    }
    void ExpectWindowGolden(const std::string& name)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden([&] { return Shot(); }, name,
                                            std::string(test->test_suite_name()) + "." + test->name());
    }

};

// Rows of the frame in which no pixel is black: the forms reach every edge.
int BlackPixelsIn(const testing_support::PngImage& shot, int fromRow, int rows)
{
    int black = 0;
    for (int y = fromRow; y < fromRow + rows && y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if ((shot.pixels[size_t(y) * size_t(shot.width) + size_t(x)] & 0xFFFFFF) == 0) ++black;
    return black;
}

TEST_F(MainFrameOnDisplay, TheWindowMapsAtTheComputedSizeAndTheNextStartOpensAtTheStoredSize)
{
    // A browser of 400 beside the rack, and a frame taller than the panels need.
    StoreViewSettings({{"browserWidth", 400}, {"totalGUIHeight", 700}, {"keyboardVisible", 0}});
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(FrameSize(), std::make_pair(kRackAreaWidth + 400, 700));

    // The grip: from inside the status bar, 50 to the right and 40 down.
    const int x = 600;
    const int y = app_test::kMenuBarHeight + 700 - kStatusBarHeight / 2;
    // With the keyboard focus taken in first: only a focused window holds the
    // pointer past its edge, and without a window manager nothing gives it.
    Mouse({"windowfocus", "--sync", window_});
    ASSERT_TRUE(run_->Settle());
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

TEST_F(MainFrameOnDisplay, AWindowManagerMayResizeTheWindowBetweenTheSmallestAndTheLargestFrame)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(SizeHint("minimum"), std::make_pair(app_test::kMainWindowWidth, app_test::kMainWindowHeight));
    EXPECT_EQ(SizeHint("maximum"),
              std::make_pair(kRackAreaWidth + kWidestBrowser, kTallestFrame + app_test::kMenuBarHeight));
    CloseAndExpectCleanEnd();
}

// As a window manager resizes it, or xdotool: the frame takes the size where
// the layout has it, else the nearest it has, and its forms fill the window.
TEST_F(MainFrameOnDisplay, AResizeThroughTheXServerLaysTheFrameOutToTheNewSize)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // The pointer where a new server puts it, over the empty rack once the
    // window is in the corner: an earlier test may have left it on a control
    // whose hint the info bar would show.
    Mouse({"mousemove", "--sync", "640", "512"});
    // The screen's corner: the server shows what lies on the screen.
    Mouse({"windowmove", "--sync", window_, "0", "0"});
    const struct {
        std::pair<int, int> asked;  // the window, menu bar included
        std::pair<int, int> frame;
    } cases[] = {
        {{1100, 821}, {1100, 800}},
        {{1400, 1300}, {kRackAreaWidth + kWidestBrowser, kTallestFrame}},
        {{700, 500}, {app_test::kMainWindowWidth, app_test::kMainFormHeight}},
        {{1050, 700}, {1050, 679}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "asked " << c.asked.first << "x" << c.asked.second);
        Mouse({"windowsize", window_, std::to_string(c.asked.first), std::to_string(c.asked.second)});
        EXPECT_TRUE(WaitFor([&] { return FrameSize() == c.frame; }))
            << FrameSize().first << "x" << FrameSize().second;
        // The status bar along the bottom edge, the info bar above it, nothing black below or beside.
        const int height = app_test::kMenuBarHeight + c.frame.second;
        if (height > testing_support::XvfbServer::kHeight) continue;
        testing_support::PngImage shot;
        EXPECT_TRUE(WaitFor([&] {
            shot = Shot();
            return shot.width == c.frame.first && shot.height == height &&
                   BlackPixelsIn(shot, height - kStatusBarHeight - kInfoBarHeight, kStatusBarHeight + kInfoBarHeight) == 0 &&
                   BlackPixelsIn(shot, app_test::kMenuBarHeight + app_test::kHeaderHeight, 1) == 0;
        }))
            << shot.width << "x" << shot.height << ", black in the bars: "
            << BlackPixelsIn(shot, height - kStatusBarHeight - kInfoBarHeight, kStatusBarHeight + kInfoBarHeight);
    }
    Mouse({"windowsize", window_, "1100", "821"});
    app_test::ExpectWindowMatchesGolden([&] { return Shot(); }, "main-window-1100x800",
                                        "MainFrameOnDisplay.AResizeThroughTheXServerLaysTheFrameOutToTheNewSize");
    CloseAndExpectCleanEnd();
}

// The grip follows the pointer however far one move goes: the frame's new
// size is the old one plus the pointer's travel.
TEST_F(MainFrameOnDisplay, TheGripFollowsOneLongFastMoveOfThePointer)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const int x = 600;
    const int y = app_test::kMenuBarHeight + app_test::kMainFormHeight - kStatusBarHeight / 2;
    Mouse({"mousemove", "--sync", "--window", window_, std::to_string(x), std::to_string(y)});
    Mouse({"mousedown", "1"});
    // One pixel down first, until the frame follows: the program has taken the press and holds the
    // pointer, so the long move's end outside the window reaches it as it is.
    Mouse({"mousemove", "--sync", "--window", window_, std::to_string(x), std::to_string(y + 1)});
    ASSERT_TRUE(WaitFor([&] { return FrameSize() == std::make_pair(app_test::kMainWindowWidth, app_test::kMainFormHeight + 1); }))
        << FrameSize().first << "x" << FrameSize().second;
    Mouse({"mousemove", "--sync", "--window", window_, std::to_string(x + 200), std::to_string(y + 150)});
    EXPECT_TRUE(WaitFor([&] { return FrameSize() == std::make_pair(app_test::kMainWindowWidth + 200, app_test::kMainFormHeight + 150); }))
        << FrameSize().first << "x" << FrameSize().second;
    // Back by less in one move, still held: the frame follows back.
    Mouse({"mousemove", "--sync", "--window", window_, std::to_string(x + 80), std::to_string(y + 60)});
    EXPECT_TRUE(WaitFor([&] { return FrameSize() == std::make_pair(app_test::kMainWindowWidth + 80, app_test::kMainFormHeight + 60); }))
        << FrameSize().first << "x" << FrameSize().second;
    Mouse({"mouseup", "1"});
    CloseAndExpectCleanEnd();
}

// The program on a server of its own with a window manager, openbox, that
// frames its window: moved to where the screen has room around it.
class MainFrameUnderAWindowManager : public testing::Test {
protected:
    void SetUp() override
    {
        if (!testing_support::onPath("openbox")) GTEST_SKIP() << "openbox is not installed (scripts/install-deps)";
        std::string reason;
        x_ = testing_support::XvfbServer::start(reason);
        if (x_ == nullptr) GTEST_SKIP() << reason;
        manager_ = testing_support::spawn({"openbox", "--sm-disable"},
                                          testing_support::environmentWith("DISPLAY", x_->display()));
        ASSERT_GT(manager_, 0);
        ASSERT_TRUE(WaitFor([&] {
            return x_->output({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos;
        }));
        ASSERT_TRUE(app_test::SaveEarlierRunSettings(home_.path()));
        run_ = std::make_unique<ProgramRun>(home_.path(), std::vector<std::string>{}, ProgramRun::Input::kNone,
                                            "managed", std::string(), x_->display());
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
        ASSERT_TRUE(WaitFor([&] {
            const std::string extents = x_->output({"xprop", "-id", window_, "_NET_FRAME_EXTENTS"});
            const size_t at = extents.find('=');
            return x_->output({"xwininfo", "-id", window_}).find("IsViewable") != std::string::npos &&
                   at != std::string::npos &&
                   std::sscanf(extents.c_str() + at + 1, " %d, %d, %d, %d", &borders_.left, &borders_.right,
                               &borders_.top, &borders_.bottom) == 4;
        }));
        ASSERT_EQ(x_->run({"xdotool", "windowmove", "--sync", window_, "40", "40"}), 0);
        ASSERT_EQ(Size(), std::make_pair(app_test::kMainWindowWidth, app_test::kMainWindowHeight));
    }
    void TearDown() override
    {
        if (run_ && run_->running()) run_->Signal(SIGTERM);
        if (manager_ > 0) testing_support::stopChild(manager_);
    }
    int Value(const std::string& key) const { return app_test::WindowInfoValue(*x_, window_, key); }
    // The window's client size, menu bar included.
    std::pair<int, int> Size() const { return {Value("Width:"), Value("Height:")}; }
    testing_support::PngImage Shot() const
    {
        return app_test::ReadXwd(x_->output({"xwd", "-id", window_, "-silent"}));
    }
    // A shot without the header's load read-outs, which stand at the frame's right edge.
    testing_support::PngImage ShotWithoutLoadReadOuts() const
    {
        testing_support::PngImage shot = Shot();
        const int left = shot.width - (app_test::kMainWindowWidth - app_test::kLoadReadOutsLeft);
        for (int y = app_test::kLoadReadOutsTop; y < app_test::kLoadReadOutsTop + app_test::kLoadReadOutsHeight && y < shot.height; ++y)
            for (int x = std::max(left, 0); x < left + app_test::kLoadReadOutsWidth && x < shot.width; ++x)
                shot.pixels[size_t(y) * size_t(shot.width) + size_t(x)] = app_test::kGoldenMaskPixel;
        return shot;
    }
    void CloseAndExpectCleanEnd()
    {
        ASSERT_TRUE(testing_support::requestWindowClose(x_->display(), window_));
        EXPECT_EQ(run_->Wait(), 0) << run_->out() << run_->err();
    }

    std::unique_ptr<testing_support::XvfbServer> x_;
    int manager_ = -1;
    testing_support::TempFolder home_;
    std::unique_ptr<ProgramRun> run_;
    std::string window_;
    struct { int left = 0, right = 0, top = 0, bottom = 0; } borders_;
};

// As a user resizes a window: the frame's lower right corner dragged in small
// steps. The frame grows by the pointer's travel and its forms fill the window.
TEST_F(MainFrameUnderAWindowManager, DraggingTheWindowsCornerResizesTheFrameByThePointersTravel)
{
    const int width = Size().first;
    const int height = Size().second;
    // The frame's bottom edge, a little left of the corner.
    const int cornerX = Value("Absolute upper-left X:") + width + borders_.right - 3;
    const int cornerY = Value("Absolute upper-left Y:") + height + borders_.bottom / 2;
    const auto pointer = [&](int x0, int y0) {
        return x_->run({"xdotool", "mousemove", "--sync", std::to_string(x0), std::to_string(y0)});
    };
    ASSERT_EQ(pointer(cornerX, cornerY), 0);
    ASSERT_EQ(x_->run({"xdotool", "mousedown", "1"}), 0);
    for (int step = 1; step <= 10; ++step) ASSERT_EQ(pointer(cornerX + step * 10, cornerY + step * 8), 0);
    ASSERT_EQ(x_->run({"xdotool", "mouseup", "1"}), 0);
    // The manager resizes in its own time, which the program's settling does
    // not wait for: a request it answers after the release (one more
    // desktop) says it has taken in the drag's end and sized the window.
    ASSERT_EQ(x_->run({"xdotool", "set_num_desktops", "5"}), 0);
    ASSERT_TRUE(Eventually([&] {
        return x_->output({"xprop", "-root", "_NET_NUMBER_OF_DESKTOPS"}).find("= 5") != std::string::npos;
    }));
    ASSERT_TRUE(WaitFor([&] { return Size() == std::make_pair(width + 100, height + 80); }))
        << Size().first << "x" << Size().second;

    // The manager's configure reaches the program in its own time too, so its
    // settling does not say the new size is painted: the picture does.
    testing_support::PngImage shot;
    EXPECT_TRUE(Eventually([&] {
        shot = Shot();
        return shot.width == width + 100 && shot.height == height + 80 &&
               BlackPixelsIn(shot, shot.height - kStatusBarHeight - kInfoBarHeight, kStatusBarHeight + kInfoBarHeight) == 0;
    })) << shot.width << "x" << shot.height;
    CloseAndExpectCleanEnd();
}

// The title bar's maximise button and its restore, as the window manager
// carries them out: the frame is laid out and drawn at the maximised size
// (the status bar along the screen's bottom, the rack to its right edge), and
// restored it looks as it did before.
TEST_F(MainFrameUnderAWindowManager, MaximiseAndRestoreLayTheFrameOutAtTheWindowsNewSize)
{
    const testing_support::PngImage before = app_test::SettledShot([&] { return ShotWithoutLoadReadOuts(); });
    ASSERT_TRUE(testing_support::requestWindowMaximised(x_->display(), window_, true));
    ASSERT_TRUE(WaitFor([&] { return Size().first > app_test::kMainWindowWidth && Size().second > app_test::kMainWindowHeight; }))
        << Size().first << "x" << Size().second;
    app_test::ExpectWindowMatchesGolden([&] { return ShotWithoutLoadReadOuts(); }, "main-window-maximised",
                                        "MainFrameUnderAWindowManager.MaximiseAndRestoreLayTheFrameOutAtTheWindowsNewSize");

    ASSERT_TRUE(testing_support::requestWindowMaximised(x_->display(), window_, false));
    ASSERT_TRUE(WaitFor([&] { return Size() == std::make_pair(app_test::kMainWindowWidth, app_test::kMainWindowHeight); }))
        << Size().first << "x" << Size().second;
    testing_support::PngImage restored;
    EXPECT_TRUE(WaitFor([&] {
        restored = ShotWithoutLoadReadOuts();
        return restored.pixels == before.pixels;
    })) << "restored " << restored.width << "x" << restored.height << " differs from the window before";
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
        ASSERT_TRUE(WaitFor([&] { return app_test::WithoutLoadReadOuts(Shot()) != app_test::WithoutLoadReadOuts(closed); }))
            << "the menu never opened";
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
    EXPECT_TRUE(WaitFor([&] { return app_test::WithoutLoadReadOuts(Shot()) == app_test::WithoutLoadReadOuts(before); }))
        << "the closed menu left pixels behind";

    ASSERT_NO_FATAL_FAILURE(choose(kInfoRow));
    ExpectWindowGolden("view-info-bar-hidden");
    ASSERT_NO_FATAL_FAILURE(choose(kBrowserRow));
    ExpectWindowGolden("view-info-bar-and-browser-hidden");
    ASSERT_NO_FATAL_FAILURE(choose(kBrowserRow));
    ASSERT_NO_FATAL_FAILURE(choose(kInfoRow));
    EXPECT_TRUE(WaitFor([&] { return app_test::WithoutLoadReadOuts(Shot()) == app_test::WithoutLoadReadOuts(before); }))
        << "the panels never came back as they were";
    CloseAndExpectCleanEnd();
}

// The View menu's Master and Keyboard choices show the master panel above the
// instruments and the keyboard below them; F4 and F3 typed into the window
// hide them again.
TEST_F(MainFrameOnDisplay, TheViewMenuShowsTheMasterPanelAndTheKeyboardAndTheirKeysHideThem)
{
    constexpr int kMasterRow = 1;
    constexpr int kKeyboardRow = 4;
    ASSERT_NO_FATAL_FAILURE(Start());
    const int buttonX = kViewButtonX + app_test::kBrowserWidth;
    const auto choose = [&](int row) {
        const testing_support::PngImage closed = SettledShot();
        ClickAt(buttonX, kViewButtonY);
        ASSERT_TRUE(WaitFor([&] { return app_test::WithoutLoadReadOuts(Shot()) != app_test::WithoutLoadReadOuts(closed); }))
            << "the menu never opened";
        ClickAt(buttonX + 10, kViewFirstRowY + row * kViewRowPitch);
        MoveTo(buttonX, kViewButtonY + 200);
    };
    MoveTo(buttonX, kViewButtonY + 200);
    const testing_support::PngImage before = SettledShot();
    ASSERT_NO_FATAL_FAILURE(choose(kMasterRow));
    ASSERT_NO_FATAL_FAILURE(choose(kKeyboardRow));
    ExpectWindowGolden("view-master-and-keyboard");
    Mouse({"key", "F4"});
    Mouse({"key", "F3"});
    EXPECT_TRUE(WaitFor([&] { return app_test::WithoutLoadReadOuts(Shot()) == app_test::WithoutLoadReadOuts(before); }))
        << "the panels never went away";
    CloseAndExpectCleanEnd();
}

// The master panel's tempo and the metronome's and reference tone's volumes
// take numbers typed as a user types them (a double click, the digits, Return).
TEST_F(MainFrameOnDisplay, TheMasterPanelsTempoAndVolumesTakeTypedValues)
{
    // Window coordinates of the other fields in the row.
    constexpr int kMetronomeVolumeX = 750;
    constexpr int kToneVolumeX = 948;
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(OpenMasterPanel());
    for (const auto& [x, text] : {std::pair{kMasterTempoX, "90"}, std::pair{kMetronomeVolumeX, "50"}, std::pair{kToneVolumeX, "7"}})
        TypeInto(x, kMasterFieldsY, text);
    MoveTo(kViewButtonX + app_test::kBrowserWidth, kViewButtonY + 200);
    ExpectWindowGolden("master-panel-typed-values");
    CloseAndExpectCleanEnd();
}

// The metronome clicks at the tempo typed into the master panel, once the
// panel's play switch runs the transport: 90 BPM is a click every 2/3 s.
TEST_F(MainFrameOnDisplay, TheMetronomeClicksAtTheTypedTempo)
{
    // Window coordinates of the metronome's switch.
    constexpr int kClickX = 697;
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(OpenMasterPanel());
    TypeInto(kMasterTempoX, kMasterFieldsY, "90");
    ClickAt(kClickX, kMasterFieldsY);
    ClickAt(app_test::kMasterPlaySwitchX, app_test::kMasterPlaySwitchY);
    const std::filesystem::path wav = app_test::WavOf(home_.path());
    ASSERT_TRUE(Eventually(
        [&] {
            const std::optional<app_test::Recording> so_far = app_test::DecodeWithSox(wav);
            return so_far.has_value() && app_test::Sounds(so_far->frames).size() >= 5;
        }))
        << run_->out() << run_->err();
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(wav);
    ASSERT_TRUE(recording.has_value());
    const auto clicks = app_test::Sounds(recording->frames);
    ASSERT_GE(clicks.size(), 5u);
    const double beat = recording->rate * 60.0 / 90.0;
    for (size_t i = 1; i < clicks.size(); ++i)
        EXPECT_NEAR(double(clicks[i].first - clicks[i - 1].first), beat, 20.0) << "between clicks " << i << " and " << i + 1;
}

} // namespace main_frame_on_display_tests
