#pragma once
// What a port choice shows of the MIDI inputs that play on each of the
// instrument's four MIDI ports. UI thread.

#include <array>
#include <cstdint>
#include <string>

namespace OV::AB {

class InterfaceBase;

inline constexpr const char* kMidiPortNotAvailable = "not available";
inline constexpr const char* kMidiPortOthersSuffix = " + others";
inline constexpr int32_t kMidiPortCount = 4;

// Per port 0 to 3: the first running MIDI input on it, with " + others" when
// more run there, else "not available" (also for every port without a host,
// or a host that is not the application's audio and MIDI interface).
std::array<std::string, kMidiPortCount> midiInputPortTexts(InterfaceBase* host);

} // namespace OV::AB
