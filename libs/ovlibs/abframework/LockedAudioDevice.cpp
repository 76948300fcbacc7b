#include "abframework/LockedAudioDevice.h"

#include "abframework/AudioDevice.h"
#include "abframework/BaseDriver.h"

#include <mutex>
#include <shared_mutex>

namespace OV::AB {

namespace {

// A reader attempt that gives up at once, so that queries never wait for a
// device switch.
class TrySharedDeviceLock {
public:
    explicit TrySharedDeviceLock(platform::SharedTimedMutex* lock) : lock_(lock), held_(lock->try_lock_shared()) {}
    ~TrySharedDeviceLock()
    {
        if (held_) lock_->unlock_shared();
    }
    TrySharedDeviceLock(const TrySharedDeviceLock&) = delete;
    TrySharedDeviceLock& operator=(const TrySharedDeviceLock&) = delete;
    explicit operator bool() const { return held_; }

private:
    platform::SharedTimedMutex* lock_;
    bool held_;
};

} // namespace

void LockedAudioDevice::setDevice(HAF::AudioDevice* device)
{
    std::unique_lock guard(*lock_);
    if (device != nullptr) {
        deviceName_ = device->getName();
        driverName_ = device->getDriver() != nullptr ? device->getDriver()->getName() : std::string();
    }
    device_.store(device, std::memory_order_release);
}

bool LockedAudioDevice::open()
{
    std::shared_lock guard(*lock_);
    HAF::AudioDevice* device = getDevice();
    return device != nullptr && device->open();
}

void LockedAudioDevice::close()
{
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

bool LockedAudioDevice::isOpen()
{
    TrySharedDeviceLock guard(lock_);
    return guard && getDevice() != nullptr && getDevice()->isOpen();
}

bool LockedAudioDevice::isRunning()
{
    TrySharedDeviceLock guard(lock_);
    return guard && getDevice() != nullptr && getDevice()->isRunning();
}

bool LockedAudioDevice::getInputChannelCount(uint32_t& count)
{
    count = 0;
    TrySharedDeviceLock guard(lock_);
    int32_t value = 0;
    if (!guard || getDevice() == nullptr || !getDevice()->getInputChannelCount(&value) || value < 0) return false;
    count = uint32_t(value);
    return true;
}

bool LockedAudioDevice::getOutputChannelCount(uint32_t& count)
{
    count = 0;
    TrySharedDeviceLock guard(lock_);
    int32_t value = 0;
    if (!guard || getDevice() == nullptr || !getDevice()->getOutputChannelCount(&value) || value < 0) return false;
    count = uint32_t(value);
    return true;
}

bool LockedAudioDevice::enableInput(int32_t channel, bool enabled)
{
    TrySharedDeviceLock guard(lock_);
    return guard && getDevice() != nullptr && getDevice()->setInputChannelEnabled(channel, enabled);
}

bool LockedAudioDevice::enableOutput(int32_t channel, bool enabled)
{
    TrySharedDeviceLock guard(lock_);
    return guard && getDevice() != nullptr && getDevice()->setOutputChannelEnabled(channel, enabled);
}

bool LockedAudioDevice::getSampleRates(std::vector<int32_t>& rates)
{
    rates.clear();
    TrySharedDeviceLock guard(lock_);
    return guard && getDevice() != nullptr && getDevice()->getSampleRates(rates);
}

bool LockedAudioDevice::getSampleRate(uint32_t& rate)
{
    rate = 48000;
    TrySharedDeviceLock guard(lock_);
    int32_t value = 0;
    if (!guard || getDevice() == nullptr || !getDevice()->getSampleRate(&value)) return false;
    rate = uint32_t(value);
    return true;
}

bool LockedAudioDevice::setSampleRate(uint32_t rate)
{
    TrySharedDeviceLock guard(lock_);
    return guard && getDevice() != nullptr && getDevice()->setSampleRate(int32_t(rate));
}

bool LockedAudioDevice::getBufferSize(uint32_t& frames)
{
    frames = 0;
    TrySharedDeviceLock guard(lock_);
    uint32_t value = 0;
    if (!guard || getDevice() == nullptr || !getDevice()->getBufferSize(&value)) return false;
    frames = value;
    return true;
}

bool LockedAudioDevice::setBufferSize(uint32_t& frames)
{
    TrySharedDeviceLock guard(lock_);
    if (!guard || getDevice() == nullptr) {
        frames = 0;
        return false;
    }
    if (getDevice()->setBufferSize(&frames)) return true;
    frames = 0;
    return false;
}

bool LockedAudioDevice::canSetBufferSize()
{
    TrySharedDeviceLock guard(lock_);
    return guard && getDevice() != nullptr && getDevice()->canSetBufferSize();
}

bool LockedAudioDevice::getBufferSizeRange(uint32_t& minimum, uint32_t& maximum)
{
    minimum = maximum = 0;
    TrySharedDeviceLock guard(lock_);
    int32_t low = 0, high = 0;
    if (!guard || getDevice() == nullptr || !getDevice()->getBufferSizeRange(&low, &high)) return false;
    minimum = uint32_t(low);
    maximum = uint32_t(high);
    return true;
}

bool LockedAudioDevice::getLatencies(uint32_t& input, uint32_t& output)
{
    input = output = 0;
    TrySharedDeviceLock guard(lock_);
    uint32_t in = 0, out = 0;
    if (!guard || getDevice() == nullptr || !getDevice()->getLatencies(&in, &out)) return false;
    input = in;
    output = out;
    return true;
}

bool LockedAudioDevice::getOutputLatency(uint32_t& frames)
{
    frames = 0;
    TrySharedDeviceLock guard(lock_);
    int32_t value = 0;
    if (!guard || getDevice() == nullptr || !getDevice()->getOutputLatency(&value) || value < 0) return false;
    frames = uint32_t(value);
    return true;
}

bool LockedAudioDevice::hasControlPanel()
{
    TrySharedDeviceLock guard(lock_);
    return guard && getDevice() != nullptr && getDevice()->hasControlPanel();
}

bool LockedAudioDevice::showControlPanel()
{
    HAF::AudioDevice* device = nullptr;
    {
        // Released before the panel opens: it may be modal.
        TrySharedDeviceLock guard(lock_);
        if (!guard) return false;
        device = getDevice();
    }
    return device != nullptr && device->showControlPanel();
}

} // namespace OV::AB
