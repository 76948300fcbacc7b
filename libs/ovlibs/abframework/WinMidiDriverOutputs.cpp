// The output half of the MIDI driver's scan: the same matching by name and
// duplicate index as the inputs, with a name count of its own, over the
// ALSA sequencer's outputs and then the Jack client's.

#include "abframework/WinMidiDriver.h"

#include "abframework/JackMidiOutputDevice.h"
#include "abframework/JackMidiPorts.h"
#include "abframework/WinMidiPortOutputDevice.h"
#include "abframework/WinMidiStreamOutputDevice.h"
#include "platform/MidiOutputPorts.h"

#include <algorithm>
#include <map>

namespace OV::HAF {

// Output devices keep using the object they were created with, so it must not be replaced once a
// scan has made some. Passing null leaves the choice to enumerateOutputs, which then makes the
// system's own.
void WinMidiDriver::useMidiOutputs(std::unique_ptr<platform::midi::MidiOutputs> outputs)
{
    midiOutputs_ = std::move(outputs);
}

// Flattens the ports of both systems into one list, then sorts them into known, new and gone
// devices by emptying outputs_ as matches are found.
void WinMidiDriver::enumerateOutputs()
{
    if (!midiOutputs_)
        midiOutputs_ = std::make_unique<platform::midi::SystemMidiOutputs>();
    struct Listed {
        bool jack;
        platform::midi::OutputPortInfo port;
    };
    std::vector<Listed> listed;
    for (platform::midi::OutputPortInfo& port : midiOutputs_->outputPorts())
        listed.push_back({false, std::move(port)});
    // With Jack unreachable none of its ports are listed, so its devices find no match and are
    // removed at the end.
    if (jack_ != nullptr && jack_->isAvailable()) {
        const std::vector<MidiPortInfo> ports = jack_->outputPorts();
        for (unsigned index = 0; index < ports.size(); ++index) {
            platform::midi::OutputPortInfo port;
            port.name = ports[index].name;
            port.systemName = ports[index].systemName;
            port.index = index;
            listed.push_back({true, std::move(port)});
        }
    }

    std::vector<WinMidiOutputDevice*> found;
    std::map<std::string, int32_t> seen;
    std::map<std::string, int32_t> seenFormer;
    for (const Listed& entry : listed) {
        const platform::midi::OutputPortInfo& port = entry.port;
        // ALSA entries come first and take the low numbers: two ALSA ports "Synth" get 0 and 1,
        // and a Jack port "Synth" gets 2.
        const int32_t duplicate = seen[port.name]++;
        std::string former = formerName(port.name, port.systemName, entry.jack, seenFormer);
        auto known = std::find_if(outputs_.begin(), outputs_.end(), [&](WinMidiOutputDevice* device) {
            // The device's class tells which system it belongs to, so a Jack port cannot take over
            // an ALSA device with the same name and number.
            return (dynamic_cast<JackMidiOutputDevice*>(device) != nullptr) == entry.jack &&
                   device->getPortName() == port.name && device->getDuplicateIndex() == duplicate;
        });
        if (known != outputs_.end()) {
            (*known)->setFormerName(std::move(former));
            (*known)->moveTo(port.index, port.systemName);
            found.push_back(*known);
            outputs_.erase(known);
            continue;
        }
        WinMidiOutputDevice* device = nullptr;
        // The kind of device is chosen only at creation. A device that matched above keeps its
        // kind even if usePortOutput has changed since.
        if (entry.jack)
            device = new JackMidiOutputDevice(this, *jack_, port.index, port.name, duplicate, port.systemName);
        else if (usePortOutput)
            device = new WinMidiPortOutputDevice(this, *midiOutputs_, port.index, port.name, duplicate, port.systemName);
        else
            device = new WinMidiStreamOutputDevice(this, *midiOutputs_, port.index, port.name, duplicate,
                                                   port.systemName);
        device->setFormerName(std::move(former));
        found.push_back(device);
        addListedDevice(device);
    }
    // What is left in outputs_ had no port in this scan. The list is replaced only after these are
    // removed, and then follows the order of the scan.
    for (WinMidiOutputDevice* gone : outputs_)
        removeListedDevice(gone);
    outputs_ = std::move(found);
}

} // namespace OV::HAF
