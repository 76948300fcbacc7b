#pragma once
// The device a WASAPI driver makes of the endpoints of one adapter in one
// mode: the capture endpoints are its inputs and the render endpoints its
// outputs, channel after channel. It chooses the formats its endpoints run
// with, keeps their streams at one rate and one block size, follows
// endpoints that come and go, and streams through a WASAPIThread.
//
// Control calls come from the host's thread and the driver's notification
// thread; the device's recursive mutex serialises them. The audio thread
// never takes it: when a lost stream makes it stop the device, it only
// marks the device stopped, and the next control call joins it and
// releases the streams.

#include "abframework/AudioDriver.h"
#include "abframework/WASAPIEndpoint.h"
#include "abframework/WASAPIThread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace OV::HAF {

class WASAPIDevice : public AudioDeviceOS<std::string> {
public:
    using Endpoints = WASAPIThread::Endpoints;

    // `group`: the adapter's endpoints, ordered by description.
    WASAPIDevice(BaseDriver* driver, Endpoints group);
    ~WASAPIDevice() override;

    std::string getName() override { return name_; }
    bool open() override;
    void close() override;
    bool start() override;
    void stop() override;
    bool isOpen() override { return opened_.load(); }
    bool isRunning() override { return running_.load(); }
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
    bool setClockSource(int32_t) override { return false; }
    bool hasClockSources() override { return false; }
    bool getBufferSize(uint32_t* frames) override;
    bool setBufferSize(uint32_t* frames) override;
    // Exclusive mode while open: the block size is the host's to choose.
    bool canSetBufferSize() override { return isOpen() && exclusive_; }
    bool getBufferSizeRange(int32_t* minimum, int32_t* maximum) override;
    bool getLatencies(uint32_t* input, uint32_t* output) override;
    bool getOutputLatency(int32_t* frames) override;
    bool hasControlPanel() override { return false; }
    bool showControlPanel() override { return false; }
    // The system's default endpoint of the direction is one of this
    // device's, in shared mode.
    bool usesDefaultOutputEndpoint() override;
    bool usesDefaultInputEndpoint() override;

    bool matchesId(const std::string& id) override;

    // The driver's notification thread: an endpoint's state changed.
    void endpointStateChanged(const std::string& id, uint32_t state);
    // Every endpoint ACTIVE or UNPLUGGED: only such a device is listed.
    bool isComplete() const;
    bool isExclusive() const { return exclusive_; }
    // Set while the device holds the new default endpoint but is not complete.
    std::atomic<bool> pendingDefault{false};

    const Endpoints& getInputEndpoints() const { return inputs_; }
    const Endpoints& getOutputEndpoints() const { return outputs_; }

private:
    bool lockedSetSampleRate(uint32_t rate);
    bool lockedSetBufferSize(uint32_t frames);
    bool lockedStart();
    void lockedStop();
    // The audio thread's stop.
    void stopFromThread();
    // Joins a run the audio thread ended and releases its streams.
    void completeThreadStop();
    void releaseStreams();
    void closeEvents();
    void harmoniseSampleTypes();
    void negotiateStreams(uint32_t rate, uint32_t frames);
    void adoptStreamSettings();
    bool setChannelEnabled(bool output, int32_t index, bool enabled);
    bool channelName(bool output, int32_t index, std::string* name);
    bool usesDefaultEndpoint(platform::audio::EndpointFlow flow);
    uint32_t channelCount(const Endpoints& endpoints) const;
    void getBufferSizeRange(uint32_t* minimum, uint32_t* maximum);
    // Each endpoint of both lists, inputs first.
    template <typename Each>
    void forEachEndpoint(Each each);

    std::recursive_mutex control_;
    Endpoints inputs_;
    Endpoints outputs_;
    const bool exclusive_;
    const std::shared_ptr<platform::audio::EndpointSystem> system_;
    const std::string name_;
    uint32_t blockSize_ = 1024;
    uint32_t sampleRate_ = 48000;
    std::atomic<bool> opened_{false};
    std::atomic<bool> running_{false};
    // The audio thread stopped the device; its streams still wait for release.
    std::atomic<bool> stoppedByThread_{false};
    WASAPIThread thread_;
};

} // namespace OV::HAF
