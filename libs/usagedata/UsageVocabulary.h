#pragma once
// The words of usage events: event and property names and fixed values, one
// header for the program's usage data and its tracking client. Compared byte
// for byte; constant from before the main routine, never written.

#include <array>

namespace ov::zelk::vocabulary {

// Every event is {"event": name, "properties": {...}}.
inline constexpr const char* kEvent = "event";
inline constexpr const char* kProperties = "properties";
inline constexpr const char* kDistinctId = "distinct_id";
inline constexpr const char* kToken = "token";
inline constexpr const char* kTime = "time";
inline constexpr const char* kCreateAlias = "$create_alias";
inline constexpr const char* kAlias = "alias";
inline constexpr const char* kApplicationStart = "Application start";
inline constexpr const char* kAbnormalTermination = "Abnormal termination";
inline constexpr const char* kApplicationEnd = "Application end";
inline constexpr const char* kOptOut = "Opt out";
inline constexpr const char* kSessionId = "Session ID";
inline constexpr const char* kTimeSinceAppStart = "Time since app start (seconds)";
inline constexpr const char* kWasCached = "Was cached";
inline constexpr const char* kHashing = "Hashing";
// The settings area every program of the maker shares.
inline constexpr const char* kSharedArea = "Shared";
inline constexpr const char* kAppFlavour = "App flavour";
inline constexpr std::array<const char*, 3> kFlavours = {"Productive", "Beta", "Test"};
inline constexpr const char* kOSNameValue = "linux";
inline constexpr const char* kAppNameValue = "Tessaro";
// The settings of the identifiers the maker's programs share.
inline constexpr const char* kMachineIdSetting = "zelk-machine-id";
inline constexpr const char* kDistinctIdSetting = "zelk-distinct-id";

// The system-information properties, in the order they are set.
inline constexpr std::array<const char*, 35> kSystemInformationKeys = {
    "time", "Hashing", "distinct_id", "Session ID", "ZELK version", "ZELK machine id", "App name",
    "App version major", "App version minor", "App version micro", "App version build", "App flavour",
    "OS name", "OS version major", "OS version minor", "OS version micro", "OS version build", "Device type",
    "Model identifier", "OS architecture", "App architecture", "CPU name", "CPU speed (MHz)", "CPU packs",
    "CPU physical cores", "CPU logical cores", "RAM size (MiB)", "GPU count", "GPU names",
    "GPU memory sizes (MiB)", "OpenGL version major", "OpenGL version minor", "Disk count", "Disk free (GiB)",
    "Disk total (GiB)"};

} // namespace ov::zelk::vocabulary
