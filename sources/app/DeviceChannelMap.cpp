/*
 * Works out which device channels the outputs name and routes each of those straight to the
 * channel of the same number, while the audio is suspended. Update does nothing unless
 * routingChanged is set.
 */
#include "app/DeviceChannelMap.h"

#include "abframework/InterfaceHAF.h"

#include <bitset>

DeviceChannelMap::DeviceChannelMap()
{
    for (auto& entry : outputs)
        entry.fill(kNoChannel);
}

void DeviceChannelMap::Update(OV::AB::InterfaceHAF& audio)
{
    if (!routingChanged)
        return;
    std::bitset<kEngineChannels> named;
    for (const auto& entry : outputs)
        for (int32_t channel : entry)
            if (channel >= 0 && channel < kEngineChannels)
                named.set(size_t(channel));
    // Everything up to suspend(false) must run through without an early return, or the audio stays
    // suspended.
    audio.suspend(true);
    uint32_t deviceChannels = 0;
    if (!audio.getCurrentDevice().getOutputChannelCount(deviceChannels))
        deviceChannels = 0;
    // With a two-channel device and outputs naming 0, 1 and 5, channels 0 and 1 become active and
    // 5 is routed to kNoChannel. A failed count leaves none active.
    for (int32_t channel = 0; channel < kEngineChannels; ++channel) {
        const bool active = named.test(size_t(channel)) && uint32_t(channel) < deviceChannels;
        channelActive[size_t(channel)] = active;
        // Beyond the interface's own outputs there is nothing to route.
        if (channel < audio.getChannelCount(false))
            audio.setRoute(uint32_t(channel), active ? channel : kNoChannel, true);
    }
    // Called once channelActive is complete, with the audio still suspended.
    if (outputsChanged)
        outputsChanged();
    routingChanges.fill(0);
    audio.suspend(false);
}
