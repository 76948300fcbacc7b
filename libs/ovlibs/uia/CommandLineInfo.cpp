#include "uia/CommandLineInfo.h"

#include <filesystem>

namespace OV::UIA::CLI {

namespace command_line_info {

// The long form of a path on this system is its absolute form; an argument
// that is no path stays as it is.
std::string longPath(std::string_view text)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(text), error);
    return error ? std::string(text) : absolute.lexically_normal().string();
}

} // namespace command_line_info

bool CommandLineInfo::parseParam(std::string_view text, bool isSwitch, bool isLast)
{
    if (isSwitch) {
        currentSwitch = 0;
        if (text == "register" || text == "regserver")
            currentSwitch = kRegister;
        else if (text == "unregister" || text == "unregserver")
            currentSwitch = kUnregister;
        else if (text == "p")
            currentSwitch = kPrint;
        else if (text == "pt")
            currentSwitch = kPrintTo;
        shellCommand |= currentSwitch;
    } else {
        switch (currentSwitch) {
        case 0:
        case kNothingRequested:
        case kOpenFile:
        case kPrint: fileName = command_line_info::longPath(text); break;
        case kPrintTo: {
            std::string* const names[] = {&printerName, &driverName, &portName};
            std::string* free = nullptr;
            for (std::string* name : names)
                if (free == nullptr && name->empty())
                    free = name;
            if (free == nullptr)
                return false;
            *free = command_line_info::longPath(text);
            break;
        }
        default: return false;
        }
    }
    if (isLast && shellCommand == kNothingRequested)
        shellCommand = fileName.empty() ? 0 : kOpenFile;
    return true;
}

void parseCommandLine(CommandLineInfo& info, int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view text = argv[i] != nullptr ? argv[i] : "";
        // A "/" before a word without further slashes marks a switch; before a
        // path it is the path's root.
        const bool isSwitch = !text.empty() &&
                              (text.front() == '-' || (text.front() == '/' && text.find('/', 1) == text.npos));
        if (isSwitch)
            text.remove_prefix(1);
        info.parseParam(text, isSwitch, i + 1 == argc);
    }
}

} // namespace OV::UIA::CLI
