#pragma once
// Devices and volumes that come and go. The library's watchers (the mount
// table and udev, the MIDI ports) hear of them on threads of their own and
// queue a broadcast; the broadcasts reach the listeners on the UI thread,
// through the poster the windowing layer installs there. The listener list
// has its own recursive lock, held while a broadcast is delivered, so that a
// listener may add or remove listeners, itself included, from its callback.

#include <cstdint>
#include <functional>
#include <string>

namespace OV::GP {

// A device interface that arrived or left: a sound or USB device.
struct DeviceInterfaceRecord {
    std::string subsystem;
    std::string devicePath;
};

class DeviceNotificationListener {
public:
    virtual ~DeviceNotificationListener() = default;
    virtual void onDeviceChange(bool removed) {}
    virtual void onDeviceInterfaceChange(bool removed, const DeviceInterfaceRecord& record) {}
    virtual void onVolumeChange(bool removed, const std::string& mountPoint) {}
};

struct DeviceBroadcast {
    enum class Type { kVolume, kDeviceInterface, kOther };
    Type type = Type::kOther;
    bool removed = false;
    std::string mountPoint;         // kVolume
    DeviceInterfaceRecord record;   // kDeviceInterface
};

// Start-up: the watchers begin to queue broadcasts. False when they cannot be
// started; true at once when they run already.
bool startDeviceNotifications();
// Shut-down: the watchers stop; broadcasts not yet delivered are dropped.
void stopDeviceNotifications();
bool deviceNotificationsStarted();

// Any thread. A listener is remembered whether or not the watchers run.
void addDeviceNotificationListener(DeviceNotificationListener* listener);
// Removes the first registration of the listener; once this returns (off the
// delivering thread) the listener is not called any more.
void removeDeviceNotificationListener(DeviceNotificationListener* listener);

// Any thread: queues a broadcast for the UI thread. The watchers post here;
// so do the drivers that see devices the watchers do not (the Jack server's
// ports, say).
void postDeviceBroadcast(DeviceBroadcast broadcast);
void notifyDeviceChange(bool removed);

// Runs `job` on the UI thread later; installed by the windowing layer while
// its job queue exists (empty: none). Broadcasts posted without a poster wait
// for the next one.
using UiThreadPoster = std::function<void(std::function<void()> job)>;
void setDeviceNotificationPoster(UiThreadPoster poster);

// The UI thread: delivers the queued broadcasts, oldest first.
void deliverDeviceBroadcasts();
// Delivers one broadcast to the listeners in registration order (the walk
// of deliverDeviceBroadcasts).
void dispatchDeviceBroadcast(const DeviceBroadcast& broadcast);

} // namespace OV::GP
