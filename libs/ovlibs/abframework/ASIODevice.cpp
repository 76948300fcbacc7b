/*
 * Runs an ASIO driver as an audio device: it loads the driver, creates its double buffers,
 * converts samples both ways and passes driver messages on to the engine. Opening claims a slot in
 * a static table, and the slot's own callback functions lead the driver's calls back to the
 * device. The order is open, start, stop, close; close does nothing while the device runs. Buffer
 * switches and stop share a mutex and the buffersActive_ flag, and a switch only tries the lock,
 * so it never waits for it. Requests that need a reload are posted as events and handled later in
 * onEvent.
 */
#include "abframework/ASIODevice.h"

#include "ab/HostTime.h"
#include "abframework/ASIODriverRegistry.h"
#include "abframework/AudioEngine.h"
#include "gp/TextEncoding.h"
#include "uia/AsyncEventTarget.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace OV::HAF {

using platform::audio::kOk;
using platform::audio::TimeInfo;

// The callback set of one entry of the open-device table.
template <size_t Slot>
struct ASIOCallbackSlot {
    // The driver's callbacks carry no device pointer, so the slot number is compiled into each
    // function. The acquire load pairs with the release store that empties the slot, and a call
    // that finds it empty does nothing.
    static ASIODevice* device() { return ASIODevice::openDevices[Slot].load(std::memory_order_acquire); }

    static void bufferSwitch(int32_t index, int32_t)
    {
        if (ASIODevice* d = device()) d->bufferSwitch(index);
    }
    static void sampleRateDidChange(double rate)
    {
        if (ASIODevice* d = device()) d->sampleRateDidChange(rate);
    }
    static int32_t message(int32_t selector, int32_t value, void*, double*)
    {
        ASIODevice* d = device();
        return d != nullptr ? d->asioMessage(selector, value) : 0;
    }
    static TimeInfo* bufferSwitchTimeInfo(TimeInfo* params, int32_t index, int32_t)
    {
        // Without time information a default TimeInfo is passed, and the switch then works out the
        // rate itself.
        if (ASIODevice* d = device()) d->bufferSwitchTimeInfo(params != nullptr ? *params : TimeInfo{}, index);
        return nullptr;
    }

    static constexpr platform::audio::Callbacks set{&bufferSwitch, &sampleRateDidChange, &message,
                                                    &bufferSwitchTimeInfo};
};

namespace {

constexpr int32_t kMaxASIOChannels = 512;
constexpr int32_t kClosedASIORate = 48000;
constexpr int32_t kUnknownASIOSwitchRate = 44100;
constexpr int32_t kOfferedASIORates[] = {11025, 12000, 22050, 24000, 44100, 48000, 88200, 96000, 176400, 192000};

template <size_t... Slots>
constexpr std::array<platform::audio::Callbacks, sizeof...(Slots)> makeASIOCallbackSets(std::index_sequence<Slots...>)
{
    return {ASIOCallbackSlot<Slots>::set...};
}

// Truncated to whole hertz; false for what no integer rate stands for.
bool wholeASIORate(double value, int32_t* rate)
{
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    // 2147483648.0 is the first value an int32_t cannot hold; 44100.9 passes and becomes 44100.
    if (!(value >= 0.0 && value < 2147483648.0)) return false;
    *rate = int32_t(value);
    return true;
}

} // namespace

// A null entry is a vacant slot. The entry at an index belongs with the callback set at the same
// index.
std::array<std::atomic<ASIODevice*>, ASIODevice::kMaxOpenDevices> ASIODevice::openDevices{};
const std::array<platform::audio::Callbacks, ASIODevice::kMaxOpenDevices> ASIODevice::callbackSets =
    makeASIOCallbackSets(std::make_index_sequence<kMaxOpenDevices>{});

ASIODevice::ASIODevice(BaseDriver* driver, int32_t driverId, ASIODriverRegistry* registry)
    : AudioDeviceOS<int>(driver), driverId_(driverId), registry_(registry)
{
}

// The driver must not call into a device that is gone.
ASIODevice::~ASIODevice()
{
    // Stopping comes first because close returns early while the device is running.
    stop();
    close();
}

