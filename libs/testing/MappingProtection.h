#pragma once
// The protection /proc/self/maps shows for the mapping holding an address.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace testing_support {

// "rw-p", "r-xp", ...; "" when no mapping holds the address.
inline std::string mappingProtectionAt(const void* address)
{
    std::ifstream maps("/proc/self/maps");
    const auto at = reinterpret_cast<uintptr_t>(address);
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, protection;
        fields >> range >> protection;
        const uintptr_t start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
        const uintptr_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
        if (at >= start && at < end)
            return protection;
    }
    return {};
}

} // namespace testing_support
