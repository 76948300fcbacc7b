#pragma once
// One endpoint of a WASAPI device: its identity and state as the driver
// found them, its audio stream, the format it was negotiated in and the
// formats it can run with, the channels enabled on it, and a status that
// tells in the device's channel names why it does not stream. The device
// decides when the stream operations run (on its control threads); the
// audio thread moves the data.
//
// Fields the audio thread reads while other threads change them are
// atomic. Before a control thread stops or releases a stream it retires it
// from the audio thread: `started` goes false, then it waits while a
// transfer is in progress, so the audio thread never uses a stream that
// another thread frees.

#include "ab/DeviceBufferConverters.h"
#include "platform/AudioEndpoints.h"
#include "platform/WaitableEvent.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OV::HAF {

struct WASAPIEndpoint {
    enum Status : uint32_t {
        kStatusOk = 0,
        // No usable format, no stream, or a buffer size not honoured in exclusive mode.
        kStatusFailed = 1,
        kStatusRate = 2,
        // The buffer size differs from the other exclusive endpoints of the device.
        kStatusBufferSize = 3,
        // Held by someone else, or no longer valid.
        kStatusInUse = 4,
    };
    // The rates an exclusive-mode endpoint is asked for, ascending.
    static constexpr uint32_t kCandidateRates[] = {11025, 12000, 22050, 24000, 44100, 48000,
                                                   88200, 96000, 176400, 192000};
    // Enabled channels are kept as bits.
    static constexpr uint32_t kMaxChannels = 64;

    WASAPIEndpoint(std::shared_ptr<platform::audio::EndpointSystem> device, std::string adapterName,
                   std::string description, bool exclusive, bool isCapture, std::string id, uint32_t state);
    ~WASAPIEndpoint();
    WASAPIEndpoint(const WASAPIEndpoint&) = delete;
    WASAPIEndpoint& operator=(const WASAPIEndpoint&) = delete;

    // 0 failed, 1 a plain client, 2 a client whose shared period can be chosen.
    int activate();
    bool activateIfActive();
    // Fills `format` and `supportedFormats`; status 1 and a signalled event on failure.
    bool queryFormats();
    // The exclusive candidates from `format` (part of queryFormats).
    void buildExclusiveFormats();
    bool testFormat(uint32_t rate, uint16_t channels, uint32_t channelMask, bool isFloat, uint16_t validBits,
                    bool packed24, WaveFormatExtensible* built);
    bool initStream(uint32_t& rate, uint32_t& frames);
    bool startStream();
    bool stopStream(bool release);
    void releaseStream();
    void closeStream();
    bool setChannelActive(uint32_t channel, bool active);
    bool getBufferSizeRange(uint32_t* minimum, uint32_t* maximum);

    std::string statusPrefix() const;
    std::string label() const { return statusPrefix() + description; }
    uint32_t channelCount() const;
    bool hasActiveChannels() const { return activeChannels.load() != 0; }
    void setFormat(const WaveFormatExtensible& newFormat);
    void signal() const
    {
        if (event)
            event->set();
    }

    // Audio thread: whether the endpoint streams now; marks a transfer in
    // progress until endTransfer, also when it answers false.
    bool beginTransfer()
    {
        transferring.store(true);
        return activated.load() && started.load() && state.load() != platform::audio::kEndpointUnplugged &&
               status.load() == kStatusOk && activeChannels.load() != 0;
    }
    void endTransfer() { transferring.store(false); }

    bool usesClient3 = false;
    std::atomic<uint32_t> status{kStatusFailed};
    const bool exclusive;
    std::unique_ptr<platform::audio::EndpointStream> client;
    // The client's late periods the audio thread has reported.
    uint64_t latePeriodsSeen = 0;
    // The render or capture side of the client is open.
    bool serviceOpen = false;
    // Stable while the stream is started.
    WaveFormatExtensible format{};
    std::unique_ptr<platform::WaitableEvent> event;
    const bool isCapture;
    std::atomic<uint32_t> bufferFrames{1024};
    uint32_t streamRate = 48000;
    uint32_t wantedFrames = 1024;
    uint32_t wantedRate = 48000;
    const std::string adapterName;
    const std::string description;
    const std::string id;
    const std::shared_ptr<platform::audio::EndpointSystem> device;
    std::vector<uint8_t> stagingBuffer;
    uint32_t stagedFrames = 0;
    std::atomic<uint32_t> state;
    std::atomic<bool> activated{false};
    std::atomic<bool> started{false};
    std::vector<WaveFormatExtensible> supportedFormats;
    std::atomic<uint64_t> activeChannels{0};
    // A capture endpoint that stopped streaming: its channels of the input
    // block are to be silenced by the audio thread.
    std::atomic<bool> silenceInput{false};

private:
    // started false, then no transfer in progress.
    void retire();
    bool failStream(platform::audio::EndpointResult result);

    std::atomic<uint32_t> formatChannels_{0};
    std::atomic<bool> transferring{false};
};

} // namespace OV::HAF
