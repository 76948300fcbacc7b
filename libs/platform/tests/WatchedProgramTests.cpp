// A program started by its full path and watched without blocking: it runs
// until it ends by itself; a bare name or a missing file starts nothing.

#include "platform/ProgramStart.h"

#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

namespace {

// Whether the program ended within a generous bound.
bool EndsByItself(platform::WatchedProgram& program)
{
    for (int pass = 0; pass < 2000 && program.IsRunning(); ++pass)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !program.IsRunning();
}

TEST(WatchedProgram, RunsByItsFullPathUntilItEnds)
{
    testing_support::TempFolder folder;
    const std::string fifo = (folder.path() / "line").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    platform::WatchedProgram program;
    EXPECT_FALSE(program.IsRunning()) << "none started";
    // The shell only as the program watched: it waits for the test's line.
    ASSERT_TRUE(program.Start("/bin/sh", {"-c", "read line < \"$0\"", fifo}));
    EXPECT_TRUE(program.IsRunning());
    program.Release();
    EXPECT_FALSE(program.IsRunning()) << "released, it is watched no more";
    std::ofstream(fifo) << "end\n";

    ASSERT_TRUE(program.Start("/bin/true", {}));
    EXPECT_TRUE(EndsByItself(program));
}

TEST(WatchedProgram, ABareNameOrAMissingFileStartsNothing)
{
    platform::WatchedProgram program;
    for (const char* path : {"true", "", "bin/true", "/nonexistent/editor"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(program.Start(path, {}));
        EXPECT_FALSE(program.IsRunning());
    }
}

// The program ignores SIGPIPE (a write to a display that has gone must reach
// Xlib's report); what it starts gets the default back.
TEST(WatchedProgram, StartsWithThePipeSignalAtItsDefault)
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before = {};
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &before), 0);
    testing_support::TempFolder folder;
    const std::string status = (folder.path() / "status").string();
    platform::WatchedProgram program;
    ASSERT_TRUE(program.Start("/bin/sh", {"-c", "grep SigIgn /proc/self/status > \"$0\"", status}));
    EXPECT_TRUE(EndsByItself(program));
    sigaction(SIGPIPE, &before, nullptr);
    std::string word, mask;
    std::ifstream(status) >> word >> mask;
    ASSERT_EQ(word, "SigIgn:");
    const unsigned long long ignored = std::stoull(mask, nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << mask;
}

} // namespace
