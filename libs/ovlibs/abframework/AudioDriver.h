#pragma once
// The audio form of the driver list: its devices are audio devices, each a
// list item found by an id of the driver's kind, and each an event target
// through which the device posts work from driver threads to the UI thread.

#include "abframework/AudioDevice.h"
#include "abframework/AudioEngine.h"
#include "abframework/BaseDriver.h"
#include "uia/AsyncEventTarget.h"

#include <mutex>

namespace OV::HAF {

template <class Id>
class AudioDeviceOS : public AudioDevice, public DeviceListItem<AudioDevice, Id>, public UIA::AsyncEventTarget {
public:
    using AudioDevice::AudioDevice;
    AudioDevice* getDevice() override { return this; }
};

template <class Id>
class AudioDriver : public BaseDriverList<AudioDevice, Id> {
public:
    using BaseDriverList<AudioDevice, Id>::BaseDriverList;

    // Each device is announced as removed before it is deleted.
    void releaseDevices() override
    {
        std::lock_guard guard(this->mutex_);
        while (!this->items_.empty()) {
            AudioDevice* device = this->items_.front()->getDevice();
            this->engine_->audioDeviceRemoved(device);
            this->items_.pop_front();
            delete device;
        }
    }

protected:
    // Lists a new device and tells the engine while the list is locked; the
    // driver owns it from here on.
    void addDevice(AudioDeviceOS<Id>* device)
    {
        std::lock_guard guard(this->mutex_);
        this->items_.push_back(device);
        this->engine_->audioDeviceAdded(device);
    }
};

} // namespace OV::HAF
