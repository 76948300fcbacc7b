/*
 * Runs the engine as a client of a JACK server, which dictates the sample rate and the period, so
 * the setters here accept only what is already in force. Enabled channels are JACK ports held in
 * atomic slots, where null stands for a channel without a port. The calls go open, start, stop,
 * close. processCycle copies the input ports into the input block, lets processBuffer run and
 * copies the output block to the output ports. mutex_ keeps the control methods and a rendering
 * cycle apart; a cycle that cannot get it at once writes silence.
 */
#include "abframework/JackAudioDevice.h"

#include "abframework/AudioEngine.h"
#include "abframework/JackClient.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace OV::HAF {

namespace {

// Channels are ports registered one by one; the engine asks for few.
constexpr int32_t kMaxJackChannels = 512;

} // namespace

JackAudioDevice::JackAudioDevice(BaseDriver* driver, JackClient* client) : AudioDeviceOS<int>(driver), client_(client)
{
}

JackAudioDevice::~JackAudioDevice()
{
    // close() returns at once while the device runs, so stopping has to come first.
    if (isRunning())
        stop();
    close();
}

bool JackAudioDevice::open()
{
    if (isOpen() || client_ == nullptr || !client_->isOpen() || client_->isGone())
        return false;
    int32_t outputs = 0;
    int32_t inputs = 0;
    if (!getEngine()->getOutputChannelCount(&outputs) || !getEngine()->getInputChannelCount(&inputs))
        return false;
    // A negative count becomes 0, and 600 becomes 512.
    outputCount_ = uint32_t(std::clamp(outputs, 0, kMaxJackChannels));
    inputCount_ = uint32_t(std::clamp(inputs, 0, kMaxJackChannels));
    // The slots start out null. They have to exist before setAudioDevice hands this device to the
    // client, because a cycle reads them.
    outputPorts_ = std::make_unique<std::atomic<platform::jack::PortHandle*>[]>(outputCount_);
    inputPorts_ = std::make_unique<std::atomic<platform::jack::PortHandle*>[]>(inputCount_);
    bufferSize_ = client_->api().getBufferSize(client_->handle());

    std::lock_guard guard(mutex_);
    client_->setAudioDevice(this);
    attachTransportClock();
    // A refused activation takes back the two steps before it in reverse order, and open_ stays
    // false.
    if (!client_->acquireActivation()) {
        detachTransportClock();
        client_->setAudioDevice(nullptr);
        return false;
    }
    open_.store(true, std::memory_order_release);
    return true;
}

void JackAudioDevice::close()
{
    if (!isOpen() || isRunning())
        return;
    std::lock_guard guard(mutex_);
    releaseTransportRole();
    // The client lets go of the device before the ports are removed, and unregisterPort waits for
    // a cycle still under way.
    client_->setAudioDevice(nullptr);
    unregisterPorts();
    client_->releaseActivation();
    detachTransportClock();
    open_.store(false, std::memory_order_release);
}

bool JackAudioDevice::start()
{
    if (!isOpen() || isRunning())
        return false;
    std::lock_guard guard(mutex_);
    // Buffers come before the flag: once running_ is set, the next cycle that gets the lock
    // renders into them.
    if (!prepareBuffers())
        return false;
    running_.store(true, std::memory_order_release);
    return true;
}

void JackAudioDevice::stop()
{
    if (!isRunning())
        return;
    // A rendering cycle holds mutex_ to its end, so none is still rendering when this method
    // returns, and later ones write silence.
    std::lock_guard guard(mutex_);
    running_.store(false, std::memory_order_release);
}

bool JackAudioDevice::getOutputChannelCount(int32_t* count)
{
    *count = isOpen() ? int32_t(outputCount_) : 0;
    return isOpen();
}

bool JackAudioDevice::getInputChannelCount(int32_t* count)
{
    *count = isOpen() ? int32_t(inputCount_) : 0;
    return isOpen();
}

