// The program's first start on a test X server, before any library,
// quick-load folder or database folder exists: the libraries tab, the
// quick-load panel and the database tab say that they are empty and how to
// fill them.

#include "app/InstrumentMaker.h"
#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramDatabaseFile.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/SineBurstWav.h"
#include "app/tests/XwdPicture.h"
#include "platform/SimulatedAudioDriver.h"
#include "testing/PngFile.h"
#include "testing/SharedXvfbServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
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
constexpr int kDatabaseTabX = 163;
// The database tab from its kind buttons down to its edit row.
constexpr Area kDatabaseTab{0, kBrowserTop + 34, app_test::kBrowserWidth, 470};
// The switch under the note over the empty results.
constexpr int kNoteSwitchX = 73;
constexpr int kNoteSwitchY = kBrowserTop + 372;
// In the options dialog's Search DB page: Add and Update.
constexpr int kAddX = 538;
constexpr int kAddY = 7 + 103;
constexpr int kUpdateX = 538;
constexpr int kUpdateY = 7 + 222;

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

// The database holds nothing yet: over the empty results the tab says so
// and where its folders are named, and the switch there opens the options
// on the Search DB page. A folder added there and Update fill it: the
// results list the folder's instrument and the note is gone.
TEST_F(EmptyBrowserOnDisplay, TheDatabaseTabSaysItHoldsNoFilesAndItsSwitchLeadsToWhereFoldersAreAdded)
{
    constexpr uint32_t kRate = 44100;
    const std::filesystem::path sounds = home_.path() / "Sounds";
    std::filesystem::create_directories(sounds);
    home_.write("Sounds/Grand.wav", app_test::SineBurstWav(kRate, kRate, 0, 440.0, 0.5));
    InstrumentSpec instrument;
    instrument.name = "Grand";
    instrument.zones.emplace_back().sample = sounds / "Grand.wav";
    std::string error;
    ASSERT_TRUE(MakeSampleInstrument(sounds / "Grand.qzi", instrument, error)) << error;

    ClickOn(kDatabaseTabX, kLibrariesTabY);
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kDatabaseTab, "database-empty-note"));
    ClickOn(kNoteSwitchX, kNoteSwitchY);
    const std::string dialog = WaitForWindowTitled("Options");
    ASSERT_FALSE(dialog.empty());
    const auto inDialog = [&](int x, int y) { PointInto(dialog, x, y); };
    inDialog(300, 290);
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    app_test::ExpectWindowMatchesGolden([&] { return app_test::ReadXwd(x_->output({"xwd", "-id", dialog, "-silent"})); },
                                        "options-search-db-no-folder",
                                        std::string(test->test_suite_name()) + "." + test->name());
    inDialog(kAddX, kAddY);
    Xdo({"click", "1"});
    ASSERT_NO_FATAL_FAILURE(
        app_test::AnswerFileDialog(*x_, *run_, "Choose a folder or volume to search", sounds.string()));
    inDialog(kUpdateX, kUpdateY);
    Xdo({"click", "1"});
    ASSERT_TRUE(app_test::WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Options").empty(); }));
    ASSERT_NO_FATAL_FAILURE(ExpectAreaMatchesGolden(kDatabaseTab, "database-filled-from-the-note"));
    // The database file holds it once the program ended.
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    app_test::WithProgramDatabase(home_.path() / "data" / "Tessaro" / "Db" / "tessarodb2_56", [&](OV::DB::Database& db) {
        EXPECT_GE(db.findFileItem((sounds / "Grand.qzi").string()), 0);
    });
}

} // namespace empty_browser_on_display_tests