std::string ASIODevice::getName()
{
    char name[ASIODriverRegistry::kNameBytes];
    if (registry_->getDriverName(driverId_, name, sizeof name) != 0) return {};
    return name;
}

bool ASIODevice::open()
{
    if (isOpen()) return false;
    for (int32_t slot = 0; slot < kMaxOpenDevices && callbackSlot_ < 0; ++slot) {
        // Reset on each pass, since a failed exchange writes the slot's occupant into it. The
        // exchange also keeps two devices that open at once from taking the same slot.
        ASIODevice* vacant = nullptr;
        if (openDevices[size_t(slot)].compare_exchange_strong(vacant, this)) callbackSlot_ = slot;
    }
    if (callbackSlot_ < 0) return false;

    platform::audio::Driver* driver = nullptr;
    if (registry_->openDriver(driverId_, &driver) == 0) {
        // loaded_ is set only after a successful init, so a failed open leaves the device closed.
        // A driver that loaded but did not initialise is closed again, and both failures give the
        // slot back.
        if (driver->init(nullptr)) {
            loaded_ = driver;
            return true;
        }
        registry_->closeDriver(driverId_);
    }
    openDevices[size_t(callbackSlot_)].store(nullptr, std::memory_order_release);
    callbackSlot_ = -1;
    return false;
}

void ASIODevice::close()
{
    if (isRunning() || !isOpen()) return;
    registry_->closeDriver(driverId_);
    loaded_ = nullptr;
    openDevices[size_t(callbackSlot_)].store(nullptr, std::memory_order_release);
    callbackSlot_ = -1;
}

bool ASIODevice::start()
{
    if (!isOpen() || isRunning() || !prepareBuffers()) return false;
    int32_t inputs = 0;
    int32_t outputs = 0;
    uint32_t frames = 0;
    // A device without a single channel in either direction is not started.
    if (!getInputChannelCount(&inputs) || !getOutputChannelCount(&outputs) || (inputs == 0 && outputs == 0))
        return false;
    if (!getBufferSize(&frames) || !createBuffers(frames)) return false;

    // Set before the driver starts, because its first switch may come before start returns; with
    // the flag still clear that switch would only play silence.
    buffersActive_.store(true, std::memory_order_release);
    if (loaded_->start() != kOk) {
        buffersActive_.store(false, std::memory_order_release);
        disposeBuffers();
        return false;
    }
    running_.store(true, std::memory_order_release);
    return true;
}

bool ASIODevice::createBuffers(uint32_t frames)
{
    // Only enabled channels get buffers, outputs first. An entry's place in the list is therefore
    // not its channel number, and later code must use info.channel to find the channel in a block.
    bufferInfos_.clear();
    for (uint32_t c = 0; c < outputBlock_.getChannelCount(); ++c)
        if (outputBlock_.isChannelEnabled(c)) bufferInfos_.push_back({0, int32_t(c), {nullptr, nullptr}});
    for (uint32_t c = 0; c < inputBlock_.getChannelCount(); ++c)
        if (inputBlock_.isChannelEnabled(c)) bufferInfos_.push_back({1, int32_t(c), {nullptr, nullptr}});

    if (loaded_->createBuffers(bufferInfos_.data(), int32_t(bufferInfos_.size()), int32_t(frames),
                               &callbackSets[size_t(callbackSlot_)])
        != kOk) {
        bufferInfos_.clear();
        return false;
    }
    // From here on a failure gives the driver's buffers back, so that the
    // next start can create them again.
    for (const platform::audio::BufferInfo& info : bufferInfos_) {
        if (info.buffers[0] == nullptr || info.buffers[1] == nullptr) {
            disposeBuffers();
            return false;
        }
    }

    // Zero-initialised, so this asks about output channel 0, and its sample type is used for all
    // outputs.
    platform::audio::ChannelInfo output{};
    // Without outputs a device can still run its inputs.
    if (outputBlock_.getChannelCount() > 0) {
        if (loaded_->getChannelInfo(&output) == kOk) outputConverter_ = ASIOSampleConverter::toDevice(output.type);
        if (outputConverter_ == nullptr) {
            disposeBuffers();
            return false;
        }
    }
    if (inputBlock_.getChannelCount() > 0) {
        // An input type without a converter is no failure: inputConverter_ stays null and the
        // switch leaves the input block as it is.
        platform::audio::ChannelInfo input{};
        input.isInput = 1;
        if (loaded_->getChannelInfo(&input) == kOk)
            inputConverter_ = ASIOSampleConverter::fromDevice(input.type, frames);
    }

    bytesPerSample_ = outputConverter_ != nullptr ? uint32_t(platform::audio::sampleTypeBytes(output.type)) : 0;
    bufferFrames_ = frames;
    // Both halves are cleared before the driver starts, so nothing left in its memory is played.
    silenceOutputHalves(0);
    silenceOutputHalves(1);
    return true;
}

