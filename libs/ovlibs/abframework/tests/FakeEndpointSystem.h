/*
 * Keeps a list of endpoint records under one lock and hands out in-memory streams for them, so
 * code written against the platform's endpoint interfaces runs without a sound card. Activating an
 * endpoint copies its record into a new stream, which enters itself in the system's list; the test
 * then looks that stream up by endpoint id and acts as the hardware. Packets cross between the two
 * sides through a ring that is allocated once initialisation succeeds. A stream has to be
 * initialised and given an event before its service opens, and the system has to outlive its
 * streams, because their destructor calls back into it.
 */
#pragma once
// A system of audio endpoints that the test describes: which endpoints
// there are (their adapter, description, state and formats), what their
// streams answer, and the notifications the system sends. The test is the
// card: it plays a render stream's periods and delivers a capture stream's
// packets one at a time, each signalling the stream's event as the
// system's audio service would, so that a device's audio thread runs in
// frames the test counts.

#include "platform/AudioEndpoints.h"
#include "platform/PacketRing.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace OV::HAF::testsupport {

using platform::audio::EndpointFlow;
using platform::audio::EndpointFormat;
using platform::audio::EndpointInfo;
using platform::audio::EndpointResult;
using platform::audio::SharedPeriods;

inline EndpointFormat Format(uint32_t rate, uint16_t channels, uint16_t container, uint16_t valid, bool isFloat,
                             uint32_t mask = 0)
{
    EndpointFormat format;
    format.rate = rate;
    format.channels = channels;
    format.containerBits = container;
    format.validBits = valid;
    format.isFloat = isFloat;
    // A mask of 0 asks for one derived from the channel count: 0x4 for mono, 0x3 for stereo,
    // otherwise the lowest `channels` bits, so 6 channels give (1 << 6) - 1 = 0x3F.
    format.channelMask = mask != 0 ? mask : (channels == 1 ? 0x4u : channels == 2 ? 0x3u : (1u << channels) - 1);
    return format;
}

// What one endpoint is and how its streams answer.
struct FakeEndpoint {
    EndpointInfo info;
    // Shared mode takes this sample type at this rate and nothing else.
    EndpointFormat mix = Format(48000, 2, 32, 32, true);
    EndpointFormat device = Format(48000, 2, 24, 24, false);
    // Exclusive mode: the rates taken, in the device format's sample type
    // and channel count (or those of `alsoTakes`).
    std::set<uint32_t> exclusiveRates{44100, 48000};
    // Only the sample type and channel count of these entries are compared. Their own rates are
    // ignored, as `exclusiveRates` decides the rate for them too.
    std::vector<EndpointFormat> alsoTakes;
    // Periods are in units of 100 ns: 100000 is 10 ms, or 480 frames at 48 kHz. A shared stream
    // opened through initialize gets this period whatever periodicity it asks for.
    int64_t defaultPeriod = 100000;
    int64_t minimumPeriod = 30000;
    bool sharedPeriods = false;
    SharedPeriods periods{480, 32, 128, 480};
    // Answered by initialize instead of Ok.
    EndpointResult initializeAnswer = EndpointResult::Ok;
    // Exclusive mode: a period of another size answers BufferSizeNotAligned
    // with this buffer size (0: every size is taken).
    uint32_t alignedFrames = 0;
    // Makes activate answer null, so no stream exists at all, whereas `initializeAnswer` fails a
    // stream that was already handed out.
    bool activationFails = false;
    std::vector<std::string> siblings;
    bool registered = true;
    bool isDefault = false;
};

class FakeEndpointSystem;

// Works on its own copy of the endpoint's record, so a later setState or setDefault on the system
// does not reach a stream already made; `invalidated` is how a test takes the device away from it.
// The event is borrowed and has to stay alive for as long as the test may signal the stream.
class FakeStream : public platform::audio::EndpointStream {
public:
    FakeStream(FakeEndpointSystem& system, FakeEndpoint endpoint);
    ~FakeStream() override;

