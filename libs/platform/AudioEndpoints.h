#pragma once
// The system's audio endpoints behind one interface: the list of render and
// capture endpoints with their states, the default endpoint of each
// direction, notifications when endpoints come, go or change state, and per
// endpoint an audio stream that runs in shared mode (the system's own format,
// mixed with other programs) or exclusive mode (a format and period the
// program chooses). A stream signals its event whenever a period's buffer
// is ready; the thread that waits on it then moves one period in or out.
//
// Behind it on Linux: the desktop sound server (DesktopAudioEndpoints.h);
// tests put a fake of their own behind it.

#include "platform/WaitableEvent.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::audio {

// Endpoint states as a mask; a list asks for any combination.
enum EndpointState : uint32_t {
    kEndpointActive = 1,
    kEndpointDisabled = 2,
    kEndpointNotPresent = 4,
    kEndpointUnplugged = 8,
};

enum class EndpointFlow : uint8_t { Render, Capture };

enum class EndpointResult : int32_t {
    Ok = 0,
    Failed,
    // The endpoint is held by an exclusive stream of someone else.
    DeviceInUse,
    UnsupportedFormat,
    // Exclusive mode: the period is not one the endpoint can run; the
    // buffer size it offers instead is readable through getBufferSize.
    BufferSizeNotAligned,
    // The endpoint went away or was reconfigured: the stream is lost.
    DeviceInvalidated,
    // More frames asked for than the buffer has free.
    BufferTooLarge,
    NotInitialized,
};

// A PCM or float stream format. Packed 24-bit samples have a 24-bit
// container; 24 valid bits in a 32-bit container are the upper three bytes.
struct EndpointFormat {
    uint32_t rate = 0;
    uint16_t channels = 0;
    uint16_t containerBits = 0;
    uint16_t validBits = 0;
    bool isFloat = false;
    uint32_t channelMask = 0;
    // False for a plain format without valid bits and channel mask.
    bool extensible = true;

    uint32_t blockAlign() const { return uint32_t(channels) * containerBits / 8u; }
    bool operator==(const EndpointFormat&) const = default;
};

// Capture packet flags.
constexpr uint32_t kPacketDataDiscontinuity = 1;
constexpr uint32_t kPacketSilent = 2;

// Periods of the system's shared mixing, in frames at its current format.
struct SharedPeriods {
    uint32_t defaultFrames = 0;
    uint32_t fundamentalFrames = 0;
    uint32_t minimumFrames = 0;
    uint32_t maximumFrames = 0;
};

// One endpoint's stream. Initialised once, then started, stopped and reset;
// the transfer calls belong to the one thread that waits on the event.
class EndpointStream {
public:
    virtual ~EndpointStream() = default;

    // Whether the shared-mode period can be chosen (initializeSharedPeriod).
    virtual bool offersSharedPeriods() = 0;
    // The format the system mixes this endpoint in.
    virtual EndpointResult getMixFormat(EndpointFormat* format) = 0;
    // The format the endpoint itself runs with.
    virtual EndpointResult getDeviceFormat(EndpointFormat* format) = 0;
    virtual EndpointResult isFormatSupported(bool exclusive, const EndpointFormat& format) = 0;
    // 100-ns units.
    virtual EndpointResult getDevicePeriod(int64_t* defaultPeriod, int64_t* minimumPeriod) = 0;
    virtual EndpointResult getCurrentSharedPeriod(EndpointFormat* format, uint32_t* frames) = 0;
    virtual EndpointResult getSharedPeriods(const EndpointFormat& format, SharedPeriods* periods) = 0;