void JackAudioDevice::unregisterPort(std::atomic<platform::jack::PortHandle*>& slot)
{
    // The slot is emptied first so that later cycles cannot pick the port up; then the current
    // cycle is waited for, and only then is the port unregistered. The callers hold mutex_ during
    // that wait, which cannot deadlock because processCycle only tries the lock.
    platform::jack::PortHandle* port = slot.exchange(nullptr, std::memory_order_acq_rel);
    if (port == nullptr)
        return;
    // The cycle may still be writing silence into it.
    client_->waitForCycleEnd();
    if (!client_->isGone())
        client_->api().portUnregister(client_->handle(), port);
}

void JackAudioDevice::unregisterPorts()
{
    for (uint32_t c = 0; c < inputCount_; ++c)
        unregisterPort(inputPorts_[c]);
    for (uint32_t c = 0; c < outputCount_; ++c)
        unregisterPort(outputPorts_[c]);
}

bool JackAudioDevice::enableChannel(bool output, int32_t index, bool enabled)
{
    if (!isOpen())
        return false;
    std::lock_guard guard(mutex_);
    // The qualified names matter: plain virtual calls would land in this class's overrides, which
    // call enableChannel again with mutex_ already held.
    const bool accepted =
        output ? AudioDevice::setOutputChannelEnabled(index, enabled) : AudioDevice::setInputChannelEnabled(index, enabled);
    if (!accepted)
        return false;
    std::atomic<platform::jack::PortHandle*>& slot = output ? outputPorts_[size_t(index)] : inputPorts_[size_t(index)];
    // A port that stays keeps the connections the user made to it, and takes
    // the name the engine gives its channel now.
    if (platform::jack::PortHandle* port = slot.load(std::memory_order_acquire); enabled && port != nullptr) {
        renamePort(port, portName(output, index));
        return true;
    }
    unregisterPort(slot);
    if (!enabled)
        return true;
    platform::jack::PortHandle* port =
        client_->api().portRegister(client_->handle(), portName(output, index).c_str(), platform::jack::kAudioPortType,
                                    output ? platform::jack::kPortIsOutput : platform::jack::kPortIsInput, 0);
    // A refused registration stores null, which the cycle treats as a channel without a port.
    slot.store(port, std::memory_order_release);
    return port != nullptr;
}

// Port names count from 1: index 0 with the engine name Main gives "Out 1 - Main", and without a
// name "Output 1".
std::string JackAudioDevice::portName(bool output, int32_t index)
{
    std::string engineName;
    const bool named = output ? getEngine()->getOutputChannelName(index, &engineName)
                              : getEngine()->getInputChannelName(index, &engineName);
    return named && !engineName.empty() ? fmt::format("{} {} - {}", output ? "Out" : "In", index + 1, engineName)
                                        : fmt::format("{} {}", output ? "Output" : "Input", index + 1);
}

void JackAudioDevice::renamePort(platform::jack::PortHandle* port, const std::string& name)
{
    const JackApi& api = client_->api();
    // The rename function can be missing, in which case the port keeps its old name.
    if (api.portRename == nullptr || client_->isGone())
        return;
    const char* current = api.portShortName(port);
    if (current == nullptr || name != current)
        api.portRename(client_->handle(), port, name.c_str());
}

bool JackAudioDevice::setOutputChannelEnabled(int32_t index, bool enabled) { return enableChannel(true, index, enabled); }

bool JackAudioDevice::setInputChannelEnabled(int32_t index, bool enabled) { return enableChannel(false, index, enabled); }

bool JackAudioDevice::getOutputChannelName(int32_t index, std::string* name)
{
    name->clear();
    if (!isOpen() || index < 0 || uint32_t(index) >= outputCount_)
        return false;
    std::string connected;
    if (platform::jack::PortHandle* port = outputPorts_[size_t(index)].load(std::memory_order_acquire)) {
        // JACK returns null for a port without connections, otherwise a null-terminated array that
        // has to be released with JACK's own free. One connection to system:playback_1 gives
        // "Output 1 (system:playback_1)"; further ones follow after commas.
        if (const char** connections = client_->api().portGetConnections(port)) {
            for (const char** other = connections; *other != nullptr; ++other)
                connected += (connected.empty() ? "" : ", ") + std::string(*other);
            client_->api().free(static_cast<void*>(connections));
        }
    }
    *name = fmt::format("Output {}{}", index + 1, connected.empty() ? std::string() : " (" + connected + ")");
    return true;
}

