#pragma once
// The crash reporter of the process: installed once, marked removed at exit.

#include <string>

namespace platform {

// A call of a pure virtual function ends the process at once.
void installPureCallHandler();
// Once per process; false when it was installed already.
bool installCrashReporter(const std::string& productName);
// Clears the installed mark only.
void markCrashReporterRemoved();
bool isCrashReporterInstalled();

} // namespace platform