    // Event-driven streams. Durations in 100-ns units; shared mode with 0
    // and 0 runs at the system's default period.
    virtual EndpointResult initialize(bool exclusive, int64_t bufferDuration, int64_t periodicity,
                                      const EndpointFormat& format) = 0;
    virtual EndpointResult initializeSharedPeriod(uint32_t periodFrames, const EndpointFormat& format) = 0;
    // Frames the stream's buffer holds (exclusive: one period).
    virtual EndpointResult getBufferSize(uint32_t* frames) = 0;
    virtual EndpointResult setEventHandle(WaitableEvent* event) = 0;
    // The render or capture side, after setEventHandle.
    virtual EndpointResult openService() = 0;
    virtual EndpointResult start() = 0;
    virtual EndpointResult stop() = 0;
    // Drops what is queued; only while stopped.
    virtual EndpointResult reset() = 0;

    // Render: frames queued and not yet played.
    virtual EndpointResult getCurrentPadding(uint32_t* frames) = 0;
    virtual EndpointResult getBuffer(uint32_t frames, uint8_t** data) = 0;
    virtual EndpointResult releaseBuffer(uint32_t frames, uint32_t flags) = 0;
    // Periods a render stream had to play as silence because no packet was
    // ready in time, since it was opened: the program's own xruns.
    virtual uint64_t latePeriods() const = 0;

    // Capture: the next packet in whole.
    virtual EndpointResult getNextPacketSize(uint32_t* frames) = 0;
    virtual EndpointResult getCaptureBuffer(uint8_t** data, uint32_t* frames, uint32_t* flags,
                                            uint64_t* devicePosition) = 0;
    virtual EndpointResult releaseCaptureBuffer(uint32_t frames) = 0;
};

struct EndpointInfo {
    // Stable for as long as the process runs, also while the endpoint is away.
    std::string id;
    // The endpoints of one adapter (one card) share this name.
    std::string adapterName;
    // The endpoint's own name.
    std::string description;
    EndpointFlow flow = EndpointFlow::Render;
    uint32_t state = kEndpointActive;
};

// Called on a thread of the system; each call should only take note.
class EndpointNotificationClient {
public:
    virtual ~EndpointNotificationClient() = default;
    virtual void onDeviceStateChanged(const std::string& id, uint32_t state) = 0;
    virtual void onDeviceAdded(const std::string& id) = 0;
    virtual void onDeviceRemoved(const std::string& id) = 0;
    virtual void onDefaultDeviceChanged(EndpointFlow flow, const std::string& id) = 0;
    // Something in the list changed: the system's device-change message.
    virtual void onDeviceListChanged(bool removed) = 0;
};

class EndpointSystem {
public:
    virtual ~EndpointSystem() = default;

    // The endpoints whose state is in `stateMask`; false when the list could
    // not be read.
    virtual bool listEndpoints(uint32_t stateMask, std::vector<EndpointInfo>& endpoints) = 0;
    virtual bool findEndpoint(const std::string& id, EndpointInfo* info) = 0;
    // Empty when there is none.
    virtual std::string defaultEndpoint(EndpointFlow flow) = 0;
    // The endpoints of a direction the system knows now, present or not.
    virtual std::vector<std::string> registeredEndpoints(EndpointFlow flow) = 0;
    // The other endpoints of the same adapter.
    virtual std::vector<std::string> siblingEndpoints(const std::string& id) = 0;
    // A stream on a present endpoint; null when it cannot be had.
    virtual std::unique_ptr<EndpointStream> activate(const std::string& id) = 0;
    virtual bool registerNotificationClient(EndpointNotificationClient* client) = 0;
    // Once it returns the client is not called any more.
    virtual void unregisterNotificationClient(EndpointNotificationClient* client) = 0;
    // Between these, one listing of the devices: a system that asks a server
    // asks it once and answers every call from that reading. They nest.
    virtual void beginListing() {}
    virtual void endListing() {}
};

// One listing of the devices, for its scope.
class EndpointListing {
public:
    explicit EndpointListing(EndpointSystem& system) : system_(system) { system_.beginListing(); }
    ~EndpointListing() { system_.endListing(); }
    EndpointListing(const EndpointListing&) = delete;
    EndpointListing& operator=(const EndpointListing&) = delete;

private:
    EndpointSystem& system_;
};

} // namespace platform::audio
