#pragma once
// The MIDI form of the driver list: inputs and outputs of one MIDI API.

#include "abframework/AudioEngine.h"
#include "abframework/BaseDriver.h"
#include "abframework/MidiDevice.h"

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
};

} // namespace OV::HAF
