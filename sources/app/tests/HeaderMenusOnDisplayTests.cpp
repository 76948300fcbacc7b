// The header's load/save button and the rack's header strips in the real
// program on a test X server: the button's file menu with the quick-load
// list of instruments, whose item loads into a new slot as Ctrl+N makes
// one; the edit view's strip, whose undo steps the instrument back.

#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/QuickLoadFolder.h"
#include "app/tests/XwdPicture.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BProgram.h"
#include "formats/patch/LoadPatch.h"
#include "platform/SettingsStore.h"
#include "testing/PngFile.h"
#include "testing/SharedXvfbServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace header_menus_on_display_tests {

using app_test::ProgramRun;
using app_test::WaitFor;

// The header's full strip right of the browser, and its load/save button.
constexpr int kStripLeft = app_test::kBrowserWidth + 101;
constexpr int kStripTop = app_test::kMenuBarHeight + 3;
constexpr int kLoadSaveX = kStripLeft + 154;
constexpr int kLoadSaveY = kStripTop + 26;
// The menu's "New instrument from list" row, and its submenu's first row.
constexpr int kFromListX = kStripLeft + 180;
constexpr int kFromListY = kStripTop + 130;
constexpr int kFirstListItemX = kStripLeft + 370;
constexpr int kFirstListItemY = kStripTop + 116;
// The rack's header strip below the header.
constexpr int kRackStripLeft = app_test::kBrowserWidth + 3;
constexpr int kRackStripTop = app_test::kMenuBarHeight + app_test::kHeaderHeight;
// In the list view: the first slot's volume fader (its start, and its knob
// at the example piano's volume) and the header's edit switch.
constexpr int kFirstSlotVolumeX = 404;
constexpr int kFirstSlotVolumeY = 167;
constexpr int kVolumeKnob = 64;
constexpr int kEditSwitchX = app_test::kBrowserWidth + 19;
constexpr int kEditSwitchY = kRackStripTop + 45;
// The edit view's strip: its group menu and its undo switch.
constexpr int kGroupMenuX = kRackStripLeft + 170;
constexpr int kGroupMenuY = kRackStripTop + 15;
constexpr int kUndoX = kRackStripLeft + 422;
constexpr int kUndoY = kRackStripTop + 16;

// The volume of the file's first instrument as the program reads it again; -1 when it does not load.
float SavedVolume(const std::filesystem::path& file)
{
    BInstrument rack(nullptr);
    if (LoadPatch(&rack, 0, -1, BPath::FromFileSystemPath(file), true, false, false, false, false, nullptr) != kLoadOk)
        return -1.0f;
    const BProgram* program = rack.GetProgram(0);
    return program != nullptr ? program->volume : -1.0f;
}

class HeaderMenusOnDisplay : public app_test::ProgramOnDisplayTest {
protected:
    void Start(const std::vector<std::string>& arguments)
    {
        run_ = std::make_unique<ProgramRun>(home_.path(), arguments, ProgramRun::Input::kNone, "header",
                                            std::string(), x_->display());
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    }
    std::filesystem::path QuickLoadFolder() const { return app_test::QuickLoadFolderBelow(home_.path()); }
    testing_support::PngImage Shot() const { return WindowShot(); }
    testing_support::PngImage Area(int left, int top, int width, int height) const
    {
        return testing_support::crop(Shot(), left, top, width, height);
    }
    // The rack below its header strip.
    testing_support::PngImage Rack() const { return Area(kRackStripLeft, kRackStripTop + 36, 600, 200); }
    void ExpectGolden(const std::function<testing_support::PngImage()>& shoot, const std::string& name)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden(shoot, name, std::string(test->test_suite_name()) + "." + test->name());
    }
};