// Needs a loaded driver. Setting bufferFrames_ to 0 also makes getBufferSize ask the driver again,
// so the next start picks up a changed size.
void ASIODevice::disposeBuffers()
{
    outputConverter_.reset();
    inputConverter_.reset();
    loaded_->disposeBuffers();
    bufferInfos_.clear();
    bufferFrames_ = 0;
    bytesPerSample_ = 0;
}

void ASIODevice::silenceOutputHalves(int32_t half)
{
    // For example, 512 frames of 4 bytes clear 2048 bytes per output channel. With no output
    // converter the sample size is 0 and nothing is written.
    const size_t bytes = size_t(bufferFrames_) * bytesPerSample_;
    for (const platform::audio::BufferInfo& info : bufferInfos_)
        if (info.isInput == 0) std::memset(info.buffers[half], 0, bytes);
}

void ASIODevice::stop()
{
    if (!isRunning()) return;
    // A switch from here on silences its own half. The driver's thread reads
    // the halves after our callback returns (a device that records them), so
    // they are ours to clear only once the driver's stop has waited for that
    // thread to leave; the lock then waits for a switch made on another thread.
    buffersActive_.store(false, std::memory_order_release);
    loaded_->stop();
    {
        std::lock_guard lock(mutex_);
        silenceOutputHalves(0);
        silenceOutputHalves(1);
    }
    // The buffers go only after the driver has stopped. running_ is cleared last, so close cannot
    // unload the driver while they still exist.
    disposeBuffers();
    running_.store(false, std::memory_order_release);
}

// Loads the driver afresh and starts it only if it was running before. The slot is released and
// claimed again, so its number may change.
void ASIODevice::reload()
{
    const bool wasRunning = isRunning();
    stop();
    close();
    if (open() && wasRunning) start();
}

namespace {

bool readASIOChannelCount(platform::audio::Driver* driver, bool input, int32_t* count)
{
    *count = 0;
    int32_t inputs = 0;
    int32_t outputs = 0;
    // A closed device has no driver and fails here with a count of 0. A negative count is refused,
    // while a large one is capped: 600 channels are reported as 512.
    if (driver == nullptr || driver->getChannels(&inputs, &outputs) != kOk) return false;
    const int32_t side = input ? inputs : outputs;
    if (side < 0) return false;
    *count = std::min(side, kMaxASIOChannels);
    return true;
}

} // namespace

bool ASIODevice::getOutputChannelCount(int32_t* count) { return readASIOChannelCount(loaded_, false, count); }

bool ASIODevice::getInputChannelCount(int32_t* count) { return readASIOChannelCount(loaded_, true, count); }

bool ASIODevice::setOutputChannelEnabled(int32_t index, bool enabled)
{
    // The driver's buffers are created for the enabled channels only, so a change needs a stop and
    // a new start. For a device that was not running, success is the flag change alone.
    if (!isOpen()) return false;
    const bool wasRunning = isRunning();
    stop();
    if (!AudioDevice::setOutputChannelEnabled(index, enabled)) return false;
    return !wasRunning || start();
}

