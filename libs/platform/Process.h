#pragma once
// Ending the process and stopping threads for good, for the last-resort error path.

#include <string>

namespace platform {

// The file of the running program; empty when the system does not say.
std::string runningProgramPath();

// Flushes and closes every C stream, then ends the process at once with `code`
// (no static destructors, no atexit handlers: the process state may be broken).
[[noreturn]] void closeStreamsAndExit(int code);

// Blocks the calling thread until the process ends.
[[noreturn]] void parkThreadForever();

// Threads currently stopped in parkThreadForever (lets tests wait for one deterministically).
int parkedThreadCount();

} // namespace platform
