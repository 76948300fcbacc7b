// The edit view of the example piano in the running program on a test X
// server, driven by xdotool: the header's edit switch opens the view, its
// section bars open the sections (the stack's top and, scrolled to the end,
// the rest pictured), which stay open when the view opens again; the wave editor's
// "^" puts it in a window "Wave Editor" of its own (the mapping editor's in
// "Mapping Editor"), where F7 (F6) leaves it while the tab switch follows the
// key; the window's close box brings it back.

#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/XwdPicture.h"
#include "testing/PngFile.h"
#include "testing/SharedXvfbServer.h"
#include "testing/XCloseRequest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace edit_view_on_display_tests {

using app_test::ProgramRun;
using app_test::WaitFor;

// Rack coordinates: the header's edit switch, the wave editor's "^" with
// only the wave editor open, and a bare place of the tab bar.
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kDetachX = 604;
constexpr int kDetachY = 149;
constexpr int kTabBarSpaceX = 450;
constexpr int kTabBarY = 119;
// The closed sections' bars.
constexpr int kBusesBarY = 423;
constexpr int kInsertBarY = 440;
constexpr int kSendBarY = 457;
constexpr int kMainBarY = 474;

class EditViewOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded()) return;
        run_ = std::make_unique<ProgramRun>(home_.path(), std::vector<std::string>{app_test::PianoPath()},
                                            ProgramRun::Input::kNone, "editview", std::string(), x_->display());
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
        // The rack down to the info bar.
        shotHeight_ = 560;
        ClickAt(kEditSwitchX, kEditSwitchY);
        // Off every control, so that no hover shows in the pictures.
        MoveTo(kTabBarSpaceX, kTabBarY);
    }
    void Key(const std::string& key)
    {
        Xdo({"windowfocus", "--sync", window_});
        Xdo({"key", key});
    }
};

// The piano comes with its sections closed: the bars opened from the lowest
// up (so the higher stay where they are) stack buses, insert, send and main
// effects under the source; the view left and opened again keeps them open.
TEST_F(EditViewOnDisplay, ThePianosEditViewStacksItsOpenedSectionsAndKeepsThemWhenReopened)
{
    ExpectGolden("edit-view-piano-closed-sections");
    for (const int barY : {kMainBarY, kSendBarY, kInsertBarY, kBusesBarY}) ClickAt(kTabBarSpaceX, barY);
    MoveTo(kTabBarSpaceX, kTabBarY);
    ExpectGolden("edit-view-piano-top");
    // Wheel steps past the end stop at the column's end.
    for (int i = 0; i < 40; ++i) Xdo({"click", "5"});
    ExpectGolden("edit-view-piano-end");

    // Left and opened again, the view shows the same place of the same stack.
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kEditSwitchX, kEditSwitchY);
    MoveTo(kTabBarSpaceX, kTabBarY);
    ExpectGolden("edit-view-piano-end");
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

// The mapping editor by F6 and the wave editor by F7: its "^" puts it in its
// own window; in the view the source moves up under the tab bar; the key
// turns the tab off and on again while the window keeps the editor; the
// window's close box brings the editor back into the view.
struct Detachable {
    const char* key;
    const char* title;
    // The golden pictures' middle name.
    const char* name;
};

class DetachedEditorOnDisplay : public EditViewOnDisplay, public testing::WithParamInterface<Detachable> {};

TEST_P(DetachedEditorOnDisplay, StaysInItsWindowWhileItsKeySwitchesTheTab)
{
    const Detachable& editor = GetParam();
    const std::string name = editor.name;
    Key(editor.key);
    ExpectGolden("edit-view-piano-" + name);
    ClickAt(kDetachX, kDetachY);
    std::string popup;
    ASSERT_TRUE(WaitFor([&] { return !(popup = testing_support::findWindowByTitle(*x_, editor.title)).empty(); }))
        << run_->out() << run_->err();
    const auto popupShot = [&] { return app_test::ReadXwd(x_->output({"xwd", "-id", popup, "-silent"})); };
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string testName = std::string(test->test_suite_name()) + "." + test->name();
    app_test::ExpectWindowMatchesGolden(popupShot, "edit-view-piano-" + name + "-window", testName);
    // Beside the main window, out of its pictures (the screen is 1280 wide).
    Xdo({"windowmove", "--sync", popup, "1140", "0"});
    MoveTo(kTabBarSpaceX, kTabBarY);
    ExpectGolden("edit-view-piano-" + name + "-detached");
    Key(editor.key);
    ExpectGolden("edit-view-piano-detached-tab-off");
    EXPECT_GT(popupShot().width, 0) << "the window keeps the editor";
    Key(editor.key);
    ExpectGolden("edit-view-piano-" + name + "-detached");

    ASSERT_TRUE(testing_support::requestWindowClose(x_->display(), popup));
    ExpectGolden("edit-view-piano-" + name);
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

INSTANTIATE_TEST_SUITE_P(Editors, DetachedEditorOnDisplay,
                         testing::Values(Detachable{"F6", "Mapping Editor", "map-editor"},
                                         Detachable{"F7", "Wave Editor", "wave-editor"}),
                         [](const testing::TestParamInfo<Detachable>& info) {
                             return std::string(info.param.key);
                         });

} // namespace edit_view_on_display_tests
