#include "app/DeviceTexts.h"

#include "abframework/AudioDevice.h"
#include "abframework/InterfaceHAF.h"
#include "abframework/LockedMidiDevice.h"

#include <fmt/core.h>

#include <algorithm>
#include <list>

std::array<std::string, kMidiPortCount> GetMidiPortDeviceTexts(OV::AB::InterfaceHAF& audio)
{
    std::list<OV::AB::LockedMidiDevice*> slots;
    audio.getMidiDevices(slots);
    std::array<std::string, kMidiPortCount> texts;
    for (int32_t port = 0; port < kMidiPortCount; ++port) {
        std::string& text = texts[size_t(port)];
        int32_t count = 0;
        for (OV::AB::LockedMidiDevice* slot : slots) {
            // A saved device that is not present cannot play on the port.
            if (slot->getDevice() == nullptr || slot->getPort() != port)
                continue;
            if (++count == 1)
                text = slot->getName();
            else if (count == 2)
                text += kMidiPortOthersSuffix;
        }
        if (count == 0)
            text = kMidiPortNotAvailable;
    }
    return texts;
}

int32_t GetDeviceOutputCount(OV::AB::InterfaceHAF& audio)
{
    uint32_t count = 0;
    if (!audio.getCurrentDevice().getOutputChannelCount(count))
        return 0;
    return int32_t(std::min<uint32_t>(count, kMaxDeviceOutputs));
}

std::string GetOutputChannelText(OV::AB::InterfaceHAF& audio, int32_t channel)
{
    std::string name;
    if (OV::HAF::AudioDevice* device = audio.getCurrentDevice().getDevice();
        device == nullptr || !device->getOutputChannelName(channel, &name))
        name.clear();
    return fmt::format("{} - {}", channel + 1, name);
}