    bool offersSharedPeriods() override { return endpoint_.sharedPeriods; }
    uint64_t latePeriods() const override { return 0; }
    // The assignment binds tighter than the comma, so the format is written first and Ok is the
    // value returned.
    EndpointResult getMixFormat(EndpointFormat* format) override { return *format = endpoint_.mix, EndpointResult::Ok; }
    EndpointResult getDeviceFormat(EndpointFormat* format) override
    {
        return *format = endpoint_.device, EndpointResult::Ok;
    }
    EndpointResult isFormatSupported(bool exclusive, const EndpointFormat& format) override
    {
        if (!exclusive)
            return sameSampleType(format, endpoint_.mix) && format.rate == endpoint_.mix.rate
                       ? EndpointResult::Ok
                       : EndpointResult::UnsupportedFormat;
        // Type and rate are judged apart: any accepted sample type goes with any rate in
        // `exclusiveRates`, so a test cannot tie one type to one rate here.
        const bool type = sameSampleType(format, endpoint_.device) ||
                          std::any_of(endpoint_.alsoTakes.begin(), endpoint_.alsoTakes.end(),
                                      [&](const EndpointFormat& f) { return sameSampleType(format, f); });
        return type && endpoint_.exclusiveRates.count(format.rate) != 0 ? EndpointResult::Ok
                                                                         : EndpointResult::UnsupportedFormat;
    }
    EndpointResult getDevicePeriod(int64_t* defaultPeriod, int64_t* minimumPeriod) override
    {
        if (defaultPeriod != nullptr)
            *defaultPeriod = endpoint_.defaultPeriod;
        if (minimumPeriod != nullptr)
            *minimumPeriod = endpoint_.minimumPeriod;
        return EndpointResult::Ok;
    }
    EndpointResult getCurrentSharedPeriod(EndpointFormat* format, uint32_t* frames) override
    {
        *format = endpoint_.mix;
        *frames = endpoint_.periods.defaultFrames;
        return EndpointResult::Ok;
    }
    EndpointResult getSharedPeriods(const EndpointFormat&, SharedPeriods* periods) override
    {
        *periods = endpoint_.periods;
        return EndpointResult::Ok;
    }
    // The checks run in a fixed order: a second initialisation, the test's forced answer, the
    // format, then the alignment. A forced answer therefore hides a bad format. The requested
    // buffer duration is ignored; the size follows from the period alone.
    EndpointResult initialize(bool exclusive, int64_t, int64_t periodicity, const EndpointFormat& format) override
    {
        if (initialized_)
            return EndpointResult::Failed;
        if (endpoint_.initializeAnswer != EndpointResult::Ok)
            return endpoint_.initializeAnswer;
        if (isFormatSupported(exclusive, format) != EndpointResult::Ok)
            return EndpointResult::UnsupportedFormat;
        // Adding half of 10000000 rounds to the nearest frame: 30000 at 44100 Hz is 132.3 frames
        // and gives 132. The rounding lets a period computed back from a frame count hit that
        // count again: 128 frames at 48 kHz is about 26667 units, which yields 128.
        uint32_t frames = exclusive ? uint32_t((periodicity * format.rate + 5000000) / 10000000)
                                    : uint32_t((endpoint_.defaultPeriod * format.rate + 5000000) / 10000000);
        if (exclusive && endpoint_.alignedFrames != 0 && frames != endpoint_.alignedFrames) {
            // Kept although the call fails, because the caller learns the aligned size from
            // getBufferSize next. The stream stays uninitialised, so initialize may be tried again
            // on it.
            period_ = endpoint_.alignedFrames;
            return EndpointResult::BufferSizeNotAligned;
        }
        return begin(exclusive, frames, format);
    }
    // Takes the frame count and format as given, checking neither against the endpoint's shared
    // periods nor its mix format.
    EndpointResult initializeSharedPeriod(uint32_t frames, const EndpointFormat& format) override
    {
        if (initialized_ || endpoint_.initializeAnswer != EndpointResult::Ok)
            return initialized_ ? EndpointResult::Failed : endpoint_.initializeAnswer;
        return begin(false, frames, format);
    }
    EndpointResult getBufferSize(uint32_t* frames) override
    {
        // A period of 0 means that neither a successful initialisation nor a misaligned attempt
        // has happened yet. Afterwards an exclusive stream or a misaligned attempt reports one
        // period, and a shared stream two, so 480 frames are reported as 960.
        if (period_ == 0)
            return EndpointResult::NotInitialized;
        *frames = exclusive_ || !initialized_ ? period_ : 2 * period_;
        return EndpointResult::Ok;
    }
    EndpointResult setEventHandle(platform::WaitableEvent* event) override
    {
        // The event is stored even when the answer is NotInitialized.
        event_ = event;
        return initialized_ ? EndpointResult::Ok : EndpointResult::NotInitialized;
    }
    EndpointResult openService() override
    {
        return initialized_ && event_ != nullptr ? EndpointResult::Ok : EndpointResult::NotInitialized;
    }
    EndpointResult start() override
    {
        if (!initialized_)
            return EndpointResult::NotInitialized;
        running_.store(true);
        ++starts;
        return EndpointResult::Ok;
    }
    EndpointResult stop() override
    {
        running_.store(false);
        return EndpointResult::Ok;
    }
    EndpointResult reset() override
    {
        // Drops what is still queued. stop leaves the ring alone, so packets survive a stop and
        // start unless reset comes between them.
        ++resets;
        ring_.dropQueued();
        return EndpointResult::Ok;
    }
    // Counts each queued packet as a full period, even one released with fewer frames.
    EndpointResult getCurrentPadding(uint32_t* frames) override
    {
        if (invalidated.load())
            return EndpointResult::DeviceInvalidated;
        *frames = ring_.queuedPackets() * period_;
        return EndpointResult::Ok;
    }
    // A request above one period and a ring without a free slot get the same answer,
    // BufferTooLarge, with `data` set to null. The slot is not queued until releaseBuffer commits
    // it.
    EndpointResult getBuffer(uint32_t frames, uint8_t** data) override
    {
        if (invalidated.load())
            return EndpointResult::DeviceInvalidated;
        *data = frames <= period_ ? ring_.writeSlot() : nullptr;
        return *data != nullptr ? EndpointResult::Ok : EndpointResult::BufferTooLarge;
    }
    EndpointResult releaseBuffer(uint32_t frames, uint32_t flags) override
    {
        uint8_t* slot = ring_.writeSlot();
        // A caller that flags silence need not have written the slot, so it is zeroed before the
        // commit; otherwise old samples would show up in what playPeriod records.
        if ((flags & platform::audio::kPacketSilent) != 0 && slot != nullptr)
            std::memset(slot, 0, size_t(frames) * format_.blockAlign());
        ring_.commit({frames, flags, 0});
        return EndpointResult::Ok;
    }
    EndpointResult getNextPacketSize(uint32_t* frames) override
    {
        *frames = 0;
        if (invalidated.load())
            return EndpointResult::DeviceInvalidated;
        uint8_t* data = nullptr;
        platform::audio::PacketInfo packet;
        // Only looks at the oldest packet, so asking repeatedly gives the same size until the
        // packet is released.
        if (ring_.peek(&data, &packet))
            *frames = packet.frames;
        return EndpointResult::Ok;
    }
    EndpointResult getCaptureBuffer(uint8_t** data, uint32_t* frames, uint32_t* flags, uint64_t* position) override
    {
        *frames = 0;
        *flags = 0;
        *position = 0;
        // The outputs are cleared before this check, so both a lost device and an empty ring leave
        // 0 frames; only the result tells them apart, DeviceInvalidated against Ok.
        if (invalidated.load())
            return EndpointResult::DeviceInvalidated;
        platform::audio::PacketInfo packet;
        if (ring_.peek(data, &packet)) {
            *frames = packet.frames;
            *flags = packet.flags;
            *position = packet.position;
        }
        return EndpointResult::Ok;
    }
    EndpointResult releaseCaptureBuffer(uint32_t frames) override
    {
        uint8_t* data = nullptr;
        platform::audio::PacketInfo packet;
        // Releasing 0 frames keeps the packet for the next read. Any other count removes the whole
        // packet, however few frames it names.
        if (frames != 0 && ring_.peek(&data, &packet))
            ring_.pop();
        return EndpointResult::Ok;
    }

