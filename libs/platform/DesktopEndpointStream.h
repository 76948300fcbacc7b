#pragma once
// One endpoint of the desktop sound server as a stream of one direction,
// over the server's simple client API, with a thread of its own that the
// server paces: each period it takes one packet from the ring that the
// client fills and writes it to the server (render), or reads one from the
// server and puts it into the ring that the client empties (capture), and
// signals the client's event. A render packet that is late is waited for
// up to two periods before the period is played as silence.
//
// Shared mode runs in the server's format for the endpoint (its rate and
// channels, float samples) with any period from 64 to 4096 frames.
// Exclusive mode runs at any rate up to 384 kHz, with 16-bit, packed
// 24-bit, 24-in-32-bit, 32-bit or float samples, and the program's period
// (3 ms at least); the server converts to the card. An endpoint that a
// stream of this process holds in exclusive mode takes no other stream of
// this process, and an exclusive stream takes no endpoint that another one
// uses; other programs keep playing through the server in either mode.

#include "platform/AudioEndpoints.h"
#include "platform/DesktopServerList.h"
#include "platform/Event.h"
#include "platform/PacketRing.h"

#include <atomic>
#include <thread>
#include <vector>

struct pa_simple;

namespace platform::audio {

class DesktopEndpointStream : public EndpointStream {
public:
    static constexpr int64_t kDefaultPeriod = 100000; // 10 ms
    static constexpr int64_t kMinimumPeriod = 30000;  // 3 ms
    static constexpr uint32_t kMinimumSharedFrames = 64;
    static constexpr uint32_t kMaximumSharedFrames = 4096;
    static constexpr uint32_t kMaximumRate = 384000;

    explicit DesktopEndpointStream(DesktopEndpointDetails details);
    ~DesktopEndpointStream() override;

    bool offersSharedPeriods() override { return true; }
    EndpointResult getMixFormat(EndpointFormat* format) override;
    EndpointResult getDeviceFormat(EndpointFormat* format) override;
    EndpointResult isFormatSupported(bool exclusive, const EndpointFormat& format) override;
    EndpointResult getDevicePeriod(int64_t* defaultPeriod, int64_t* minimumPeriod) override;
    EndpointResult getCurrentSharedPeriod(EndpointFormat* format, uint32_t* frames) override;
    EndpointResult getSharedPeriods(const EndpointFormat& format, SharedPeriods* periods) override;
    EndpointResult initialize(bool exclusive, int64_t bufferDuration, int64_t periodicity,
                              const EndpointFormat& format) override;
    EndpointResult initializeSharedPeriod(uint32_t periodFrames, const EndpointFormat& format) override;
    EndpointResult getBufferSize(uint32_t* frames) override;
    EndpointResult setEventHandle(WaitableEvent* event) override;
    EndpointResult openService() override;
    EndpointResult start() override;
    EndpointResult stop() override;
    EndpointResult reset() override;
    EndpointResult getCurrentPadding(uint32_t* frames) override;
    EndpointResult getBuffer(uint32_t frames, uint8_t** data) override;
    EndpointResult releaseBuffer(uint32_t frames, uint32_t flags) override;
    uint64_t latePeriods() const override { return latePeriods_.load(std::memory_order_relaxed); }
    EndpointResult getNextPacketSize(uint32_t* frames) override;
    EndpointResult getCaptureBuffer(uint8_t** data, uint32_t* frames, uint32_t* flags,
                                    uint64_t* devicePosition) override;
    EndpointResult releaseCaptureBuffer(uint32_t frames) override;

private:
    bool isRender() const { return details_.flow == EndpointFlow::Render; }
    bool isOpen() const { return server_ != nullptr; }
    uint32_t defaultFrames(uint32_t rate) const { return uint32_t((kDefaultPeriod * rate + 5000000) / 10000000); }
    EndpointResult open(bool exclusive, uint32_t periodFrames, const EndpointFormat& format);
    // The stream's own thread: one period after the other while started.
    void run();
    // Until the stream thread has left its periods (a render reset).
    void waitParked() const;
    void renderPeriod();
    void capturePeriod();

    const DesktopEndpointDetails details_;
    pa_simple* server_ = nullptr;
    EndpointFormat format_;
    bool exclusive_ = false;
    bool holdsEndpoint_ = false;
    bool serviceOpen_ = false;
    uint32_t periodFrames_ = 0;
    uint32_t slots_ = 0;
    WaitableEvent* event_ = nullptr;
    PacketRing ring_;
    uint8_t* handedOut_ = nullptr; // render: the slot getBuffer gave
    Event packetCommitted_;
    std::vector<uint8_t> period_; // the stream thread's transfer buffer
    uint64_t capturedFrames_ = 0;  // the stream thread only

    // start and stop only ask: neither waits for the stream thread, so that
    // the client's thread may restart a capture stream.
    std::atomic<bool> runRequested_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> closing_{false};
    Event wake_;
    std::atomic<bool> invalidated_{false};
    std::atomic<bool> overflowed_{false};
    std::atomic<uint64_t> latePeriods_{0};
    // A packet was played since the stream started: silence before the
    // first is the start, not a late period.
    bool playedSinceStart_ = false;
    std::thread thread_;
};

} // namespace platform::audio
