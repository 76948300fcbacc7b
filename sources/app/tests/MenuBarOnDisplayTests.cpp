// The main window's menu bar in the running program on a test X server,
// playing on the WAV-file device: each command of File and Help reaches what
// it opens, "New (default)" reads the user's default multi that the first
// start wrote, the save commands and their keys write what the rack holds
// (a multi under the name typed into the rack's header strip),
// F10 and Alt give the bar the keyboard, Edit's history lists step the
// instrument's undo history, and Exit ends the program as the
// close box does. The window also
// carries the program's icon. The bar and its
// menus are laid out in DejaVu Sans at 11 pixels: the points below are the
// middles of their titles and rows.

#include "app/tests/AppTestEnvironment.h"
#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/XwdPicture.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BProgram.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/LoadSource.h"
#include "formats/patch/PatchSaver.h"
#include "testing/PngFile.h"
#include "testing/SharedXvfbServer.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace menu_bar_on_display_tests {

using app_test::ProgramRun;
using app_test::WaitFor;

struct Place {
    int x;
    int y;
};
constexpr Place kFileTitle{20, 10};
constexpr Place kEditTitle{60, 10};
constexpr Place kHelpTitle{100, 10};
// Rows of the drop-downs, which open under their titles.
constexpr Place kNewDefaultRow{40, 32};
constexpr Place kLoadRow{40, 47};
constexpr Place kSaveInstrumentRow{40, 62};
constexpr Place kSaveMultiAsRow{40, 92};
constexpr Place kAudioSettingsRow{40, app_test::kAudioSettingsRowY};
constexpr Place kExitRow{40, 308};
constexpr Place kAboutRow{120, 83};
constexpr Place kLaunchPortavoRow{120, 31};
constexpr Place kOnlineDocumentationRow{120, 49};
constexpr Place kUndoListRow{80, 32};
constexpr Place kRedoListRow{80, 47};
// The file menu's first entry, behind the program's own five and a separator.
constexpr Place kNewInstrumentRow{40, 110};
// "Load recent", and the first row of its sub-menu, which opens right of it.
constexpr Place kLoadRecentRow{40, 140};
constexpr Place kFirstRecentRow{290, 144};
// The first slot's volume fader in the rack: where it starts, and its knob
// at the example piano's volume (pixels from the start).
constexpr Place kFirstSlotVolume{404, 167};
constexpr int kVolumeKnob = 64;
// The pan fader's start right of the volume's, and its knob at the middle.
constexpr int kPanFromVolume = 140;
constexpr int kPanKnob = 65;
// The rack's header strip, right of the browser below the frame's header,
// down to the line under it; the middle of its name field.
constexpr int kStripLeft = app_test::kBrowserWidth + 3;
constexpr int kStripTop = app_test::kMenuBarHeight + app_test::kHeaderHeight;
constexpr int kStripRight = kStripLeft + 658;
constexpr int kStripBottom = kStripTop + 32;
constexpr Place kMultiNameField{kStripLeft + 200, kStripTop + 16};

// The program's top-level windows (named or not) by their class.
int CountProgramWindows(const testing_support::XvfbServer& x)
{
    std::istringstream tree(x.output({"xwininfo", "-root", "-tree"}));
    int count = 0;
    for (std::string line; std::getline(tree, line);)
        count += line.find("(\"tessaro\" \"tessaro\")") != std::string::npos ? 1 : 0;
    return count;
}

// The about box: the program's window without a name; "" when there is none.
std::string AboutBox(const testing_support::XvfbServer& x)
{
    std::istringstream tree(x.output({"xwininfo", "-root", "-tree"}));
    for (std::string line; std::getline(tree, line);)
        if (line.find("(has no name): (\"tessaro\" \"tessaro\")") != std::string::npos) {
            std::string id;
            std::istringstream(line) >> id;
            return id;
        }
    return {};
}

// The volume of the first instrument of a file (with `multi`, of the multi's
// first slot) as the program reads it again; -1 when the file does not load.
float SavedVolume(const std::filesystem::path& file, bool multi = false)
{
    BInstrument rack(nullptr);
    if (LoadPatch(&rack, multi ? -1 : 0, -1, BPath::FromFileSystemPath(file), true, false, false, false, false,
                  nullptr) != kLoadOk)
        return -1.0f;
    const BProgram* program = rack.GetProgram(0);
    return program != nullptr ? program->volume : -1.0f;
}

