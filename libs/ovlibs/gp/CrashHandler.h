#pragma once
// The process's crash handler: when the program dies of a fatal signal, a
// crash log goes into the product's "Crashlogs" folder in the user's documents
// and the user is told where it is. Paths and texts are made at install, so
// that the crash itself only writes a file.

#include "platform/CrashReporter.h"

#include <boost/date_time/posix_time/ptime.hpp>

#include <cstdint>
#include <string>

namespace OV::GP {

// Crash log kinds, a set: the small log and the full one (with the memory map).
inline constexpr uint32_t kMiniDump = platform::kCrashLogMini;
inline constexpr uint32_t kFullDump = platform::kCrashLogFull;

// The program that shows the crash message (caption and message as its two
// arguments) in a process of its own, used while a display is there; empty
// (the default) or not executable: the message goes to standard error.
void setCrashMessageProgram(const std::string& program);

// Only the first call after an uninstall prepares and installs; always true.
// Raises std::filesystem::filesystem_error when the crash folder cannot be
// made, std::runtime_error when the local time is unknown.
bool installCrashHandler(const std::string& productName, uint32_t kinds);
// The previous state (platform::kCrashReporterOff, On or Reporting).
int32_t uninstallCrashHandler();

// The report a crash writes: "<date time> - <product> (<version>)-mini.ovcrash"
// (no parentheses without a version) in Documents/<maker>/<product>/Crashlogs,
// which it creates; the characters \ / : * ? " < > | of the name become '_'.
platform::CrashReport prepareCrashReport(const std::string& productName, const std::string& version, uint32_t kinds);

// The user's short date, a blank and the time in 24-hour form; empty for a
// special time.
std::string formatLocalDateTime(const boost::posix_time::ptime& localTime);

// A crash log of the calling thread's stack into `path`, replacing the file:
// kind 1 the small log, 2 the full one; any other kind writes nothing. False
// when nothing was written.
bool writeMiniDump(const std::u16string& path, int32_t kind, int signal = 0, const void* faultAddress = nullptr);

} // namespace OV::GP
