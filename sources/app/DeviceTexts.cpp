/*
 * Asks the interface for its current device at each call and falls back to 0 or an empty name when
 * that gives no answer.
 */
#include "app/DeviceTexts.h"

#include "abframework/AudioDevice.h"
#include "abframework/InterfaceHAF.h"

#include <fmt/core.h>

#include <algorithm>

int32_t GetDeviceOutputCount(OV::AB::InterfaceHAF& audio)
{
    uint32_t count = 0;
    if (!audio.getCurrentDevice().getOutputChannelCount(count))
        return 0;
    // Capped while still unsigned: 3000000000 gives 128, where casting first would give a negative
    // number.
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
