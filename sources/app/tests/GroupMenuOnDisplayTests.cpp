// The group commands in the running program on a test X server: the edit
// view's group menu opens with the commands under the groups; "Export edited
// group" asks through the save dialog and writes the group file, "Import
// group" takes it back through the open dialog, and the menu then lists the
// imported group beside the first.

#include "app/tests/ProgramWindows.h"
#include "app/tests/RackOnDisplayTest.h"
#include "testing/SharedXvfbServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace group_menu_on_display_tests {

using app_test::WaitFor;

constexpr uint32_t kRate = 48000;
// Rack coordinates: the first slot's edit switch; in the edit view the
// strip above the slots holds the group menu, whose rows follow below it.
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kGroupMenuX = 150;
constexpr int kGroupMenuY = 17;
constexpr int kMenuRowX = 120;
constexpr int kExportRowY = 253;
constexpr int kImportRowY = 270;
// The file dialog's path field.
constexpr int kPathFieldX = 200;
constexpr int kPathFieldY = 61;

class GroupMenuOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        RackOnDisplayTest::SetUp();
        if (SetUpEnded()) return;
        shotHeight_ = 300;
        ASSERT_NO_FATAL_FAILURE(StartWith(ToneInstrument("Tone", kRate, 480.0), "tone.qzi", "groupmenu", {},
                                          {"HOME=" + home_.path().string()}));
        const auto rack = Shot();
        ClickAt(kEditSwitchX, kEditSwitchY);
        ASSERT_TRUE(WaitFor([&] { return Shot().pixels != rack.pixels; })) << "no edit view";
    }
    void OpenGroupMenu()
    {
        const auto closed = app_test::SettledShot([&] { return Shot(); });
        ClickAt(kGroupMenuX, kGroupMenuY);
        ASSERT_TRUE(WaitFor([&] { return Shot().pixels != closed.pixels; })) << "the group menu never opened";
    }
    void ChooseGroupMenuRow(int y)
    {
        ASSERT_NO_FATAL_FAILURE(OpenGroupMenu());
        GlideTo(kMenuRowX, kGroupMenuY + 12, kMenuRowX, y);
        Xdo({"click", "1"});
    }
    std::string WaitForDialog(const std::string& title)
    {
        std::string found;
        EXPECT_TRUE(WaitFor([&] {
            found = testing_support::findWindowByTitle(*x_, title);
            return !found.empty() || !run_->running();
        })) << run_->err();
        if (!found.empty()) {
            EXPECT_TRUE(app_test::WaitUntilViewable(*x_, found));
            Xdo({"windowfocus", "--sync", found});
        }
        return found;
    }
    void WaitUntilClosed(const std::string& title)
    {
        ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, title).empty(); })) << title;
    }
    // The group files under the home.
    std::vector<std::filesystem::path> GroupFiles() const
    {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.path(), error))
            if (entry.path().extension() == ".qzg") found.push_back(entry.path());
        return found;
    }
};

TEST_F(GroupMenuOnDisplay, TheGroupMenuOpensWithTheCommandsAndExportsAndImportsThroughTheDialogs)
{
    ASSERT_NO_FATAL_FAILURE(OpenGroupMenu());
    ExpectGolden("group-menu-open");
    Xdo({"key", "Escape"});

    // Return takes the proposed name in the folder the dialog shows.
    ASSERT_NO_FATAL_FAILURE(ChooseGroupMenuRow(kExportRowY));
    ASSERT_FALSE(WaitForDialog("Save Group").empty());
    Xdo({"key", "Return"});
    ASSERT_NO_FATAL_FAILURE(WaitUntilClosed("Save Group"));
    std::vector<std::filesystem::path> files;
    ASSERT_TRUE(WaitFor([&] { return !(files = GroupFiles()).empty() || !run_->running(); })) << run_->err();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename(), "empty group.qzg");

    ASSERT_NO_FATAL_FAILURE(ChooseGroupMenuRow(kImportRowY));
    const std::string load = WaitForDialog("Load Tessaro Group");
    ASSERT_FALSE(load.empty());
    // Into the path field, as a user clicks it first.
    Xdo({"mousemove", "--sync", "--window", load, std::to_string(kPathFieldX), std::to_string(kPathFieldY), "click",
         "1"});
    Xdo({"type", "--delay", "20", files[0].string()});
    Xdo({"key", "Return"});
    ASSERT_NO_FATAL_FAILURE(WaitUntilClosed("Load Tessaro Group"));
    ASSERT_NO_FATAL_FAILURE(OpenGroupMenu());
    ExpectGolden("group-menu-after-import");
    Xdo({"key", "Escape"});
    EXPECT_TRUE(run_->running()) << run_->err();
}

} // namespace group_menu_on_display_tests
