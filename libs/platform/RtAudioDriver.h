#pragma once
// The machine's sound cards through RtAudio: one driver per device of the
// ALSA API. The double buffers hold
// 32-bit floats per channel; the buffer switch runs on RtAudio's callback
// thread, once per buffer the card asks for.

#include "platform/AudioDriver.h"
#include "platform/AudioSamplePosition.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class RtAudio;

namespace platform::audio {

class RtAudioDriver : public Driver {
public:
    // `api` as RtAudio numbers them; the device is found by name at init.
    RtAudioDriver(int api, std::string deviceName);
    ~RtAudioDriver() override;

    bool init(void* systemHandle) override;
    std::string getDriverName() override;
    Error start() override;
    Error stop() override;
    Error getChannels(int32_t* inputs, int32_t* outputs) override;
    Error getLatencies(int32_t* input, int32_t* output) override;
    Error getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred, int32_t* granularity) override;
    Error canSampleRate(double rate) override;
    Error getSampleRate(double* rate) override;
    Error setSampleRate(double rate) override;
    Error getClockSources(ClockSource* sources, int32_t* count) override;
    Error setClockSource(int32_t index) override;
    Error getSamplePosition(int64_t* position, uint64_t* systemTimeNs) override;
    Error getChannelInfo(ChannelInfo* info) override;
    Error createBuffers(BufferInfo* infos, int32_t count, int32_t frames, const Callbacks* callbacks) override;
    Error disposeBuffers() override;
    Error controlPanel() override;
    Error outputReady() override;

private:
    static int streamCallback(void* output, void* input, unsigned int frames, double streamTime,
                              unsigned int status, void* self);
    void processBuffer(float* output, const float* input, unsigned int frames, unsigned int status);
    unsigned int deviceIndex() const;
    bool findDevice();

    const int api_;
    const std::string deviceName_;
    std::unique_ptr<RtAudio> audio_;
    bool initialised_ = false;
    int32_t inputs_ = 0;
    int32_t outputs_ = 0;
    std::vector<unsigned int> rates_;
    double rate_ = 48000.0;

    // Set up by createBuffers; the callback only reads them.
    std::vector<BufferInfo> infos_;
    std::vector<float> storage_;
    int32_t frames_ = 0;
    Callbacks callbacks_{};
    int32_t openInputs_ = 0;
    int32_t openOutputs_ = 0;
    std::vector<float*> inputHalves_[2];  // per device input channel; null when the host has none
    std::vector<float*> outputHalves_[2]; // per device output channel
    int32_t index_ = 0;
    int64_t framesPlayed_ = 0;
    AudioSamplePosition position_;
    std::atomic<bool> running_{false};
};

// Whether the kernel lists an ALSA sound card.
bool alsaSoundCardsPresent();

// The RtAudio devices found now, for listDrivers, and a driver for an id
// they gave.
std::vector<DriverEntry> rtAudioDriverEntries();
std::unique_ptr<Driver> openRtAudioDriver(const std::string& id);

} // namespace platform::audio
