#pragma once
// What the front end shows of the audio and MIDI interface: the devices on
// each MIDI port, the device's output count and its output channels' names.
// UI thread.

#include <array>
#include <cstdint>
#include <string>

namespace OV::AB {
class InterfaceHAF;
}

inline constexpr const char* kMidiPortNotAvailable = "not available";
inline constexpr const char* kMidiPortOthersSuffix = " + others";
inline constexpr int32_t kMidiPortCount = 4;
// More outputs than the engine has channels are not offered.
inline constexpr int32_t kMaxDeviceOutputs = 128;

// Per port 0 to 3: the first present MIDI device on it, with " + others"
// when more are there, else "not available".
std::array<std::string, kMidiPortCount> GetMidiPortDeviceTexts(OV::AB::InterfaceHAF& audio);
// The current device's output channels, at most 128; 0 when it cannot tell.
int32_t GetDeviceOutputCount(OV::AB::InterfaceHAF& audio);
// "<channel from 1> - <the device's name of it>" (the name "" when it has none).
std::string GetOutputChannelText(OV::AB::InterfaceHAF& audio, int32_t channel);
