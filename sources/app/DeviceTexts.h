#pragma once
// What the front end shows of the audio device: its output count and its
// output channels' names. UI thread.

#include <cstdint>
#include <string>

namespace OV::AB {
class InterfaceHAF;
}

// More outputs than the engine has channels are not offered.
inline constexpr int32_t kMaxDeviceOutputs = 128;

// The current device's output channels, at most 128; 0 when it cannot tell.
int32_t GetDeviceOutputCount(OV::AB::InterfaceHAF& audio);
// "<channel from 1> - <the device's name of it>" (the name "" when it has none).
std::string GetOutputChannelText(OV::AB::InterfaceHAF& audio, int32_t channel);
