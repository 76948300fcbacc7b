#pragma once
// A thread that watches what comes and goes on the machine: file systems
// mounted and unmounted (the mount table, polled) and sound and USB devices
// (the udev monitor, where the system runs udev). It calls back on its own
// thread, one change at a time.

#include "platform/MountedVolumes.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace platform {

struct DeviceChange {
    enum class Kind { kVolume, kDevice };
    Kind kind = Kind::kDevice;
    bool removed = false;
    MountedVolume volume;    // kVolume: the mount point and the kind it had
    std::string subsystem;   // kDevice: "sound" or "usb"
    std::string devicePath;  // kDevice: the device's path below /sys
};

class DeviceWatcher {
public:
    using Changed = std::function<void(const DeviceChange&)>;

    // The mount table is read again at least every `interval`, and at once
    // when the kernel signals a change of it. Without udev only volumes are
    // watched.
    explicit DeviceWatcher(Changed changed, std::string mountTablePath = kMountTablePath,
                           std::chrono::milliseconds interval = std::chrono::milliseconds(1000));
    // Waits for the thread; no call follows.
    ~DeviceWatcher();
    DeviceWatcher(const DeviceWatcher&) = delete;
    DeviceWatcher& operator=(const DeviceWatcher&) = delete;

    bool watchesDevices() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
