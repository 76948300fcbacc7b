#pragma once
// Devices that come and go. Listeners hear it from the process-wide
// dispatcher, which today watches the system's MIDI ports; it runs while any
// listener is registered and calls the listeners on its own thread, under
// its mutex.

namespace OV::GP {

class DeviceNotificationListener {
public:
    virtual ~DeviceNotificationListener() = default;
    virtual void onDeviceChange(bool removed) {}
    // Not sent by the port watcher; kept for listeners of device interfaces
    // and volumes.
    virtual void onDeviceInterfaceChange(bool removed, const void* broadcast) {}
    virtual void onVolumeChange(bool removed, char driveLetter) {}
};

void addDeviceNotificationListener(DeviceNotificationListener* listener);
// Removes the first registration of the listener; once this returns the
// listener is not called any more.
void removeDeviceNotificationListener(DeviceNotificationListener* listener);
// Any thread: devices came (removed false) or went somewhere the port
// watcher does not see (the Jack server's ports, say).
void notifyDeviceChange(bool removed);

} // namespace OV::GP
