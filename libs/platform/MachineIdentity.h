#pragma once
// What the firmware tells about the machine: the DMI fields the kernel shows
// as one small file each. Virtual machines and containers often have none.

#include <string>

namespace platform {

inline constexpr const char* kDmiFolder = "/sys/class/dmi/id";

// False when the folder is missing: the machine shows no DMI fields at all.
bool hasDmiFields(const std::string& folder);

// The field's text without trailing blanks and line end; empty when the file
// is missing, unreadable (several need root) or empty. Any thread.
std::string readDmiField(const std::string& folder, const std::string& field);

} // namespace platform
