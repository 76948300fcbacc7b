/*
 * Turns the text of a Linux mountinfo table into a list of mount points, each with a kind of
 * volume, and measures the space on one of them. Parsing leaves out the kernel's own file systems
 * and keeps a mount point once, judging the kind by file system type first and by the disk's
 * removable flag after that. Reading from a file adds a fallback to the root, which parsing given
 * text does not. The functions that return only paths build on these two.
 */
#include "platform/MountedVolumes.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/statvfs.h>

namespace platform {
namespace {

// Mounts of these types are left out of the list. The match is exact, so a type missing here, such
// as tmpfs, is listed.
constexpr std::array<std::string_view, 21> kMountPseudoFileSystems = {
    "proc",    "sysfs",   "devtmpfs",   "devpts", "cgroup",      "cgroup2",    "securityfs",
    "pstore",  "debugfs", "tracefs",    "configfs", "fusectl",   "mqueue",     "hugetlbfs",
    "bpf",     "autofs",  "binfmt_misc", "rpc_pipefs", "nsfs",   "efivarfs",   "selinuxfs"};

// FUSE mounts are told apart by their full type: "fuse.sshfs" counts as network, plain "fuse" does
// not.
constexpr std::array<std::string_view, 16> kMountNetworkFileSystems = {
    "nfs",         "nfs4",          "cifs",       "smb3",       "smbfs",      "ncpfs",
    "afs",         "ceph",          "glusterfs",  "davfs",      "fuse.sshfs", "fuse.rclone",
    "fuse.s3fs",   "fuse.curlftpfs", "fuse.glusterfs", "fuse.smbnetfs"};

bool mountIsOctal(char c) { return c >= '0' && c <= '7'; }

// Mount points escape blanks, tabs, new lines and backslashes as octal "\040".
std::string mountUnescaped(std::string_view field)
{
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        // All three digits must be present, otherwise the backslash is kept as it stands.
        // "My\040Disk" gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
        if (field[i] == '\\' && i + 3 < field.size() && mountIsOctal(field[i + 1]) && mountIsOctal(field[i + 2]) &&
            mountIsOctal(field[i + 3])) {
            text += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

template <size_t N> bool mountListed(const std::array<std::string_view, N>& list, std::string_view type)
{
    return std::find(list.begin(), list.end(), type) != list.end();
}

// A partition has no flag of its own: the whole disk above it has.
bool blockDeviceRemovable(const std::string& blockFolder, const std::string& device)
{
    // Only a major:minor pair such as "8:1" can name an entry; a slash would make the path lead
    // elsewhere.
    if (device.find('/') != std::string::npos || device.find(':') == std::string::npos)
        return false;
    const std::filesystem::path entry = std::filesystem::path(blockFolder) / device;
    // The ".." is left for the system to resolve: in sysfs the entry is a link to the partition's
    // folder, whose parent is the disk. Shortening the path as text would give the block folder
    // instead. The first flag that can be read decides.
    for (const std::filesystem::path& flag : {entry / "removable", entry / ".." / "removable"}) {
        std::ifstream file(flag);
        char value = 0;
        if (file.get(value))
            return value == '1';
    }
    return false;
}

int32_t mountKind(std::string_view type, const std::string& device, const std::string& blockFolder)
{
    // The type comes first, so the removable flag is not read for network or optical volumes.
    // Without a readable flag the volume counts as fixed.
    if (mountListed(kMountNetworkFileSystems, type))
        return kVolumeNetwork;
    if (type == "iso9660" || type == "udf")
        return kVolumeOptical;
    return blockDeviceRemovable(blockFolder, device) ? kVolumeRemovable : kVolumeFixed;
}

} // namespace

std::vector<MountedVolume> parseMountTable(std::string_view mountinfo, const std::string& blockFolder)
{
    std::vector<MountedVolume> volumes;
    std::istringstream lines{std::string(mountinfo)};
    for (std::string line; std::getline(lines, line);) {
        // "id parent major:minor root mount-point options [optional...] - type source super-options"
        std::istringstream fields(line);
        // Splitting at blanks works because blanks inside a mount point are escaped.
        std::vector<std::string> words{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
        // The number of optional fields varies, so the type is found from the dash. In "36 35 8:1
        // / /mnt rw shared:1 - ext4 /dev/sda1 rw" the dash is word 7, the type word 8, the mount
        // point word 4 and the device word 2.
        const auto separator = std::find(words.begin(), words.end(), "-");
        if (words.size() < 5 || separator - words.begin() < 5 || separator + 1 == words.end()) continue;
        const std::string_view type = *(separator + 1);
        if (mountListed(kMountPseudoFileSystems, type)) continue;
        std::string point = mountUnescaped(words[4]);
        const auto known = std::find_if(volumes.begin(), volumes.end(),
                                        [&](const MountedVolume& volume) { return volume.mountPoint == point; });
        // When several lines name the same mount point, the first one sets the kind.
        if (known == volumes.end()) volumes.push_back({std::move(point), mountKind(type, words[2], blockFolder)});
    }
    return volumes;
}

std::vector<MountedVolume> mountedVolumes(const std::string& mountTablePath)
{
    std::ifstream file(mountTablePath);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<MountedVolume> volumes = parseMountTable(text);
    // A table that cannot be read gives empty text and so no volumes; the root then stands in, and
    // the result has at least one entry.
    if (volumes.empty()) volumes.push_back({"/", kVolumeFixed});
    return volumes;
}

std::vector<std::string> FileSystemMountPoints(std::string_view mountinfo)
{
    std::vector<std::string> points;
    // No fallback here: a text without usable lines gives an empty list.
    for (MountedVolume& volume : parseMountTable(mountinfo)) points.push_back(std::move(volume.mountPoint));
    return points;
}

std::vector<std::string> FileSystemMountPoints()
{
    std::vector<std::string> points;
    // Goes through mountedVolumes(), so an unreadable table still gives "/".
    for (MountedVolume& volume : mountedVolumes()) points.push_back(std::move(volume.mountPoint));
    return points;
}

VolumeSpace volumeSpace(const std::string& mountPoint)
{
    struct statvfs status {};
    if (::statvfs(mountPoint.c_str(), &status) != 0) return {};
    // f_bavail counts the blocks an ordinary user may still take, without those reserved for root.
    // Both counts are in units of f_frsize and are widened before multiplying, so large disks do
    // not overflow: 1000 blocks of 4096 are 4096000 bytes.
    return {uint64_t(status.f_bavail) * status.f_frsize, uint64_t(status.f_blocks) * status.f_frsize};
}

} // namespace platform
