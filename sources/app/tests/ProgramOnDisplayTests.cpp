// The program with a display: its messages are boxes on the screen, answered
// with keys, and the program plays on. Without a display the same start uses
// the terminal.

#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/XwdPicture.h"
#include "testing/BesideProgram.h"
#include "testing/PngFile.h"
#include "testing/TempFolder.h"
#include "testing/SharedXvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace program_on_display_tests {

using app_test::ProgramRun;
using app_test::WaitFor;

constexpr const char* kCorrupt = "This patch is corrupt and cannot be loaded.";
// Pixels whose channels differ by more than this count as different; the
// server's font rasteriser may shade a glyph's edge otherwise.
constexpr int kChannelTolerance = 48;
constexpr double kMostDifferentShare = 0.02;

// Settings of an earlier run (so that no first-start note comes) and the
// example piano cut short, in a home of the test's.
std::filesystem::path PrepareHome(const std::filesystem::path& home)
{
    EXPECT_TRUE(app_test::SaveEarlierRunSettings(home));
    std::ifstream in(app_test::PianoPath(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::filesystem::path damaged = home / "Damaged.qzi";
    std::ofstream(damaged, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() - 5));
    return damaged;
}

// The program's box once it shows (the main window has the same title), or
// nothing when the program ended first.
std::string WaitForBox(const testing_support::XvfbServer& x, ProgramRun& run)
{
    std::string box;
    WaitFor([&] {
        box = app_test::FindBox(x);
        return !box.empty() || !run.running();
    });
    return box;
}

// The program started on the damaged piano in `home`, and its box.
std::unique_ptr<ProgramRun> StartWithTheDamagedPiano(const testing_support::XvfbServer& x,
                                                     const std::filesystem::path& home, const std::string& name,
                                                     std::string& box)
{
    auto run = std::make_unique<ProgramRun>(home, std::vector<std::string>{PrepareHome(home).string()},
                                            ProgramRun::Input::kNone, name, std::string(), x.display());
    box = run->started() ? WaitForBox(x, *run) : std::string();
    return run;
}

TEST(ProgramOnDisplay, ADamagedFileIsABoxOnTheDisplayAndEnterLetsTheProgramPlayOn)
{
    std::string reason;
    testing_support::XvfbServer* x = testing_support::sharedXvfbServer(reason);
    if (x == nullptr)
        GTEST_SKIP() << reason;
    testing_support::TempFolder home;
    const std::filesystem::path damaged = home.path() / "Damaged.qzi";
    std::string box;
    const std::unique_ptr<ProgramRun> started = StartWithTheDamagedPiano(*x, home.path(), "display", box);
    ProgramRun& run = *started;
    ASSERT_TRUE(run.started());
    ASSERT_FALSE(box.empty()) << run.out() << run.err();
    EXPECT_EQ(run.err().find(kCorrupt), std::string::npos) << "on the terminal too: " << run.err();
    EXPECT_EQ(run.out().find("Ctrl-C quits"), std::string::npos) << "plays before the box is answered";

    const testing_support::PngImage shot = app_test::ReadXwd(x->output({"xwd", "-id", box, "-silent"}));
    ASSERT_GT(shot.width, 0);
    const std::string golden = testing_support::besideProgramText(TESSARO_APP_TEST_DATA) + "/corrupt-patch-box.png";
    // A new golden picture when the box is meant to look different.
    if (std::getenv("TESSARO_WRITE_GOLDEN") != nullptr) {
        ASSERT_TRUE(testing_support::writePng(golden, shot));
    }
    const testing_support::PngImage expected = testing_support::readPng(golden);
    ASSERT_EQ(shot.width, expected.width);
    ASSERT_EQ(shot.height, expected.height);
    const size_t different = testing_support::countDifferentPixels(shot, expected, kChannelTolerance);
    EXPECT_LE(double(different), kMostDifferentShare * double(shot.pixels.size()))
        << different << " of " << shot.pixels.size() << " pixels differ";

    ASSERT_EQ(x->run({"xdotool", "windowfocus", "--sync", box}), 0);
    ASSERT_EQ(x->run({"xdotool", "key", "Return"}), 0);
    EXPECT_TRUE(WaitFor([&] { return app_test::FindBox(*x).empty(); }));
    ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err();
    EXPECT_NE(run.err().find("cannot load " + damaged.string() + ": the file is damaged"), std::string::npos)
        << run.err();
    EXPECT_TRUE(run.running());
    EXPECT_EQ(run.Signal(SIGTERM), 0) << run.out() << run.err();
    EXPECT_NE(run.out().find("quitting"), std::string::npos) << run.out();
}

// A quit by signal while the start's box waits for Enter: the box goes, and
// the program ends as a quit without a box does.
TEST(ProgramOnDisplay, SigtermWhileTheStartsBoxIsShownEndsTheProgram)
{
    std::string reason;
    testing_support::XvfbServer* x = testing_support::sharedXvfbServer(reason);
    if (x == nullptr)
        GTEST_SKIP() << reason;
    testing_support::TempFolder home;
    std::string box;
    const std::unique_ptr<ProgramRun> run = StartWithTheDamagedPiano(*x, home.path(), "sigterm", box);
    ASSERT_FALSE(box.empty()) << run->out() << run->err();

    EXPECT_EQ(run->Signal(SIGTERM), 0) << run->out() << run->err() << run->Stacks();
    EXPECT_TRUE(app_test::FindBox(*x).empty());
}

// A first start on a display (a home with nothing in it): the defaults are
// taken without a word, the main window opens and the program plays, no box
// before or over it; its exit writes the settings the next start reads.
TEST(ProgramOnDisplay, TheFirstStartOpensTheMainWindowWithoutABox)
{
    std::string reason;
    testing_support::XvfbServer* x = testing_support::sharedXvfbServer(reason);
    if (x == nullptr)
        GTEST_SKIP() << reason;
    testing_support::TempFolder home;
    ProgramRun run(home.path(), {app_test::PianoPath()}, ProgramRun::Input::kNone, "first", {}, x->display());
    ASSERT_TRUE(run.started());

    // Playing, or a box that holds the start until it is answered.
    std::string box;
    EXPECT_TRUE(WaitFor([&] {
        box = app_test::FindBox(*x);
        return !box.empty() || run.out().find("Ctrl-C quits") != std::string::npos || !run.running();
    }));
    ASSERT_EQ(box, "") << "a box before the main window";
    ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err();
    std::string window;
    EXPECT_TRUE(WaitFor([&] {
        window = app_test::FindMainWindow(*x);
        return !window.empty() || !run.running();
    }));
    EXPECT_FALSE(window.empty()) << run.out() << run.err();
    EXPECT_EQ(app_test::FindBox(*x), "");
    EXPECT_EQ(run.Signal(SIGTERM), 0) << run.out() << run.err();
    EXPECT_EQ(run.err().find("default settings are used"), std::string::npos) << run.err();
    EXPECT_TRUE(app_test::StoredProgramNumber(home.path(), "windowPos_X").has_value()) << "no settings written";
}

// A damaged settings file on a display: the note that it was set aside is a
// box on the screen (asked before the display was open, it waited for it),
// not a line on the terminal; Enter lets the program play on.
TEST(ProgramOnDisplay, TheDamagedSettingsNoteIsABoxOnTheDisplay)
{
    std::string reason;
    testing_support::XvfbServer* x = testing_support::sharedXvfbServer(reason);
    if (x == nullptr)
        GTEST_SKIP() << reason;
    testing_support::TempFolder home;
    app_test::WriteDamagedSettings(home.path());
    ProgramRun run(home.path(), {app_test::PianoPath()}, ProgramRun::Input::kNone, "damaged", {}, x->display());
    ASSERT_TRUE(run.started());

    const std::string box = WaitForBox(*x, run);
    ASSERT_FALSE(box.empty()) << run.out() << run.err();
    EXPECT_EQ(run.err().find("is damaged"), std::string::npos) << "on the terminal: " << run.err();
    EXPECT_EQ(run.out().find("Ctrl-C quits"), std::string::npos) << "plays before the box is answered";
    // Its lines over its OK button.
    const int height = app_test::WindowInfoValue(*x, box, "Height:");
    EXPECT_GT(height, 40);
    EXPECT_LT(height, 240);

    ASSERT_EQ(x->run({"xdotool", "windowfocus", "--sync", box}), 0);
    ASSERT_EQ(x->run({"xdotool", "key", "Return"}), 0);
    EXPECT_TRUE(WaitFor([&] { return app_test::FindBox(*x).empty(); }));
    ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err();
    std::string window;
    EXPECT_TRUE(WaitFor([&] {
        window = app_test::FindMainWindow(*x);
        return !window.empty();
    }));
    EXPECT_EQ(run.Signal(SIGTERM), 0) << run.out() << run.err();
    EXPECT_EQ(run.err().find("is damaged"), std::string::npos) << run.err();
}

// A crash on a display: the program ends with its signal, and the message
// where its crash log lies is a box of the crash note's own process, which
// outlives it until the user presses Enter; nothing of it on the terminal.
TEST(ProgramOnDisplay, ACrashsMessageIsABoxThatOutlivesTheProgram)
{
    std::string reason;
    testing_support::XvfbServer* x = testing_support::sharedXvfbServer(reason);
    if (x == nullptr)
        GTEST_SKIP() << reason;
    testing_support::TempFolder home;
    ASSERT_TRUE(app_test::SaveEarlierRunSettings(home.path()));
    ProgramRun run(home.path(), {app_test::PianoPath()}, ProgramRun::Input::kNone, "crash", {}, x->display());
    std::string window;
    app_test::WaitForMainWindow(run, *x, window);
    EXPECT_EQ(run.Signal(SIGSEGV), -1);
    EXPECT_EQ(run.WaitForEndingSignal(), SIGSEGV) << run.err();

    std::string box;
    ASSERT_TRUE(WaitFor([&] {
        box = app_test::FindBox(*x);
        return !box.empty();
    })) << run.err();
    EXPECT_TRUE(app_test::FindMainWindow(*x).empty());
    EXPECT_EQ(run.err().find("has encountered a major problem"), std::string::npos) << "on the terminal: " << run.err();
    EXPECT_TRUE(std::filesystem::exists(home.path() / "Documents" / "Orvelle" / "Tessaro" / "Crashlogs"));

    ASSERT_EQ(x->run({"xdotool", "windowfocus", "--sync", box}), 0);
    ASSERT_EQ(x->run({"xdotool", "key", "Return"}), 0);
    EXPECT_TRUE(WaitFor([&] { return app_test::FindBox(*x).empty(); }));
}

TEST(ProgramOnDisplay, WithoutADisplayTheSameStartUsesTheTerminal)
{
    testing_support::TempFolder home;
    const std::filesystem::path damaged = PrepareHome(home.path());
    ProgramRun run(home.path(), {damaged.string()});
    ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err();
    EXPECT_NE(run.err().find(kCorrupt), std::string::npos) << run.err();
    EXPECT_EQ(run.Signal(SIGTERM), 0) << run.out() << run.err();
}

} // namespace program_on_display_tests
