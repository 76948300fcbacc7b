#include "gp/FatalError.h"

#include "gp/MessageBox.h"
#include "platform/Process.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace OV::GP {

namespace {

constexpr size_t kReportSize = 1024;

// How many fatal reports this process may still show.
std::atomic<int32_t> reportAllowance{1};

// Null for a text too long for the report or not plain ASCII.
const char* usableText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    for (size_t i = 0; text[i] != 0; ++i)
        if (i >= kReportSize - 1 || static_cast<unsigned char>(text[i]) >= 0x80)
            return nullptr;
    return text;
}

} // namespace

void reportFatalError(const char* file, uint32_t line, const char* message)
{
    file = usableText(file);
    message = usableText(message);

    if (reportAllowance.fetch_sub(1) <= 0) {
        // Another report is on its way to end the process: never return to the failed check.
        reportAllowance.fetch_add(1);
        platform::parkThreadForever();
    }

    char report[kReportSize];
    const char* path = file != nullptr ? file : "(unknown file)";
    const int written = message != nullptr
                            ? std::snprintf(report, sizeof report, "Error %s:%u\n\n%s", path, line, message)
                            : std::snprintf(report, sizeof report, "Error %s:%u", path, line);
    const size_t length = written < 0 ? 0 : std::min(static_cast<size_t>(written), kReportSize - 1);
    try {
        showMessageBox(report, length, kButtonsOK, kNoDefaultButton, kIconNone, nullptr);
    } catch (...) {
        // The report is the last resort; a failing box must not keep the process alive.
    }
    platform::closeStreamsAndExit(1);
}

} // namespace OV::GP
