/*
 * Builds the texts and paths of a crash log while the program is still healthy and hands them to
 * the platform's crash reporter. installCrashHandler asks whether a reporter is in place and, if
 * not, passes on the result of prepareCrashReport, which picks and creates the folder, formats the
 * start time and derives names, message and header from it. The message program is copied into the
 * report at that moment, so setCrashMessageProgram has to come before the install to have an
 * effect. writeMiniDump uses none of this and writes to the path it is given.
 */
#include "gp/CrashHandler.h"

#include "gp/KnownFolders.h"
#include "gp/PathText.h"

#include <boost/date_time/posix_time/conversion.hpp>

#include <fmt/core.h>

#include <array>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <locale.h>
#include <stdexcept>
#include <time.h>

namespace OV::GP {

namespace {

constexpr const char* kCrashMessage =
    "{} has encountered a major problem and has been terminated.\n\n"
    "A crashlog file has been created at the following location:\n\n{}\n\n"
    "Please provide this crashlog to the Orvelle technical support.\n\n"
    "Thank you for your cooperation!";

// The string is built on first use, so setting it during another file's static initialisation
// still finds a constructed object.
std::string& crashMessageProgram()
{
    static std::string program;
    return program;
}

// Only with a display, and only a program that can start: the crash path cannot ask.
std::string usableMessageProgram()
{
    const char* display = std::getenv("DISPLAY");
    const std::string& program = crashMessageProgram();
    if (display == nullptr || *display == '\0' || program.empty())
        return {};
    std::error_code error;
    const auto permissions = std::filesystem::status(program, error).permissions();
    // Directories usually carry the execute bit too, so the file type is checked as well. Only the
    // owner's bit counts: a file executable for the group alone is refused.
    if (error || !std::filesystem::is_regular_file(program, error) ||
        (permissions & std::filesystem::perms::owner_exec) == std::filesystem::perms::none)
        return {};
    return program;
}

std::filesystem::path crashBaseFolder()
{
    try {
        std::filesystem::path documents(getDocumentsFolder());
        if (!documents.empty())
            return documents;
    } catch (const std::exception&) {
        // No documents folder (no home): the temporary folder takes the logs.
    }
    // Reached when the documents folder is empty as well as when asking for it throws.
    return std::filesystem::temp_directory_path() / "Orvelle";
}

// strftime in the user's date and time conventions, not the program's.
std::string formatUserTime(const char* format, const std::tm& fields)
{
    // The empty name takes the time conventions from the environment, such as LC_ALL or LANG,
    // without changing the process's global locale. A name the system doesn't know gives null,
    // hence the second try with "C".
    locale_t user = ::newlocale(LC_TIME_MASK, "", locale_t(nullptr));
    if (user == locale_t(nullptr))
        user = ::newlocale(LC_TIME_MASK, "C", locale_t(nullptr));
    std::array<char, 128> text{};
    // A text that doesn't fit the 128 bytes gives length 0 and so an empty string.
    const size_t length = user != locale_t(nullptr) ? ::strftime_l(text.data(), text.size(), format, &fields, user) : 0;
    if (user != locale_t(nullptr))
        ::freelocale(user);
    return std::string(text.data(), length);
}

} // namespace

std::string formatLocalDateTime(const boost::posix_time::ptime& localTime)
{
    // Infinities and not-a-date-time have no calendar fields, and to_tm throws on them.
    if (localTime.is_special())
        return {};
    std::tm fields = boost::posix_time::to_tm(localTime);
    std::string text = formatUserTime("%x", fields);
    const std::string time = formatUserTime("%H:%M:%S", fields);
    if (!text.empty() && !time.empty())
        text += " " + time;
    return text;
}

platform::CrashReport prepareCrashReport(const std::string& productName, const std::string& version, uint32_t kinds)
{
    platform::CrashReport report;
    report.kinds = kinds;
    report.caption = productName;
    const std::filesystem::path folder =
        crashBaseFolder() / std::filesystem::path(utf8ToWidePath(productName)) / "Crashlogs";
    std::filesystem::create_directories(folder);

    // This is the time of the install, not of the crash, so names and the "Started" line are fixed
    // here.
    const std::time_t now = std::time(nullptr);
    std::tm fields{};
    if (::localtime_r(&now, &fields) == nullptr)
        throw std::runtime_error("could not convert calendar time to local time");
    const std::string dateTime = formatLocalDateTime(boost::posix_time::ptime_from_tm(fields));
    std::string baseName = version.empty() ? fmt::format("{} - {}", dateTime, productName)
                                           : fmt::format("{} - {} ({})", dateTime, productName, version);
    // The '/' and ':' of date and time would otherwise end up in the file name, the '/' as a
    // folder separator: 14:05:07 becomes 14_05_07. The log's header keeps the unchanged text.
    for (char& c : baseName)
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
            c = '_';
    report.fullLogPath = (folder / std::filesystem::path(utf8ToWidePath(baseName + "-full.ovcrash"))).string();
    report.miniLogPath = (folder / std::filesystem::path(utf8ToWidePath(baseName + "-mini.ovcrash"))).string();
    report.messageHelper = usableMessageProgram();
    // Both paths are filled whatever the kinds, but the message names just one: the full log if it
    // is the sole kind, the small one when both bits are set.
    report.message = fmt::format(kCrashMessage, productName, kinds == kFullDump ? report.fullLogPath : report.miniLogPath);
    report.header = version.empty() ? fmt::format("{} crash log\nStarted: {}\n\n", productName, dateTime)
                                    : fmt::format("{} {} crash log\nStarted: {}\n\n", productName, version, dateTime);
    return report;
}

void setCrashMessageProgram(const std::string& program) { crashMessageProgram() = program; }

bool installCrashHandler(const std::string& productName, uint32_t kinds)
{
    // No version is passed, so these names carry no parentheses.
    if (!platform::isCrashReporterInstalled())
        platform::installCrashReporter(prepareCrashReport(productName, {}, kinds));
    return true;
}

int32_t uninstallCrashHandler() { return platform::removeCrashReporter(); }

bool writeMiniDump(const std::u16string& path, int32_t kind, int signal, const void* faultAddress)
{
    // Unlike the set taken at install, this is a single kind: both bits together are refused.
    if (kind != int32_t(kMiniDump) && kind != int32_t(kFullDump))
        return false;
    return platform::writeCrashLog(widePathToUtf8(path).c_str(), uint32_t(kind), signal, faultAddress);
}

} // namespace OV::GP
