#pragma once
// Which of the engine's 128 output channels play: a channel is active when
// one of the rack's output entries names it and the device has it; an active
// channel plays on the device channel of its own number, the others on none.
// UI thread.

#include <array>
#include <cstdint>
#include <functional>

namespace OV::AB {
class InterfaceHAF;
}

class DeviceChannelMap {
public:
    static constexpr int32_t kOutputEntries = 8;
    static constexpr int32_t kChannelsPerEntry = 16;
    static constexpr int32_t kEngineChannels = 128;
    static constexpr int32_t kNoChannel = -1;

    DeviceChannelMap();

    // Only while routingChanged is set: the active flags and the interface's
    // routing brought in step with the device, with the processing held
    // meanwhile; then outputsChanged is told and the change counters cleared.
    void Update(OV::AB::InterfaceHAF& audio);

    // The device channels each output entry names; a number outside 0 to 127 names none.
    std::array<std::array<int32_t, kChannelsPerEntry>, kOutputEntries> outputs;
    bool routingChanged = false;
    std::array<bool, kEngineChannels> channelActive{};
    std::array<int32_t, 2> routingChanges{};
    // The output section, told after an update.
    std::function<void()> outputsChanged;
};
