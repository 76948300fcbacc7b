#pragma once
// Ending the process and stopping threads for good, for the last-resort error path.

#include <string>

namespace platform {

// The file of the running program; empty when the system does not say.
std::string runningProgramPath();

// The process id of the caller.
int currentProcessId();
// Whether a process of that id exists (also one the caller may not signal).
bool processExists(int pid);
// The program file another process runs; empty when it has ended or the
// system does not say.
std::string programPathOfProcess(int pid);

// Flushes and closes every C stream, then ends the process at once with `code`
// (no static destructors, no atexit handlers: the process state may be broken).
[[noreturn]] void closeStreamsAndExit(int code);

// Blocks the calling thread until the process ends.
[[noreturn]] void parkThreadForever();

// Threads currently stopped in parkThreadForever (lets tests wait for one deterministically).
int parkedThreadCount();

} // namespace platform