    // The card. Render: plays the oldest packet (silence when none came) and
    // signals; the samples played are kept.
    void playPeriod()
    {
        uint8_t* data = nullptr;
        platform::audio::PacketInfo packet;
        const size_t bytes = size_t(period_) * format_.blockAlign();
        std::lock_guard lock(playedMutex_);
        // A packet adds as many frames as it was released with, so a short one makes the record
        // grow by less than a period.
        if (ring_.peek(&data, &packet)) {
            played_.insert(played_.end(), data, data + size_t(packet.frames) * format_.blockAlign());
            ring_.pop();
        } else {
            // With nothing queued a whole period of zeros is recorded, which keeps the record in
            // step with the periods played, and the underrun is counted.
            played_.insert(played_.end(), bytes, 0);
            ++underruns;
        }
        signal();
    }
    // Capture: one packet of `frames` frames, every sample `value` in the
    // stream's 16-bit or float format; signalled unless told not to.
    void deliverPacket(uint32_t frames, float value, bool signalIt = true, uint32_t flags = 0, uint64_t position = 0)
    {
        // When the ring has no free slot the packet is dropped, yet the event is still signalled
        // if asked for. `frames` must not exceed the period, the size the slots were allocated
        // for.
        uint8_t* slot = ring_.writeSlot();
        if (slot != nullptr) {
            const uint32_t samples = frames * format_.channels;
            for (uint32_t i = 0; i < samples; ++i) {
                if (format_.isFloat) {
                    std::memcpy(slot + i * 4, &value, 4);
                } else {
                    // Truncates toward zero: 0.5 becomes 16383.5 and is stored as 16383. `value`
                    // has to stay within -1 to 1 to fit 16 bits.
                    const int16_t v = int16_t(value * 32767.0f);
                    std::memcpy(slot + i * 2, &v, 2);
                }
            }
            ring_.commit({frames, flags, position});
        }
        if (signalIt)
            signal();
    }
    void signal()
    {
        if (event_ != nullptr)
            event_->set();
    }
    std::vector<uint8_t> played()
    {
        // The copy is made under the lock, so the caller can inspect it while further periods are
        // played.
        std::lock_guard lock(playedMutex_);
        return played_;
    }
    const EndpointFormat& format() const { return format_; }
    uint32_t period() const { return period_; }
    bool isExclusive() const { return exclusive_; }
    bool isRunning() const { return running_.load(); }
    bool isInitialized() const { return initialized_; }
    const std::string& id() const { return endpoint_.info.id; }

