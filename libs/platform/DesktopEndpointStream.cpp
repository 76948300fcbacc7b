/*
 * Carries audio between a client and one endpoint of the sound server through a ring of packets of
 * one period each. A client initializes the stream, sets its event, opens the service and starts;
 * the buffer calls then touch only the ring. A thread made at opening does the blocking reads and
 * writes, one period at a time, and sets the event for each. Flags tell it to run, stop or close,
 * and it reports back whether it is still busy. A server error marks the stream invalidated, and
 * nothing here takes that back.
 */
#include "platform/DesktopEndpointStream.h"

#include "platform/RealTimeScheduling.h"
#include "platform/ThreadName.h"

#include <pulse/simple.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>

namespace platform::audio {

namespace {

constexpr const char* kDesktopStreamName = "Tessaro";
// What the server holds ahead of playing, in periods.
constexpr uint32_t kDesktopServerPeriods = 4;
constexpr uint32_t kDesktopRenderSlots = 2;
// A capture client may fall four periods behind before a period is dropped.
constexpr uint32_t kDesktopCaptureSlots = 4;
// A late render packet is waited for this many periods.
constexpr uint32_t kDesktopLatePeriods = 2;

// The streams of this process per endpoint; an exclusive one holds it alone.
struct DesktopEndpointUse {
    int32_t streams = 0;
    bool exclusive = false;
};

std::mutex gDesktopUseMutex;
std::map<std::string, DesktopEndpointUse> gDesktopUse;

// Shared streams may be many, an exclusive one needs the endpoint unused. With two shared streams
// a third is let in and an exclusive one refused. A refusal leaves no empty entry behind, since it
// needs one that is already in use.
bool takeDesktopEndpoint(const std::string& id, bool exclusive)
{
    std::lock_guard lock(gDesktopUseMutex);
    DesktopEndpointUse& use = gDesktopUse[id];
    if (use.exclusive || (exclusive && use.streams > 0))
        return false;
    ++use.streams;
    use.exclusive = exclusive;
    return true;
}

void giveBackDesktopEndpoint(const std::string& id)
{
    std::lock_guard lock(gDesktopUseMutex);
    auto found = gDesktopUse.find(id);
    if (found == gDesktopUse.end())
        return;
    // An exclusive stream is the endpoint's only one, so its end clears the mark; for shared
    // streams it was false already.
    found->second.exclusive = false;
    if (--found->second.streams <= 0)
        gDesktopUse.erase(found);
}

// The server's sample format for a stream format; invalid for one it does not carry.
pa_sample_format_t serverSampleFormat(const EndpointFormat& format)
{
    if (format.isFloat)
        return format.containerBits == 32 ? PA_SAMPLE_FLOAT32LE : PA_SAMPLE_INVALID;
    // The valid bits count only in an extensible format; otherwise the whole container is valid,
    // whatever the field says.
    const uint16_t valid = format.extensible ? format.validBits : format.containerBits;
    switch (format.containerBits) {
    case 16: return valid == 16 ? PA_SAMPLE_S16LE : PA_SAMPLE_INVALID;
    case 24: return valid == 24 ? PA_SAMPLE_S24LE : PA_SAMPLE_INVALID;
    // 24 valid bits sit in the upper bytes: a 32-bit sample with a zero low byte.
    case 32: return valid == 24 || valid == 32 ? PA_SAMPLE_S32LE : PA_SAMPLE_INVALID;
    default: return PA_SAMPLE_INVALID;
    }
}

// The positions of the mask's speakers, in the mask's order; the server's
// wave-format default where the mask does not name one per channel.
pa_channel_map serverChannelMap(const EndpointFormat& format)
{
    // The index is the number of the mask's bit, so the order of the entries must not change.
    static constexpr pa_channel_position_t kWaveSpeakers[] = {
        PA_CHANNEL_POSITION_FRONT_LEFT,           PA_CHANNEL_POSITION_FRONT_RIGHT,
        PA_CHANNEL_POSITION_FRONT_CENTER,         PA_CHANNEL_POSITION_LFE,
        PA_CHANNEL_POSITION_REAR_LEFT,            PA_CHANNEL_POSITION_REAR_RIGHT,
        PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER, PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER,
        PA_CHANNEL_POSITION_REAR_CENTER,          PA_CHANNEL_POSITION_SIDE_LEFT,
        PA_CHANNEL_POSITION_SIDE_RIGHT,           PA_CHANNEL_POSITION_TOP_CENTER,
        PA_CHANNEL_POSITION_TOP_FRONT_LEFT,       PA_CHANNEL_POSITION_TOP_FRONT_CENTER,
        PA_CHANNEL_POSITION_TOP_FRONT_RIGHT,      PA_CHANNEL_POSITION_TOP_REAR_LEFT,
        PA_CHANNEL_POSITION_TOP_REAR_CENTER,      PA_CHANNEL_POSITION_TOP_REAR_RIGHT,
    };
    pa_channel_map map{};
    // Bits beyond the table's 18 speakers are dropped before counting. Mask 0x3F with 6 channels
    // maps bit by bit; 0x3 with 6 channels names too few and takes the default below.
    const uint32_t mask = format.channelMask & ((1u << std::size(kWaveSpeakers)) - 1);
    if (std::popcount(mask) == format.channels) {
        map.channels = uint8_t(format.channels);
        uint8_t c = 0;
        for (uint32_t bit = 0; bit < std::size(kWaveSpeakers); ++bit)
            if ((mask & (1u << bit)) != 0)
                map.map[c++] = format.channels == 1 ? PA_CHANNEL_POSITION_MONO : kWaveSpeakers[bit];
        return map;
    }
    pa_channel_map_init_auto(&map, format.channels, PA_CHANNEL_MAP_WAVEEX);
    return map;
}

// A mask for the endpoint's channels where the server gave none that maps.
uint32_t desktopChannelMask(const DesktopEndpointDetails& details)
{
    if (details.channelMask != 0)
        return details.channelMask;
    // By the table above, 0x4 is front centre and 0x3 front left and right. For more channels 0
    // names no speaker, and serverChannelMap() falls back to the default.
    return details.channels == 1 ? 0x4u : details.channels == 2 ? 0x3u : 0u;
}

EndpointFormat desktopFormat(const DesktopEndpointDetails& details, uint16_t container, uint16_t valid, bool isFloat)
{
    EndpointFormat format;
    format.rate = details.rate;
    format.channels = details.channels;
    format.containerBits = container;
    format.validBits = valid;
    format.isFloat = isFloat;
    format.channelMask = desktopChannelMask(details);
    return format;
}

} // namespace

DesktopEndpointStream::DesktopEndpointStream(DesktopEndpointDetails details) : details_(std::move(details)) {}

DesktopEndpointStream::~DesktopEndpointStream()
{
    // The closing flag is set before the wake, so that a sleeping thread finds it; stop() gets a
    // running one out of its period loop. The join must come before the connection is freed,
    // because the thread uses it until it ends.
    if (thread_.joinable()) {
        closing_.store(true);
        stop();
        wake_.set();
        thread_.join();
    }
    if (server_ != nullptr)
        pa_simple_free(server_);
    if (holdsEndpoint_)
        giveBackDesktopEndpoint(details_.id());
}

EndpointResult DesktopEndpointStream::getMixFormat(EndpointFormat* format)
{
    *format = desktopFormat(details_, 32, 32, true);
    return EndpointResult::Ok;
}

EndpointResult DesktopEndpointStream::getDeviceFormat(EndpointFormat* format)
{
    switch (details_.sampleType) {
    case DesktopSampleType::Int16: *format = desktopFormat(details_, 16, 16, false); break;
    case DesktopSampleType::Int24Packed: *format = desktopFormat(details_, 24, 24, false); break;
    // Offered as 24 valid bits in a 32-bit container, which goes to the server as a 32-bit sample.
    case DesktopSampleType::Int32: *format = desktopFormat(details_, 32, 24, false); break;
    case DesktopSampleType::Float32: *format = desktopFormat(details_, 32, 32, true); break;
    }
    return EndpointResult::Ok;
}

EndpointResult DesktopEndpointStream::isFormatSupported(bool exclusive, const EndpointFormat& format)
{
    // More channels than the endpoint has are refused in both modes. Fewer channels or another
    // rate pass for an exclusive stream alone, where the server converts them.
    if (format.channels == 0 || format.channels > details_.channels || format.rate == 0 ||
        format.rate > kMaximumRate || serverSampleFormat(format) == PA_SAMPLE_INVALID)
        return EndpointResult::UnsupportedFormat;
    if (exclusive)
        return EndpointResult::Ok;
    // Shared streams must match the mix format; the float's 32 bits were checked above. The
    // channel mask is not compared.
    const bool isMix = format.rate == details_.rate && format.channels == details_.channels && format.isFloat;
    return isMix ? EndpointResult::Ok : EndpointResult::UnsupportedFormat;
}

EndpointResult DesktopEndpointStream::getDevicePeriod(int64_t* defaultPeriod, int64_t* minimumPeriod)
{
    if (defaultPeriod != nullptr)
        *defaultPeriod = kDefaultPeriod;
    if (minimumPeriod != nullptr)
        *minimumPeriod = kMinimumPeriod;
    return EndpointResult::Ok;
}

EndpointResult DesktopEndpointStream::getCurrentSharedPeriod(EndpointFormat* format, uint32_t* frames)
{
    getMixFormat(format);
    *frames = defaultFrames(format->rate);
    return EndpointResult::Ok;
}

EndpointResult DesktopEndpointStream::getSharedPeriods(const EndpointFormat& format, SharedPeriods* periods)
{
    if (isFormatSupported(false, format) != EndpointResult::Ok)
        return EndpointResult::UnsupportedFormat;
    *periods = {defaultFrames(format.rate), 1, kMinimumSharedFrames, kMaximumSharedFrames};
    return EndpointResult::Ok;
}

// The unnamed duration is ignored: the ring has a fixed number of slots. A shared stream ignores
// the periodicity as well and takes the default period.
EndpointResult DesktopEndpointStream::initialize(bool exclusive, int64_t, int64_t periodicity,
                                                 const EndpointFormat& format)
{
    if (isOpen())
        return EndpointResult::Failed;
    if (isFormatSupported(exclusive, format) != EndpointResult::Ok)
        return EndpointResult::UnsupportedFormat;
    if (!exclusive)
        return open(false, defaultFrames(format.rate), format);
    if (periodicity < kMinimumPeriod)
        return EndpointResult::Failed;
    // The periodicity counts 10000000 units to the second, and adding half of that rounds to the
    // nearest frame. 101587 units at 48000 Hz are 487.6 frames and give 488.
    return open(true, uint32_t((periodicity * format.rate + 5000000) / 10000000), format);
}

EndpointResult DesktopEndpointStream::initializeSharedPeriod(uint32_t periodFrames, const EndpointFormat& format)
{
    if (isOpen())
        return EndpointResult::Failed;
    if (isFormatSupported(false, format) != EndpointResult::Ok)
        return EndpointResult::UnsupportedFormat;
    if (periodFrames < kMinimumSharedFrames || periodFrames > kMaximumSharedFrames)
        return EndpointResult::Failed;
    return open(false, periodFrames, format);
}

EndpointResult DesktopEndpointStream::open(bool exclusive, uint32_t periodFrames, const EndpointFormat& format)
{
    if (periodFrames == 0)
        return EndpointResult::Failed;
    // Claimed before connecting, so that two streams opened at once cannot both get an endpoint
    // that one wants exclusively.
    if (!takeDesktopEndpoint(details_.id(), exclusive))
        return EndpointResult::DeviceInUse;
    holdsEndpoint_ = true;

    const pa_sample_spec sampleSpec{serverSampleFormat(format), format.rate, uint8_t(format.channels)};
    const pa_channel_map map = serverChannelMap(format);
    const uint32_t periodBytes = periodFrames * format.blockAlign();
    pa_buffer_attr attributes;
    // The value -1 leaves a setting to the server. A render stream asks for four periods ahead,
    // refilled by one period; a capture stream asks for fragments of one period. With 480 frames
    // of 8 bytes a period is 3840 bytes and the render target 15360.
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = isRender() ? kDesktopServerPeriods * periodBytes : uint32_t(-1);
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = isRender() ? periodBytes : uint32_t(-1);
    attributes.fragsize = isRender() ? uint32_t(-1) : periodBytes;
    int error = 0;
    server_ = pa_simple_new(nullptr, kDesktopStreamName, isRender() ? PA_STREAM_PLAYBACK : PA_STREAM_RECORD,
                            details_.serverName.c_str(), "Tessaro", &sampleSpec, &map, &attributes, &error);
    // An endpoint that has gone or a server that refuses the connection counts as a lost device,
    // other errors as a plain failure.
    if (server_ == nullptr)
        return error == PA_ERR_NOENTITY || error == PA_ERR_CONNECTIONREFUSED ? EndpointResult::DeviceInvalidated
                                                                               : EndpointResult::Failed;
    format_ = format;
    exclusive_ = exclusive;
    periodFrames_ = periodFrames;
    slots_ = isRender() ? kDesktopRenderSlots : kDesktopCaptureSlots;
    ring_.allocate(slots_, periodBytes);
    period_.assign(periodBytes, 0);
    // Started last, because run() reads the fields set above without a lock. It sleeps until
    // start(), which insists on an event, so the period functions can use the event without a
    // test.
    thread_ = std::thread([this] { run(); });
    return EndpointResult::Ok;
}

// An exclusive client sees one period, a shared one the whole ring: with 480 frames that is 960
// for render and 1920 for capture.
EndpointResult DesktopEndpointStream::getBufferSize(uint32_t* frames)
{
    if (!isOpen())
        return EndpointResult::NotInitialized;
    *frames = exclusive_ ? periodFrames_ : periodFrames_ * slots_;
    return EndpointResult::Ok;
}

EndpointResult DesktopEndpointStream::setEventHandle(WaitableEvent* event)
{
    if (event == nullptr)
        return EndpointResult::Failed;
    if (!isOpen())
        return EndpointResult::NotInitialized;
    // The stream keeps the pointer alone and its thread sets the event, so the event must outlive
    // the running stream.
    event_ = event;
    return EndpointResult::Ok;
}

EndpointResult DesktopEndpointStream::openService()
{
    if (!isOpen() || event_ == nullptr)
        return EndpointResult::NotInitialized;
    serviceOpen_ = true;
    return EndpointResult::Ok;
}

EndpointResult DesktopEndpointStream::start()
{
    if (!isOpen() || event_ == nullptr)
        return EndpointResult::NotInitialized;
    if (invalidated_.load())
        return EndpointResult::DeviceInvalidated;
    // The flag comes before the wake: the thread tests it again on waking and would otherwise go
    // back to sleep.
    runRequested_.store(true);
    wake_.set();
    return EndpointResult::Ok;
}

// Returns without waiting for the thread, which may still finish a period. Queued packets stay in
// the ring and are played after the next start unless reset() clears them.
EndpointResult DesktopEndpointStream::stop()
{
    if (!isOpen())
        return EndpointResult::NotInitialized;
    runRequested_.store(false);
    // A period waiting for a late packet lets go.
    packetCommitted_.set();
    return EndpointResult::Ok;
}

// A render reset waits for the thread that takes the packets; a capture
// reset drops what is queued from the reading side, while the thread may
// still be finishing a period.
EndpointResult DesktopEndpointStream::reset()
{
    if (!isOpen())
        return EndpointResult::NotInitialized;
    if (runRequested_.load())
        return EndpointResult::Failed;
    if (isRender()) {
        // Clearing touches both ends of the ring, so the thread must be done with it first.
        waitParked();
        ring_.clear();
        // A buffer handed out before the reset is void: releasing it now fails until getBuffer()
        // gives a new one.
        handedOut_ = nullptr;
    } else {
        ring_.dropQueued();
    }
    // The gap belonged to the dropped packets; the first packet after a restart is not marked for
    // it.
    overflowed_.store(false);
    return EndpointResult::Ok;
}

void DesktopEndpointStream::waitParked() const
{
    // At most the period in progress: the server takes it within its time.
    while (running_.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A queued packet counts as a full period even if it holds fewer frames, because it takes a whole
// slot. With periods of 480 a single packet of 100 frames is reported as 480.
EndpointResult DesktopEndpointStream::getCurrentPadding(uint32_t* frames)
{
    if (!serviceOpen_ || !isRender())
        return EndpointResult::NotInitialized;
    if (invalidated_.load())
        return EndpointResult::DeviceInvalidated;
    *frames = ring_.queuedPackets() * periodFrames_;
    return EndpointResult::Ok;
}

EndpointResult DesktopEndpointStream::getBuffer(uint32_t frames, uint8_t** data)
{
    *data = nullptr;
    if (!serviceOpen_ || !isRender())
        return EndpointResult::NotInitialized;
    if (invalidated_.load())
        return EndpointResult::DeviceInvalidated;
    // One call gets at most one period, since a slot holds no more. A ring without a free slot
    // gives the same answer.
    if (frames > periodFrames_)
        return EndpointResult::BufferTooLarge;
    handedOut_ = ring_.writeSlot();
    if (handedOut_ == nullptr)
        return EndpointResult::BufferTooLarge;
    *data = handedOut_;
    return EndpointResult::Ok;
}

EndpointResult DesktopEndpointStream::releaseBuffer(uint32_t frames, uint32_t flags)
{
    if (!serviceOpen_ || !isRender() || handedOut_ == nullptr)
        return EndpointResult::Failed;
    if (invalidated_.load())
        return EndpointResult::DeviceInvalidated;
    // Zero bytes are silence in the float and signed integer formats accepted here. The length is
    // the caller's, so it must not exceed what getBuffer() granted.
    if ((flags & kPacketSilent) != 0)
        std::memset(handedOut_, 0, size_t(frames) * format_.blockAlign());
    handedOut_ = nullptr;
    // Releasing no frames gives the slot back unused. Otherwise the packet is committed before the
    // signal, so that a renderPeriod() waiting for it finds it on waking.
    if (frames > 0) {
        ring_.commit({frames, 0, 0});
        packetCommitted_.set();
    }
    return EndpointResult::Ok;
}

EndpointResult DesktopEndpointStream::getNextPacketSize(uint32_t* frames)
{
    *frames = 0;
    if (!serviceOpen_ || isRender())
        return EndpointResult::NotInitialized;
    if (invalidated_.load())
        return EndpointResult::DeviceInvalidated;
    uint8_t* data = nullptr;
    PacketInfo packet;
    // Looks without taking: the packet stays queued for getCaptureBuffer().
    if (ring_.peek(&data, &packet))
        *frames = packet.frames;
    return EndpointResult::Ok;
}

EndpointResult DesktopEndpointStream::getCaptureBuffer(uint8_t** data, uint32_t* frames, uint32_t* flags,
                                                       uint64_t* devicePosition)
{
    *data = nullptr;
    *frames = 0;
    *flags = 0;
    *devicePosition = 0;
    if (!serviceOpen_ || isRender())
        return EndpointResult::NotInitialized;
    if (invalidated_.load())
        return EndpointResult::DeviceInvalidated;
    // The data pointer leads into the ring's slot and holds until releaseCaptureBuffer() frees it.
    PacketInfo packet;
    // Nothing queued is an empty packet, not a failure.
    if (ring_.peek(data, &packet)) {
        *frames = packet.frames;
        *flags = packet.flags;
        *devicePosition = packet.position;
    }
    return EndpointResult::Ok;
}

EndpointResult DesktopEndpointStream::releaseCaptureBuffer(uint32_t frames)
{
    if (!serviceOpen_ || isRender())
        return EndpointResult::NotInitialized;
    uint8_t* data = nullptr;
    PacketInfo packet;
    // A packet is released whole: any count above 0 drops it, and 0 leaves it to be read again.
    if (frames > 0 && ring_.peek(&data, &packet))
        ring_.pop();
    return EndpointResult::Ok;
}

// The outer loop is one turn per start: sleep, run periods until stopped or the server is lost,
// tidy up, park. The server's blocking calls set the pace, so there is no timer.
void DesktopEndpointStream::run()
{
    setCurrentThreadName("Desktop stream");
    // It carries the audio between the program's audio thread and the
    // server: late, it leaves a gap in what is heard.
    raiseCurrentThreadToRealTime();
    int error = 0;
    for (;;) {
        // The flags are tested again after each wake, so a wake left over from earlier does no
        // harm.
        while (!closing_.load() && !runRequested_.load())
            wake_.wait();
        if (closing_.load())
            return;
        // From here until it is cleared, waitParked() holds a render reset back.
        running_.store(true);
        playedSinceStart_ = false;
        // What a capture stream gathered while it was stopped is stale.
        if (!isRender())
            pa_simple_flush(server_, &error);
        while (runRequested_.load() && !invalidated_.load()) {
            if (isRender())
                renderPeriod();
            else
                capturePeriod();
        }
        // What the server holds of a stopped render stream goes unplayed.
        if (isRender())
            pa_simple_flush(server_, &error);
        // With the request left standing, the outer loop would skip its sleep and spin on a dead
        // connection.
        if (invalidated_.load())
            runRequested_.store(false);
        // Cleared last: a waiting reset() clears the ring as soon as it sees this.
        running_.store(false);
    }
}

// Writes one full period whether or not the client delivered: a late packet is waited for up to a
// deadline, then silence takes its place. The periods the server holds ahead cover the wait.
void DesktopEndpointStream::renderPeriod()
{
    const size_t frameBytes = format_.blockAlign();
    uint8_t* data = nullptr;
    PacketInfo packet;
    bool ready = ring_.peek(&data, &packet);
    if (!ready && runRequested_.load()) {
        // Two periods of 480 frames at 48000 Hz give 20000 microseconds. The rate is kept from
        // being 0 in the division.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::microseconds(uint64_t(kDesktopLatePeriods) * periodFrames_ * 1000000u /
                                                        std::max(format_.rate, 1u));
        // The packet is looked for again after each wake, and the time left is computed anew, so
        // early wakes do not lengthen the wait. stop() ends it too.
        while (!ready && runRequested_.load()) {
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::nanoseconds::zero())
                break;
            packetCommitted_.waitFor(left);
            ready = ring_.peek(&data, &packet);
        }
    }
    const uint32_t played = ready ? std::min(packet.frames, periodFrames_) : 0;
    if (played > 0)
        std::memcpy(period_.data(), data, played * frameBytes);
    // A short packet is filled up with silence: 300 frames of a 480-frame period leave 180 frames
    // of zeros, and without a packet the whole period is zeros.
    std::memset(period_.data() + played * frameBytes, 0, (periodFrames_ - played) * frameBytes);
    if (ready) {
        // Only after the copy, because a popped slot may be written by the client at once.
        ring_.pop();
        playedSinceStart_ = true;
    } else if (playedSinceStart_ && runRequested_.load()) {
        latePeriods_.fetch_add(1, std::memory_order_relaxed);
    }
    // Set before the write, which can block, so that the client fills the next packet meanwhile.
    event_->set();
    int error = 0;
    if (pa_simple_write(server_, period_.data(), period_.size(), &error) < 0) {
        invalidated_.store(true);
        // Wakes the client once more, so that its next call learns that the device is lost.
        event_->set();
    }
}

void DesktopEndpointStream::capturePeriod()
{
    int error = 0;
    // Blocks until a full period has arrived.
    if (pa_simple_read(server_, period_.data(), period_.size(), &error) < 0) {
        invalidated_.store(true);
        event_->set();
        return;
    }
    if (uint8_t* slot = ring_.writeSlot()) {
        std::memcpy(slot, period_.data(), period_.size());
        // The exchange reads and clears the mark in one step, so one packet after a gap carries
        // the discontinuity, however many periods were dropped.
        ring_.commit({periodFrames_, overflowed_.exchange(false) ? kPacketDataDiscontinuity : 0u, capturedFrames_});
    } else {
        // With the ring full the new period is dropped and the queued ones are kept.
        overflowed_.store(true);
    }
    // Dropped periods count as well, so positions show the gap: with periods of 480, losing the
    // third gives 0, 480, 1440.
    capturedFrames_ += periodFrames_;
    event_->set();
}

} // namespace platform::audio
