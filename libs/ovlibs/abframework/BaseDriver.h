#pragma once
// A driver stands for one audio or MIDI API and lists its devices. Each
// device sits in its driver's list through a list item; the list is guarded
// by the driver's recursive mutex, held while the engine is told of devices
// that come and go.

#include <list>
#include <mutex>
#include <string>

namespace OV::HAF {

class AudioEngine;

class BaseDriver {
public:
    explicit BaseDriver(AudioEngine* engine) : engine_(engine) {}
    BaseDriver(const BaseDriver&) = delete;
    BaseDriver& operator=(const BaseDriver&) = delete;
    virtual ~BaseDriver() = default;

    virtual std::string getName() = 0;
    virtual bool scanDevices() { return true; }
    virtual void releaseDevices() {}

    AudioEngine* getEngine() const { return engine_; }

protected:
    AudioEngine* engine_;
};

template <class Device, class Id>
class DeviceListItem {
public:
    virtual ~DeviceListItem() = default;
    virtual bool matchesId(const Id& id) = 0;
    virtual Device* getDevice() = 0;
};

// The list and its mutex; releaseDevices (per device kind, in the
// driver's own file) tells the engine of each removal and deletes the device.
template <class Device, class Id>
class BaseDriverList : public BaseDriver {
public:
    using Item = DeviceListItem<Device, Id>;
    using BaseDriver::BaseDriver;

    std::recursive_mutex& getMutex() { return mutex_; }
    // The device whose item matches `id`, or null; under the mutex.
    Device* findDevice(const Id& id)
    {
        std::lock_guard guard(mutex_);
        for (Item* item : items_)
            if (item->matchesId(id)) return item->getDevice();
        return nullptr;
    }

protected:
    std::recursive_mutex mutex_;
    std::list<Item*> items_;
};

} // namespace OV::HAF