class MenuBarOnDisplay : public app_test::ProgramOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded())
            return;
        ASSERT_NO_FATAL_FAILURE(PrepareHome());
        run_ = std::make_unique<ProgramRun>(home_.path(), Arguments(), ProgramRun::Input::kNone, "display",
                                            std::string(), x_->display(), Environment());
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
        // The form's background, under both titles.
        ASSERT_TRUE(WaitFor([&] {
            closedEdge_ = PixelAt({kFileTitle.x, app_test::kMenuBarHeight + 1});
            return closedEdge_ != 0 && PixelAt({kHelpTitle.x, app_test::kMenuBarHeight + 1}) == closedEdge_;
        }));
    }
    virtual std::vector<std::string> Arguments() { return {}; }
    virtual std::vector<std::string> Environment() { return {}; }
    virtual void PrepareHome() {}
    void Click(const std::string& window, Place at)
    {
        ASSERT_EQ(x_->run({"xdotool", "mousemove", "--window", window, std::to_string(at.x), std::to_string(at.y),
                           "click", "1"}),
                  0);
    }
    // The main window's pixel as the server shows it (0xRRGGBB); 0 when it cannot be read.
    uint32_t PixelAt(Place at) const
    {
        const testing_support::PngImage shot = app_test::ReadXwd(x_->output({"xwd", "-id", window_, "-silent"}));
        if (at.x >= shot.width || at.y >= shot.height)
            return 0;
        return shot.pixels[size_t(at.y) * size_t(shot.width) + size_t(at.x)] & 0xFFFFFFu;
    }
    // Opens the title's menu and chooses the row, as a user does. A menu
    // closed before shows until the window's next tick: the title is pressed
    // once the form shows under it again, the row once the menu's top edge does.
    void Choose(Place title, Place row)
    {
        ASSERT_NO_FATAL_FAILURE(Open(title));
        Click(window_, row);
    }
    void Open(Place title)
    {
        const Place edge{title.x, app_test::kMenuBarHeight + 1};
        ASSERT_TRUE(WaitFor([&] { return PixelAt(edge) == closedEdge_; })) << "a menu stays on the screen";
        Click(window_, title);
        ASSERT_TRUE(WaitFor([&] { return PixelAt(edge) != closedEdge_; })) << "the menu did not open";
    }
    // Chooses the row and waits for the dialog of that title, which then has
    // the keyboard; empty, with a failure, when it did not show.
    std::string OpenDialog(Place title, Place row, const std::string& dialogTitle)
    {
        Choose(title, row);
        std::string dialog;
        EXPECT_TRUE(WaitFor([&] {
            dialog = testing_support::findWindowByTitle(*x_, dialogTitle);
            return !dialog.empty() || !run_->running();
        })) << run_->out() << run_->err();
        if (!dialog.empty()) {
            EXPECT_EQ(x_->run({"xdotool", "windowfocus", "--sync", dialog}), 0);
        }
        return dialog;
    }

    testing_support::PngImage SettledShot() const
    {
        return app_test::SettledShot([&] { return WindowShot(); });
    }
    // The default multi the program wrote below the test's home; empty when
    // there is none.
    std::filesystem::path DefaultMulti() const
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.path() / "data"))
            if (entry.path().filename() == "tessaro_def.qzm")
                return entry.path();
        return {};
    }

    uint32_t closedEdge_ = 0;
};

// Shots of one window that differ in no more than a font's shading.
bool LookAlike(const testing_support::PngImage& a, const testing_support::PngImage& b)
{
    return a.width == b.width && a.height == b.height && a.width > 0 &&
           testing_support::countDifferentPixels(a, b, 48) <= a.pixels.size() / 500;
}

// The example piano in slot 1 of a multi saved as `file`, with its samples
// named by absolute paths (the multi lies elsewhere).
void SavePianoMulti(const std::filesystem::path& file)
{
    BInstrument rack(nullptr);
    ASSERT_EQ(LoadPatch(&rack, 0, -1, BPath::FromFileSystemPath(app_test::PianoPath()), true, false, false, false,
                        false, nullptr),
              kLoadOk);
    PatchSaverSettings settings;
    settings.engine = &rack;
    settings.target = BPath::FromFileSystemPath(file);
    settings.absoluteSamplePaths = true;
    settings.direct = true;
    ASSERT_EQ(SavePatch(settings), PatchSaver::kSaved);
}

TEST_F(MenuBarOnDisplay, AudioAndMidiSettingsOpensTheSettingsDialogWhichEscapeCloses)
{
    const std::string dialog = OpenDialog(kFileTitle, kAudioSettingsRow, "Audio and MIDI Settings");
    ASSERT_FALSE(dialog.empty());
    ASSERT_EQ(x_->run({"xdotool", "key", "Escape"}), 0);
    ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Audio and MIDI Settings").empty(); }));
    // The program goes on: its menus still open their dialogs.
    EXPECT_TRUE(run_->running());
    Choose(kFileTitle, kAudioSettingsRow);
    EXPECT_TRUE(WaitFor([&] { return !testing_support::findWindowByTitle(*x_, "Audio and MIDI Settings").empty(); }));
}