bool ASIODevice::setInputChannelEnabled(int32_t index, bool enabled)
{
    if (!isOpen()) return false;
    const bool wasRunning = isRunning();
    stop();
    if (!AudioDevice::setInputChannelEnabled(index, enabled)) return false;
    return !wasRunning || start();
}

// The machine's own drivers name channels in UTF-8; a name that is not
// UTF-8 is read in the system's ANSI code page, as low-latency drivers on
// other systems write them.
bool ASIODevice::channelInfoName(int32_t index, bool input, std::string* name)
{
    if (!isOpen()) return false;
    platform::audio::ChannelInfo info{};
    info.channel = index;
    info.isInput = input ? 1 : 0;
    if (loaded_->getChannelInfo(&info) != kOk) return false;
    // The length is bounded because a name may fill the whole array without a terminating zero.
    std::string bytes(info.name, strnlen(info.name, sizeof info.name));
    *name = GP::sanitizeUTF8(bytes) == bytes ? std::move(bytes)
                                             : GP::convertToUTF8(bytes.data(), bytes.size(), GP::kSystemAnsi);
    return true;
}

bool ASIODevice::getOutputChannelName(int32_t index, std::string* name)
{
    // When the driver gives no name, or the device is closed, the base class supplies one.
    return channelInfoName(index, false, name) || AudioDevice::getOutputChannelName(index, name);
}

bool ASIODevice::getInputChannelName(int32_t index, std::string* name)
{
    return channelInfoName(index, true, name) || AudioDevice::getInputChannelName(index, name);
}

bool ASIODevice::getSampleRates(std::vector<int32_t>& rates)
{
    rates.clear();
    if (!isOpen()) return false;
    for (int32_t rate : kOfferedASIORates)
        if (loaded_->canSampleRate(rate) == kOk) rates.push_back(rate);
    return true;
}

// On failure the result is false but *rate still holds 48000, so a caller that ignores the result
// reads a defined value.
bool ASIODevice::getSampleRate(int32_t* rate)
{
    *rate = kClosedASIORate;
    double value = 0.0;
    if (!isOpen() || loaded_->getSampleRate(&value) != kOk) return false;
    int32_t whole = 0;
    if (!wholeASIORate(value, &whole)) return false;
    *rate = whole;
    return true;
}

bool ASIODevice::setSampleRate(int32_t rate)
{
    // The rate can be set only between open and start, and the driver is asked whether it can run
    // the rate before it is told to.
    if (!isOpen() || isRunning() || rate <= 0) return false;
    return loaded_->canSampleRate(rate) == kOk && loaded_->setSampleRate(rate) == kOk;
}

bool ASIODevice::readClockSources(std::array<platform::audio::ClockSource, 32>& sources, int32_t* count)
{
    *count = int32_t(sources.size());
    // The count goes in as the room in the array and comes back as the number filled. It is
    // clamped because callers index with it: 40 becomes 32 and -1 becomes 0.
    if (!isOpen() || loaded_->getClockSources(sources.data(), count) != kOk) return false;
    *count = std::clamp(*count, 0, int32_t(sources.size()));
    return true;
}

bool ASIODevice::getClockSources(std::vector<std::string>& names)
{
    names.clear();
    std::array<platform::audio::ClockSource, 32> sources{};
    int32_t count = 0;
    if (!readClockSources(sources, &count)) return false;
    for (int32_t i = 0; i < count; ++i)
        names.emplace_back(sources[size_t(i)].name, strnlen(sources[size_t(i)].name, sizeof sources[0].name));
    return true;
}

