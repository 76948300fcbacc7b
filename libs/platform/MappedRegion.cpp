#include "platform/MappedRegion.h"

#include <cinttypes>
#include <cstdio>

namespace platform {

bool findMappedRegion(const void* address, MappedRegion& region)
{
    if (address == nullptr)
        return false;
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr)
        return false;
    const uintptr_t target = reinterpret_cast<uintptr_t>(address);
    bool found = false;
    char line[512];
    while (!found && std::fgets(line, sizeof line, maps) != nullptr) {
        uintmax_t begin = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(line, "%jx-%jx %4s", &begin, &end, perms) != 3)
            continue;
        if (target < begin || target >= end)
            continue;
        region.begin = static_cast<uintptr_t>(begin);
        region.end = static_cast<uintptr_t>(end);
        region.readable = perms[0] == 'r';
        region.writable = perms[1] == 'w';
        region.executable = perms[2] == 'x';
        found = true;
    }
    std::fclose(maps);
    return found;
}

} // namespace platform