TEST_F(MenuBarOnDisplay, ExitEndsTheProgramCleanlyAfterTheCloseQuery)
{
    Choose(kFileTitle, kExitRow);
    EXPECT_EQ(run_->Wait(), 0) << run_->out() << run_->err();
    EXPECT_NE(run_->out().find("quitting"), std::string::npos) << run_->out();
    EXPECT_TRUE(app_test::FindMainWindow(*x_).empty());
}

TEST_F(MenuBarOnDisplay, AboutTessaroShowsTheAboutBox)
{
    ASSERT_EQ(CountProgramWindows(*x_), 1);
    Choose(kHelpTitle, kAboutRow);
    EXPECT_TRUE(WaitFor([&] { return CountProgramWindows(*x_) == 2 || !run_->running(); }));
    EXPECT_EQ(CountProgramWindows(*x_), 2) << run_->out() << run_->err();
    EXPECT_TRUE(run_->running());
}

// No desktop opener on the program's search path and no companion program
// registered: the Help items that would start one say why nothing starts.
class MenuBarWithoutDesktopPrograms : public MenuBarOnDisplay {
protected:
    void PrepareHome() override { std::filesystem::create_directories(home_.path() / "no-programs"); }
    std::vector<std::string> Environment() override { return {"PATH=" + (home_.path() / "no-programs").string()}; }
    void ExpectBox(Place row, const std::string& golden)
    {
        Choose(kHelpTitle, row);
        std::string box;
        ASSERT_TRUE(WaitFor([&] { return !(box = app_test::FindBox(*x_)).empty() || !run_->running(); }))
            << run_->out() << run_->err();
        ASSERT_FALSE(box.empty()) << "nothing said";
        app_test::ExpectWindowMatchesGolden(
            [&] { return app_test::ReadXwd(x_->output({"xwd", "-id", box, "-silent"})); }, golden,
            "MenuBarWithoutDesktopPrograms." + golden);
        ASSERT_EQ(x_->run({"xdotool", "windowfocus", "--sync", box}), 0);
        ASSERT_EQ(x_->run({"xdotool", "key", "Return"}), 0);
        EXPECT_TRUE(WaitFor([&] { return app_test::FindBox(*x_).empty(); }));
    }
};

TEST_F(MenuBarWithoutDesktopPrograms, HelpsCompanionAndOnlineItemsSayWhyNothingOpens)
{
    ASSERT_NO_FATAL_FAILURE(ExpectBox(kLaunchPortavoRow, "help-companion-not-installed"));
    ASSERT_NO_FATAL_FAILURE(ExpectBox(kOnlineDocumentationRow, "help-link-not-opened"));
    EXPECT_TRUE(run_->running());
}

// A German user's start, by the program's "Locale" setting or, where that
// is empty, by the desktop's language: the titles and the File menu's rows in German.
struct GermanStart {
    const char* localeSetting;
    const char* environment;
};

class MenuBarInGerman : public MenuBarOnDisplay, public testing::WithParamInterface<GermanStart> {
protected:
    void PrepareHome() override
    {
        ASSERT_TRUE(app_test::SaveEarlierRunSettings(home_.path(), {{"Locale", GetParam().localeSetting}}));
    }
    std::vector<std::string> Environment() override { return {GetParam().environment}; }
};

TEST_P(MenuBarInGerman, TheTitlesAndTheFileMenuSpeakTheUsersLanguage)
{
    ASSERT_NO_FATAL_FAILURE(Open(kFileTitle));
    app_test::ExpectWindowMatchesGolden(
        [&] { return testing_support::crop(app_test::ReadXwd(x_->output({"xwd", "-id", window_, "-silent"})), 0, 0,
                                           250, 156); },
        "file-menu-open-german", "TheTitlesAndTheFileMenuSpeakTheUsersLanguage");
    EXPECT_TRUE(run_->running());
}

INSTANTIATE_TEST_SUITE_P(BySettingOrDesktop, MenuBarInGerman,
                         testing::Values(GermanStart{"DEU", "LANG=C.UTF-8"}, GermanStart{"", "LANG=de_DE.UTF-8"}));

// The File menu as a user opens it: the program's commands, then the file
// menu's; "New instrument" puts an instrument into the empty rack.
TEST_F(MenuBarOnDisplay, TheFileMenuShowsTheFileCommandsAndNewInstrumentFillsTheRack)
{
    const auto rack = [&] {
        return testing_support::crop(app_test::ReadXwd(x_->output({"xwd", "-id", window_, "-silent"})),
                                     kStripLeft, kStripBottom, 600, 120);
    };
    const testing_support::PngImage before = SettledShot().width > 0 ? rack() : testing_support::PngImage{};
    ASSERT_NO_FATAL_FAILURE(Open(kFileTitle));
    app_test::ExpectWindowMatchesGolden(
        [&] { return testing_support::crop(app_test::ReadXwd(x_->output({"xwd", "-id", window_, "-silent"})), 0, 0,
                                           280, 310); },
        "file-menu-entries", "TheFileMenuShowsTheFileCommandsAndNewInstrumentFillsTheRack");
    Click(window_, kNewInstrumentRow);
    EXPECT_TRUE(WaitFor([&] { return rack().pixels != before.pixels || !run_->running(); }));
    EXPECT_NE(rack().pixels, before.pixels) << "the rack shows no new instrument";
    EXPECT_TRUE(run_->running());
}

