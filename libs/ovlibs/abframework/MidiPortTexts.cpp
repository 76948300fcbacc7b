/*
 * Builds the text for each MIDI port by walking a snapshot of the interface's slots once per port
 * and naming the first running input found there.
 */
#include "abframework/MidiPortTexts.h"

#include "abframework/InterfaceHAF.h"
#include "abframework/LockedMidiDevice.h"
#include "abframework/MidiDevice.h"

#include <list>

namespace OV::AB {

std::array<std::string, kMidiPortCount> midiInputPortTexts(InterfaceBase* host)
{
    std::array<std::string, kMidiPortCount> texts;
    texts.fill(kMidiPortNotAvailable);
    // The cast also gives null for a null host, so both cases return the default texts.
    auto* audio = dynamic_cast<InterfaceHAF*>(host);
    if (audio == nullptr)
        return texts;
    std::list<LockedMidiDevice*> slots;
    audio->getMidiDevices(slots);
    for (int32_t port = 0; port < kMidiPortCount; ++port) {
        int32_t count = 0;
        for (LockedMidiDevice* slot : slots) {
            // A saved device that is absent, an output, or an input switched
            // off plays nothing on the port.
            if (slot->getType() != HAF::MidiDevice::kInput || slot->getPort() != port || !slot->isRunning())
                continue;
            std::string& text = texts[size_t(port)];
            // With running inputs A, B and C on one port the text becomes "A", then "A + others",
            // and C changes nothing.
            if (++count == 1)
                text = slot->getName();
            else if (count == 2)
                text += kMidiPortOthersSuffix;
        }
    }
    return texts;
}

} // namespace OV::AB
