/*
 * Ends the process, parks threads and looks up processes through Linux system calls and the /proc
 * links. The lookups report failure by an empty string or false, never by an exception.
 */
#include "platform/Process.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <stdio.h>
#include <unistd.h>

namespace platform {

namespace {
std::atomic<int> parkedThreads{0};
}

void closeStreamsAndExit(int code)
{
    std::fflush(nullptr);
    fcloseall();
    _exit(code);
}

void parkThreadForever()
{
    // Counted before blocking and never lowered, since no parked thread comes back.
    parkedThreads.fetch_add(1);
    // pause returns after a handled signal, hence the loop.
    for (;;)
        pause();
}

int parkedThreadCount()
{
    return parkedThreads.load();
}

std::string runningProgramPath()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.string();
}

} // namespace platform

#include <cerrno>
#include <csignal>
#include <string>
#include <sys/types.h>

namespace platform {

int currentProcessId() { return static_cast<int>(::getpid()); }

bool processExists(int pid)
{
    // To kill, zero and negative ids mean process groups.
    if (pid <= 0)
        return false;
    // Signal 0 delivers nothing and only checks that the target exists.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::string programPathOfProcess(int pid)
{
    if (pid <= 0)
        return {};
    std::error_code error;
    const auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    return error ? std::string() : target.string();
}

} // namespace platform