TEST_F(MenuBarOnDisplay, LoadShowsTheLoadPatchDialogWhichEscapeClosesWithoutLoading)
{
    const std::string dialog = OpenDialog(kFileTitle, kLoadRow, "Load Patch");
    ASSERT_FALSE(dialog.empty());
    ASSERT_EQ(x_->run({"xdotool", "key", "Escape"}), 0);
    ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Load Patch").empty(); }));
    EXPECT_TRUE(run_->running());
    // The program goes on: the menu opens it again.
    Choose(kFileTitle, kLoadRow);
    EXPECT_TRUE(WaitFor([&] { return !testing_support::findWindowByTitle(*x_, "Load Patch").empty(); }));
}

TEST_F(MenuBarOnDisplay, TheMainWindowCarriesTheProgramsIconForTheWindowManager)
{
    // Width, height, then the pixels as 0xAARRGGBB, rows from the top.
    const std::string shown =
        x_->output({"xprop", "-id", window_, "-notype", "-f", "_NET_WM_ICON", "32c", "=$0+\\n", "_NET_WM_ICON"});
    std::vector<uint64_t> values;
    std::istringstream in(shown.substr(std::min(shown.find('=') + 1, shown.size())));
    for (std::string value; std::getline(in, value, ',');)
        values.push_back(std::stoull(value));
    ASSERT_EQ(values.size(), 2u + 32u * 32u) << shown;
    EXPECT_EQ(values[0], 32u);
    EXPECT_EQ(values[1], 32u);
    const auto pixel = [&](int x, int y) { return values[2 + size_t(y) * 32 + size_t(x)]; };
    EXPECT_EQ(pixel(0, 0), 0u) << "the corner is see-through";
    EXPECT_EQ(pixel(1, 1), 0xFF2A3540u) << "the tile's edge";
    EXPECT_EQ(pixel(8, 22), 0xFFF0F0F0u) << "a key";
}

TEST_F(MenuBarOnDisplay, TheFirstStartWritesTheDefaultMultiWhichNewDefaultAndTheNextStartRead)
{
    std::filesystem::path file;
    ASSERT_TRUE(WaitFor([&] { return !(file = DefaultMulti()).empty(); }));
    EXPECT_EQ(ClassifyLoadSource(BPath::FromFileSystemPath(file)).versionClass, 4) << "not in the current form";
    const testing_support::PngImage empty = SettledShot();

    // The piano as the default: "New (default)" brings it into the rack.
    ASSERT_NO_FATAL_FAILURE(SavePianoMulti(file));
    const auto written = std::filesystem::last_write_time(file);
    Choose(kFileTitle, kNewDefaultRow);
    testing_support::PngImage piano;
    ASSERT_TRUE(WaitFor([&] { return !LookAlike(piano = SettledShot(), empty) || !run_->running(); }))
        << "the rack did not change";
    EXPECT_TRUE(run_->running()) << run_->err();
    EXPECT_EQ(std::filesystem::last_write_time(file), written) << "a default that was read is not written again";

    // Without a default the command empties the rack and writes the empty multi.
    std::filesystem::remove(file);
    Choose(kFileTitle, kNewDefaultRow);
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(file); }));
    EXPECT_TRUE(WaitFor([&] { return LookAlike(SettledShot(), empty); }));

    // The next start reads the default multi.
    ASSERT_NO_FATAL_FAILURE(SavePianoMulti(file));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    run_ = std::make_unique<ProgramRun>(home_.path(), std::vector<std::string>{}, ProgramRun::Input::kNone,
                                        "again", std::string(), x_->display());
    ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    EXPECT_TRUE(WaitFor([&] { return LookAlike(SettledShot(), piano); })) << "the piano is not in the rack";
}

