#pragma once
// The MIDI form of the driver list: inputs and outputs of one MIDI API.

#include "abframework/AudioEngine.h"
#include "abframework/BaseDriver.h"
#include "abframework/MidiDevice.h"

#include <algorithm>

namespace OV::HAF {

template <class Id>
class MidiDriver : public BaseDriverList<MidiDevice, Id> {
public:
    using BaseDriverList<MidiDevice, Id>::BaseDriverList;

    // In list order: the engine hears of each device before it is deleted.
    void releaseDevices() override
    {
        std::lock_guard guard(this->mutex_);
        while (!this->items_.empty()) {
            MidiDevice* device = this->items_.front()->getDevice();
            this->engine_->midiDeviceRemoved(device);
            this->items_.pop_front();
            delete device;
        }
    }

protected:
    // Lists a new device and tells the engine, under the mutex.
    void addListedDevice(MidiDeviceOS<Id>* device)
    {
        std::lock_guard lock(this->mutex_);
        this->items_.push_back(device);
        this->engine_->midiDeviceAdded(device);
    }
    // A device that went: the engine is told while it is still listed, then
    // it is unlisted and deleted, under the mutex.
    void removeListedDevice(MidiDeviceOS<Id>* device)
    {
        std::lock_guard lock(this->mutex_);
        auto item = std::find(this->items_.begin(), this->items_.end(), static_cast<typename MidiDriver::Item*>(device));
        if (item != this->items_.end()) {
            this->engine_->midiDeviceRemoved(device);
            this->items_.erase(item);
        }
        delete device;
    }
};

} // namespace OV::HAF
