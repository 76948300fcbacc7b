#pragma once
// The mount points of the file systems that hold files, as the kernel lists
// them in /proc/self/mountinfo: pseudo file systems (proc, sysfs, cgroups and
// the like) are left out. Each carries what kind of volume it is.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr const char* kMountTablePath = "/proc/self/mountinfo";
inline constexpr const char* kBlockDeviceFolder = "/sys/dev/block";

enum VolumeKind : int32_t {
    kVolumeUnknown = 0,
    kVolumeFixed = 1,
    kVolumeOptical = 2,
    kVolumeFloppy = 4,
    kVolumeRemovable = 8,
    kVolumeNetwork = 16,
};

struct MountedVolume {
    std::string mountPoint;
    int32_t kind = kVolumeFixed;
    bool operator==(const MountedVolume& other) const = default;
};

// From the text of a mountinfo file, in its order, each mount point once. A
// block device counts as removable when its "removable" flag (that of the
// whole disk for a partition) below `blockFolder` is 1.
std::vector<MountedVolume> parseMountTable(std::string_view mountinfo,
                                           const std::string& blockFolder = kBlockDeviceFolder);
// This process's mounts; "/" alone (fixed) when the list cannot be read.
std::vector<MountedVolume> mountedVolumes(const std::string& mountTablePath = kMountTablePath);

std::vector<std::string> FileSystemMountPoints(std::string_view mountinfo);
std::vector<std::string> FileSystemMountPoints();

struct VolumeSpace {
    uint64_t freeBytes = 0;  // available to this user
    uint64_t totalBytes = 0;
};

// Both 0 when the file system cannot be asked.
VolumeSpace volumeSpace(const std::string& mountPoint);

} // namespace platform
