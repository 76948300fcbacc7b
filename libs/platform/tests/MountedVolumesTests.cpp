#include "platform/MountedVolumes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Lines as the kernel writes them: optional fields before the "-", blanks in
// a mount point escaped, the same point mounted twice, a damaged line.
TEST(MountedVolumes, FileSystemsThatHoldFilesInTheKernelsOrderEachOnce)
{
    const std::string mountinfo =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "23 22 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
        "24 22 0:22 / /sys rw,nosuid shared:7 - sysfs sysfs rw\n"
        "25 24 0:23 / /sys/fs/cgroup rw shared:9 - cgroup2 cgroup2 rw\n"
        "26 22 0:5 / /dev rw shared:2 - devtmpfs udev rw\n"
        "27 26 0:24 / /dev/pts rw shared:3 - devpts devpts rw\n"
        "28 22 8:17 / /media/Sample\\040Disk rw shared:30 master:1 - exfat /dev/sdb1 rw\n"
        "29 22 0:25 / /tmp rw shared:31 - tmpfs tmpfs rw\n"
        "30 22 8:18 / /home rw - xfs /dev/sdb2 rw\n"
        "31 22 8:18 / /home rw - xfs /dev/sdb2 rw\n"
        "32 22 0:26 / /run/user/1000/doc rw - fuse.portal portal rw\n"
        "broken line\n"
        "33 22 0:27 / /proc/sys/fs/binfmt_misc rw - binfmt_misc binfmt_misc rw\n";
    EXPECT_EQ(platform::FileSystemMountPoints(mountinfo),
              (std::vector<std::string>{"/", "/media/Sample Disk", "/tmp", "/home", "/run/user/1000/doc"}));
    EXPECT_TRUE(platform::FileSystemMountPoints("").empty());
}

TEST(MountedVolumes, ThisProcessSeesItsRootAndNoPseudoFileSystem)
{
    const std::vector<std::string> points = platform::FileSystemMountPoints();
    ASSERT_FALSE(points.empty());
    for (const std::string& point : points) {
        EXPECT_TRUE(std::filesystem::path(point).is_absolute()) << point;
        EXPECT_NE(point, "/proc");
        EXPECT_NE(point, "/sys");
    }
}

} // namespace
