/*
 * Turns a driver's stored name into the one shown to the user. For the "ASIO" driver the device
 * name decides between three labels; the other drivers are told apart by their own name.
 */
#include "abframework/AudioDriverLabel.h"

#include "abframework/ASIODriver.h"
#include "abframework/AudioDevice.h"
#include "abframework/BaseDriver.h"
#include "abframework/WASAPIDriver.h"
#include "platform/SimulatedAudioDriver.h"

namespace OV::HAF {

std::string audioDriverLabel(const std::string& driver, const std::string& device)
{
    if (driver == ASIODriver::kName) {
        if (device == platform::audio::kNullDeviceName) return "Null";
        if (device == platform::audio::kWavFileDeviceName) return "WAV file";
        return "ALSA";
    }
    if (driver == WASAPIDriver::kSharedName) return "PulseAudio/PipeWire";
    if (driver == WASAPIDriver::kExclusiveName) return "PulseAudio/PipeWire (exclusive)";
    // Any other driver is shown under its own name.
    return driver;
}

std::string audioDriverLabel(AudioDevice* device)
{
    // A device without a driver passes an empty name and so gets an empty label.
    const std::string driver = device->getDriver() != nullptr ? device->getDriver()->getName() : std::string();
    return audioDriverLabel(driver, device->getName());
}

} // namespace OV::HAF
