#include "scrivo-common/process/ProcessMonitor.h"

#include "../../ipc/tests/LinkTestSupport.h"

#include "ChildProcess.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <thread>

namespace {

using ov::scrivo::process::ProcessMonitor;
using ov::scrivo::process::ProcessScan;

// Waits until the monitor has scanned `count` more times.
void waitForScans(const ProcessMonitor& monitor, uint64_t count)
{
    const uint64_t target = monitor.scans() + count;
    while (monitor.scans() < target)
        std::this_thread::yield();
}

class ProgramCopies : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TEST_TMPDIR");
        folder = std::filesystem::path(tmp != nullptr ? tmp : "/tmp") / ("monitor-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        for (int& pid : pids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::filesystem::remove_all(folder);
    }
    // Runs a copy of sleep under `name` and waits until the system shows it.
    int run(const std::string& name)
    {
        const auto program = folder / name;
        std::filesystem::copy_file("/bin/sleep", program);
        const int pid = testing_support::spawn({program.string(), "600"}, testing_support::environmentWith("X", "1"));
        pids.push_back(pid);
        while (platform::programPathOfProcess(pid) != program.string())
            std::this_thread::yield();
        return pid;
    }
    std::filesystem::path folder;
    std::vector<int> pids;
};

TEST_F(ProgramCopies, TheNamedProgramIsSeenByItsWholeCaseSensitiveName)
{
    // Longer than the kernel's 15-character command name.
    const std::string name = "TessaroToolsUnderTest" + std::to_string(getpid());
    ProcessMonitor monitor({name}, 5);
    waitForScans(monitor, 1);
    EXPECT_FALSE(monitor.isRunning());

    std::string lower = name;
    lower[0] = 't';
    run(lower);
    run(name + ".exe");
    waitForScans(monitor, 2);
    EXPECT_FALSE(monitor.isRunning()) << "neither another case nor an extension matches";

    const int pid = run(name);
    waitForScans(monitor, 2);
    EXPECT_TRUE(monitor.isRunning());

    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pids.erase(std::find(pids.begin(), pids.end(), pid));
    waitForScans(monitor, 2);
    EXPECT_FALSE(monitor.isRunning());
}

TEST(ProcessMonitor, AFailedScanIsLoggedAndTheNextOneCounts)
{
    link_test::RecordedLog log;
    std::atomic<int> scan{0};
    ProcessMonitor monitor({"Quillo Tools"}, 0, [&]() -> ProcessScan {
        if (scan++ == 0)
            return {{}, "Can not read the process list: denied"};
        return {{"init", "Quillo Tools"}, {}};
    });
    waitForScans(monitor, 3);
    EXPECT_TRUE(monitor.isRunning());
    EXPECT_EQ(log->count("Can not read the process list: denied"), 1u);
}

TEST(ProcessMonitor, DestroyingItWakesTheThreadFromItsPause)
{
    auto monitor = std::make_unique<ProcessMonitor>(std::vector<std::string>{"Quillo Tools"}, 3600 * 1000,
                                                    [] { return ProcessScan{}; });
    // Its first scan, however soon it came: the next is an hour away.
    while (monitor->scans() < 1)
        std::this_thread::yield();
    monitor.reset();  // an hour's pause would hang the test here
}

} // namespace
