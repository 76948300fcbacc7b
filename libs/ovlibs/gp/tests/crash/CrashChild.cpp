// A program that crashes on purpose, for the crash handler's tests. Its first
// argument says how:
//   null <kinds>      installs the handler for "Tessaro" and reads through a null pointer
//   second <kinds>    the same, with the small log a pipe the test reads: a second
//                     thread crashes while the first one reports, and prints
//                     "reporter <tid>" and "second <tid>" on standard output first
//   fullfails         both kinds, with a folder in the way of the full log

#include "gp/CrashHandler.h"

#include "platform/ThreadPriority.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// The sanitizer's null check would end the program before the fault does.
__attribute__((no_sanitize("undefined"))) int readThroughNull()
{
    volatile int* volatile nowhere = nullptr;
    return *nowhere;
}

int crashWithSecondThread(uint32_t kinds)
{
    platform::CrashReport report = OV::GP::prepareCrashReport("Tessaro", {}, kinds);
    if (::mkfifo(report.miniLogPath.c_str(), 0600) != 0)
        return 3;
    platform::installCrashReporter(report);
    std::printf("reporter %d\n", platform::currentKernelThreadId());
    std::fflush(stdout);
    std::thread second([] {
        // The first thread's crash is being reported once the handler is no longer "on".
        while (platform::isCrashReporterInstalled())
            std::this_thread::yield();
        std::printf("second %d\n", platform::currentKernelThreadId());
        std::fflush(stdout);
        readThroughNull();
    });
    second.detach();
    return readThroughNull();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];
    const uint32_t kinds = argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : OV::GP::kMiniDump;
    if (mode == "null") {
        OV::GP::installCrashHandler("Tessaro", kinds);
        return readThroughNull();
    }
    if (mode == "second")
        return crashWithSecondThread(kinds);
    if (mode == "fullfails") {
        platform::CrashReport report = OV::GP::prepareCrashReport("Tessaro", {}, kinds);
        std::filesystem::create_directory(report.fullLogPath);
        platform::installCrashReporter(report);
        return readThroughNull();
    }
    return 2;
}
