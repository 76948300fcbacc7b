#pragma once
// The mount points of the file systems that hold files, as the kernel lists
// them in /proc/self/mountinfo: pseudo file systems (proc, sysfs, cgroups and
// the like) are left out.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// From the text of a mountinfo file, in its order, each mount point once.
std::vector<std::string> FileSystemMountPoints(std::string_view mountinfo);
// This process's mounts; "/" alone when the list cannot be read.
std::vector<std::string> FileSystemMountPoints();

} // namespace platform
