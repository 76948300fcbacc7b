// The output half of the MIDI driver's scan: the same matching by name and
// duplicate index as the inputs, with a name count of its own.

#include "abframework/WinMidiDriver.h"

#include "abframework/WinMidiPortOutputDevice.h"
#include "abframework/WinMidiStreamOutputDevice.h"
#include "platform/MidiOutputPorts.h"

#include <algorithm>
#include <map>

namespace OV::HAF {

void WinMidiDriver::useMidiOutputs(std::unique_ptr<platform::midi::MidiOutputs> outputs)
{
    midiOutputs_ = std::move(outputs);
}

void WinMidiDriver::enumerateOutputs()
{
    if (!midiOutputs_)
        midiOutputs_ = std::make_unique<platform::midi::SystemMidiOutputs>();
    std::vector<WinMidiOutputDevice*> found;
    std::map<std::string, int32_t> seen;
    for (const platform::midi::OutputPortInfo& port : midiOutputs_->outputPorts()) {
        const int32_t duplicate = seen[port.name]++;
        auto known = std::find_if(outputs_.begin(), outputs_.end(), [&](WinMidiOutputDevice* device) {
            return device->getPortName() == port.name && device->getDuplicateIndex() == duplicate;
        });
        if (known != outputs_.end()) {
            (*known)->moveTo(port.index, port.systemName);
            found.push_back(*known);
            outputs_.erase(known);
            continue;
        }
        WinMidiOutputDevice* device =
            usePortOutput ? static_cast<WinMidiOutputDevice*>(new WinMidiPortOutputDevice(
                                this, *midiOutputs_, port.index, port.name, duplicate, port.systemName))
                          : new WinMidiStreamOutputDevice(this, *midiOutputs_, port.index, port.name, duplicate,
                                                          port.systemName);
        found.push_back(device);
        addListedDevice(device);
    }
    for (WinMidiOutputDevice* gone : outputs_)
        removeListedDevice(gone);
    outputs_ = std::move(found);
}

} // namespace OV::HAF
