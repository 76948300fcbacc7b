#pragma once
// The current audio device behind the interface's reader-writer lock. The
// pointer changes only under the writer lock; queries only try the reader
// lock and answer defaults while a switch is in progress, so the UI's
// periodic display never waits for a device.

#include "platform/SharedTimedMutex.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace OV::HAF {
class AudioDevice;
}

namespace OV::AB {

class LockedAudioDevice {
public:
    explicit LockedAudioDevice(platform::SharedTimedMutex* lock) : lock_(lock) {}

    // Records the device's name and its driver's name when not null.
    void setDevice(HAF::AudioDevice* device);
    // Without the lock: whether a device is current, for the UI thread.
    HAF::AudioDevice* getDevice() const { return device_.load(std::memory_order_acquire); }
    const std::string& getDeviceName() const { return deviceName_; }
    const std::string& getDriverName() const { return driverName_; }

    bool open();
    void close();
    bool start();
    void stop();
    bool isOpen();
    bool isRunning();
    bool getInputChannelCount(uint32_t& count);
    bool getOutputChannelCount(uint32_t& count);
    // The device's name for its channel `index`; empty and false without one.
    bool getInputChannelName(int32_t index, std::string& name);
    bool getOutputChannelName(int32_t index, std::string& name);
    bool enableInput(int32_t channel, bool enabled);
    bool enableOutput(int32_t channel, bool enabled);
    bool getSampleRates(std::vector<int32_t>& rates);
    bool getSampleRate(uint32_t& rate);
    bool setSampleRate(uint32_t rate);
    bool getBufferSize(uint32_t& frames);
    bool setBufferSize(uint32_t& frames);
    bool canSetBufferSize();
    bool getBufferSizeRange(uint32_t& minimum, uint32_t& maximum);
    bool getLatencies(uint32_t& input, uint32_t& output);
    bool getOutputLatency(uint32_t& frames);
    bool hasControlPanel();
    bool showControlPanel();

private:
    platform::SharedTimedMutex* lock_;
    std::atomic<HAF::AudioDevice*> device_{nullptr};
    std::string deviceName_;
    std::string driverName_;
};

} // namespace OV::AB
