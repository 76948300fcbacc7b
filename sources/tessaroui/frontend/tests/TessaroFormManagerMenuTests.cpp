// The main window's menu bar as the form manager fills it, the update that
// greys "Load..." while the engine is busy (and the saves while there is
// nothing to save) and checks the computer-keyboard item, and the commands
// reaching the application's hooks.

#include "formats/files/BAppSettings.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "uia/KeyCodes.h"
#include "uia/Menu.h"
#include "uia/WindowEvents.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessaro_form_manager_menu_test {
namespace {

namespace E = OV::UIA::WindowEvent;

struct TessaroFormManagerMenuBar : testing::Test {
    TessaroFormManager manager;
    OV::UIA::HMenuBar bar;
    std::vector<std::string> calls;

    void SetUp() override
    {
        bar.createMenuBar();
        manager.SetApplicationHooks({[this] { calls.push_back("audio setup"); },
                                     [this] { calls.push_back("about"); },
                                     [this] { calls.push_back("sample rate"); }});
    }
    void TearDown() override { OV::UIA::destroyMenu(bar.handle()); }
    OV::UIA::HMenu menu(int32_t position) const { return OV::UIA::HMenu(bar.item(position)->subMenu); }
    bool command(int32_t id)
    {
        OV::UIA::CommandRecord record{id};
        return manager.handleEvent(E::kCommand, &record);
    }
    // The item's state after the update a window sends before the menu opens.
    bool enabledAfterUpdate(int32_t id)
    {
        OV::UIA::HMenu file = menu(0);
        OV::UIA::MenuRecord update{id, &file};
        EXPECT_TRUE(manager.handleEvent(E::kUpdateMenuItem, &update));
        return file.findItem(id)->menu.item(file.findItem(id)->position)->isEnabled();
    }
};

TEST_F(TessaroFormManagerMenuBar, FileEditAndHelpWithTheirCommandsInOrder)
{
    manager.SetDocumentationFolder(BPath("no such folder", true));
    EXPECT_EQ(manager.BuildMenuBar(bar), 3);
    EXPECT_EQ(bar.item(0)->text, "File");
    EXPECT_EQ(bar.item(1)->text, "Edit");
    EXPECT_EQ(bar.item(2)->text, "Help");
    ASSERT_EQ(menu(1).itemCount(), 2);
    EXPECT_EQ(menu(1).item(0)->text, "Undo List");
    EXPECT_EQ(menu(1).item(0)->command, TessaroFormManager::kUndoListCommand);
    EXPECT_EQ(menu(1).item(1)->text, "Redo List");
    EXPECT_EQ(menu(1).item(1)->command, TessaroFormManager::kRedoListCommand);
    struct Row {
        OV::UIA::MenuItem::Kind kind;
        std::string text;
        int32_t command;
        uint32_t shortcut;
    };
    const std::vector<Row> file = {
        {OV::UIA::MenuItem::Kind::kString, "New (default)", TessaroFormManager::kNewDefaultCommand, 0},
        {OV::UIA::MenuItem::Kind::kString, "Load...\tCtrl+O", TessaroFormManager::kOpenCommand,
         OV::UIA::kKeyCtrl | 'O'},
        {OV::UIA::MenuItem::Kind::kString, "Save instrument\tCtrl+S", TessaroFormManager::kSaveInstrumentCommand,
         OV::UIA::kKeyCtrl | 'S'},
        {OV::UIA::MenuItem::Kind::kString, "Save instrument as...\tCtrl+Shift+S",
         TessaroFormManager::kSaveInstrumentAsCommand, OV::UIA::kKeyCtrl | OV::UIA::kKeyShift | 'S'},
        {OV::UIA::MenuItem::Kind::kString, "Save multi as...", TessaroFormManager::kSaveMultiAsCommand, 0},
        {OV::UIA::MenuItem::Kind::kSeparator, "", 0, 0},
        {OV::UIA::MenuItem::Kind::kString, "Audio and MIDI Settings...", TessaroFormManager::kAudioSettingsCommand, 0},
        {OV::UIA::MenuItem::Kind::kString, "Use computer keyboard for MIDI playback",
         TessaroFormManager::kComputerKeyboardCommand, 0},
        {OV::UIA::MenuItem::Kind::kString, "Options...", TessaroFormManager::kOptionsMenuCommand, 0},
        {OV::UIA::MenuItem::Kind::kSeparator, "", 0, 0},
        {OV::UIA::MenuItem::Kind::kString, "Exit", 30002, 0},
    };
    ASSERT_EQ(menu(0).itemCount(), int32_t(file.size()));
    for (size_t i = 0; i < file.size(); ++i) {
        const std::optional<OV::UIA::MenuItem> item = menu(0).item(int32_t(i));
        EXPECT_EQ(item->kind, file[i].kind) << i;
        EXPECT_EQ(item->text, file[i].text) << i;
        if (file[i].command != 0) {
            EXPECT_EQ(item->command, file[i].command) << i;
        }
        EXPECT_EQ(item->shortcut, file[i].shortcut) << i;
    }
    // Without a documentation folder the help menu holds its four actions.
    ASSERT_EQ(menu(2).itemCount(), 6);
    EXPECT_EQ(menu(2).item(0)->text, "Launch Portavo");
    EXPECT_EQ(menu(2).item(5)->text, "About Tessaro");
    EXPECT_EQ(menu(2).item(5)->command, TessaroFormManager::kHelpCommandFirst + TessaroFormManager::kHelpAbout);
}

TEST_F(TessaroFormManagerMenuBar, OpenAndNewAreGreyedWhileTheEngineIsBusyAndTheRestStaysEnabled)
{
    manager.BuildMenuBar(bar);
    manager.SetEngineBusy(true);
    EXPECT_FALSE(enabledAfterUpdate(TessaroFormManager::kOpenCommand));
    EXPECT_FALSE(enabledAfterUpdate(TessaroFormManager::kNewDefaultCommand));
    EXPECT_TRUE(enabledAfterUpdate(TessaroFormManager::kAudioSettingsCommand));
    EXPECT_TRUE(enabledAfterUpdate(TessaroFormManager::kOptionsMenuCommand));
    EXPECT_TRUE(enabledAfterUpdate(TessaroFormManager::kExitCommand));
    // A busy manager opens nothing even when the command comes another way.
    EXPECT_TRUE(command(TessaroFormManager::kOpenCommand));
    EXPECT_TRUE(calls.empty());
    manager.SetEngineBusy(false);
    EXPECT_TRUE(enabledAfterUpdate(TessaroFormManager::kOpenCommand));
    EXPECT_TRUE(enabledAfterUpdate(TessaroFormManager::kNewDefaultCommand));
    // Another window's command is not the manager's.
    OV::UIA::HMenu file = menu(0);
    OV::UIA::MenuRecord other{4711, &file};
    EXPECT_FALSE(manager.handleEvent(E::kUpdateMenuItem, &other));
}

// An opening menu is updated whole: without an instrument the instrument's
// saves are greyed, and the computer-keyboard item is checked while
// "useKBForMIDI" is on, which choosing it switches.
TEST_F(TessaroFormManagerMenuBar, AnOpeningMenuIsUpdatedWholeAndTheComputerKeyboardItemSwitchesItsSetting)
{
    manager.BuildMenuBar(bar);
    const bool before = BAppSettings::Get().useKBForMIDI;
    BAppSettings::Get().useKBForMIDI = false;
    const auto opened = [&](int32_t id) {
        OV::UIA::HMenu file = menu(0);
        OV::UIA::MenuRecord opening{-1, &file};
        EXPECT_TRUE(manager.handleEvent(E::kMenuOpening, &opening));
        const std::optional<OV::UIA::MenuItemLocation> at = file.findItem(id);
        return at ? at->menu.item(at->position).value_or(OV::UIA::MenuItem{}) : OV::UIA::MenuItem{};
    };
    EXPECT_FALSE(opened(TessaroFormManager::kSaveInstrumentCommand).isEnabled());
    EXPECT_FALSE(opened(TessaroFormManager::kSaveInstrumentAsCommand).isEnabled());
    EXPECT_TRUE(opened(TessaroFormManager::kSaveMultiAsCommand).isEnabled());
    EXPECT_EQ(opened(TessaroFormManager::kComputerKeyboardCommand).flags & OV::UIA::kMenuItemChecked, 0u);
    EXPECT_TRUE(command(TessaroFormManager::kComputerKeyboardCommand));
    EXPECT_TRUE(BAppSettings::Get().useKBForMIDI);
    EXPECT_NE(opened(TessaroFormManager::kComputerKeyboardCommand).flags & OV::UIA::kMenuItemChecked, 0u);
    EXPECT_TRUE(command(TessaroFormManager::kComputerKeyboardCommand));
    EXPECT_FALSE(BAppSettings::Get().useKBForMIDI);
    BAppSettings::Get().useKBForMIDI = before;
}

TEST_F(TessaroFormManagerMenuBar, TheCommandsReachTheApplicationsHooks)
{
    EXPECT_TRUE(command(TessaroFormManager::kAudioSettingsCommand));
    EXPECT_TRUE(command(TessaroFormManager::kAboutCommand));
    EXPECT_EQ(calls, (std::vector<std::string>{"audio setup", "about"}));
    EXPECT_FALSE(command(4711));
    // Without hooks nothing happens.
    manager.SetApplicationHooks({});
    EXPECT_TRUE(command(TessaroFormManager::kAboutCommand));
}

// What the options dialog's result flags ask of the front end: only flag 8
// gives the engine the device's rate again; 2 and 4 without a browser or
// panels change nothing.
TEST_F(TessaroFormManagerMenuBar, OnlyTheSampleRateFlagOfTheOptionsDialogReachesTheApplication)
{
    struct Case {
        int32_t flags;
        std::vector<std::string> calls;
    };
    for (const Case& c : {Case{0, {}}, Case{2, {}}, Case{4, {}}, Case{8, {"sample rate"}}, Case{2 | 4 | 8, {"sample rate"}}}) {
        SCOPED_TRACE(c.flags);
        calls.clear();
        manager.ActOnOptionsFlags(c.flags);
        EXPECT_EQ(calls, c.calls);
    }
}

} // namespace
} // namespace tessaro_form_manager_menu_test
