// The instrument's save dialog of the program on a test X server, opened by
// Ctrl+Shift+S: the folder it proposes for an instrument of the program's own
// (the build's example piano, a copy in the program's data folder) or one
// never saved is the user's instrument folder, made when missing, and Ctrl+S
// asks for a place rather than writing over the program's file; its save
// options show their texts whole.

#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/XwdPicture.h"
#include "platform/SimulatedAudioDriver.h"
#include "testing/PngFile.h"
#include "testing/SharedXvfbServer.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace save_dialog_on_display_tests {

using app_test::ProgramRun;
using app_test::WaitFor;

// In the dialog: the "Patch Only" switch, and the save options below the list.
constexpr int kPatchOnlyX = 60;
constexpr int kPatchOnlyY = 268;
constexpr int kOptionsTop = 236;
constexpr int kOptionsBottom = 325;
// The menu bar's File title and its "New instrument" row.
constexpr int kFileTitleX = 20;
constexpr int kFileTitleY = 10;
constexpr int kNewInstrumentRowY = 110;
// The rack's top, right of the browser below the frame's header.
constexpr int kRackTop = app_test::kMenuBarHeight + app_test::kHeaderHeight;

class SaveDialogOnDisplay : public app_test::ProgramOnDisplayTest {
protected:
    void Start(const std::vector<std::string>& files = {})
    {
        std::vector<std::string> line{"--device", platform::audio::kWavFileDeviceName};
        line.insert(line.end(), files.begin(), files.end());
        run_ = std::make_unique<ProgramRun>(home_.path(), line, ProgramRun::Input::kNone, "save", std::string(),
                                            x_->display());
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    }
    // Ctrl+Shift+S (or `keys`) over the main window; the dialog's id once it shows.
    std::string OpenSaveAs(const std::string& keys = "ctrl+shift+s")
    {
        Xdo({"windowfocus", "--sync", window_});
        Xdo({"key", keys});
        std::string dialog;
        EXPECT_TRUE(WaitFor([&] {
            dialog = testing_support::findWindowByTitle(*x_, "Save Instrument");
            return !dialog.empty() || !run_->running();
        })) << run_->err();
        if (!dialog.empty()) {
            EXPECT_TRUE(app_test::WaitUntilViewable(*x_, dialog));
            Xdo({"windowfocus", "--sync", dialog});
        }
        return dialog;
    }
    void ClickIn(const std::string& window, int x, int y)
    {
        Xdo({"mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y - 3)});
        Xdo({"mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y)});
        Xdo({"click", "1"});
    }
    // Return takes the proposed file; once the dialog closed, the file
    // written in the user's instrument folder.
    void SaveAsProposed(const std::string& dialog)
    {
        ASSERT_FALSE(dialog.empty());
        Xdo({"key", "Return"});
        ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Save Instrument").empty(); }));
    }
    std::filesystem::path UserInstruments() const
    {
        return home_.path() / "Documents" / "Orvelle" / "User Content" / "Tessaro";
    }
    bool Written(const std::filesystem::path& file)
    {
        return WaitFor([&] { return std::filesystem::exists(file) || !run_->running(); }) &&
               std::filesystem::exists(file);
    }
};

// A copy of the example piano in the program's own data folder: Ctrl+S does
// not write over it but asks where to save, and the dialog offers it by its
// name in the user's instrument folder, which it made; the copy is left as
// it was.
TEST_F(SaveDialogOnDisplay, AnInstrumentOfTheProgramsDataIsOfferedInTheUsersInstrumentFolder)
{
    const std::filesystem::path data = home_.path() / "data" / "Orvelle" / "Tessaro" / "examples" / "piano";
    std::filesystem::create_directories(data.parent_path());
    std::filesystem::copy(app_test::ExamplesFolder() / "piano", data, std::filesystem::copy_options::recursive);
    const auto written = std::filesystem::last_write_time(data / "Piano.qzi");
    ASSERT_NO_FATAL_FAILURE(Start({(data / "Piano.qzi").string()}));
    ASSERT_FALSE(std::filesystem::exists(UserInstruments()));
    const std::string dialog = OpenSaveAs("ctrl+s");
    ASSERT_NO_FATAL_FAILURE(SaveAsProposed(dialog));
    EXPECT_TRUE(Written(UserInstruments() / "Piano.qzi")) << run_->err();
    EXPECT_EQ(std::filesystem::last_write_time(data / "Piano.qzi"), written);
}

// The example piano of the build the program runs from: saved as proposed
// (the patch alone), it lands among the user's instruments and the examples
// get nothing. The dialog's save options show every text whole.
TEST_F(SaveDialogOnDisplay, TheBuildsExamplePianoIsOfferedInTheUsersInstrumentFolder)
{
    const std::filesystem::path examples = app_test::ExamplesFolder() / "piano";
    const auto written = std::filesystem::last_write_time(examples / "Piano.qzi");
    ASSERT_NO_FATAL_FAILURE(Start({app_test::PianoPath()}));
    const std::string dialog = OpenSaveAs();
    ASSERT_FALSE(dialog.empty());
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    app_test::ExpectWindowMatchesGolden(
        [&] {
            const testing_support::PngImage shot = app_test::ReadXwd(x_->output({"xwd", "-id", dialog, "-silent"}));
            return testing_support::crop(shot, 0, kOptionsTop, shot.width, kOptionsBottom - kOptionsTop);
        },
        "save-dialog-options", std::string(test->test_suite_name()) + "." + test->name());
    ClickIn(dialog, kPatchOnlyX, kPatchOnlyY);
    ASSERT_NO_FATAL_FAILURE(SaveAsProposed(dialog));
    EXPECT_TRUE(Written(UserInstruments() / "Piano.qzi")) << run_->err();
    EXPECT_EQ(std::filesystem::last_write_time(examples / "Piano.qzi"), written);
    std::vector<std::string> inExamples;
    for (const auto& entry : std::filesystem::directory_iterator(examples))
        inExamples.push_back(entry.path().filename().string());
    std::sort(inExamples.begin(), inExamples.end());
    EXPECT_EQ(inExamples, (std::vector<std::string>{"LICENSE", "Piano.qzi", "samples"}));
}

// A new instrument from the File menu was never saved: the dialog offers it
// in the user's instrument folder too.
TEST_F(SaveDialogOnDisplay, ANewInstrumentIsOfferedInTheUsersInstrumentFolder)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const auto rackTop = [&] {
        return testing_support::crop(WindowShot(), app_test::kBrowserWidth, kRackTop, 664, 100).pixels;
    };
    const std::vector<uint32_t> empty = rackTop();
    ClickOn(kFileTitleX, kFileTitleY);
    ASSERT_NO_FATAL_FAILURE(app_test::SettledShot([&] { return WindowShot(); }));
    ClickOn(kFileTitleX + 20, kNewInstrumentRowY);
    // The rack shows the instrument's header before Ctrl+Shift+S asks for it.
    ASSERT_TRUE(WaitFor([&] { return rackTop() != empty; }));
    const std::string dialog = OpenSaveAs();
    ASSERT_NO_FATAL_FAILURE(SaveAsProposed(dialog));
    std::vector<std::string> saved;
    ASSERT_TRUE(WaitFor([&] {
        // Counted afresh on each look: the wait may look more than once.
        saved.clear();
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(UserInstruments(), error))
            if (entry.path().extension() == ".qzi") saved.push_back(entry.path().filename().string());
        return !saved.empty() || !run_->running();
    })) << run_->err();
    EXPECT_EQ(saved.size(), 1u) << ::testing::PrintToString(saved);
}

} // namespace save_dialog_on_display_tests