bool ASIODevice::getClockSource(int32_t* index)
{
    *index = 0;
    std::array<platform::audio::ClockSource, 32> sources{};
    int32_t count = 0;
    if (!readClockSources(sources, &count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        if (sources[size_t(i)].isCurrentSource != 0) {
            *index = i;
            return true;
        }
    }
    // No source is marked as current; *index stays 0 and the result tells this apart from source
    // 0.
    return false;
}

bool ASIODevice::setClockSource(int32_t index)
{
    return isOpen() && !isRunning() && loaded_->setClockSource(index) == kOk;
}

bool ASIODevice::hasClockSources()
{
    std::vector<std::string> names;
    // A single source leaves nothing to choose, so it counts as none.
    return getClockSources(names) && names.size() >= 2;
}

bool ASIODevice::getBufferSize(uint32_t* frames)
{
    *frames = 0;
    if (!isOpen()) return false;
    // While buffers exist, their own size is the answer, even if the driver would now prefer
    // another.
    if (bufferFrames_ != 0) {
        *frames = bufferFrames_;
        return true;
    }
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t preferred = 0;
    int32_t granularity = 0;
    if (loaded_->getBufferSize(&minimum, &maximum, &preferred, &granularity) != kOk || preferred < 0) return false;
    *frames = uint32_t(preferred);
    return true;
}

bool ASIODevice::getBufferSizeRange(int32_t* minimum, int32_t* maximum)
{
    *minimum = 0;
    *maximum = 0;
    return false;
}

bool ASIODevice::getLatencies(uint32_t* input, uint32_t* output)
{
    *input = 0;
    *output = 0;
    // With 1000 frames of output latency and a buffer of 512, *output is 488. With 300 it is 0:
    // the min keeps the unsigned subtraction from wrapping. Negative driver values count as 0.
    int32_t inputLatency = 0;
    int32_t outputLatency = 0;
    uint32_t frames = 0;
    if (!isOpen() || loaded_->getLatencies(&inputLatency, &outputLatency) != kOk || !getBufferSize(&frames))
        return false;
    // The driver counts the buffer being played in its output latency.
    const uint32_t played = uint32_t(std::max(outputLatency, 0));
    *input = uint32_t(std::max(inputLatency, 0));
    *output = played - std::min(played, frames);
    return true;
}

bool ASIODevice::getOutputLatency(int32_t* frames)
{
    *frames = 0;
    int32_t inputLatency = 0;
    int32_t outputLatency = 0;
    // Unlike getLatencies, this keeps the buffer being played in the result.
    if (!isOpen() || loaded_->getLatencies(&inputLatency, &outputLatency) != kOk) return false;
    *frames = std::max(outputLatency, 0);
    return true;
}

bool ASIODevice::showControlPanel()
{
    if (!isOpen()) return false;
    // The rate is noted first because rate changes and reset requests are ignored while
    // controlPanelOpen_ is set. The reload below covers the resets, and comparing the rates
    // afterwards reports a change to the engine once.
    int32_t before = 0;
    getSampleRate(&before);
    controlPanelOpen_.store(true, std::memory_order_release);
    loaded_->controlPanel();
    controlPanelOpen_.store(false, std::memory_order_release);
    // Whatever the panel changed takes effect with a fresh load.
    reload();
    int32_t after = 0;
    if (getSampleRate(&after) && after != before) getEngine()->sampleRateChanged(this, after);
    return true;
}

void ASIODevice::bufferSwitch(int32_t index)
{
    // Serves drivers that call without time information. The flags stay unset unless the position
    // was read, and the rate is never marked valid here, so the next method asks the driver for
    // it.
    TimeInfo time{};
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (lock.owns_lock() && buffersActive_.load(std::memory_order_acquire)
        && loaded_->getSamplePosition(&time.samplePosition, &time.systemTime) == kOk)
        time.flags = TimeInfo::kSystemTimeValid | TimeInfo::kSamplePositionValid;
    // A switch that cannot run now is skipped there, with the lock tried again.
    bufferSwitchTimeInfo(time, index);
}

void ASIODevice::bufferSwitchTimeInfo(const TimeInfo& time, int32_t index)
{
    const uint64_t now = AB::currentTimeUs();
    // Any index other than 0 means the second half, which keeps the array access in range.
    const int32_t half = index != 0 ? 1 : 0;
    // Only tried, so the driver's thread never waits while stop holds the lock.
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || !buffersActive_.load(std::memory_order_acquire)) {
        // The driver would play this half again from two buffers ago.
        silenceOutputHalves(half);
        loaded_->outputReady();
        return;
    }

    // The input block's frame count sets the length for both directions, inputs or not.
    const uint32_t frames = inputBlock_.getFrames();
    if (inputConverter_ != nullptr)
        for (const platform::audio::BufferInfo& info : bufferInfos_)
            if (info.isInput != 0)
                inputConverter_->convertFromDevice(info.buffers[half], inputBlock_.getChannel(uint32_t(info.channel)),
                                                   int32_t(frames));

    double reported = 0.0;
    if ((time.flags & TimeInfo::kSampleRateValid) != 0 && time.sampleRate != 0.0)
        reported = time.sampleRate;
    else if (loaded_->getSampleRate(&reported) != kOk)
        reported = 0.0;
    // A driver that answers a rate of 0 leaves no time window: count it as 44100.
    int32_t rate = 0;
    if (!wholeASIORate(reported, &rate) || rate == 0) rate = kUnknownASIOSwitchRate;
    // The buffer's duration in microseconds, multiplied before dividing to keep precision: 512
    // frames at 48000 Hz give 10666. The input was recorded in the window before now and the
    // output plays in the one after.
    const uint64_t window = uint64_t(frames) * 1000000u / uint32_t(rate);
    processBuffer(now - window, now + window);

    for (const platform::audio::BufferInfo& info : bufferInfos_)
        if (info.isInput == 0)
            outputConverter_->convertToDevice(outputBlock_.getChannel(uint32_t(info.channel)), info.buffers[half],
                                              int32_t(frames));
    // Called on the skipped path as well, so the driver is told after each switch that the output
    // half is written.
    loaded_->outputReady();
}

