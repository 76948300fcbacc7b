// A test process killed in the middle of a run (a timeout, a crash): the
// program it started ends with it, and the folders it made are removed by
// the next test program instead of piling up in the temp folder.

#include "app/tests/ProgramRun.h"
#include "platform/SimulatedAudioDriver.h"
#include "testing/ChildProcess.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace killed_test_run_tests {

using app_test::WaitFor;

constexpr const char* kPeerOutput = "TESSARO_KILLED_RUN_PEER";

// Ended, or only waiting to be reaped by whoever took it over.
bool Gone(int pid)
{
    if (::kill(pid, 0) != 0)
        return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string skipped, state;
    stat >> skipped >> skipped >> state;
    return state == "Z";
}

TEST(KilledTestRun, ItsProgramEndsAndItsFolderIsRemovedByTheNextTestProgram)
{
    const std::string output = ::testing::TempDir() + "/killed-run-peer-" + std::to_string(::getpid());
    std::filesystem::remove(output);
    int peer = testing_support::spawn({"/proc/self/exe", "--gtest_filter=KilledTestRunPeer.*"},
                                      testing_support::peerEnvironmentWith(kPeerOutput, output));
    ASSERT_GT(peer, 0);
    int program = 0;
    std::string folder;
    const bool told = WaitFor([&] {
        std::ifstream in(output);
        std::string end;
        return static_cast<bool>(in >> program >> folder >> end) && end == "playing";
    });
    ::kill(peer, SIGKILL);
    ::waitpid(peer, nullptr, 0);
    ASSERT_TRUE(told) << "the peer's program did not start";
    std::filesystem::remove(output);

    EXPECT_TRUE(WaitFor([&] { return Gone(program); })) << "the program outlived its test";
    ASSERT_TRUE(std::filesystem::exists(folder));
    testing_support::temp_folder_detail::removeFoldersOfEndedProcesses(std::filesystem::path(folder).parent_path());
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// Runs only as the peer started by the test above, until it is killed.
TEST(KilledTestRunPeer, StartsTheProgramAndWaits)
{
    const char* output = std::getenv(kPeerOutput);
    if (output == nullptr)
        GTEST_SKIP() << "the peer of another run";
    testing_support::TempFolder home;
    ASSERT_TRUE(app_test::SaveEarlierRunSettings(home.path()));
    app_test::ProgramRun run(home.path(), {"--device", platform::audio::kWavFileDeviceName, app_test::PianoPath()});
    ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err();
    std::ofstream(output) << run.pid() << ' ' << home.path().string() << " playing\n";
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

} // namespace killed_test_run_tests