// F10, or Alt pressed and released alone, gives the bar the keyboard, also
// with Caps Lock on: Down then opens File under its title, and two Escapes
// close it and let the keyboard go.
TEST_F(MenuBarOnDisplay, F10AndAltGiveTheBarTheKeyboardWithCapsLockOffOrOn)
{
    ASSERT_EQ(x_->run({"xdotool", "mousemove", "--window", window_, "600", "400"}), 0);
    const Place edge{kFileTitle.x, app_test::kMenuBarHeight + 1};
    for (const bool capsLock : {false, true}) {
        std::optional<app_test::CapsLockOn> lock;
        if (capsLock)
            lock.emplace(*x_);
        for (const char* key : {"F10", "alt"}) {
            SCOPED_TRACE(std::string(key) + (capsLock ? " with Caps Lock on" : ""));
            ASSERT_EQ(x_->run({"xdotool", "key", key, "Down"}), 0);
            ASSERT_TRUE(WaitFor([&] { return PixelAt(edge) != closedEdge_; })) << "the File menu did not open";
            ASSERT_EQ(x_->run({"xdotool", "key", "Escape", "Escape"}), 0);
            ASSERT_TRUE(WaitFor([&] { return PixelAt(edge) == closedEdge_; })) << "the File menu stays open";
        }
    }
}

// With no name registered, the about box names the account's user on its
// second line (its text drawn dark on the line's grey), and Escape closes it.
TEST_F(MenuBarOnDisplay, TheAboutBoxNamesTheUserAndEscapeClosesIt)
{
    Choose(kHelpTitle, kAboutRow);
    std::string box;
    ASSERT_TRUE(WaitFor([&] { return !(box = AboutBox(*x_)).empty() || !run_->running(); })) << run_->err();
    // The user's line: 10 to 350 across, 116 to 134 down.
    size_t dark = 0;
    EXPECT_TRUE(WaitFor([&] {
        const testing_support::PngImage shot = app_test::ReadXwd(x_->output({"xwd", "-id", box, "-silent"}));
        dark = 0;
        for (int y = 116; y < 134 && y < shot.height; ++y)
            for (int x = 10; x < 350 && x < shot.width; ++x)
                dark += (shot.pixels[size_t(y) * size_t(shot.width) + size_t(x)] & 0xFFu) < 0x60u ? 1 : 0;
        return dark > 20;
    })) << dark << " dark pixels: the user's line is empty";
    ASSERT_EQ(x_->run({"xdotool", "mousemove", "--window", box, "100", "60"}), 0);
    ASSERT_EQ(x_->run({"xdotool", "key", "Escape"}), 0);
    EXPECT_TRUE(WaitFor([&] { return AboutBox(*x_).empty(); })) << "Escape left the about box open";
    EXPECT_TRUE(run_->running());
}

// The program on a copy of the example piano, which its saves may overwrite.
class MenuBarWithPiano : public MenuBarOnDisplay {
protected:
    std::vector<std::string> Arguments() override
    {
        std::filesystem::copy(app_test::ExamplesFolder() / "piano", home_.path() / "piano",
                              std::filesystem::copy_options::recursive);
        return {Piano().string()};
    }
    std::filesystem::path Piano() const { return home_.path() / "piano" / "Piano.qzi"; }
    // The first slot's volume fader dragged by its knob, from where `from`
    // pixels right of the fader's start, 20 pixels to the left.
    void DragVolume(int from)
    {
        const std::string y = std::to_string(kFirstSlotVolume.y);
        for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
                 {"mousemove", "--sync", "--window", window_, std::to_string(kFirstSlotVolume.x + from), y},
                 {"mousedown", "1"},
                 {"mousemove", "--sync", "--window", window_, std::to_string(kFirstSlotVolume.x + from - 10), y},
                 {"mousemove", "--sync", "--window", window_, std::to_string(kFirstSlotVolume.x + from - 20), y},
                 {"mouseup", "1"}}) {
            std::vector<std::string> line{"xdotool"};
            line.insert(line.end(), step.begin(), step.end());
            ASSERT_EQ(x_->run(line), 0);
        }
    }
};

// "Save instrument" and its Ctrl+S write the piano over its own file after
// each drag of its volume fader: the file reads back with each new volume,
// and the status bar names the file saved.
TEST_F(MenuBarWithPiano, SaveInstrumentAndCtrlSWriteTheInstrumentOverItsFile)
{
    constexpr int kStatusBarHeight = 20;
    const auto statusBar = [&] {
        return testing_support::crop(app_test::ReadXwd(x_->output({"xwd", "-id", window_, "-silent"})), 0,
                                     app_test::kMainWindowHeight - kStatusBarHeight, app_test::kMainWindowWidth,
                                     kStatusBarHeight);
    };
    const float loaded = SavedVolume(Piano());
    ASSERT_GT(loaded, 0.0f);
    ASSERT_NO_FATAL_FAILURE(DragVolume(kVolumeKnob));
    Choose(kFileTitle, kSaveInstrumentRow);
    float first = loaded;
    EXPECT_TRUE(WaitFor([&] { return (first = SavedVolume(Piano())) < loaded || !run_->running(); }))
        << first << " saved after " << loaded;
    ASSERT_GT(first, 0.0f);
    app_test::ExpectWindowMatchesGolden(statusBar, "status-bar-saved",
                                        "MenuBarWithPiano.SaveInstrumentAndCtrlSWriteTheInstrumentOverItsFile");
    ASSERT_NO_FATAL_FAILURE(DragVolume(kVolumeKnob - 20));
    ASSERT_EQ(x_->run({"xdotool", "key", "ctrl+s"}), 0);
    float second = first;
    EXPECT_TRUE(WaitFor([&] { return (second = SavedVolume(Piano())) < first || !run_->running(); }))
        << second << " saved after " << first;
    EXPECT_TRUE(run_->running()) << run_->err();
}

