#pragma once
// What the command line asks for: a file to open, or register, unregister,
// print and print-to requests (switches start with "-" or "/").

#include <cstdint>
#include <string>
#include <string_view>

namespace OV::UIA::CLI {

class CommandLineInfo {
public:
    enum ShellCommand : int32_t {
        kRegister = 0x1,
        kUnregister = 0x2,
        kNothingRequested = 0x4,
        kOpenFile = 0x8,
        kPrint = 0x10,
        kPrintTo = 0x20,
    };

    virtual ~CommandLineInfo() = default;

    // One argument, its switch mark removed. False when a plain argument has
    // no place (after register or unregister, or a fourth after "pt").
    virtual bool parseParam(std::string_view text, bool isSwitch, bool isLast);

    int32_t shellCommand = kNothingRequested;
    int32_t currentSwitch = 0;
    std::string fileName; // absolute
    std::string printerName;
    std::string driverName;
    std::string portName;
};

// Every argument after the program's name, in order.
void parseCommandLine(CommandLineInfo& info, int argc, const char* const* argv);

} // namespace OV::UIA::CLI
