#include "platform/MemoryStatus.h"

#include <sys/sysinfo.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

std::string memoryStatusFile(const char* path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// 47 bits of user address space on x86-64 and arm64 Linux.
constexpr uint64_t kUserAddressSpace = uint64_t(1) << 47;

} // namespace

int64_t findMeminfoKilobytes(const std::string& text, const char* key)
{
    const size_t length = std::strlen(key);
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.size() > length && line.compare(0, length, key) == 0 && line[length] == ':') {
            char* after = nullptr;
            const long long value = std::strtoll(line.c_str() + length + 1, &after, 10);
            return after != line.c_str() + length + 1 && value >= 0 ? int64_t(value) : -1;
        }
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return -1;
}

bool readMemoryStatus(MemoryStatus& status)
{
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return false;
    const uint64_t unit = info.mem_unit != 0 ? info.mem_unit : 1;
    status = MemoryStatus{};
    status.totalPhysical = uint64_t(info.totalram) * unit;
    const int64_t available = findMeminfoKilobytes(memoryStatusFile("/proc/meminfo"), "MemAvailable");
    status.availablePhysical =
        available >= 0 ? uint64_t(available) * 1024 : (uint64_t(info.freeram) + uint64_t(info.bufferram)) * unit;
    if (status.availablePhysical > status.totalPhysical) status.availablePhysical = status.totalPhysical;
    status.loadPercent = status.totalPhysical > 0
                             ? uint32_t((status.totalPhysical - status.availablePhysical) * 100 / status.totalPhysical)
                             : 0;
    status.totalPageFile = status.totalPhysical + uint64_t(info.totalswap) * unit;
    status.availablePageFile = status.availablePhysical + uint64_t(info.freeswap) * unit;
    status.totalVirtual = kUserAddressSpace;
    const int64_t mapped = findMeminfoKilobytes(memoryStatusFile("/proc/self/status"), "VmSize");
    const uint64_t used = mapped >= 0 ? uint64_t(mapped) * 1024 : 0;
    status.availableVirtual = used < kUserAddressSpace ? kUserAddressSpace - used : 0;
    return true;
}

} // namespace platform
