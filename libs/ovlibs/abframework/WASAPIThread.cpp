/*
 * Runs one wait loop that moves audio between device endpoints and two shared sample blocks. start
 * gathers the event pointers and launches run; each complete wake-up passes through
 * processEndpoints for the inputs, then for the outputs, and calls processBuffer_ once if a
 * transfer reported Ok. readCapture fills the input block through deliver, while writeRender sends
 * what an earlier callback left in the output block. join ends a run by making the main wait
 * impossible to satisfy, so the loop leaves at its next time-out, provided isRunning_ answers
 * false by then.
 */
#include "abframework/WASAPIThread.h"

#include "ab/HostTime.h"
#include "platform/FloatingPointMode.h"
#include "platform/RealTimeScheduling.h"
#include "platform/ThreadName.h"

#include <algorithm>
#include <cstring>

namespace OV::HAF {

using platform::audio::EndpointResult;

// The blocks and endpoint lists are kept by reference and must outlive this object. The run walks
// the lists without a lock, so they must not grow or shrink until it has ended.
WASAPIThread::WASAPIThread(std::function<void()> stopFromThread, std::function<bool()> isRunning,
                           std::function<void(uint64_t, uint64_t)> processBuffer, std::function<void()> overloaded,
                           AB::AudioBlock& input, AB::AudioBlock& output, Endpoints& inputs, Endpoints& outputs)
    : stopFromThread_(std::move(stopFromThread)), isRunning_(std::move(isRunning)),
      processBuffer_(std::move(processBuffer)), overloaded_(std::move(overloaded)), input_(input), output_(output),
      inputs_(inputs), outputs_(outputs)
{
}

// The device stops itself before it goes, so no run is left but one that ended.
WASAPIThread::~WASAPIThread()
{
    if (thread_.joinable())
        join();
}

void WASAPIThread::start()
{
    // A run that returned by itself leaves a joinable thread, and assigning a new std::thread over
    // a joinable one would terminate the program. ended_ is the run's last act, so this join is
    // short.
    if (thread_.joinable() && ended_.load())
        thread_.join();
    if (thread_.joinable())
        return;
    waitList_.clear();
    for (const auto& endpoint : inputs_)
        waitList_.push_back(endpoint->event.get());
    for (const auto& endpoint : outputs_)
        waitList_.push_back(endpoint->event.get());
    waitList_.push_back(runEvent.get());
    // Cleared before the thread exists: a run that returns at once sets it to true, and a later
    // store here would wipe that out.
    ended_.store(false);
    thread_ = std::thread([this] {
        run();
        ended_.store(true);
    });
}

void WASAPIThread::join()
{
    // The run event is reset first: a thread woken from the idle wait must find the main wait
    // blocked, or it could make another round and sleep on idle_ again. A thread already in the
    // main wait is woken by neither call, so the join can take a whole time-out.
    if (runEvent)
        runEvent->reset();
    idle_.set();
    if (thread_.joinable() && !isCurrentThread())
        thread_.join();
}

void WASAPIThread::run()
{
    // An endpoint without an event, or a run event not yet made, ends the run before it touches a
    // stream. ended_ still becomes true, so a later start can try again.
    for (platform::WaitableEvent* event : waitList_)
        if (event == nullptr)
            return;
    if (!processBuffer_ || !isRunning_)
        return;
    platform::setCurrentThreadName("WASAPI audio");
    platform::enterAudioThreadMode();
    // Without the right to it the thread runs at its normal priority.
    platform::raiseCurrentThreadToRealTime();

    bool data = false;
    // Never cleared during a run: the data branch below comes first, so an endpoint lost in a
    // round that also moved data is still counted in the first round that moves none.
    uint32_t errors = 0;
    for (;;) {
        const platform::WaitResult woken =
            platform::waitForAll(waitList_.data(), waitList_.size(), uint32_t(timeout & 0xFFFFFFFFu));
        if (woken == platform::WaitResult::AllSignalled) {
            uint32_t streaming = 0;
            processEndpoints(inputs_, true, data, errors, streaming);
            processEndpoints(outputs_, false, data, errors, streaming);
            if (data) {
                processBuffer_(0, AB::currentTimeUs());
                data = false;
                continue;
            }
            if (errors != 0) {
                if (isRunning_())
                    stopFromThread_();
                return;
            }
            if (streaming == 0) {
                platform::WaitableEvent* idle = &idle_;
                platform::waitForAll(&idle, 1, uint32_t(timeout & 0xFFFFFFFFu));
            }
            continue;
        }
        // Once the run event is reset the wait can only time out, and this is where a stopped
        // device is noticed. A wait that fails in another way ends the run without calling
        // stopFromThread_.
        if (woken == platform::WaitResult::Timeout && isRunning_())
            continue;
        return;
    }
}

void WASAPIThread::processEndpoints(Endpoints& endpoints, bool isInput, bool& data, uint32_t& errors,
                                    uint32_t& streaming)
{
    // Endpoints share the block side by side, and one that does not stream still takes its place.
    // With endpoints of 2 and 4 channels the second starts at channel 2 whether or not the first
    // moved anything.
    uint32_t firstChannel = 0;
    for (const auto& endpoint : endpoints) {
        const uint32_t channels = endpoint->channelCount();
        if (endpoint->beginTransfer()) {
            ++streaming;
            endpoint->silenceInput.store(false);
            EndpointResult result = EndpointResult::Failed;
            if (isInput)
                readCapture(*endpoint, firstChannel, channels, result);
            else
                writeRender(*endpoint, firstChannel, channels, result);
            if (!isInput) {
                // The counter is compared with the value last seen, so a jump from 3 to 5 reports
                // one overload, not two.
                const uint64_t late = endpoint->client->latePeriods();
                if (late > endpoint->latePeriodsSeen && overloaded_)
                    overloaded_();
                endpoint->latePeriodsSeen = late;
            }
            if (result == EndpointResult::Ok) {
                data = true;
            } else if (result == EndpointResult::DeviceInvalidated) {
                // Leaving kStatusOk also makes the loop at the end signal this endpoint in later
                // rounds; otherwise the wait for all events could hang on a stream that is gone.
                endpoint->status.store(WASAPIEndpoint::kStatusInUse);
                endpoint->signal();
                ++errors;
            }
        } else if (isInput && endpoint->silenceInput.exchange(false)) {
            // The exchange uses up the request, so the channels are zeroed once per request and
            // not at every wake-up.
            silenceChannels(input_, firstChannel, channels);
        }
        endpoint->endTransfer();
        firstChannel += channels;
    }
    // The next wait must not wait for an endpoint that does not stream.
    for (const auto& endpoint : endpoints)
        if (endpoint->state.load() == platform::audio::kEndpointUnplugged ||
            endpoint->status.load() != WASAPIEndpoint::kStatusOk || !endpoint->hasActiveChannels() ||
            !endpoint->started.load())
            endpoint->signal();
}

void WASAPIThread::silenceChannels(AB::AudioBlock& block, uint32_t first, uint32_t count)
{
    if (block.getChannels() == nullptr)
        return;
    // Channels beyond the block are skipped: first 2 and count 4 on a block of 4 clears channels 2
    // and 3.
    for (uint32_t c = first; c < first + count && c < block.getChannelCount(); ++c) {
        if (block.getChannel(c) != nullptr)
            std::memset(block.getChannel(c), 0, size_t(block.getFrames()) * sizeof(float));
        block.hint(c) = {0.0f, true, 0};
    }
}

void WASAPIThread::deliver(WASAPIEndpoint& endpoint, const uint8_t* data, uint32_t frames, uint32_t firstChannel,
                           uint32_t channels)
{
    // Only the endpoint's own channels: the block may hold fewer, or fewer
    // frames, when the device changed since it was prepared.
    if (uint64_t(firstChannel) + channels > input_.getChannelCount() || input_.getChannels() == nullptr)
        return;
    frames = std::min(frames, input_.getFrames());
    // The writers count goes up on all the channels before the first sample is converted and down
    // after the last. valid is then dropped, because silenceChannels may have marked the channel
    // as constant.
    for (uint32_t c = firstChannel; c < firstChannel + channels; ++c)
        ++input_.hint(c).writers;
    convertFromDevice(input_.getChannels() + firstChannel, data, int32_t(frames), int32_t(channels), endpoint.format);
    for (uint32_t c = firstChannel; c < firstChannel + channels; ++c) {
        --input_.hint(c).writers;
        input_.hint(c).valid = false;
    }
}

// Exclusive mode takes one packet per call; shared mode loops until the stream is empty. The
// return value counts frames handed to deliver, so a staged packet counts in the call that
// delivers it, and result holds the last stream call's outcome.
uint32_t WASAPIThread::readCapture(WASAPIEndpoint& endpoint, uint32_t firstChannel, uint32_t channels,
                                   EndpointResult& result)
{
    platform::audio::EndpointStream& client = *endpoint.client;
    const uint32_t frameBytes = endpoint.format.blockAlign;
    const uint32_t bufferFrames = endpoint.bufferFrames.load();
    uint32_t total = 0;
    bool delivered = false;
    bool staged = false;
    // A restart of the stream: what it held is lost, not replaced.
    const auto restart = [&client] {
        client.stop();
        client.reset();
        client.start();
    };
    for (;;) {
        if (!endpoint.exclusive) {
            // The staged packet is older than what the stream holds, so it goes first, which also
            // frees the buffer. If packets A and B arrive together, A is delivered and B staged;
            // the next call delivers B and stages C.
            if (!delivered && endpoint.stagedFrames != 0) {
                deliver(endpoint, endpoint.stagingBuffer.data(), endpoint.stagedFrames, firstChannel, channels);
                total += endpoint.stagedFrames;
                endpoint.stagedFrames = 0;
                delivered = true;
            }
            uint32_t packet = 0;
            result = client.getNextPacketSize(&packet);
            // packet starts at 0, so a failed query normally leaves here too, with its error in
            // result.
            if (packet == 0)
                return total;
        }
        uint8_t* data = nullptr;
        uint32_t frames = 0;
        uint32_t flags = 0;
        uint64_t position = 0;
        result = client.getCaptureBuffer(&data, &frames, &flags, &position);
        if (result != EndpointResult::Ok)
            return total;
        // A gap flagged at position 0 is accepted, so the first packet after a restart does not
        // cause another one.
        if ((flags & platform::audio::kPacketDataDiscontinuity) != 0 && position != 0 && !endpoint.exclusive) {
            if (frames != 0)
                client.releaseCaptureBuffer(frames);
            restart();
            continue;
        }
        if ((flags & platform::audio::kPacketSilent) != 0 && data != nullptr)
            std::memset(data, 0, size_t(frames) * frameBytes);
        if (frames > bufferFrames) {
            client.releaseCaptureBuffer(frames);
            return total;
        }
        if (endpoint.exclusive && frames == 0)
            return total;
        if (!delivered) {
            deliver(endpoint, data, frames, firstChannel, channels);
            client.releaseCaptureBuffer(frames);
            total += frames;
            if (endpoint.exclusive)
                return total;
            delivered = true;
            continue;
        }
        if (!staged) {
            // The second packet of a wake-up waits for the next one.
            if (frames != bufferFrames || endpoint.stagingBuffer.size() < size_t(frames) * frameBytes) {
                client.releaseCaptureBuffer(frames);
                return total;
            }
            std::memcpy(endpoint.stagingBuffer.data(), data, size_t(frames) * frameBytes);
            endpoint.stagedFrames = frames;
            client.releaseCaptureBuffer(frames);
            staged = true;
            continue;
        }
        // A third: the stream has fallen behind.
        client.releaseCaptureBuffer(frames);
        restart();
        endpoint.stagedFrames = 0;
        return total;
    }
}

uint32_t WASAPIThread::writeRender(WASAPIEndpoint& endpoint, uint32_t firstChannel, uint32_t channels,
                                   EndpointResult& result)
{
    platform::audio::EndpointStream& client = *endpoint.client;
    const uint32_t frames = endpoint.bufferFrames.load();
    if (!endpoint.exclusive) {
        uint32_t padding = 0;
        uint32_t size = 0;
        if ((result = client.getCurrentPadding(&padding)) != EndpointResult::Ok)
            return 0;
        if ((result = client.getBufferSize(&size)) != EndpointResult::Ok)
            return 0;
        // The first test keeps the unsigned subtraction from wrapping. With size 960, frames 480
        // and padding 600 only 360 frames are free, so nothing is written and result stays Ok.
        if (size < padding || size - padding < frames)
            return 0;
    }
    uint8_t* data = nullptr;
    result = client.getBuffer(frames, &data);
    if (result != EndpointResult::Ok || data == nullptr)
        return 0;
    const DeviceSampleFormat format = getDeviceSampleFormat(endpoint.format);
    // Frames past the block (a block smaller than the stream's period) are silent.
    const uint32_t fromBlock = std::min(frames, output_.getFrames());
    const bool channelsInBlock = uint64_t(firstChannel) + channels <= output_.getChannelCount() &&
                                 output_.getChannels() != nullptr;
    if (channelsInBlock)
        convertToDevice(format, output_.getChannels() + firstChannel, data, int32_t(fromBlock), int32_t(channels));
    const size_t frameBytes = endpoint.format.blockAlign;
    // The whole packet must be filled before it is released. For 480 frames and a block of 256,
    // the last 224 frames are zeroed; if the channels do not fit the block, all 480 are.
    const size_t written = channelsInBlock ? fromBlock : 0;
    std::memset(data + written * frameBytes, 0, (frames - written) * frameBytes);
    result = client.releaseBuffer(frames, 0);
    return result == EndpointResult::Ok ? frames : 0;
}

} // namespace OV::HAF
