/*
 * Checks how the kernel's mount table becomes a list of volumes and how changes to it are
 * reported. Parsing is tested on made-up tables, with a temporary folder in place of
 * /sys/dev/block so that disks can be fixed or removable at will. Other tests read the real system
 * and ask for no more than any Linux machine should offer, such as a root with some space. The
 * watcher runs on a table file that the test replaces, and its reports are collected under a lock
 * because they come in while the test waits.
 */
#include "platform/DeviceWatcher.h"
#include "platform/MountedVolumes.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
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
    // The proc, sysfs, cgroup2, devtmpfs, devpts and binfmt_misc lines go, while tmpfs and fuse
    // stay because they hold files. "\040" is read back as a blank, the second /home is dropped,
    // and the damaged line is skipped without ending the list.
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

// One mountinfo line for a file system of `type` from `source` at `point`
// (escaped as the kernel escapes it), on block device `device`.
std::string mountLine(int id, const std::string& device, const std::string& point, const std::string& type,
                      const std::string& source)
{
    // The parser finds the type after the lone "-", since the number of optional fields before it
    // varies; here there is one, "shared:1".
    return std::to_string(id) + " 1 " + device + " / " + point + " rw,relatime shared:1 - " + type + " " + source +
           " rw\n";
}

// Block devices as /sys/dev/block shows them: whole disks with their flag,
// partitions as folders inside their disk.
class BlockDevices {
public:
    BlockDevices()
    {
        // sda is a fixed disk and sdb a removable one; the partitions below take after the disk
        // they are on.
        disk("8:0", "sda", '0');
        disk("8:16", "sdb", '1');
        partition("8:1", "sda", "sda1");
        partition("8:17", "sdb", "sdb1");
    }
    // Handed to the parser in place of /sys/dev/block.
    std::string folder() const { return folder_.file("dev/block"); }

private:
    void disk(const std::string& device, const std::string& name, char removable)
    {
        std::filesystem::create_directories(folder_.path() / "devices" / name);
        folder_.write("devices/" + name + "/removable", std::string(1, removable) + "\n");
        link(device, folder_.path() / "devices" / name);
    }
    void partition(const std::string& device, const std::string& disk, const std::string& name)
    {
        std::filesystem::create_directories(folder_.path() / "devices" / disk / name);
        // A partition gets no "removable" file of its own. The flag has to be read from the disk's
        // folder, one level above the place the link leads to.
        folder_.write("devices/" + disk + "/" + name + "/partition", "1\n");
        link(device, folder_.path() / "devices" / disk / name);
    }
    void link(const std::string& device, const std::filesystem::path& target)
    {
        std::filesystem::create_directories(folder_.path() / "dev" / "block");
        // The link is named after the device number, "8:17" for sdb1, which is the one thing a
        // mount line tells about its device.
        std::filesystem::create_directory_symlink(target, folder_.path() / "dev" / "block" / device);
    }
    testing_support::TempFolder folder_;
};

TEST(MountedVolumes, EachMountHasTheKindOfItsFileSystemOrDevice)
{
    const BlockDevices devices;
    // Longer than the 4096 bytes of Linux's PATH_MAX, so a reader with a fixed buffer of that size
    // would cut the line.
    const std::string longPoint = "/media/" + std::string(5000, 'x');
    // The kind comes from the file system type where that settles it: iso9660 and udf are optical,
    // nfs4, cifs and fuse.sshfs network. Otherwise the device decides: 8:17 leads to sdb1, whose
    // disk sdb has the flag 1, so the volume is removable, while 8:1 leads to sda with 0. Devices
    // without an entry in the folder, such as 0:54, count as fixed.
    const struct {
        std::string line;
        platform::MountedVolume volume;
    } cases[] = {
        {mountLine(20, "8:1", "/", "ext4", "/dev/sda1"), {"/", platform::kVolumeFixed}},
        {mountLine(21, "8:17", "/media/Stick", "vfat", "/dev/sdb1"), {"/media/Stick", platform::kVolumeRemovable}},
        {mountLine(22, "8:16", "/media/Whole", "exfat", "/dev/sdb"), {"/media/Whole", platform::kVolumeRemovable}},
        {mountLine(23, "11:0", "/media/cdrom", "iso9660", "/dev/sr0"), {"/media/cdrom", platform::kVolumeOptical}},
        {mountLine(24, "11:0", "/media/bluray", "udf", "/dev/sr0"), {"/media/bluray", platform::kVolumeOptical}},
        {mountLine(25, "0:50", "/net/home", "nfs4", "server:/home"), {"/net/home", platform::kVolumeNetwork}},
        {mountLine(26, "0:51", "/mnt/share", "cifs", "//server/share"), {"/mnt/share", platform::kVolumeNetwork}},
        {mountLine(27, "0:52", "/mnt/remote", "fuse.sshfs", "me@host:"), {"/mnt/remote", platform::kVolumeNetwork}},
        {mountLine(28, "0:53", "/tmp", "tmpfs", "tmpfs"), {"/tmp", platform::kVolumeFixed}},
        {mountLine(29, "0:54", "/media/My\\040Samples\\011(2)\\134x", "ext4", "/dev/sdc1"),
         {"/media/My Samples\t(2)\\x", platform::kVolumeFixed}},
        {mountLine(30, "0:55", longPoint, "xfs", "/dev/sdd1"), {longPoint, platform::kVolumeFixed}},
        // An escape cut short stays as written.
        {mountLine(31, "0:56", "/media/cut\\04", "ext4", "/dev/sde1"), {"/media/cut\\04", platform::kVolumeFixed}},
    };
    // The lines are parsed one by one and then again as a single table, which shows that the order
    // is kept and that no line affects the next.
    std::string table;
    std::vector<platform::MountedVolume> expected;
    for (const auto& c : cases) {
        EXPECT_EQ(platform::parseMountTable(c.line, devices.folder()), std::vector<platform::MountedVolume>{c.volume})
            << c.line.substr(0, 120);
        table += c.line;
        expected.push_back(c.volume);
    }
    // Pseudo file systems and lines without a mount point before the separator are left out.
    table += mountLine(40, "0:20", "/proc", "proc", "proc") + "41 1 0:21 / - sysfs sysfs rw\n";
    EXPECT_EQ(platform::parseMountTable(table, devices.folder()), expected);
}