bool JackAudioDevice::getInputChannelName(int32_t index, std::string* name)
{
    name->clear();
    if (!isOpen() || index < 0 || uint32_t(index) >= inputCount_)
        return false;
    *name = fmt::format("Port {}", index + 1);
    return true;
}

bool JackAudioDevice::getSampleRates(std::vector<int32_t>& rates)
{
    rates.clear();
    int32_t rate = 0;
    if (getSampleRate(&rate))
        rates.push_back(rate);
    return !rates.empty();
}

// A closed device reports 48000 together with false, so getSampleRates then returns an empty list.
bool JackAudioDevice::getSampleRate(int32_t* rate)
{
    if (!isOpen()) {
        *rate = 48000;
        return false;
    }
    *rate = int32_t(client_->sampleRate());
    return true;
}

// Confirms a rate instead of changing it: with the server at 48000 and the device stopped, 48000
// succeeds and 44100 fails.
bool JackAudioDevice::setSampleRate(int32_t rate)
{
    int32_t current = 0;
    return isOpen() && !isRunning() && rate != 0 && getSampleRate(&current) && current == rate;
}

bool JackAudioDevice::getClockSources(std::vector<std::string>& names)
{
    names.clear();
    return false;
}

bool JackAudioDevice::getClockSource(int32_t* index)
{
    *index = 0;
    return false;
}

bool JackAudioDevice::getBufferSize(uint32_t* frames)
{
    *frames = isOpen() ? client_->bufferSize.load(std::memory_order_relaxed) : 0;
    return isOpen();
}

bool JackAudioDevice::setBufferSize(uint32_t* frames)
{
    uint32_t current = 0;
    return isOpen() && !isRunning() && getBufferSize(&current) && *frames == current;
}

// Both ends are the current period, as there is no choice: 256 frames give 256 to 256. On a closed
// device both are 0.
bool JackAudioDevice::getBufferSizeRange(int32_t* minimum, int32_t* maximum)
{
    uint32_t frames = 0;
    const bool known = getBufferSize(&frames);
    *minimum = int32_t(frames);
    *maximum = int32_t(frames);
    return known;
}

bool JackAudioDevice::getLatencies(uint32_t* input, uint32_t* output)
{
    *input = 0;
    *output = 0;
    if (!isOpen())
        return false;
    const JackApi& api = client_->api();
    // The largest value counts, so ports with 64 and 128 frames give 128. Channels without a port
    // add nothing.
    for (uint32_t c = 0; c < inputCount_; ++c)
        if (platform::jack::PortHandle* port = inputPorts_[c].load(std::memory_order_acquire))
            *input = std::max(*input, api.portGetTotalLatency(client_->handle(), port));
    for (uint32_t c = 0; c < outputCount_; ++c)
        if (platform::jack::PortHandle* port = outputPorts_[c].load(std::memory_order_acquire))
            *output = std::max(*output, api.portGetTotalLatency(client_->handle(), port));
    return true;
}

bool JackAudioDevice::getOutputLatency(int32_t* frames)
{
    uint32_t input = 0;
    uint32_t output = 0;
    const bool known = getLatencies(&input, &output);
    *frames = int32_t(output);
    return known;
}

// Ignores the requested frame count in favour of the largest period, so that the server can change
// its period while the device runs and the buffers still fit. processCycle silences anything
// longer.
void JackAudioDevice::allocateInputBuffers(uint32_t channels, uint32_t)
{
    AudioDevice::allocateInputBuffers(channels, kMaxPeriodFrames);
}