void ASIODevice::sampleRateDidChange(double rate)
{
    // While the panel is open the change is left to showControlPanel, which compares the rates
    // after its reload. A rate that has no integer form is dropped.
    if (controlPanelOpen_.load(std::memory_order_acquire)) return;
    int32_t whole = 0;
    if (wholeASIORate(rate, &whole)) getEngine()->sampleRateChanged(this, whole);
}

int32_t ASIODevice::asioMessage(int32_t selector, int32_t value)
{
    using namespace platform::audio;
    switch (selector) {
    case kSelectorSupported:
        // A 1 here means that the selector is answered, not that the answer is yes:
        // kSupportsTimeCode is listed, yet asking it directly ends in the default 0.
        switch (value) {
        case kEngineVersion:
        case kResetRequest:
        case kBufferSizeChange:
        case kResyncRequest:
        case kLatenciesChanged:
        case kSupportsTimeInfo:
        case kSupportsTimeCode:
        case kSupportsInputMonitor:
        case kOverload: return 1;
        default: return 0;
        }
    case kEngineVersion: return 2;
    case kResetRequest:
        // Posted rather than done here, because a reload stops the driver and disposes of its
        // buffers while the driver is still inside this call. With the panel open no event is
        // needed, as showControlPanel reloads anyway.
        if (!controlPanelOpen_.load(std::memory_order_acquire)) UIA::postAsyncEvent(getAsyncId(), kResetRequestEvent);
        return 1;
    case kBufferSizeChange: UIA::postAsyncEvent(getAsyncId(), kBufferSizeChangedEvent); return 1;
    case kLatenciesChanged: UIA::postAsyncEvent(getAsyncId(), kLatenciesChangedEvent); return 1;
    case kOverload: getEngine()->deviceOverloaded(this); return 1;
    case kResyncRequest:
    case kSupportsTimeInfo:
    case kSupportsInputMonitor: return 1;
    default: return 0;
    }
}

bool ASIODevice::onEvent(int32_t code, void* /*record*/, intptr_t /*extra*/)
{
    // An event can arrive after the device was closed; it is then taken as handled.
    if (!isOpen()) return true;
    switch (code) {
    case kBufferSizeChangedEvent:
    case kLatenciesChangedEvent: {
        uint32_t frames = 0;
        // During a run this reports the size of the existing buffers, so a new driver size shows
        // only after they are created again.
        if (getBufferSize(&frames)) getEngine()->bufferSizeChanged(this, frames);
        return true;
    }
    case kResetRequestEvent: reload(); return true;
    default: return false;
    }
}

} // namespace OV::HAF
