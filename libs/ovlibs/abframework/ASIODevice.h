#pragma once
// A device over one low-latency driver: it loads the driver, creates its
// double buffers for the enabled channels, converts between the driver's
// sample type and the engine's float channels on the driver's buffer switch,
// and turns the driver's resets and size and latency changes into events
// handled on the UI thread.
//
// The driver calls back through plain functions, so the process keeps a
// fixed table of open devices and one callback set per entry: at most
// kMaxOpenDevices devices are open at a time.

#include "abframework/ASIOSampleConverter.h"
#include "abframework/AudioDriver.h"
#include "platform/AudioDriver.h"

#include <array>
#include <cstddef>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace OV::HAF {

class ASIODriverRegistry;

class ASIODevice : public AudioDeviceOS<int> {
public:
    static constexpr int32_t kMaxOpenDevices = 16;
    // Events the device posts to itself from driver threads.
    static constexpr int32_t kBufferSizeChangedEvent = 10997;
    static constexpr int32_t kLatenciesChangedEvent = 10998;
    static constexpr int32_t kResetRequestEvent = 10999;

    ASIODevice(BaseDriver* driver, int32_t driverId, ASIODriverRegistry* registry);
    ~ASIODevice() override;

    std::string getName() override;
    bool open() override;
    void close() override;
    bool start() override;
    void stop() override;
    bool isOpen() override { return loaded_ != nullptr; }
    bool isRunning() override { return running_.load(std::memory_order_acquire); }
    bool getOutputChannelCount(int32_t* count) override;
    bool getInputChannelCount(int32_t* count) override;
    bool setOutputChannelEnabled(int32_t index, bool enabled) override;
    bool setInputChannelEnabled(int32_t index, bool enabled) override;
    bool getOutputChannelName(int32_t index, std::string* name) override;
    bool getInputChannelName(int32_t index, std::string* name) override;
    bool getSampleRates(std::vector<int32_t>& rates) override;
    bool getSampleRate(int32_t* rate) override;
    bool setSampleRate(int32_t rate) override;
    bool getClockSources(std::vector<std::string>& names) override;
    bool getClockSource(int32_t* index) override;
    bool setClockSource(int32_t index) override;
    bool hasClockSources() override;
    bool getBufferSize(uint32_t* frames) override;
    bool setBufferSize(uint32_t*) override { return false; }
    bool canSetBufferSize() override { return false; }
    bool getBufferSizeRange(int32_t* minimum, int32_t* maximum) override;
    bool getLatencies(uint32_t* input, uint32_t* output) override;
    bool getOutputLatency(int32_t* frames) override;
    bool hasControlPanel() override { return isOpen() && loaded_->hasControlPanel(); }
    bool showControlPanel() override;

    bool matchesId(const int& id) override { return id == driverId_; }
    bool onEvent(int32_t code, void* record, intptr_t extra) override;

    // Driver messages, as answered to the driver; posts what needs the UI thread.
    int32_t asioMessage(int32_t selector, int32_t value);

    // The entry of the open-device table this device holds; -1 while closed.
    int32_t getCallbackSlot() const { return callbackSlot_; }
    // Set k acts on whichever device holds entry k.
    static const std::array<platform::audio::Callbacks, kMaxOpenDevices> callbackSets;

private:
    template <size_t Slot>
    friend struct ASIOCallbackSlot;

    // The driver's callbacks, reached through the device's slot.
    void bufferSwitch(int32_t index);
    void bufferSwitchTimeInfo(const platform::audio::TimeInfo& time, int32_t index);
    void sampleRateDidChange(double rate);

    bool createBuffers(uint32_t frames);
    // Driver buffers, descriptions and converters go; sizes back to 0.
    void disposeBuffers();
    void silenceOutputHalves(int32_t half);
    // Stop, close, open and, when it ran before, start again.
    void reload();
    bool readClockSources(std::array<platform::audio::ClockSource, 32>& sources, int32_t* count);
    bool channelInfoName(int32_t index, bool input, std::string* name);

    static std::array<std::atomic<ASIODevice*>, kMaxOpenDevices> openDevices;

    std::unique_ptr<ASIOSampleConverter> inputConverter_;
    std::unique_ptr<ASIOSampleConverter> outputConverter_;
    platform::audio::Driver* loaded_ = nullptr;
    const int32_t driverId_;
    ASIODriverRegistry* const registry_;
    std::atomic<bool> running_{false};
    std::vector<platform::audio::BufferInfo> bufferInfos_;
    int32_t callbackSlot_ = -1;
    // Held for a whole buffer switch, which only tries it; stop waits for it.
    std::recursive_mutex mutex_;
    std::atomic<bool> buffersActive_{false};
    // Set while the driver's panel is up: its resets and rate reports wait
    // for the reload after the panel.
    std::atomic<bool> controlPanelOpen_{false};
    uint32_t bufferFrames_ = 0;
    uint32_t bytesPerSample_ = 0;
};

} // namespace OV::HAF
