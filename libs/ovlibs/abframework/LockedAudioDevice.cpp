/*
 * Forwards calls to the current audio device while a reader lock keeps that device from being
 * switched. Replacing the device takes the writer lock, so a switch waits for the calls that hold
 * the reader lock. Opening, closing, starting and stopping wait for their turn, whereas queries
 * and settings only try the lock and report failure at once. The output values are given their
 * defaults or cleared on failure, so a caller can read them but has to look at the result to tell
 * a real answer from a default.
 */
#include "abframework/LockedAudioDevice.h"

#include "abframework/AudioDevice.h"
#include "abframework/BaseDriver.h"

#include <mutex>
#include <shared_mutex>

namespace OV::AB {

// Swaps the pointer only: neither the old nor the new device is opened, closed or deleted here. It
// must not be called from inside a device call made under the reader lock, since it would wait for
// that very lock.
void LockedAudioDevice::setDevice(HAF::AudioDevice* device)
{
    std::unique_lock guard(*lock_);
    // With a null device the names of the last one stay, so they still tell which device was in
    // use.
    if (device != nullptr) {
        deviceName_ = device->getName();
        driverName_ = device->getDriver() != nullptr ? device->getDriver()->getName() : std::string();
    }
    // Release order makes the names written above visible to a thread that acquires the pointer.
    device_.store(device, std::memory_order_release);
}

bool LockedAudioDevice::open()
{
    // The lock is shared, so it guards against a switch but not against other calls reaching the
    // device at the same time.
    std::shared_lock guard(*lock_);
    HAF::AudioDevice* device = getDevice();
    return device != nullptr && device->open();
}

void LockedAudioDevice::close()
{
    // Waits instead of trying, because a skipped close would leave the device open.
    std::shared_lock guard(*lock_);
    if (HAF::AudioDevice* device = getDevice()) device->close();
}

bool LockedAudioDevice::start()
{
    std::shared_lock guard(*lock_);
    HAF::AudioDevice* device = getDevice();
    return device != nullptr && device->start();
}

void LockedAudioDevice::stop()
{
    std::shared_lock guard(*lock_);
    if (HAF::AudioDevice* device = getDevice()) device->stop();
}

// Queries only try the reader lock, so that they never wait for a device
// switch; they answer their defaults meanwhile.
bool LockedAudioDevice::isOpen()
{
    std::shared_lock guard(*lock_, std::try_to_lock);
    // The lock is tested first; without it the device is not touched. False can therefore also
    // mean that a switch is under way.
    return guard.owns_lock() && getDevice() != nullptr && getDevice()->isOpen();
}

bool LockedAudioDevice::isRunning()
{
    std::shared_lock guard(*lock_, std::try_to_lock);
    return guard.owns_lock() && getDevice() != nullptr && getDevice()->isRunning();
}

bool LockedAudioDevice::getInputChannelCount(uint32_t& count)
{
    count = 0;
    std::shared_lock guard(*lock_, std::try_to_lock);
    int32_t value = 0;
    // The device reports a signed count. A negative one is treated as a failure, as the conversion
    // to unsigned would turn -1 into 4294967295.
    if (!guard.owns_lock() || getDevice() == nullptr || !getDevice()->getInputChannelCount(&value) || value < 0)
        return false;
    count = uint32_t(value);
    return true;
}

bool LockedAudioDevice::getOutputChannelCount(uint32_t& count)
{
    count = 0;
    std::shared_lock guard(*lock_, std::try_to_lock);
    int32_t value = 0;
    if (!guard.owns_lock() || getDevice() == nullptr || !getDevice()->getOutputChannelCount(&value) || value < 0)
        return false;
    count = uint32_t(value);
    return true;
}

bool LockedAudioDevice::getInputChannelName(int32_t index, std::string& name)
{
    // Cleared before the lock is tried, so a name from an earlier call cannot be taken for this
    // channel's.
    name.clear();
    std::shared_lock guard(*lock_, std::try_to_lock);
    return guard.owns_lock() && getDevice() != nullptr && getDevice()->getInputChannelName(index, &name);
}

bool LockedAudioDevice::getOutputChannelName(int32_t index, std::string& name)
{
    name.clear();
    std::shared_lock guard(*lock_, std::try_to_lock);
    return guard.owns_lock() && getDevice() != nullptr && getDevice()->getOutputChannelName(index, &name);
}

bool LockedAudioDevice::enableInput(int32_t channel, bool enabled)
{
    // A setting made during a switch is refused, not queued; the caller has to repeat it.
    std::shared_lock guard(*lock_, std::try_to_lock);
    return guard.owns_lock() && getDevice() != nullptr && getDevice()->setInputChannelEnabled(channel, enabled);
}

bool LockedAudioDevice::enableOutput(int32_t channel, bool enabled)
{
    std::shared_lock guard(*lock_, std::try_to_lock);
    return guard.owns_lock() && getDevice() != nullptr && getDevice()->setOutputChannelEnabled(channel, enabled);
}

bool LockedAudioDevice::getSampleRates(std::vector<int32_t>& rates)
{
    rates.clear();
    std::shared_lock guard(*lock_, std::try_to_lock);
    return guard.owns_lock() && getDevice() != nullptr && getDevice()->getSampleRates(rates);
}

bool LockedAudioDevice::getSampleRate(uint32_t& rate)
{
    // Unlike the counts, the rate falls back to a usable 48000 and not to zero, even when false is
    // returned.
    rate = 48000;
    std::shared_lock guard(*lock_, std::try_to_lock);
    int32_t value = 0;
    if (!guard.owns_lock() || getDevice() == nullptr || !getDevice()->getSampleRate(&value)) return false;
    rate = uint32_t(value);
    return true;
}

bool LockedAudioDevice::setSampleRate(uint32_t rate)
{
    std::shared_lock guard(*lock_, std::try_to_lock);
    return guard.owns_lock() && getDevice() != nullptr && getDevice()->setSampleRate(int32_t(rate));
}

bool LockedAudioDevice::getBufferSize(uint32_t& frames)
{
    frames = 0;
    std::shared_lock guard(*lock_, std::try_to_lock);
    uint32_t value = 0;
    if (!guard.owns_lock() || getDevice() == nullptr || !getDevice()->getBufferSize(&value)) return false;
    frames = value;
    return true;
}

bool LockedAudioDevice::setBufferSize(uint32_t& frames)
{
    std::shared_lock guard(*lock_, std::try_to_lock);
    if (!guard.owns_lock() || getDevice() == nullptr) {
        // Here frames carries the request in and the result out. It becomes zero on either
        // failure, so the caller must keep its own copy of the size it asked for.
        frames = 0;
        return false;
    }
    if (getDevice()->setBufferSize(&frames)) return true;
    frames = 0;
    return false;
}

bool LockedAudioDevice::canSetBufferSize()
{
    std::shared_lock guard(*lock_, std::try_to_lock);
    return guard.owns_lock() && getDevice() != nullptr && getDevice()->canSetBufferSize();
}

bool LockedAudioDevice::getBufferSizeRange(uint32_t& minimum, uint32_t& maximum)
{
    minimum = maximum = 0;
    std::shared_lock guard(*lock_, std::try_to_lock);
    // Read into locals first, so a device that fills in one bound and then fails leaves both
    // results at zero.
    int32_t low = 0, high = 0;
    if (!guard.owns_lock() || getDevice() == nullptr || !getDevice()->getBufferSizeRange(&low, &high)) return false;
    minimum = uint32_t(low);
    maximum = uint32_t(high);
    return true;
}

bool LockedAudioDevice::getLatencies(uint32_t& input, uint32_t& output)
{
    input = output = 0;
    std::shared_lock guard(*lock_, std::try_to_lock);
    uint32_t in = 0, out = 0;
    if (!guard.owns_lock() || getDevice() == nullptr || !getDevice()->getLatencies(&in, &out)) return false;
    input = in;
    output = out;
    return true;
}

bool LockedAudioDevice::getOutputLatency(uint32_t& frames)
{
    frames = 0;
    std::shared_lock guard(*lock_, std::try_to_lock);
    int32_t value = 0;
    // A negative latency counts as unknown: the result is false and frames stays zero.
    if (!guard.owns_lock() || getDevice() == nullptr || !getDevice()->getOutputLatency(&value) || value < 0)
        return false;
    frames = uint32_t(value);
    return true;
}

bool LockedAudioDevice::hasControlPanel()
{
    std::shared_lock guard(*lock_, std::try_to_lock);
    return guard.owns_lock() && getDevice() != nullptr && getDevice()->hasControlPanel();
}

bool LockedAudioDevice::showControlPanel()
{
    HAF::AudioDevice* device = nullptr;
    {
        // Released before the panel opens: it may be modal.
        std::shared_lock guard(*lock_, std::try_to_lock);
        if (!guard.owns_lock()) return false;
        device = getDevice();
    }
    return device != nullptr && device->showControlPanel();
}

} // namespace OV::AB