// "Save multi as..." writes the rack where the save dialog is told; Ctrl+Shift+S
// opens the instrument's save dialog, which Escape closes without writing.
TEST_F(MenuBarWithPiano, SaveMultiAsWritesTheRackAndCtrlShiftSAsksWhereToSaveTheInstrument)
{
    const float loaded = SavedVolume(Piano());
    ASSERT_NO_FATAL_FAILURE(DragVolume(kVolumeKnob));
    const std::filesystem::path multi = home_.path() / "rack.qzm";
    std::string dialog = OpenDialog(kFileTitle, kSaveMultiAsRow, "Save Multi-Instrument");
    ASSERT_FALSE(dialog.empty());
    // The dialog proposes the multi's name: the typed path takes its place.
    ASSERT_EQ(x_->run({"xdotool", "mousemove", "--sync", "--window", dialog, "200", "61", "click", "1"}), 0);
    ASSERT_EQ(x_->run({"xdotool", "key", "ctrl+a"}), 0);
    ASSERT_EQ(x_->run({"xdotool", "type", "--delay", "20", multi.string()}), 0);
    ASSERT_EQ(x_->run({"xdotool", "key", "Return"}), 0);
    ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Save Multi-Instrument").empty(); }));
    float saved = -1.0f;
    EXPECT_TRUE(WaitFor([&] { return (saved = SavedVolume(multi, true)) > 0.0f && saved < loaded; }))
        << saved << " saved after " << loaded;

    const auto written = std::filesystem::last_write_time(Piano());
    // The keyboard went with the dialog; it is the main window's again.
    ASSERT_EQ(x_->run({"xdotool", "windowfocus", "--sync", window_}), 0);
    ASSERT_EQ(x_->run({"xdotool", "key", "ctrl+shift+s"}), 0);
    ASSERT_TRUE(WaitFor([&] {
        dialog = testing_support::findWindowByTitle(*x_, "Save Instrument");
        return !dialog.empty() || !run_->running();
    })) << run_->err();
    ASSERT_EQ(x_->run({"xdotool", "windowfocus", "--sync", dialog}), 0);
    ASSERT_EQ(x_->run({"xdotool", "key", "Escape"}), 0);
    ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Save Instrument").empty(); }));
    EXPECT_EQ(std::filesystem::last_write_time(Piano()), written);
    EXPECT_EQ(SavedVolume(Piano()), loaded);
    EXPECT_TRUE(run_->running());
}

// The new multi the program starts with is read from the program's own
// default file, but it is none of the user's files: "Save multi as..."
// offers it by its name in the user's instrument folder (made for it), and
// the program's folder gets nothing.
TEST_F(MenuBarWithPiano, SaveMultiAsOffersTheNewMultiInTheUsersOwnFolder)
{
    const std::filesystem::path programs = home_.path() / "data" / "Orvelle" / "Tessaro" / "default";
    const auto multisIn = [](const std::filesystem::path& folder) {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.path().extension() == ".qzm")
                names.push_back(entry.path().filename().string());
        return names;
    };
    const std::vector<std::string> before = multisIn(programs);
    const std::string dialog = OpenDialog(kFileTitle, kSaveMultiAsRow, "Save Multi-Instrument");
    ASSERT_FALSE(dialog.empty());
    ASSERT_EQ(x_->run({"xdotool", "key", "Return"}), 0);
    ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Save Multi-Instrument").empty(); }));
    const std::filesystem::path expected =
        home_.path() / "Documents" / "Orvelle" / "User Content" / "Tessaro" / "New (default).qzm";
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(expected) || !run_->running(); })) << run_->err();
    EXPECT_EQ(multisIn(programs), before);
    EXPECT_TRUE(run_->running());
}

