// The group editor of the example piano in the running program on a test X
// server, driven by xdotool: F5 in the edit view opens it above the source;
// a double click on a group's name renames it in place, Enter keeping what
// was typed and Escape giving the old name back; "Group Start Options"
// shows the first start-criterion row, whose menu makes it a controller
// criterion with its fields and a row for the next one.

#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/RackOnDisplayTest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace group_editor_on_display_tests {

using app_test::ProgramRun;

// Rack coordinates: the header's edit switch, a bare place of the tab bar,
// the first group's name in the list, the start options switch and the
// first criterion row's menu.
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kTabBarSpaceX = 450;
constexpr int kTabBarY = 119;
constexpr int kFirstGroupX = 100;
constexpr int kFirstGroupY = 180;
constexpr int kStartOptionsX = 84;
constexpr int kStartOptionsY = 273;
constexpr int kCriterionMenuX = 154;
constexpr int kCriterionMenuY = 298;
constexpr int kControllerEntryX = 170;
constexpr int kControllerEntryY = 348;

class GroupEditorOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded()) return;
        run_ = std::make_unique<ProgramRun>(home_.path(), std::vector<std::string>{app_test::PianoPath()},
                                            ProgramRun::Input::kNone, "groupeditor", std::string(), x_->display());
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
        shotHeight_ = 420;
        ClickAt(kEditSwitchX, kEditSwitchY);
        MoveTo(kTabBarSpaceX, kTabBarY);
    }
    void Key(const std::string& key)
    {
        Xdo({"windowfocus", "--sync", window_});
        Xdo({"key", key});
    }
    void DoubleClickAt(int x, int y)
    {
        MoveTo(x, y);
        Xdo({"click", "--repeat", "2", "--delay", "60", "1"});
    }
    void TypeName(const std::string& text)
    {
        Xdo({"key", "ctrl+a"});
        Xdo({"type", "--delay", "40", text});
    }
};

TEST_F(GroupEditorOnDisplay, FFiveOpensItAndAGroupIsRenamedInPlace)
{
    Key("F5");
    MoveTo(kTabBarSpaceX, kTabBarY);
    ExpectGolden("group-editor-piano");

    DoubleClickAt(kFirstGroupX, kFirstGroupY);
    TypeName("A/B:C");
    ExpectGolden("group-editor-piano-renaming");
    Key("Return");
    MoveTo(kTabBarSpaceX, kTabBarY);
    ExpectGolden("group-editor-piano-renamed");

    // Escape gives the name back.
    DoubleClickAt(kFirstGroupX, kFirstGroupY);
    TypeName("never kept");
    Key("Escape");
    MoveTo(kTabBarSpaceX, kTabBarY);
    ExpectGolden("group-editor-piano-renamed");

    // F5 again closes it.
    Key("F5");
    MoveTo(kTabBarSpaceX, kTabBarY);
    ExpectGolden("group-editor-piano-closed");
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

TEST_F(GroupEditorOnDisplay, TheStartOptionsShowARowWhoseMenuMakesAControllerCriterion)
{
    Key("F5");
    MoveTo(kTabBarSpaceX, kTabBarY);
    // Shown and laid out before the click.
    ExpectGolden("group-editor-piano");
    ClickAt(kStartOptionsX, kStartOptionsY);
    MoveTo(kTabBarSpaceX, kTabBarY);
    ExpectGolden("group-editor-piano-start-options");
    ClickAt(kCriterionMenuX, kCriterionMenuY);
    ExpectGolden("group-editor-piano-criterion-menu");
    GlideTo(kCriterionMenuX, kCriterionMenuY, kControllerEntryX, kControllerEntryY);
    Xdo({"click", "1"});
    MoveTo(kTabBarSpaceX, kTabBarY);
    // The row's controller fields, and a second row for the next criterion.
    ExpectGolden("group-editor-piano-controller-criterion");
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

} // namespace group_editor_on_display_tests
