/*
 * Reports volumes that come and go, and sound and USB devices that are added or removed, through
 * one callback on a thread of its own. The thread sleeps in a poll over a stop descriptor, the
 * mount table and a udev monitor, with a time-out that forces a fresh look at the volumes. Devices
 * are reported from udev events, volumes by comparing the mount table with the previous reading.
 * The destructor wakes the thread and joins it, so it must not run inside the callback.
 */
#include "platform/DeviceWatcher.h"

#include "platform/ThreadName.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace platform {

// Filled before the thread starts. After that the volume list belongs to the thread alone, while
// the descriptors and the monitor stay unchanged until it has been joined.
struct DeviceWatcher::Impl {
    Changed changed;
    std::string mountTablePath;
    std::chrono::milliseconds interval;
    std::vector<MountedVolume> volumes;
    int stopFd = -1;
    int mountTableFd = -1;
    struct udev* udev = nullptr;
    struct udev_monitor* monitor = nullptr;
    std::atomic<bool> stopping{false};
    std::thread thread;

    // The first reading of the table is the baseline, so volumes already mounted are not reported
    // as arrivals. It uses the mountTablePath member, which must stay declared before volumes.
    Impl(Changed changedCall, std::string path, std::chrono::milliseconds pollInterval)
        : changed(std::move(changedCall)), mountTablePath(std::move(path)), interval(pollInterval),
          volumes(mountedVolumes(mountTablePath))
    {
        stopFd = ::eventfd(0, EFD_CLOEXEC);
        mountTableFd = ::open(mountTablePath.c_str(), O_RDONLY | O_CLOEXEC);
        openMonitor();
    }

    ~Impl()
    {
        // The thread has been joined by now, so nothing still polls these.
        if (monitor != nullptr)
            udev_monitor_unref(monitor);
        if (udev != nullptr)
            udev_unref(udev);
        for (int fd : {stopFd, mountTableFd})
            if (fd >= 0)
                ::close(fd);
    }

    void openMonitor()
    {
        udev = udev_new();
        if (udev == nullptr)
            return;
        // The "udev" source delivers events after udev has processed its rules, not straight from
        // the kernel.
        monitor = udev_monitor_new_from_netlink(udev, "udev");
        // The two matches add up: an event passes if it is from either subsystem. Any failure
        // leaves monitor null, and the watcher goes on with volumes only.
        if (monitor == nullptr || udev_monitor_filter_add_match_subsystem_devtype(monitor, "sound", nullptr) < 0 ||
            udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", nullptr) < 0 ||
            udev_monitor_enable_receiving(monitor) < 0) {
            if (monitor != nullptr)
                udev_monitor_unref(monitor);
            monitor = nullptr;
        }
    }

    void run()
    {
        setCurrentThreadName("Device watch");
        for (;;) {
            // poll skips negative descriptors and leaves their revents at 0, so a missing source
            // needs no case of its own.
            pollfd fds[3] = {{stopFd, POLLIN, 0}, {mountTableFd, POLLPRI, 0}, {-1, POLLIN, 0}};
            if (monitor != nullptr)
                fds[2].fd = udev_monitor_get_fd(monitor);
            const int ready = ::poll(fds, 3, int(interval.count()));
            if (ready < 0 && errno != EINTR)
                return;
            // Looked at before the other sources, so no further change is reported once a stop is
            // seen.
            if ((fds[0].revents & POLLIN) != 0 || stopping.load())
                return;
            if ((fds[2].revents & POLLIN) != 0)
                readDevice();
            // A change of the table shows as POLLPRI, taken by this poll;
            // otherwise the time-out brings the next look.
            compareVolumes();
        }
    }

    void readDevice()
    {
        // Takes one event per wake-up; others still queued make the next poll return at once.
        struct udev_device* device = udev_monitor_receive_device(monitor);
        if (device == nullptr)
            return;
        const char* action = udev_device_get_action(device);
        const bool added = action != nullptr && std::string_view(action) == "add";
        const bool removed = action != nullptr && std::string_view(action) == "remove";
        // Other actions, such as "change", are passed over.
        if (added || removed) {
            DeviceChange change;
            change.kind = DeviceChange::Kind::kDevice;
            change.removed = removed;
            const char* subsystem = udev_device_get_subsystem(device);
            const char* path = udev_device_get_syspath(device);
            change.subsystem = subsystem != nullptr ? subsystem : "";
            change.devicePath = path != nullptr ? path : "";
            changed(change);
        }
        // The strings read above belong to the device, so it is released only after the callback
        // has returned.
        udev_device_unref(device);
    }

    void compareVolumes()
    {
        std::vector<MountedVolume> now = mountedVolumes(mountTablePath);
        // The mount point alone identifies a volume.
        const auto listed = [](const std::vector<MountedVolume>& list, const MountedVolume& volume) {
            return std::find_if(list.begin(), list.end(), [&](const MountedVolume& other) {
                       return other.mountPoint == volume.mountPoint;
                   }) != list.end();
        };
        // Removals go out before arrivals: a volume that moves from /media/a to /media/b is
        // reported as a gone, then b arrived.
        for (const MountedVolume& gone : volumes)
            if (!listed(now, gone))
                changed({DeviceChange::Kind::kVolume, true, gone, {}, {}});
        for (const MountedVolume& arrived : now)
            if (!listed(volumes, arrived))
                changed({DeviceChange::Kind::kVolume, false, arrived, {}, {}});
        // Replaced last, because both loops compare against the old list.
        volumes = std::move(now);
    }
};

DeviceWatcher::DeviceWatcher(Changed changed, std::string mountTablePath, std::chrono::milliseconds interval)
    : impl_(std::make_unique<Impl>(std::move(changed), std::move(mountTablePath), interval))
{
    // Started only once Impl is complete; the raw pointer holds because the destructor joins
    // before impl_ is freed.
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

DeviceWatcher::~DeviceWatcher()
{
    // Without the event descriptor the thread sees the flag at its next poll.
    impl_->stopping.store(true);
    // An eventfd takes an eight-byte number, and a nonzero one makes it readable, which ends the
    // poll without waiting for the time-out.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(impl_->stopFd, &one, sizeof(one));
    impl_->thread.join();
}

// Needs no lock, since monitor is set only before the thread starts.
bool DeviceWatcher::watchesDevices() const { return impl_->monitor != nullptr; }

} // namespace platform