    // Once set, the padding, buffer and packet queries answer DeviceInvalidated, while start,
    // stop, reset and the two release calls still answer Ok. Atomic because the test sets it while
    // an audio thread may be reading.
    std::atomic<bool> invalidated{false};
    std::atomic<int> starts{0};
    std::atomic<int> resets{0};
    std::atomic<int> underruns{0};

private:
    // Rate and channel mask are left out: callers compare the rate themselves, and a differing
    // mask does not refuse a format.
    static bool sameSampleType(const EndpointFormat& a, const EndpointFormat& b)
    {
        return a.channels == b.channels && a.containerBits == b.containerBits && a.validBits == b.validBits &&
               a.isFloat == b.isFloat && a.extensible == b.extensible;
    }
    // The shared end of both initialisation paths; nothing clears `initialized_` again, so a
    // stream is set up once in its life.
    EndpointResult begin(bool exclusive, uint32_t frames, const EndpointFormat& format)
    {
        initialized_ = true;
        exclusive_ = exclusive;
        period_ = frames;
        format_ = format;
        const bool render = endpoint_.info.flow == EndpointFlow::Render;
        // Each slot holds one period. Render gets two, matching the two periods a shared stream
        // reports as its buffer; capture gets four, so a test can queue several packets before the
        // device reads.
        ring_.allocate(render ? 2 : 4, frames * format.blockAlign());
        return EndpointResult::Ok;
    }