// The file named on the command line is the first of "Load recent": chosen
// there it opens again, into the next slot (a second header below the first).
TEST_F(MenuBarWithPiano, TheFileOpenedFromTheCommandLineIsOfferedAgainUnderLoadRecent)
{
    // Inside the second slot's header, on its light background (the rack is dark there while it is empty).
    constexpr Place kSecondHeader{kStripLeft + 255, kStripTop + 34 + 70 + 30};
    const auto secondHeaderShown = [&] {
        const testing_support::PngImage shot = app_test::ReadXwd(x_->output({"xwd", "-id", window_, "-silent"}));
        const size_t at = size_t(kSecondHeader.y) * size_t(shot.width) + size_t(kSecondHeader.x);
        if (at >= shot.pixels.size()) return false;
        const uint32_t pixel = shot.pixels[at];
        return (pixel & 0xFFu) >= 0xC0u && (pixel >> 8 & 0xFFu) >= 0xC0u && (pixel >> 16 & 0xFFu) >= 0xC0u;
    };
    ASSERT_FALSE(secondHeaderShown());
    Choose(kFileTitle, kLoadRecentRow);
    ASSERT_EQ(x_->run({"xdotool", "mousemove", "--sync", "--window", window_, std::to_string(kLoadRecentRow.x + 10),
                       std::to_string(kLoadRecentRow.y)}),
              0);
    ASSERT_EQ(x_->run({"xdotool", "mousemove", "--sync", "--window", window_, std::to_string(kFirstRecentRow.x),
                       std::to_string(kFirstRecentRow.y), "click", "1"}),
              0);
    EXPECT_TRUE(WaitFor([&] { return secondHeaderShown() || !run_->running(); })) << run_->err();
    EXPECT_TRUE(run_->running());
}

// The piano open in the edit view: File still offers the rack's entries, and
// "New instrument" adds one beside the piano, which the rack shows once the
// edit view is left.
TEST_F(MenuBarWithPiano, TheFileMenuKeepsNewInstrumentWhileAnInstrumentIsEdited)
{
    // The slot header's edit switch, and inside the second slot's header.
    constexpr Place kEditSwitch{app_test::kBrowserWidth + 19, kStripTop + 45};
    constexpr Place kSecondHeader{kStripLeft + 255, kStripTop + 34 + 70 + 30};
    const auto secondHeaderShown = [&] {
        const uint32_t pixel = PixelAt(kSecondHeader);
        return (pixel & 0xFFu) >= 0xC0u && (pixel >> 8 & 0xFFu) >= 0xC0u && (pixel >> 16 & 0xFFu) >= 0xC0u;
    };
    const testing_support::PngImage rack = SettledShot();
    Click(window_, kEditSwitch);
    ASSERT_TRUE(WaitFor([&] { return !LookAlike(SettledShot(), rack); })) << "the edit view never opened";
    ASSERT_NO_FATAL_FAILURE(Open(kFileTitle));
    app_test::ExpectWindowMatchesGolden(
        [&] { return testing_support::crop(app_test::ReadXwd(x_->output({"xwd", "-id", window_, "-silent"})), 0, 0,
                                           280, 310); },
        "file-menu-while-editing", "MenuBarWithPiano.TheFileMenuKeepsNewInstrumentWhileAnInstrumentIsEdited");
    Click(window_, kNewInstrumentRow);
    ASSERT_EQ(x_->run({"xdotool", "key", "Escape"}), 0);
    EXPECT_TRUE(WaitFor([&] { return secondHeaderShown() || !run_->running(); })) << "no second instrument";
    EXPECT_TRUE(run_->running()) << run_->err();
}

// The program on a multi of the example piano saved as "Evening Set".
class MenuBarWithMulti : public MenuBarOnDisplay {
protected:
    std::vector<std::string> Arguments() override
    {
        const std::filesystem::path multi = home_.path() / "Evening Set.qzm";
        SavePianoMulti(multi);
        return {multi.string()};
    }
    testing_support::PngImage Strip() const
    {
        return testing_support::crop(app_test::ReadXwd(x_->output({"xwd", "-id", window_, "-silent"})), kStripLeft,
                                     kStripTop, kStripRight - kStripLeft, kStripBottom - kStripTop);
    }
    void ExpectStripMatchesGolden(const std::string& name)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden([&] { return Strip(); }, name,
                                            std::string(test->test_suite_name()) + "." + test->name());
    }
    // A click into the strip's name field, all its text selected, the name typed.
    void TypeName(const std::string& name)
    {
        Click(window_, kMultiNameField);
        ASSERT_EQ(x_->run({"xdotool", "key", "ctrl+a"}), 0);
        ASSERT_EQ(x_->run({"xdotool", "type", "--delay", "20", name}), 0);
    }
    // The multi files below the test's home by that name.
    std::vector<std::filesystem::path> MultisNamed(const std::string& file) const
    {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.path()))
            if (entry.path().filename() == file)
                found.push_back(entry.path());
        return found;
    }
};

// The strip above the rack shows the titles and the loaded multi's name.
TEST_F(MenuBarWithMulti, TheRacksHeaderStripShowsTheLoadedMultisName)
{
    ExpectStripMatchesGolden("rack-strip-evening-set");
}

