/*
 * Runs a group of WASAPI capture and render endpoints as one audio device with one rate, one
 * buffer size and one audio thread. Opening queries formats and picks a rate; starting negotiates
 * the streams, adopts the size and rate they got and launches the thread; stopping and closing
 * undo this in reverse. Control calls hold control_, but the audio thread takes no lock: it only
 * flags its own stop, and the next control call joins it and releases the streams. A change of an
 * endpoint's state can close its stream, add it to the running device or restart the device.
 */
#include "abframework/WASAPIDevice.h"

#include <algorithm>
#include <set>

namespace OV::HAF {

using platform::audio::kEndpointActive;
using platform::audio::kEndpointDisabled;
using platform::audio::kEndpointNotPresent;
using platform::audio::kEndpointUnplugged;

namespace {

constexpr int32_t kWASAPIMaxChannels = 512;

// Only started streams count, so the rate and size of an endpoint that is merely initialised are
// ignored.
bool streamsNow(const WASAPIEndpoint& endpoint)
{
    return endpoint.status.load() == WASAPIEndpoint::kStatusOk && endpoint.hasActiveChannels() &&
           endpoint.started.load();
}

// The first supported format at `rate` in the list; while there is none, the
// last format of each endpoint that has any.
bool referenceFormat(const WASAPIThread::Endpoints& endpoints, uint32_t rate, WaveFormatExtensible* reference)
{
    for (const auto& endpoint : endpoints) {
        for (const WaveFormatExtensible& format : endpoint->supportedFormats) {
            if (format.samplesPerSec == rate) {
                *reference = format;
                return true;
            }
        }
        // Callers need the return value to tell this fallback from a format at the wanted rate. If
        // no endpoint has a format, the reference stays untouched.
        if (!endpoint->supportedFormats.empty())
            *reference = endpoint->supportedFormats.back();
    }
    return false;
}

bool isFloatSubFormat(const WaveFormatExtensible& format) { return format.subFormat == kSubFormatIeeeFloat; }
bool isPacked24(const WaveFormatExtensible& format)
{
    return format.validBitsPerSample == 24 && format.bitsPerSample == 24;
}

// Every endpoint that is not unplugged and can stream tests `channels` and
// `mask` with the other direction's sample type; true when the last test passed.
bool endpointsTakeSampleType(WASAPIThread::Endpoints& endpoints, uint32_t rate, const WaveFormatExtensible& own,
                             const WaveFormatExtensible& other, WaveFormatExtensible* built)
{
    // Stays false when no endpoint could be tested. As the loop ends at the first failure, true
    // means that each tested endpoint passed.
    bool passed = false;
    for (const auto& endpoint : endpoints) {
        if (endpoint->state.load() == kEndpointUnplugged)
            continue;
        endpoint->activateIfActive();
        if (!endpoint->activated.load())
            continue;
        passed = endpoint->testFormat(rate, own.channels, own.channelMask, isFloatSubFormat(other),
                                      other.bitsPerSample, isPacked24(other), built);
        endpoint->releaseStream();
        if (!passed)
            break;
    }
    return passed;
}

void adoptSampleType(WASAPIThread::Endpoints& endpoints, const WaveFormatExtensible& format)
{
    for (const auto& endpoint : endpoints) {
        if (endpoint->state.load() == kEndpointUnplugged || !endpoint->activateIfActive())
            continue;
        endpoint->setFormat(format);
        endpoint->buildExclusiveFormats();
        endpoint->releaseStream();
    }
}

} // namespace

// The group must not be empty. The initialisers read its first endpoint before the body moves the
// endpoints into the two lists.
WASAPIDevice::WASAPIDevice(BaseDriver* driver, Endpoints group)
    : AudioDeviceOS<std::string>(driver), exclusive_(group.front()->exclusive), system_(group.front()->device),
      name_(group.front()->adapterName),
      thread_([this] { stopFromThread(); }, [this] { return isRunning(); },
              [this](uint64_t input, uint64_t output) { processBuffer(input, output); },
              [this] { getEngine()->deviceOverloaded(this); }, inputBlock_, outputBlock_, inputs_, outputs_)
{
    for (auto& endpoint : group)
        (endpoint->isCapture ? inputs_ : outputs_).push_back(std::move(endpoint));
}

// The order matters: close does nothing while the device is running.
WASAPIDevice::~WASAPIDevice()
{
    stop();
    close();
}

template <typename Each>
void WASAPIDevice::forEachEndpoint(Each each)
{
    for (const auto& endpoint : inputs_)
        each(*endpoint);
    for (const auto& endpoint : outputs_)
        each(*endpoint);
}

// An unplugged endpoint still counts as usable, while a disabled or absent one makes the device
// incomplete. An empty list passes, so a device with outputs alone can be complete.
bool WASAPIDevice::isComplete() const
{
    const auto usable = [](const auto& endpoint) {
        const uint32_t state = endpoint->state.load();
        return state == kEndpointActive || state == kEndpointUnplugged;
    };
    return std::all_of(inputs_.begin(), inputs_.end(), usable) && std::all_of(outputs_.begin(), outputs_.end(), usable);
}

bool WASAPIDevice::matchesId(const std::string& id)
{
    const auto matches = [&](const auto& endpoint) { return endpoint->id == id; };
    return std::any_of(inputs_.begin(), inputs_.end(), matches) || std::any_of(outputs_.begin(), outputs_.end(), matches);
}

uint32_t WASAPIDevice::channelCount(const Endpoints& endpoints) const
{
    uint32_t count = 0;
    for (const auto& endpoint : endpoints)
        count += endpoint->channelCount();
    // Three endpoints of 200 channels each give 512 here, not 600.
    return std::min(count, uint32_t(kWASAPIMaxChannels));
}

bool WASAPIDevice::open()
{
    std::lock_guard lock(control_);
    completeThreadStop();
    if (opened_.load() || running_.load())
        return false;
    bool formats = false;
    forEachEndpoint([&](WASAPIEndpoint& endpoint) {
        endpoint.usesClient3 = false;
        // queryFormats stands left of the "or" so that it runs for each activated endpoint, even
        // after an earlier one had formats. One endpoint with formats is enough to open the
        // device.
        if (endpoint.activateIfActive())
            formats = endpoint.queryFormats() || formats;
        endpoint.releaseStream();
    });
    if (!formats)
        return false;
    // Events of a run that was not closed.
    if (thread_.runEvent) {
        closeEvents();
        return false;
    }
    thread_.runEvent = std::make_unique<platform::WaitableEvent>(platform::WaitableEvent::Reset::Manual, true);
    forEachEndpoint([](WASAPIEndpoint& endpoint) {
        if (!endpoint.event)
            endpoint.event = std::make_unique<platform::WaitableEvent>(platform::WaitableEvent::Reset::Auto, true);
    });
    opened_.store(true);
    std::vector<int32_t> rates;
    if (getSampleRates(rates) && !rates.empty())
        lockedSetSampleRate(uint32_t(rates.back()));
    // Compares formats at sampleRate_, so it has to follow the choice of the rate above.
    harmoniseSampleTypes();
    return true;
}

// An exclusive device with inputs and outputs runs both in one sample type
// where the endpoints allow it.
void WASAPIDevice::harmoniseSampleTypes()
{
    if (!exclusive_ || inputs_.empty() || outputs_.empty())
        return;
    WaveFormatExtensible inputReference;
    WaveFormatExtensible outputReference;
    const bool inputAtRate = referenceFormat(inputs_, sampleRate_, &inputReference);
    const bool outputAtRate = referenceFormat(outputs_, sampleRate_, &outputReference);
    // There is work only if both directions have a format at the device's rate and their sample
    // sizes differ, such as 16-bit inputs with 24-bit outputs.
    if (!inputAtRate || !outputAtRate || inputReference.samplesPerSec != outputReference.samplesPerSec ||
        inputReference.bitsPerSample == outputReference.bitsPerSample)
        return;
    WaveFormatExtensible inputFormat;
    WaveFormatExtensible outputFormat;
    const bool inputsPass = endpointsTakeSampleType(inputs_, sampleRate_, inputReference, outputReference, &inputFormat);
    const bool outputsPass =
        endpointsTakeSampleType(outputs_, sampleRate_, outputReference, inputReference, &outputFormat);
    // Only one direction changes, and the outputs are preferred. If both changed, they would swap
    // types and still differ: 16-bit inputs would become 24-bit while 24-bit outputs became
    // 16-bit.
    if (outputsPass)
        adoptSampleType(outputs_, outputFormat);
    else if (inputsPass)
        adoptSampleType(inputs_, inputFormat);
}

void WASAPIDevice::closeEvents()
{
    thread_.runEvent.reset();
    forEachEndpoint([](WASAPIEndpoint& endpoint) { endpoint.event.reset(); });
}

void WASAPIDevice::close()
{
    std::lock_guard lock(control_);
    // Settles a stop made by the audio thread first, so its streams are released before the events
    // go. A device that is still running is left open, so callers stop it before closing.
    completeThreadStop();
    if (!opened_.load() || running_.load())
        return;
    forEachEndpoint([](WASAPIEndpoint& endpoint) { endpoint.releaseStream(); });
    closeEvents();
    opened_.store(false);
}

bool WASAPIDevice::start()
{
    std::lock_guard lock(control_);
    return lockedStart();
}

// The caller holds control_. Fails when the device is closed or already running, when an endpoint
// it needs cannot be activated, or when the buffers cannot be prepared.
bool WASAPIDevice::lockedStart()
{
    completeThreadStop();
    if (!opened_.load() || running_.load())
        return false;
    bool activated = true;
    forEachEndpoint([&](WASAPIEndpoint& endpoint) {
        // Clears the error of an earlier run, so that an endpoint refused then is tried again.
        endpoint.status.store(WASAPIEndpoint::kStatusOk);
        if (endpoint.hasActiveChannels() && !endpoint.started.load() && endpoint.state.load() != kEndpointUnplugged)
            activated = endpoint.activateIfActive() && activated;
    });
    if (!activated)
        return false;
    // A stream may already be started here, as endpointStateChanged starts one before it restarts
    // the device. Without exclusive mode the device takes over that stream's size and rate before
    // it negotiates the rest.
    if (!exclusive_)
        adoptStreamSettings();
    negotiateStreams(sampleRate_, blockSize_);
    forEachEndpoint([](WASAPIEndpoint& endpoint) {
        if (endpoint.status.load() == WASAPIEndpoint::kStatusOk && endpoint.hasActiveChannels() &&
            endpoint.state.load() != kEndpointUnplugged && !endpoint.started.load())
            endpoint.startStream();
    });
    // The streams may have got another size than asked for, so the device's size is settled again
    // before the buffers are prepared.
    adoptStreamSettings();
    if (!prepareBuffers())
        return false;
    // The thread asks isRunning through its callback, so the flag is set before the thread starts.
    running_.store(true);
    thread_.runEvent->set();
    // Ten buffer periods, each rounded to whole milliseconds: 512 frames at 48000 Hz last 10666
    // microseconds, which rounds to 11 and gives 110. The 64-bit cast keeps the product from
    // overflowing above 4294 frames.
    thread_.timeout = (uint64_t(blockSize_) * 1000000u / sampleRate_ + 500) / 1000 * 10;
    thread_.start();
    return true;
}

void WASAPIDevice::negotiateStreams(uint32_t rate, uint32_t frames)
{
    if (running_.load())
        return;
    bool differs = false;
    forEachEndpoint([&](WASAPIEndpoint& endpoint) {
        differs = differs || (streamsNow(endpoint) && (endpoint.streamRate != rate || endpoint.bufferFrames.load() != frames));
    });
    // One stream with another rate or size stops all started streams, including those that fit, so
    // that they are negotiated together again below.
    if (differs) {
        forEachEndpoint([](WASAPIEndpoint& endpoint) {
            if (!endpoint.started.load())
                return;
            endpoint.stopStream(true);
            endpoint.usesClient3 = false;
            endpoint.activateIfActive();
        });
    }
    std::set<uint32_t> obtainedFrames[2];
    forEachEndpoint([&](WASAPIEndpoint& endpoint) {
        if (endpoint.status.load() != WASAPIEndpoint::kStatusOk || !endpoint.hasActiveChannels() ||
            endpoint.started.load() || endpoint.state.load() == kEndpointUnplugged)
            return;
        // initStream changes its arguments to what it obtained. Fresh copies make sure that each
        // endpoint is asked for the same rate and size.
        uint32_t obtainedRate = rate;
        uint32_t obtained = frames;
        if (!endpoint.initStream(obtainedRate, obtained))
            return;
        std::set<uint32_t>& sizes = obtainedFrames[endpoint.isCapture ? 0 : 1];
        // Sizes are compared within one direction. If 480 frames were asked for and two inputs get
        // 512, both stay; a third that gets 448 adds a second size and is marked with
        // kStatusBufferSize. An output with 448 would not clash, as outputs have their own set.
        if (exclusive_ && obtained != frames) {
            sizes.insert(obtained);
            if (sizes.size() > 1) {
                endpoint.status.store(WASAPIEndpoint::kStatusBufferSize);
                endpoint.signal();
            }
        }
        if (obtainedRate != rate) {
            endpoint.status.store(WASAPIEndpoint::kStatusRate);
            endpoint.signal();
        }
    });
}

// The device takes the size and rate its streams got.
void WASAPIDevice::adoptStreamSettings()
{
    uint32_t largestFrames = 0;
    uint32_t outputRate = 0;
    uint32_t inputRate = 0;
    forEachEndpoint([&](WASAPIEndpoint& endpoint) {
        if (!streamsNow(endpoint))
            return;
        largestFrames = std::max(largestFrames, endpoint.bufferFrames.load());
        uint32_t& rate = endpoint.isCapture ? inputRate : outputRate;
        rate = std::max(rate, endpoint.streamRate);
    });
    // Without a started stream the device keeps its present size and rate.
    if (largestFrames == 0)
        return;
    lockedSetBufferSize(largestFrames);
    // Outputs decide the rate: an output with 480 frames at 48000 Hz and an input with 512 frames
    // at 44100 Hz give the device 512 frames at 48000 Hz.
    lockedSetSampleRate(outputRate != 0 ? outputRate : inputRate);
}

void WASAPIDevice::stop()
{
    std::lock_guard lock(control_);
    lockedStop();
}

void WASAPIDevice::lockedStop()
{
    // Checked before running_, which stopFromThread has already cleared: the test below would
    // return without joining the thread or releasing the streams.
    if (stoppedByThread_.load()) {
        completeThreadStop();
        return;
    }
    if (!running_.load())
        return;
    // The flag drops before the join so that the thread can see it and end. The streams are
    // released only once the thread is gone.
    running_.store(false);
    thread_.join();
    releaseStreams();
}

void WASAPIDevice::releaseStreams()
{
    forEachEndpoint([](WASAPIEndpoint& endpoint) {
        if (endpoint.started.load())
            endpoint.stopStream(true);
        else
            endpoint.releaseStream();
    });
}

// Audio thread: no lock, no wait; the thread ends after this.
void WASAPIDevice::stopFromThread()
{
    // A thread cannot join itself, so the flag leaves the join and the release of the streams to
    // the next control call.
    stoppedByThread_.store(true);
    running_.store(false);
}

// The caller holds control_. The exchange clears the flag as it reads it, so each stop by the
// thread is completed once; without such a stop nothing happens.
void WASAPIDevice::completeThreadStop()
{
    if (!stoppedByThread_.exchange(false))
        return;
    thread_.join();
    releaseStreams();
}

void WASAPIDevice::endpointStateChanged(const std::string& id, uint32_t state)
{
    if (state != kEndpointActive && state != kEndpointDisabled && state != kEndpointNotPresent &&
        state != kEndpointUnplugged)
        return;
    std::lock_guard lock(control_);
    WASAPIEndpoint* endpoint = nullptr;
    for (const Endpoints* list : {&outputs_, &inputs_})
        for (const auto& candidate : *list)
            if (endpoint == nullptr && candidate->id == id)
                endpoint = candidate.get();
    if (endpoint == nullptr)
        return;
    // A closed device only records the state, which open and start look at later.
    if (!isOpen()) {
        endpoint->state.store(state);
        return;
    }
    completeThreadStop();
    if (state != kEndpointActive) {
        endpoint->state.store(state);
        if (endpoint->status.load() == WASAPIEndpoint::kStatusOk && endpoint->hasActiveChannels())
            endpoint->closeStream();
        // Its channels of the input block fall silent: by the audio thread
        // while it runs (it writes the block), else here.
        if (endpoint->isCapture && running_.load()) {
            endpoint->silenceInput.store(true);
        } else if (endpoint->isCapture) {
            // The endpoint's channels follow those of the inputs before it: with inputs of 2 and 4
            // channels, the second starts at channel 2 and channels 2 to 5 are silenced.
            uint32_t first = 0;
            for (const auto& input : inputs_) {
                if (input.get() == endpoint)
                    break;
                first += input->channelCount();
            }
            WASAPIThread::silenceChannels(inputBlock_, first, endpoint->channelCount());
        }
        return;
    }
    endpoint->state.store(state);
    // The endpoint may have been unavailable when the device was opened, in which case its formats
    // were not queried then.
    if (!endpoint->activated.load()) {
        endpoint->activateIfActive();
        endpoint->queryFormats();
        if (!endpoint->activated.load())
            return;
    }
    const uint32_t channels = endpoint->channelCount();
    // All channels are switched off, then on again from channel 0 until one is refused; the
    // channels after that one stay off.
    for (uint32_t c = 0; c < channels; ++c)
        endpoint->setChannelActive(c, false);
    for (uint32_t c = 0; c < channels; ++c)
        if (!endpoint->setChannelActive(c, true))
            break;
    if (!endpoint->started.load()) {
        uint32_t rate = sampleRate_;
        uint32_t frames = blockSize_;
        // The stream must get exactly the device's present rate and size, or it is not started and
        // the endpoint is marked with an error.
        if (endpoint->initStream(rate, frames) && rate == sampleRate_ && frames == blockSize_) {
            endpoint->startStream();
        } else {
            endpoint->status.store(WASAPIEndpoint::kStatusRate);
            endpoint->signal();
        }
        if (!endpoint->started.load())
            return;
    }
    if (!endpoint->serviceOpen)
        return;
    // The endpoint joins the running device as it is.
    if (running_.load() && blockSize_ == endpoint->bufferFrames.load())
        return;
    // Reached when the sizes differ or the device is not running, so an open but stopped device is
    // started here. The locked forms are used because control_ is already held.
    if (running_.load())
        lockedStop();
    lockedStart();
}

} // namespace OV::HAF
