#pragma once
// The crash reporter of the process: on a fatal signal it writes a crash log
// with a stack trace, tells the user and lets the signal end the process, so
// that the exit status shows it. Everything that can fail (paths, texts, the
// file's header, the message helper's arguments) is prepared at install; the
// signal path only opens a file, writes and re-raises, on a stack of its own.

#include <cstdint>
#include <string>

namespace platform {

// A call of a pure virtual function ends the process at once.
void installPureCallHandler();

// Crash log kinds: the stack trace alone, or with the process's memory map.
inline constexpr uint32_t kCrashLogMini = 1;
inline constexpr uint32_t kCrashLogFull = 2;

struct CrashReport {
    // Kinds to write, a set of the values above.
    uint32_t kinds = kCrashLogMini;
    std::string miniLogPath;
    std::string fullLogPath;
    // Written at the top of every log.
    std::string header;
    std::string caption;
    std::string message;
    // Shows caption and message (its two arguments) in a process of its own;
    // empty: the message goes to standard error.
    std::string messageHelper;
};

// Not installed, installed, a crash being reported.
inline constexpr int32_t kCrashReporterOff = 0;
inline constexpr int32_t kCrashReporterOn = 1;
inline constexpr int32_t kCrashReporterReporting = 2;

// Only the first call after a removal does anything; false when it was
// installed already.
bool installCrashReporter(const CrashReport& report);
// The previous state; the signal handlers stay but pass every signal on.
int32_t removeCrashReporter();
bool isCrashReporterInstalled();

// The log of the calling thread's stack (what the handler writes) into a new
// file at `path`; false for another kind or when the file cannot be written.
// Async-signal-safe once a reporter was installed.
bool writeCrashLog(const char* path, uint32_t kind, int signal, const void* faultAddress);

} // namespace platform
