#pragma once
// The system's memory figures for the status bar's diagnostic line: the load
// and the physical, swap-backed and address-space totals and what is free of
// them, from sysinfo, /proc/meminfo and /proc/self/status.

#include <cstdint>
#include <string>

namespace platform {

struct MemoryStatus {
    uint32_t loadPercent = 0;         // of physical memory in use
    uint64_t totalPhysical = 0;       // bytes
    uint64_t availablePhysical = 0;   // MemAvailable, else free and buffers
    uint64_t totalPageFile = 0;       // physical and swap
    uint64_t availablePageFile = 0;
    uint64_t totalVirtual = 0;        // the process's user address space
    uint64_t availableVirtual = 0;    // less what it maps
    uint64_t availableExtendedVirtual = 0;
};

// False when the figures cannot be read.
bool readMemoryStatus(MemoryStatus& status);

// The kB value of `key` ("MemAvailable") in text of the /proc/meminfo form;
// -1 when it is missing.
int64_t findMeminfoKilobytes(const std::string& text, const char* key);

} // namespace platform