    FakeEndpointSystem& system_;
    const FakeEndpoint endpoint_;
    bool initialized_ = false;
    bool exclusive_ = false;
    uint32_t period_ = 0;
    EndpointFormat format_;
    platform::WaitableEvent* event_ = nullptr;
    std::atomic<bool> running_{false};
    platform::audio::PacketRing ring_;
    std::mutex playedMutex_;
    std::vector<uint8_t> played_;
};

class FakeEndpointSystem : public platform::audio::EndpointSystem {
public:
    void add(FakeEndpoint endpoint)
    {
        std::lock_guard lock(mutex_);
        endpoints_.push_back(std::move(endpoint));
    }
    // The notifications of an endpoint that arrives, changes state or
    // becomes the default, as the system sends them.
    void arrive(FakeEndpoint endpoint)
    {
        // Copied first, because the record is moved away on the next line and the notifications
        // still need the id.
        const std::string id = endpoint.info.id;
        add(std::move(endpoint));
        // The client is called with the lock released, so its other threads can query the system
        // meanwhile, and the new endpoint is already in the list when they do.
        if (auto* c = client())
            c->onDeviceAdded(id), c->onDeviceListChanged(false);
    }
    void setState(const std::string& id, uint32_t state)
    {
        {
            std::lock_guard lock(mutex_);
            for (FakeEndpoint& endpoint : endpoints_)
                if (endpoint.info.id == id)
                    endpoint.info.state = state;
        }
        // The list notification carries true for a change to any state but active, and false for a
        // return to active. Both notifications go out even if no endpoint has this id.
        if (auto* c = client())
            c->onDeviceStateChanged(id, state), c->onDeviceListChanged(state != platform::audio::kEndpointActive);
    }
    void setDefault(EndpointFlow flow, const std::string& id)
    {
        {
            std::lock_guard lock(mutex_);
            // Each endpoint of the flow is rewritten, so the former default loses its mark; an id
            // that matches none leaves the flow without a default. The other flow is untouched.
            for (FakeEndpoint& endpoint : endpoints_)
                if (endpoint.info.flow == flow)
                    endpoint.isDefault = endpoint.info.id == id;
        }
        if (auto* c = client())
            c->onDefaultDeviceChanged(flow, id);
    }

