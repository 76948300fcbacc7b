#pragma once
// The programs running on the machine, by the file name of their executable
// (the whole name: the kernel's short command name cuts it at 15 characters).

#include <string>
#include <vector>

namespace platform {

struct ProcessNameList {
    std::vector<std::string> names;
    std::string error;  // the list could not be read at all
};

// Processes whose executable cannot be read (ended meanwhile, kernel threads) are left out. Any thread.
ProcessNameList listProcessExecutableNames();

} // namespace platform
