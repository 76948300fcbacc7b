// The program's display goes away under it (the X server ends, the session
// is closed): the program ends by itself, whether its main window alone or a
// box on a connection of its own was on screen, and does not linger.

#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "testing/TempFolder.h"
#include "testing/XvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace display_loss_on_display_tests {

using app_test::ProgramRun;
using app_test::WaitFor;

// The example piano cut short: the program says so in a box before it plays.
std::filesystem::path DamagedPiano(const std::filesystem::path& home)
{
    std::ifstream in(app_test::PianoPath(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::filesystem::path damaged = home / "Damaged.qzi";
    std::ofstream(damaged, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() - 5));
    return damaged;
}

TEST(DisplayLossOnDisplay, TheProgramEndsWhenItsXServerEnds)
{
    struct Case {
        const char* name;
        bool withBox;
    };
    for (const Case& c : {Case{"main window", false}, Case{"box on screen", true}}) {
        SCOPED_TRACE(c.name);
        // A server of this test's own: the shared one outlives the test.
        std::string reason;
        std::unique_ptr<testing_support::XvfbServer> x = testing_support::XvfbServer::start(reason);
        if (x == nullptr)
            GTEST_SKIP() << reason;
        testing_support::TempFolder home;
        ASSERT_TRUE(app_test::SaveEarlierRunSettings(home.path()));
        const std::string file = c.withBox ? DamagedPiano(home.path()).string() : app_test::PianoPath();
        ProgramRun run(home.path(), {file}, ProgramRun::Input::kNone, "lost", {}, x->display());
        std::string window;
        if (c.withBox) {
            ASSERT_TRUE(WaitFor([&] { return !app_test::FindBox(*x).empty() || !run.running(); }));
            ASSERT_TRUE(run.running()) << run.out() << run.err();
        } else {
            ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(run, *x, window));
        }

        x.reset();
        EXPECT_EQ(run.Wait(), 1) << run.out() << run.err() << run.Stacks();
        EXPECT_NE(run.err().find("the connection to the display"), std::string::npos) << run.err();
    }
}

} // namespace display_loss_on_display_tests