void JackAudioDevice::allocateOutputBuffers(uint32_t channels, uint32_t)
{
    AudioDevice::allocateOutputBuffers(channels, kMaxPeriodFrames);
}

void JackAudioDevice::fitBlocks(uint32_t frames)
{
    // A change from 256 to 512 frames attaches the same buffers with the new length; with an
    // unchanged period nothing is done.
    if (outputBlock_.getFrames() != frames)
        outputBlock_.attachBuffers(outputCount_, frames, outputBuffers_, true);
    if (inputBlock_.getFrames() != frames)
        inputBlock_.attachBuffers(inputCount_, frames, inputBuffers_, true);
}

// Can run without mutex_, so it keeps to atomics and the ports' own memory and leaves the blocks
// alone.
void JackAudioDevice::writeSilence(uint32_t frames)
{
    silentCycles_.fetch_add(1, std::memory_order_relaxed);
    for (uint32_t c = 0; c < outputCount_; ++c) {
        platform::jack::PortHandle* port = outputPorts_[c].load(std::memory_order_acquire);
        if (port == nullptr)
            continue;
        if (void* buffer = client_->api().portGetBuffer(port, frames))
            std::memset(buffer, 0, size_t(frames) * sizeof(float));
    }
}

int JackAudioDevice::processCycle(uint32_t frames, uint64_t cycleStartUs)
{
    // JACK's process thread must not wait for a control method, so the lock is only tried. Without
    // it, neither bufferSize_ nor the blocks are touched.
    std::unique_lock guard(mutex_, std::try_to_lock);
    if (guard.owns_lock())
        bufferSize_ = frames;
    // A port's buffer from the last cycle must never be played again.
    if (!guard.owns_lock() || !isRunning() || frames > kMaxPeriodFrames || outputBuffers_ == nullptr) {
        writeSilence(frames);
        return 0;
    }
    fitBlocks(frames);
    const JackApi& api = client_->api();
    int result = 0;
    for (uint32_t c = 0; c < inputCount_; ++c)
        ++inputBlock_.hint(c).writers;
    for (uint32_t c = 0; c < inputCount_ && result == 0; ++c) {
        platform::jack::PortHandle* port = inputPorts_[c].load(std::memory_order_acquire);
        float* channel = inputBlock_.getChannel(c);
        if (port == nullptr || channel == nullptr)
            continue;
        const void* buffer = api.portGetBuffer(port, frames);
        if (buffer == nullptr)
            result = kMissingPortBuffer;
        else
            std::memcpy(channel, buffer, size_t(frames) * sizeof(float));
    }
    // Covers all inputs in a loop of its own, because the copy loop ends early on an error and the
    // writer counts raised above must still come down.
    for (uint32_t c = 0; c < inputCount_; ++c) {
        --inputBlock_.hint(c).writers;
        inputBlock_.hint(c).valid = false;
    }
    // If an input buffer is missing, nothing is rendered, but the outputs still have to be
    // overwritten.
    if (result != 0) {
        writeSilence(frames);
        return result;
    }
    processBuffer(cycleStartUs, cycleStartUs);
    for (uint32_t c = 0; c < outputCount_; ++c) {
        platform::jack::PortHandle* port = outputPorts_[c].load(std::memory_order_acquire);
        const float* channel = outputBlock_.getChannel(c);
        if (port == nullptr)
            continue;
        void* buffer = api.portGetBuffer(port, frames);
        if (buffer == nullptr) {
            // Unlike a missing input buffer, this does not end the cycle: the other ports still
            // get their audio, and the error is returned afterwards.
            result = kMissingPortBuffer;
            continue;
        }
        // A port whose channel has no memory in the block gets zeros, since JACK's buffer would
        // otherwise keep its old content.
        if (channel != nullptr)
            std::memcpy(buffer, channel, size_t(frames) * sizeof(float));
        else
            std::memset(buffer, 0, size_t(frames) * sizeof(float));
    }
    return result;
}

} // namespace OV::HAF
