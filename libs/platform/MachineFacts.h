#pragma once
// What the kernel and the environment tell about the machine: processor
// topology and clock, memory, batteries, graphics adapters, the kernel
// version, the host name, the user's language and whether the process runs
// as the super-user. Each answer is read afresh; a file that is missing or
// unreadable gives 0, false or an empty text. Any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

inline constexpr const char* kCpuFolder = "/sys/devices/system/cpu";
inline constexpr const char* kPowerSupplyFolder = "/sys/class/power_supply";
inline constexpr const char* kDrmFolder = "/sys/class/drm";

struct ProcessorTopology {
    uint32_t packages = 0;
    uint32_t cores = 0;
    uint32_t logicalProcessors = 0;
    // The first online processor's highest clock; 0 when the kernel does not tell.
    uint32_t maxClockMHz = 0;
};

// Online processors grouped by package and core. All counts 0 when the
// online list cannot be read.
ProcessorTopology readProcessorTopology(const std::string& cpuFolder = kCpuFolder);

// The processors a list such as "0-3,8,10-11" names, in its order; empty for
// a text that is not such a list.
std::vector<uint32_t> parseProcessorList(const std::string& text);

// The processors this process may run on (its affinity set), at least 1:
// a program pinned to one of them counts one, however many are online.
uint32_t usableProcessorCount();

uint64_t installedMemoryBytes();

// A power supply of type "Battery" exists.
bool hasBattery(const std::string& powerSupplyFolder = kPowerSupplyFolder);

struct GraphicsAdapter {
    // The driver and the PCI vendor and device ids, "amdgpu (1002:73bf)".
    std::string name;
    // Dedicated video memory where the driver tells it, else 0.
    uint64_t videoMemoryBytes = 0;
};

// One entry per DRM card, in the order of their numbers.
std::vector<GraphicsAdapter> graphicsAdapters(const std::string& drmFolder = kDrmFolder);

struct KernelVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
};

KernelVersion kernelVersion();
// Empty when it cannot be read.
std::string hostName();

// The language part of the user's locale for messages (LC_ALL, LC_MESSAGES,
// LANG) and for formats (LC_ALL, LC_CTYPE, LANG): "de" of "de_AT.UTF-8";
// "en" for the C and POSIX locales and when none is set.
std::string messagesLanguage();
std::string formatsLanguage();

// The effective user is the super-user.
bool runsElevated();

} // namespace platform