    bool listEndpoints(uint32_t mask, std::vector<EndpointInfo>& endpoints) override
    {
        std::lock_guard lock(mutex_);
        // Cleared before the failure check, so a failed listing also leaves the caller with an
        // empty list.
        endpoints.clear();
        if (listFails)
            return false;
        for (const FakeEndpoint& endpoint : endpoints_)
            if ((endpoint.info.state & mask) != 0)
                endpoints.push_back(endpoint.info);
        return true;
    }
    bool findEndpoint(const std::string& id, EndpointInfo* info) override
    {
        std::lock_guard lock(mutex_);
        const FakeEndpoint* endpoint = find(id);
        // An unknown id leaves `info` as it was. The endpoint's state plays no part, so inactive
        // ones are found as well.
        if (endpoint != nullptr)
            *info = endpoint->info;
        return endpoint != nullptr;
    }
    std::string defaultEndpoint(EndpointFlow flow) override
    {
        std::lock_guard lock(mutex_);
        for (const FakeEndpoint& endpoint : endpoints_)
            if (endpoint.info.flow == flow && endpoint.isDefault)
                return endpoint.info.id;
        return {};
    }
    std::vector<std::string> registeredEndpoints(EndpointFlow flow) override
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> ids;
        // The state is not looked at, so an endpoint that is no longer active is still reported
        // here.
        for (const FakeEndpoint& endpoint : endpoints_)
            if (endpoint.info.flow == flow && endpoint.registered)
                ids.push_back(endpoint.info.id);
        return ids;
    }
    std::vector<std::string> siblingEndpoints(const std::string& id) override
    {
        std::lock_guard lock(mutex_);
        const FakeEndpoint* endpoint = find(id);
        return endpoint != nullptr ? endpoint->siblings : std::vector<std::string>{};
    }
    std::unique_ptr<platform::audio::EndpointStream> activate(const std::string& id) override
    {
        std::lock_guard lock(mutex_);
        const FakeEndpoint* endpoint = find(id);
        if (endpoint == nullptr || endpoint->activationFails || endpoint->info.state != platform::audio::kEndpointActive)
            return nullptr;
        // Only streams really made are counted; the refusals above do not add to it.
        ++activations_[id];
        return std::make_unique<FakeStream>(*this, *endpoint);
    }
    bool registerNotificationClient(platform::audio::EndpointNotificationClient* c) override
    {
        std::lock_guard lock(mutex_);
        if (registrationFails)
            return false;
        // There is one client at a time, and a later registration replaces the earlier one.
        client_ = c;
        return true;
    }
    void unregisterNotificationClient(platform::audio::EndpointNotificationClient* c) override
    {
        std::lock_guard lock(mutex_);
        // A client that was already replaced must not remove its successor, hence the comparison.
        if (client_ == c)
            client_ = nullptr;
    }

    // The pointer is used after the lock is released, so a client has to stay alive until a
    // notification under way has returned.
    platform::audio::EndpointNotificationClient* client()
    {
        std::lock_guard lock(mutex_);
        return client_;
    }
    // The endpoint's initialised stream of the moment, or null.
    FakeStream* stream(const std::string& id)
    {
        std::lock_guard lock(mutex_);
        // Searched newest first, so when an endpoint is reopened while its old stream still exists
        // the new one is found. Streams activated but not initialised, such as those only asked
        // for formats, are passed over. The pointer is valid until the stream's owner destroys it.
        for (auto it = streams_.rbegin(); it != streams_.rend(); ++it)
            if ((*it)->id() == id && (*it)->isInitialized())
                return *it;
        return nullptr;
    }

    // Streams made for the endpoint so far.
    int activations(const std::string& id)
    {
        std::lock_guard lock(mutex_);
        // An id never activated gets an entry of 0. Destroying a stream does not lower the count.
        return activations_[id];
    }

    bool listFails = false;
    bool registrationFails = false;

private:
    friend class FakeStream;
    const FakeEndpoint* find(const std::string& id) const
    {
        for (const FakeEndpoint& endpoint : endpoints_)
            if (endpoint.info.id == id)
                return &endpoint;
        return nullptr;
    }
    void track(FakeStream* stream, bool alive)
    {
        std::lock_guard lock(mutex_);
        if (alive)
            streams_.push_back(stream);
        else
            streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
    }

    // Recursive: a stream made under it registers itself.
    std::recursive_mutex mutex_;
    std::vector<FakeEndpoint> endpoints_;
    // Not owned: streams add and remove themselves through track, in order of creation, which
    // stream() relies on.
    std::vector<FakeStream*> streams_;
    std::map<std::string, int> activations_;
    platform::audio::EndpointNotificationClient* client_ = nullptr;
};

// Defined after FakeEndpointSystem because it calls track, which needs the complete class.
inline FakeStream::FakeStream(FakeEndpointSystem& system, FakeEndpoint endpoint)
    : system_(system), endpoint_(std::move(endpoint))
{
    system_.track(this, true);
}

inline FakeStream::~FakeStream() { system_.track(this, false); }

// An endpoint record of a kind the tests use often.
inline FakeEndpoint Endpoint(const std::string& id, const std::string& adapter, const std::string& description,
                             EndpointFlow flow, uint32_t state = platform::audio::kEndpointActive)
{
    // The remaining fields keep their defaults, registered but not the default endpoint, so a test
    // changes only those it is about.
    FakeEndpoint endpoint;
    endpoint.info = {id, adapter, description, flow, state};
    return endpoint;
}

} // namespace OV::HAF::testsupport
