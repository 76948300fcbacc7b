#pragma once
// The name a user reads for the driver of an audio device. The drivers keep
// the names the settings store ("ASIO", "WASAPI (Shared Mode)"), which name
// another system's interfaces; on this one the "ASIO" driver holds the ALSA
// cards, the null device and the WAV-file device, and the WASAPI drivers play
// through the desktop sound server. Menus and the terminal show what each is.

#include <string>

namespace OV::HAF {

class AudioDevice;

// `driver` as the driver names itself, `device` as the device does.
std::string audioDriverLabel(const std::string& driver, const std::string& device);
std::string audioDriverLabel(AudioDevice* device);

} // namespace OV::HAF
