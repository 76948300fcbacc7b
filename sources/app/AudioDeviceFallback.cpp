/*
 * Moves playback to another device when the current one is withdrawn, and back once it returns.
 * deviceRemoved notes the lost name and driver and starts a substitute; deviceAdded searches the
 * listed devices for that pair and forgets it only when the device is running again. Until then
 * keepLostDeviceSaved writes the pair into the settings.
 */
#include "app/AudioDeviceFallback.h"

#include "abframework/AudioDevice.h"
#include "abframework/AudioDriverLabel.h"
#include "abframework/BaseDriver.h"
#include "abframework/InterfaceHAF.h"

#include <fmt/core.h>

#include <cstdio>

namespace {

constexpr const char* kProduct = "Tessaro";

// Name and driver must both match, since two drivers can list a device under one name.
bool isDevice(OV::HAF::AudioDevice* device, const std::string& name, const std::string& driver)
{
    return device->getName() == name && device->getDriver() != nullptr && device->getDriver()->getName() == driver;
}

} // namespace

AudioDeviceFallback::AudioDeviceFallback(OV::AB::InterfaceHAF& host, std::function<bool()> startAnother,
                                         std::function<std::string()> describe)
    : host_(host), startAnother_(std::move(startAnother)), describe_(std::move(describe))
{
}

void AudioDeviceFallback::deviceRemoved()
{
    // Nothing is lost as long as the interface still has a device.
    if (!host_.isStarted() || !host_.hasNoDevice())
        return;
    // The interface keeps the names of the device that was withdrawn.
    if (lostDevice_.empty()) {
        // Only the first loss is noted: if the substitute goes too, the original stays the one to
        // return to.
        lostDevice_ = host_.getCurrentDevice().getDeviceName();
        lostDriver_ = host_.getCurrentDevice().getDriverName();
    }
    const std::string lost = fmt::format("{} ({})", lostDevice_, OV::HAF::audioDriverLabel(lostDriver_, lostDevice_));
    if (startAnother_())
        fmt::print("{}: {} went away; playing on {} until it is back\n", kProduct, lost, describe_());
    else
        fmt::print(stderr, "{}: {} went away and no other audio device starts; waiting for it\n", kProduct, lost);
    std::fflush(stdout);
}

void AudioDeviceFallback::deviceAdded()
{
    if (lostDevice_.empty() || !host_.isStarted())
        return;
    OV::AB::LockedAudioDevice& current = host_.getCurrentDevice();
    // The interface may be on the device already; choosing it again is then skipped.
    const bool backAlready = current.getDevice() != nullptr && current.getDeviceName() == lostDevice_ &&
                             current.getDriverName() == lostDriver_;
    if (!backAlready) {
        for (OV::HAF::AudioDevice* device : host_.getAudioDevices()) {
            if (!isDevice(device, lostDevice_, lostDriver_))
                continue;
            host_.chooseAudioDevice(device);
            break;
        }
    }
    // If the device did not start, the names stay, and the next device event tries again.
    if (!host_.isDeviceRunning() || current.getDeviceName() != lostDevice_ || current.getDriverName() != lostDriver_)
        return;
    lostDevice_.clear();
    lostDriver_.clear();
    fmt::print("{}: playing on {} again\n", kProduct, describe_());
    std::fflush(stdout);
}

void AudioDeviceFallback::keepLostDeviceSaved()
{
    // The key is the driver, a space and the device name.
    if (!lostDevice_.empty())
        host_.setSavedDeviceKey(lostDriver_ + " " + lostDevice_);
}