// A name typed into the strip and given up with Escape leaves the multi's
// name; one kept with Enter is the multi's name: "Save multi as..." proposes
// it for the file, and the multi read again from that file shows it.
TEST_F(MenuBarWithMulti, ANameTypedIntoTheStripIsTheMultisNameWhenItIsSavedAndOpenedAgain)
{
    const testing_support::PngImage loaded = app_test::SettledShot([&] { return Strip(); });
    ASSERT_GT(loaded.width, 0);
    ASSERT_NO_FATAL_FAILURE(TypeName("Given Up"));
    ASSERT_TRUE(WaitFor([&] { return Strip().pixels != loaded.pixels; })) << "the typed name did not show";
    ASSERT_EQ(x_->run({"xdotool", "key", "Escape"}), 0);
    // The caret is gone once the pointer rests elsewhere.
    ASSERT_EQ(x_->run({"xdotool", "mousemove", "--sync", "--window", window_, "600", "400"}), 0);
    EXPECT_TRUE(WaitFor([&] { return Strip().pixels == loaded.pixels; })) << "Escape kept the typed name";

    ASSERT_NO_FATAL_FAILURE(TypeName("Night Set"));
    ASSERT_EQ(x_->run({"xdotool", "key", "Return"}), 0);
    const std::string dialog = OpenDialog(kFileTitle, kSaveMultiAsRow, "Save Multi-Instrument");
    ASSERT_FALSE(dialog.empty());
    ASSERT_EQ(x_->run({"xdotool", "key", "Return"}), 0);
    ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Save Multi-Instrument").empty(); }));
    std::vector<std::filesystem::path> saved;
    ASSERT_TRUE(WaitFor([&] { return (saved = MultisNamed("Night Set.qzm")).size() == 1; }))
        << saved.size() << " files by the typed name";
    BInstrument rack(nullptr);
    ASSERT_EQ(LoadPatch(&rack, -1, -1, BPath::FromFileSystemPath(saved[0]), true, false, false, false, false, nullptr),
              kLoadOk);
    EXPECT_EQ(rack.GetMultiName(), "Night Set");

    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    run_ = std::make_unique<ProgramRun>(home_.path(), std::vector<std::string>{saved[0].string()},
                                        ProgramRun::Input::kNone, "again", std::string(), x_->display());
    ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    ExpectStripMatchesGolden("rack-strip-night-set");
}

} // namespace menu_bar_on_display_tests

namespace menu_bar_on_display_tests {

// The piano with the instrument's undo history on, as the user's settings keep it.
class MenuBarWithPianoHistory : public MenuBarWithPiano {
protected:
    void PrepareHome() override
    {
        ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [](platform::SettingsStore& store, const std::string& key) {
            store.set(key, "disableUndo", platform::SettingsValue::uint32(0));
        }));
    }
};

// Edit's "Undo List" lists a volume drag and a pan drag (the fader right of
// the volume's); a click on the first row undoes both, after which
// "Redo List" lists them.
TEST_F(MenuBarWithPianoHistory, TheUndoListStepsBackToTheChosenAction)
{
    const float loaded = SavedVolume(Piano());
    ASSERT_GT(loaded, 0.0f);
    ASSERT_NO_FATAL_FAILURE(DragVolume(kVolumeKnob));
    ASSERT_NO_FATAL_FAILURE(DragVolume(kPanFromVolume + kPanKnob));
    const std::string undo = OpenDialog(kEditTitle, kUndoListRow, "Undo List");
    ASSERT_FALSE(undo.empty());
    // The pointer off the rows, which it would light.
    ASSERT_EQ(x_->run({"xdotool", "mousemove", "--window", undo, "5", "325"}), 0);
    app_test::ExpectWindowMatchesGolden(
        [&] { return app_test::ReadXwd(x_->output({"xwd", "-id", undo, "-silent"})); }, "undo-list-two-drags",
        "MenuBarWithPianoHistory.TheUndoListStepsBackToTheChosenAction");
    Click(undo, {100, 58});
    EXPECT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Undo List").empty(); }));
    Choose(kFileTitle, kSaveInstrumentRow);
    float saved = 0.0f;
    EXPECT_TRUE(WaitFor([&] { return (saved = SavedVolume(Piano())) == loaded || !run_->running(); }))
        << saved << " saved, loaded with " << loaded;
    const std::string redo = OpenDialog(kEditTitle, kRedoListRow, "Redo List");
    ASSERT_FALSE(redo.empty());
    ASSERT_EQ(x_->run({"xdotool", "mousemove", "--window", redo, "5", "325"}), 0);
    app_test::ExpectWindowMatchesGolden(
        [&] { return app_test::ReadXwd(x_->output({"xwd", "-id", redo, "-silent"})); }, "redo-list-two-drags",
        "MenuBarWithPianoHistory.TheUndoListStepsBackToTheChosenAction");
    // Close changes nothing.
    Click(redo, {265, 311});
    EXPECT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Redo List").empty(); }));
    EXPECT_TRUE(run_->running()) << run_->err();
}

} // namespace menu_bar_on_display_tests