TEST(MountedVolumes, TheRootFileSystemIsFixedWithFreeSpace)
{
    const std::vector<platform::MountedVolume> volumes = platform::mountedVolumes();
    const auto root = std::find_if(volumes.begin(), volumes.end(),
                                   [](const platform::MountedVolume& volume) { return volume.mountPoint == "/"; });
    // Must end the test on failure, since the iterator is dereferenced next.
    ASSERT_NE(root, volumes.end());
    EXPECT_EQ(root->kind, platform::kVolumeFixed);
    const platform::VolumeSpace space = platform::volumeSpace("/");
    EXPECT_GT(space.totalBytes, 0u);
    EXPECT_LE(space.freeBytes, space.totalBytes);
    // A failed query shows as zero total bytes; there is no separate error.
    EXPECT_EQ(platform::volumeSpace("/no/such/mount").totalBytes, 0u);
    // Without a readable table the root alone is listed.
    EXPECT_EQ(platform::mountedVolumes("/no/such/mountinfo"),
              (std::vector<platform::MountedVolume>{{"/", platform::kVolumeFixed}}));
}

// Changes the watcher reported, waited for one at a time.
class WatchedChanges {
public:
    // Called by the watcher while the test may be inside waitFor, hence the lock.
    void add(const platform::DeviceChange& change)
    {
        std::lock_guard lock(mutex_);
        changes_.push_back(change);
        arrived_.notify_all();
    }
    // Waits for the count; the deadline only stops a broken watcher from hanging the test.
    std::vector<platform::DeviceChange> waitFor(size_t count)
    {
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping, so a change that came in before the call is not
        // missed.
        arrived_.wait_for(lock, std::chrono::seconds(20), [&] { return changes_.size() >= count; });
        // May hold more than was asked for, which lets the caller notice surplus reports.
        return changes_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<platform::DeviceChange> changes_;
};

TEST(DeviceWatcher, MountsThatComeAndGoAreReportedWithTheirKind)
{
    testing_support::TempFolder folder;
    // Present from the start and in both later tables, so it must not be reported as a change.
    const std::string root = mountLine(20, "0:1", "/", "ext4", "/dev/root");
    folder.write("mountinfo", root);
    WatchedChanges changes;
    {
        // The table is looked at every 10 ms. The callback refers to the list of changes, which is
        // declared outside this scope and so outlives the watcher.
        platform::DeviceWatcher watcher([&](const platform::DeviceChange& change) { changes.add(change); },
                                        folder.file("mountinfo"), std::chrono::milliseconds(10));
        // Written beside and renamed over, so that the watcher never reads half a table.
        folder.write("next", root + mountLine(21, "0:60", "/net/a", "nfs", "server:/a"));
        std::filesystem::rename(folder.file("next"), folder.file("mountinfo"));
        // The mount must be reported before it is taken away again. If both replacements fell
        // between two looks at the table, the watcher would see no difference.
        ASSERT_EQ(changes.waitFor(1).size(), 1u);
        folder.write("next", root);
        std::filesystem::rename(folder.file("next"), folder.file("mountinfo"));
        changes.waitFor(2);
    }
    // Read once the watcher is gone, so that the count of two covers its whole life.
    const std::vector<platform::DeviceChange> seen = changes.waitFor(2);
    ASSERT_EQ(seen.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(seen[i].kind, platform::DeviceChange::Kind::kVolume);
        // First the arrival, then the removal. The removal still carries the mount point and kind,
        // although the line is no longer in the table.
        EXPECT_EQ(seen[i].removed, i == 1);
        EXPECT_EQ(seen[i].volume, (platform::MountedVolume{"/net/a", platform::kVolumeNetwork}));
    }
}

} // namespace
