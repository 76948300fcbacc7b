#include "platform/CrashReporter.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<bool> gCrashReporterInstalled{false};
}

// Nothing to install: the C++ runtime already aborts on a pure virtual call.
void installPureCallHandler() {}

// Only the mark: no crash log or minidump writer exists yet.
bool installCrashReporter(const std::string&) { return !gCrashReporterInstalled.exchange(true); }

void markCrashReporterRemoved() { gCrashReporterInstalled.store(false); }

bool isCrashReporterInstalled() { return gCrashReporterInstalled.load(); }

} // namespace platform