TEST_F(HeaderMenusOnDisplay, TheLoadSaveMenuOffersTheQuickLoadListWhoseItemFillsANewSlotAsCtrlNMakesOne)
{
    std::filesystem::copy(app_test::ExamplesFolder() / "piano", home_.path() / "piano",
                          std::filesystem::copy_options::recursive);
    const std::filesystem::path list = QuickLoadFolder() / "Instr";
    std::filesystem::create_directories(list);
    std::filesystem::create_symlink(home_.path() / "piano" / "Piano.qzi", list / "Piano.qzi");
    ASSERT_NO_FATAL_FAILURE(Start({}));
    // The menu drops below the button; its submenu stays left of the meters.
    const auto menu = [&] { return Area(kStripLeft, kStripTop, 470, 330); };
    PointTo(kLoadSaveX, kLoadSaveY + 400);
    const testing_support::PngImage closed = app_test::SettledShot(menu);
    const testing_support::PngImage empty = Rack();
    ClickOn(kLoadSaveX, kLoadSaveY);
    ASSERT_TRUE(WaitFor([&] { return menu().pixels != closed.pixels; })) << "the menu never opened";
    ExpectGolden(menu, "header-file-menu-open");
    // Along the menu to the row, as a hand goes.
    PointTo(kFromListX, kStripTop + 45);
    PointTo(kFromListX, kFromListY);
    ExpectGolden(menu, "header-file-menu-from-list");
    const testing_support::PngImage offered = menu();
    PointTo(kFirstListItemX - 20, kFirstListItemY);
    PointTo(kFirstListItemX, kFirstListItemY);
    ASSERT_TRUE(WaitFor([&] { return menu().pixels != offered.pixels; })) << "the item never lit";
    Xdo({"click", "1"});
    PointTo(kLoadSaveX, kLoadSaveY + 400);
    // The menu closed: its place on the header is as before.
    const auto button = [&] { return Area(kStripLeft, kStripTop, 330, 36); };
    ASSERT_TRUE(WaitFor([&] { return button().pixels == testing_support::crop(closed, 0, 0, 330, 36).pixels; }))
        << "the menu stays open";
    ASSERT_TRUE(WaitFor([&] { return Rack().pixels != empty.pixels || !run_->running(); })) << "no instrument came";
    const testing_support::PngImage piano = app_test::SettledShot([&] { return Rack(); });
    ExpectGolden([&] { return Rack(); }, "header-file-menu-piano-loaded");
    // Ctrl+N: a second slot with a new instrument.
    Xdo({"key", "ctrl+n"});
    EXPECT_TRUE(WaitFor([&] { return Rack().pixels != piano.pixels || !run_->running(); })) << "Ctrl+N made none";
    EXPECT_TRUE(run_->running()) << run_->err();
}

// With undo on: a drag of the volume, then the edit view, whose strip lists
// the piano's groups and whose undo takes the drag back (the saved file
// shows the volume it was loaded with).
TEST_F(HeaderMenusOnDisplay, TheEditStripListsTheGroupsAndItsUndoTakesTheLastEditBack)
{
    ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [](platform::SettingsStore& store, const std::string& key) {
        store.set(key, "disableUndo", platform::SettingsValue::uint32(0));
    }));
    std::filesystem::copy(app_test::ExamplesFolder() / "piano", home_.path() / "piano",
                          std::filesystem::copy_options::recursive);
    const std::filesystem::path piano = home_.path() / "piano" / "Piano.qzi";
    const float loaded = SavedVolume(piano);
    ASSERT_GT(loaded, 0.0f);
    ASSERT_NO_FATAL_FAILURE(Start({piano.string()}));
    const std::string y = std::to_string(kFirstSlotVolumeY);
    const int knob = kFirstSlotVolumeX + kVolumeKnob;
    PointTo(knob, kFirstSlotVolumeY);
    Xdo({"mousedown", "1"});
    Xdo({"mousemove", "--sync", "--window", window_, std::to_string(knob - 10), y});
    Xdo({"mousemove", "--sync", "--window", window_, std::to_string(knob - 20), y});
    Xdo({"mouseup", "1"});
    Xdo({"key", "ctrl+s"});
    ASSERT_TRUE(WaitFor([&] { return SavedVolume(piano) < loaded || !run_->running(); })) << "the drag was not saved";

    const auto strip = [&] { return Area(kRackStripLeft, kRackStripTop, 658, 32); };
    const testing_support::PngImage list = app_test::SettledShot(strip);
    ClickOn(kEditSwitchX, kEditSwitchY);
    PointTo(kRackStripLeft + 300, kRackStripTop + 300);
    ASSERT_TRUE(WaitFor([&] { return strip().pixels != list.pixels; })) << "the edit view's strip never showed";
    ExpectGolden(strip, "edit-strip");
    const auto menuArea = [&] { return Area(kRackStripLeft, kRackStripTop, 420, 200); };
    const testing_support::PngImage closed = app_test::SettledShot(menuArea);
    ClickOn(kGroupMenuX, kGroupMenuY);
    ASSERT_TRUE(WaitFor([&] { return menuArea().pixels != closed.pixels; })) << "the group menu never opened";
    ExpectGolden(menuArea, "edit-strip-group-menu");
    Xdo({"key", "Escape"});
    PointTo(kRackStripLeft + 300, kRackStripTop + 300);
    // Below the strip, whose menu button now shows the group chosen, all is as before.
    const auto below = [&] { return Area(kRackStripLeft, kRackStripTop + 32, 420, 168); };
    ASSERT_TRUE(WaitFor([&] { return below().pixels == testing_support::crop(closed, 0, 32, 420, 168).pixels; }))
        << "the group menu stays";

    ClickOn(kUndoX, kUndoY);
    Xdo({"key", "ctrl+s"});
    float saved = 0.0f;
    EXPECT_TRUE(WaitFor([&] { return (saved = SavedVolume(piano)) == loaded || !run_->running(); }))
        << saved << " saved, loaded with " << loaded;
    EXPECT_TRUE(run_->running()) << run_->err();
}

} // namespace header_menus_on_display_tests
