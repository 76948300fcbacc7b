/*
 * Plays the part of an audio card: a started driver's thread sleeps to each buffer boundary, hands
 * the host alternating buffer halves and copies the output into a capture store. createBuffers
 * lays out the halves and registers the callbacks with the device, start launches the thread, and
 * disposeBuffers stops it before the memory goes. Settings live in the shared device behind
 * mutex_, while the rate and the counters are atomics the card thread uses without locking.
 * Messages and rate reports reach the host on short-lived threads, one at a time under
 * callbackMutex_. A registry keeps the devices by name and turns ids into drivers.
 */
#include "platform/SimulatedAudioDriver.h"

#include "platform/FloatingPointMode.h"
#include "platform/HostClock.h"
#include "platform/RealTimeScheduling.h"
#include "platform/ThreadName.h"
#include "platform/WavFileAudioDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace platform::audio {

namespace {

// Room for any type, so a host can create buffers and then refuse the type.
constexpr int32_t kMaxSampleBytes = 8;

// Where sampleTypeBytes gives 0, the widest size stands in, so buffers and capture never get a
// sample size of zero.
int32_t storedSampleBytes(SampleType type)
{
    const int32_t bytes = sampleTypeBytes(type);
    return bytes != 0 ? bytes : kMaxSampleBytes;
}

// A 40-byte name keeps its first 31 bytes and index 31 takes the terminator. Bytes after the
// terminator are left as they were.
void copyName(char (&target)[32], const std::string& name)
{
    const size_t length = std::min(name.size(), sizeof target - 1);
    std::memcpy(target, name.data(), length);
    target[length] = 0;
}

// Channels count from 0 but default names from 1: channel 2 with only two names given becomes
// "Input 3". An empty name in the list is used as it is.
std::string channelName(const std::vector<std::string>& names, int32_t channel, const char* prefix)
{
    if (size_t(channel) < names.size())
        return names[size_t(channel)];
    return std::string(prefix) + std::to_string(channel + 1);
}

// The deadline is absolute, so time spent before the call does not lengthen the period, and a
// deadline already past returns at once. clock_nanosleep returns its error instead of setting
// errno; after a signal the same deadline is simply slept for again.
void sleepUntil(int64_t timeNs)
{
    timespec due{};
    due.tv_sec = time_t(timeNs / kPerformanceFrequency);
    due.tv_nsec = long(timeNs % kPerformanceFrequency);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
    }
}

// Time of the boundary `frames` after the origin; integer so that hours of
// switches add no rounding drift.
__extension__ typedef __int128 WideCount;

int64_t framesToNs(int64_t frames, double rate)
{
    // A card that reports no usable rate (tests set 0) still keeps time, at
    // the rate the host assumes for it.
    if (!(rate >= 1.0) || !std::isfinite(rate))
        rate = 44100.0;
    // The rate is taken in thousandths of a hertz to stay integer: 256 frames at 48000 Hz give 256
    // * 10^12 / 48000000 = 5333333 ns. The product needs 128 bits, as 64 would overflow after
    // about 9.2 million frames, some three minutes at that rate.
    const auto milliHertz = static_cast<WideCount>(rate * 1000.0 + 0.5);
    return static_cast<int64_t>(static_cast<WideCount>(frames) * 1000000000000LL / milliHertz);
}

} // namespace

// ---- SimulatedDevice

SimulatedDevice::SimulatedDevice(std::string name, SimulatedDriverConfig config)
    : name_(std::move(name)), config_(std::move(config)), rate_(config_.rate)
{
}

SimulatedDriverConfig SimulatedDevice::config() const
{
    std::lock_guard lock(mutex_);
    return config_;
}

// rate_ mirrors config_.rate so that the card thread can read the rate without taking mutex_.
// Whoever changes one must change the other.
void SimulatedDevice::setConfig(const SimulatedDriverConfig& config)
{
    std::lock_guard lock(mutex_);
    config_ = config;
    rate_.store(config.rate);
}

// The answer stays empty when no driver has registered callbacks or the host gave no message
// callback. The join makes it fine for the thread to write into this frame's local variable.
std::optional<int32_t> SimulatedDevice::sendMessage(int32_t selector, int32_t value)
{
    std::optional<int32_t> answer;
    std::thread([&] {
        setCurrentThreadName("driver notify");
        std::lock_guard lock(callbackMutex_);
        if (callbacks_ && callbacks_->message != nullptr)
            answer = callbacks_->message(selector, value, nullptr, nullptr);
    }).join();
    return answer;
}

bool SimulatedDevice::reportSampleRate(double rate)
{
    {
        // The new rate is stored before the host hears of it, so a host that asks for the rate
        // inside the callback gets the new one. mutex_ is released first because such calls may
        // lock it again. The rate is not checked against the config's list.
        std::lock_guard lock(mutex_);
        config_.rate = rate;
        rate_.store(rate);
    }
    bool reported = false;
    std::thread([&] {
        setCurrentThreadName("driver notify");
        std::lock_guard lock(callbackMutex_);
        if (callbacks_ && callbacks_->sampleRateDidChange != nullptr) {
            callbacks_->sampleRateDidChange(rate);
            reported = true;
        }
    }).join();
    return reported;
}

void SimulatedDevice::setControlPanelAction(std::function<void()> action)
{
    std::lock_guard lock(mutex_);
    controlPanelAction_ = std::move(action);
}

// Polls once a millisecond. The count is looked at before the clock, so a count already reached
// answers true even with a zero timeout.
bool SimulatedDevice::waitForSwitches(int64_t count, std::chrono::milliseconds timeout) const
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (switchCount() < count) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::vector<uint8_t> SimulatedDevice::capturedOutput(int32_t channel) const
{
    // Loading the count with acquire makes the bytes the card thread copied before publishing it
    // visible here. Only that filled part is returned: 512 frames of 4 bytes give 2048 bytes,
    // however large the store is.
    const int64_t frames = capturedFrames_.load(std::memory_order_acquire);
    if (channel < 0 || size_t(channel) >= capture_.size())
        return {};
    const auto& bytes = capture_[size_t(channel)];
    return {bytes.begin(), bytes.begin() + frames * captureBytesPerFrame_};
}

// ---- SimulatedAudioDriver

SimulatedAudioDriver::SimulatedAudioDriver(std::shared_ptr<SimulatedDevice> device) : device_(std::move(device)) {}

// The thread must be joined before its std::thread member is destroyed, or the process terminates.
// As the card has already stopped here, the stop inside disposeBuffers finds nothing to join and
// does not call the stopped hook.
SimulatedAudioDriver::~SimulatedAudioDriver()
{
    stopCard();
    if (!infos_.empty())
        SimulatedAudioDriver::disposeBuffers();
}

bool SimulatedAudioDriver::init(void*)
{
    // A copy for this driver; createBuffers takes a fresh one, so settings changed in between
    // still count.
    config_ = device_->config();
    if (config_.initAborts)
        std::abort();
    initialised_ = !config_.initFails;
    return initialised_;
}

std::string SimulatedAudioDriver::getDriverName()
{
    return device_->name();
}

Error SimulatedAudioDriver::start()
{
    if (infos_.empty())
        return kInvalidMode;
    if (cardRunning_.load())
        return kOk;
    // The hook may refuse the start, so it runs before any state changes.
    if (const Error error = starting(); error != kOk)
        return error;
    // The position is published before the flag is set because getSamplePosition reads it as soon
    // as the flag is true. The flag in turn must be set before the thread starts, or runCard's
    // loop could end at once.
    position_.publish(0, uint64_t(performanceCounter()));
    cardRunning_.store(true);
    device_->running_.store(true);
    card_ = std::thread([this] { runCard(); });
    return kOk;
}

// Waits for the card thread to wake from its sleep, up to about one buffer period plus a running
// callback. It must not be called on the card thread, which cannot join itself.
void SimulatedAudioDriver::stopCard()
{
    if (!card_.joinable())
        return;
    cardRunning_.store(false);
    card_.join();
    device_->running_.store(false);
}

// The stopped hook runs after the join, so it never overlaps afterSwitch, and only when there was
// a thread to stop.
Error SimulatedAudioDriver::stop()
{
    if (!card_.joinable())
        return kOk;
    stopCard();
    stopped();
    return kOk;
}

Error SimulatedAudioDriver::getChannels(int32_t* inputs, int32_t* outputs)
{
    if (!initialised_)
        return kNotPresent;
    const auto config = device_->config();
    if (inputs != nullptr)
        *inputs = config.inputs;
    if (outputs != nullptr)
        *outputs = config.outputs;
    return kOk;
}

Error SimulatedAudioDriver::getLatencies(int32_t* input, int32_t* output)
{
    if (!initialised_)
        return kNotPresent;
    const auto config = device_->config();
    // A negative latency stands for the size of the created buffers, or the preferred size before
    // there are any: 256 by default, then 512 once buffers of 512 frames exist.
    const int32_t frames = frames_ != 0 ? frames_ : config.preferredFrames;
    if (input != nullptr)
        *input = config.inputLatency < 0 ? frames : config.inputLatency;
    if (output != nullptr)
        *output = config.outputLatency < 0 ? frames : config.outputLatency;
    return kOk;
}

Error SimulatedAudioDriver::getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred, int32_t* granularity)
{
    if (!initialised_)
        return kNotPresent;
    const auto config = device_->config();
    if (minimum != nullptr)
        *minimum = config.minimumFrames;
    if (maximum != nullptr)
        *maximum = config.maximumFrames;
    if (preferred != nullptr)
        *preferred = config.preferredFrames;
    if (granularity != nullptr)
        *granularity = config.granularity;
    return kOk;
}

Error SimulatedAudioDriver::canSampleRate(double rate)
{
    if (!initialised_)
        return kNotPresent;
    const auto config = device_->config();
    // The match is exact: with the default list 44100.0 is accepted and 44100.5 gets kNoClock.
    return std::find(config.rates.begin(), config.rates.end(), rate) != config.rates.end() ? kOk : kNoClock;
}

Error SimulatedAudioDriver::getSampleRate(double* rate)
{
    if (!initialised_)
        return kNotPresent;
    if (rate == nullptr)
        return kInvalidParameter;
    *rate = device_->rate_.load();
    return kOk;
}

Error SimulatedAudioDriver::setSampleRate(double rate)
{
    if (const Error error = canSampleRate(rate); error != kOk)
        return error;
    // Locked only after canSampleRate has returned, since that call takes the same non-recursive
    // mutex. A running card picks up the new rate on its next pass through the loop.
    std::lock_guard lock(device_->mutex_);
    device_->config_.rate = rate;
    device_->rate_.store(rate);
    return kOk;
}

// On entry *count is the room in the array, on return the number written: room for 4 with one
// source gives 1, and room for 0 gives 0.
Error SimulatedAudioDriver::getClockSources(ClockSource* sources, int32_t* count)
{
    if (!initialised_)
        return kNotPresent;
    if (sources == nullptr || count == nullptr || *count < 0)
        return kInvalidParameter;
    const auto config = device_->config();
    const int32_t reported = std::min(*count, int32_t(config.clockSources.size()));
    for (int32_t i = 0; i < reported; ++i) {
        sources[i] = ClockSource{};
        sources[i].index = i;
        sources[i].isCurrentSource = i == config.clockSource ? 1 : 0;
        copyName(sources[i].name, config.clockSources[size_t(i)]);
    }
    *count = reported;
    return kOk;
}

Error SimulatedAudioDriver::setClockSource(int32_t index)
{
    if (!initialised_)
        return kNotPresent;
    std::lock_guard lock(device_->mutex_);
    if (index < 0 || size_t(index) >= device_->config_.clockSources.size())
        return kInvalidParameter;
    device_->config_.clockSource = index;
    return kOk;
}

Error SimulatedAudioDriver::getSamplePosition(int64_t* position, uint64_t* systemTimeNs)
{
    // The last published position outlives a stop, so the running flag decides whether it may be
    // reported.
    if (!cardRunning_.load())
        return kNotPresent;
    if (position == nullptr || systemTimeNs == nullptr)
        return kInvalidParameter;
    position_.read(*position, *systemTimeNs);
    return kOk;
}

Error SimulatedAudioDriver::getChannelInfo(ChannelInfo* info)
{
    if (!initialised_)
        return kNotPresent;
    if (info == nullptr)
        return kInvalidParameter;
    const auto config = device_->config();
    const bool input = info->isInput != 0;
    if (info->channel < 0 || info->channel >= (input ? config.inputs : config.outputs))
        return kInvalidParameter;
    // A channel is active when the created buffers include one for the same direction and number;
    // before createBuffers none is.
    info->isActive = std::any_of(infos_.begin(), infos_.end(), [&](const BufferInfo& buffer) {
        return (buffer.isInput != 0) == input && buffer.channel == info->channel;
    });
    info->group = 0;
    info->type = input ? config.inputType : config.outputType;
    copyName(info->name, input ? channelName(config.inputNames, info->channel, "Input ")
                               : channelName(config.outputNames, info->channel, "Output "));
    return kOk;
}

bool SimulatedAudioDriver::validFrames(int32_t frames) const
{
    if (frames < config_.minimumFrames || frames > config_.maximumFrames)
        return false;
    // A power of two shares no bit with the number below it: 256 & 255 is 0, while 384 & 383 is
    // 256 and is refused.
    if (config_.granularity == -1)
        return (frames & (frames - 1)) == 0;
    if (config_.granularity == 0)
        return frames == config_.preferredFrames;
    // Steps count from the minimum, not from zero: with a minimum of 32 and steps of 48, 80 passes
    // and 96 does not.
    return (frames - config_.minimumFrames) % config_.granularity == 0;
}

Error SimulatedAudioDriver::createBuffers(BufferInfo* infos, int32_t count, int32_t frames, const Callbacks* callbacks)
{
    if (!initialised_)
        return kNotPresent;
    if (!infos_.empty())
        return kInvalidMode;
    // Refreshed before the checks, as validFrames and the channel limits below read this copy.
    config_ = device_->config();
    if (infos == nullptr || count <= 0 || callbacks == nullptr || callbacks->bufferSwitch == nullptr ||
        !validFrames(frames))
        return kInvalidParameter;
    for (int32_t i = 0; i < count; ++i) {
        const bool input = infos[i].isInput != 0;
        if (infos[i].channel < 0 || infos[i].channel >= (input ? config_.inputs : config_.outputs))
            return kInvalidParameter;
    }

    // Halves rounded to 32 bytes, so every half starts aligned for vector code.
    size_t offset = 0;
    std::vector<size_t> offsets;
    for (int32_t i = 0; i < count; ++i) {
        const size_t bytes = size_t(frames) * size_t(storedSampleBytes(infos[i].isInput != 0 ? config_.inputType
                                                                                           : config_.outputType));
        // Counted in 8-byte words, four to each 32 bytes: 100 frames of 4 bytes are 400 bytes,
        // rounded up to 13 blocks, or 52 words. The two halves then start at words 0 and 52, the
        // next channel at 104.
        const size_t words = (bytes + 31) / 32 * 4;
        offsets.push_back(offset);
        offsets.push_back(offset + words);
        offset += 2 * words;
    }
    // Four spare words, 32 bytes, leave room to move the base up to the next 32-byte boundary. The
    // zeros make both halves start as silence.
    storage_.assign(offset + 4, 0);
    auto* base = reinterpret_cast<uint8_t*>(storage_.data());
    base += (32 - reinterpret_cast<uintptr_t>(base) % 32) % 32;
    for (int32_t i = 0; i < count; ++i) {
        infos[i].buffers[0] = base + offsets[size_t(2 * i)] * sizeof(uint64_t);
        infos[i].buffers[1] = base + offsets[size_t(2 * i + 1)] * sizeof(uint64_t);
    }
    // Done before the descriptions are copied, so infos_ holds the null too and the card thread
    // skips that half when capturing.
    if (config_.leavesNullBuffer)
        infos[count - 1].buffers[1] = nullptr;
    infos_.assign(infos, infos + count);
    frames_ = frames;
    callbacks_ = *callbacks;

    auto& device = *device_;
    // The device outlives its drivers, so what the last one left must be cleared. Overloads still
    // pending are kept and come with the next switches.
    device.switches_.store(0);
    device.outputReadies_.store(0);
    device.capturedFrames_.store(0);
    device.captureBytesPerFrame_ = storedSampleBytes(config_.outputType);
    device.capture_.assign(size_t(config_.outputs),
                           std::vector<uint8_t>(size_t(config_.captureFrames) * size_t(device.captureBytesPerFrame_)));
    device.bufferFrames_.store(frames);
    // The hook runs once infos_ and frames_ are filled, so a derived driver can read them. If it
    // fails, everything is given back.
    if (const Error error = buffersCreated(); error != kOk) {
        disposeBuffers();
        return error;
    }
    // Registered last, so no trigger reaches the host through buffers the hook might still refuse.
    std::lock_guard lock(device.callbackMutex_);
    device.callbacks_ = callbacks_;
    device.callbackOwner_ = this;
    return kOk;
}

Error SimulatedAudioDriver::disposeBuffers()
{
    if (infos_.empty())
        return kInvalidMode;
    // The card thread reads infos_ and the halves without a lock, so it has to be gone before they
    // are cleared. The capture stays readable until the next createBuffers.
    stop();
    {
        // Another driver on the same card may have taken over the triggers.
        std::lock_guard lock(device_->callbackMutex_);
        if (device_->callbackOwner_ == this) {
            device_->callbacks_.reset();
            device_->callbackOwner_ = nullptr;
        }
    }
    infos_.clear();
    storage_.clear();
    storage_.shrink_to_fit();
    frames_ = 0;
    device_->bufferFrames_.store(0);
    return kOk;
}

Error SimulatedAudioDriver::controlPanel()
{
    // The action is copied and run without the lock, because it may take long and may itself call
    // methods that lock mutex_, such as setConfig.
    std::function<void()> action;
    {
        std::lock_guard lock(device_->mutex_);
        action = device_->controlPanelAction_;
    }
    if (action)
        action();
    return kOk;
}

bool SimulatedAudioDriver::hasControlPanel()
{
    std::lock_guard lock(device_->mutex_);
    return bool(device_->controlPanelAction_);
}

// Only counted; the card's timing does not depend on it.
Error SimulatedAudioDriver::outputReady()
{
    device_->outputReadies_.fetch_add(1);
    return kOk;
}

void SimulatedAudioDriver::runCard()
{
    setCurrentThreadName("audio card");
    enterAudioThreadMode();
    // Without the right to real-time scheduling the card still keeps time.
    raiseCurrentThreadToRealTime();
    auto& device = *device_;
    double rate = device.rate_.load();
    // Boundaries are computed from this origin instead of by adding up periods, so the rounding of
    // one period is not repeated in the next. The origin moves only on a rate change or after a
    // long stall.
    int64_t origin = performanceCounter();
    int64_t originPosition = 0; // frames played before the origin
    int64_t switches = 0;       // since the origin
    int32_t index = 0;
    const int64_t frames = frames_;
    const size_t captureLimit = device.capture_.empty() ? 0 : device.capture_.front().size();

    while (cardRunning_.load(std::memory_order_relaxed)) {
        const double nowRate = device.rate_.load(std::memory_order_relaxed);
        // Frames played so far are booked at the old rate before the new one applies: after 10
        // switches of 256 frames the position base grows by 2560 and the new period starts at the
        // tenth boundary. A rate of 0 or below is ignored here.
        if (nowRate != rate && nowRate > 0.0) {
            // A new period from the last boundary on.
            origin += framesToNs(switches * frames, rate);
            originPosition += switches * frames;
            switches = 0;
            rate = nowRate;
        }
        int64_t due = origin + framesToNs((switches + 1) * frames, rate);
        const int64_t now = performanceCounter();
        // Up to eight periods of delay are made up by switches without sleep in between; beyond
        // that they are skipped. The skip counts whole periods from the origin, including those
        // already switched: 20.5 periods after it, 20 are booked, switches restarts at 0 and the
        // next boundary is the 21st.
        if (now - due > framesToNs(8 * frames, rate)) {
            // Far behind (a stalled machine): the card played on meanwhile.
            const auto missed = int64_t(double(now - origin) * rate / double(kPerformanceFrequency)) / frames;
            origin += framesToNs(missed * frames, rate);
            originPosition += missed * frames;
            switches = 0;
            due = origin + framesToNs(frames, rate);
        }
        sleepUntil(due);
        // The flag may have been cleared during the sleep; the second look spares the host a
        // switch after the stop was asked for.
        if (!cardRunning_.load(std::memory_order_relaxed))
            break;

        // The first switch comes one period after the origin and reports position 0, the second,
        // with 256 frames, position 256.
        const int64_t position = originPosition + switches * frames;
        position_.publish(position, uint64_t(due));
        // At most one overload is sent for each switch, so three reported ones spread over three
        // switches. Without a message callback the count stays as it is.
        if (device.pendingOverloads_.load(std::memory_order_relaxed) > 0 && callbacks_.message != nullptr) {
            device.pendingOverloads_.fetch_sub(1);
            callbacks_.message(kOverload, 0, nullptr, nullptr);
        }
        if (callbacks_.bufferSwitchTimeInfo != nullptr) {
            TimeInfo info;
            info.speed = 1.0;
            info.systemTime = uint64_t(due);
            info.samplePosition = position;
            info.sampleRate = rate;
            info.flags = TimeInfo::kSystemTimeValid | TimeInfo::kSamplePositionValid | TimeInfo::kSampleRateValid;
            callbacks_.bufferSwitchTimeInfo(&info, index, 1);
        } else {
            callbacks_.bufferSwitch(index, 1);
        }

        const int64_t captured = device.capturedFrames_.load(std::memory_order_relaxed);
        const size_t bytes = size_t(frames) * size_t(device.captureBytesPerFrame_);
        // Only whole buffers are kept: a store of 1000 frames takes three switches of 256 and
        // leaves out the fourth, which would need 1024. With captureFrames 0 nothing ever fits.
        if (size_t(captured) * size_t(device.captureBytesPerFrame_) + bytes <= captureLimit) {
            for (const BufferInfo& info : infos_) {
                if (info.isInput == 0 && info.buffers[index] != nullptr)
                    std::memcpy(device.capture_[size_t(info.channel)].data() +
                                    size_t(captured) * size_t(device.captureBytesPerFrame_),
                                info.buffers[index], bytes);
            }
            // Published after the copies, so a reader never counts frames whose bytes are not
            // there yet.
            device.capturedFrames_.store(captured + frames, std::memory_order_release);
        }
        afterSwitch(index);
        // Counted after the capture and the hook, so whoever sees the new count through
        // waitForSwitches also finds this switch's output captured.
        device.switches_.fetch_add(1, std::memory_order_release);
        index ^= 1;
        ++switches;
    }
}

// ---- The registry

namespace {

constexpr const char* kNullDeviceId = "null";
constexpr const char* kWavFileDeviceId = "wavfile";
constexpr const char* kSimulatedIdPrefix = "simulated:";

SimulatedDriverConfig wavFileDefaultConfig()
{
    SimulatedDriverConfig config;
    config.inputs = 0;
    return config;
}

// The mutex guards the list, not the devices, which have their own locks. Shared ownership keeps a
// removed device alive for a driver still open on it.
struct SimulatedRegistry {
    std::mutex mutex;
    std::shared_ptr<SimulatedDevice> nullDevice =
        std::make_shared<SimulatedDevice>(kNullDeviceName, SimulatedDriverConfig{});
    std::shared_ptr<SimulatedDevice> wavFileDevice =
        std::make_shared<SimulatedDevice>(kWavFileDeviceName, wavFileDefaultConfig());
    std::vector<std::shared_ptr<SimulatedDevice>> added;
};

SimulatedRegistry& simulatedRegistry()
{
    static SimulatedRegistry registry;
    return registry;
}

} // namespace

namespace {

// The caller holds the registry's mutex. It is not recursive, so code that already has it must use
// this function and not findSimulatedDevice.
std::shared_ptr<SimulatedDevice> findSimulatedDeviceLocked(SimulatedRegistry& registry, const std::string& name)
{
    if (name == kNullDeviceName)
        return registry.nullDevice;
    if (name == kWavFileDeviceName)
        return registry.wavFileDevice;
    for (const auto& device : registry.added) {
        if (device->name() == name)
            return device;
    }
    return nullptr;
}

} // namespace

std::shared_ptr<SimulatedDevice> addSimulatedDevice(const std::string& name, const SimulatedDriverConfig& config)
{
    auto& registry = simulatedRegistry();
    // The search and the insertion share one lock, so two threads cannot both add the same name.
    std::lock_guard lock(registry.mutex);
    if (findSimulatedDeviceLocked(registry, name))
        return nullptr;
    auto device = std::make_shared<SimulatedDevice>(name, config);
    registry.added.push_back(device);
    return device;
}

std::shared_ptr<SimulatedDevice> findSimulatedDevice(const std::string& name)
{
    auto& registry = simulatedRegistry();
    std::lock_guard lock(registry.mutex);
    return findSimulatedDeviceLocked(registry, name);
}

bool removeSimulatedDevice(const std::string& name)
{
    auto& registry = simulatedRegistry();
    std::lock_guard lock(registry.mutex);
    // Only the added list is searched, so the names of the two built-in devices answer false.
    return std::erase_if(registry.added, [&](const auto& device) { return device->name() == name; }) != 0;
}

// The built-in devices are reset in place and not replaced, so pointers to them and drivers open
// on them stay valid. Their counters and pending overloads are not touched.
void resetSimulatedDevices()
{
    auto& registry = simulatedRegistry();
    std::lock_guard lock(registry.mutex);
    registry.nullDevice->setConfig(SimulatedDriverConfig{});
    registry.nullDevice->setControlPanelAction({});
    registry.wavFileDevice->setConfig(wavFileDefaultConfig());
    registry.wavFileDevice->setControlPanelAction({});
    registry.added.clear();
}

// The ids written here are the ones openSimulatedDriver takes apart, so the two must change
// together.
std::vector<DriverEntry> simulatedDriverEntries()
{
    auto& registry = simulatedRegistry();
    std::lock_guard lock(registry.mutex);
    std::vector<DriverEntry> entries{{kNullDeviceName, kNullDeviceId}, {kWavFileDeviceName, kWavFileDeviceId}};
    for (const auto& device : registry.added)
        entries.push_back({device->name(), kSimulatedIdPrefix + device->name()});
    return entries;
}

std::unique_ptr<Driver> openSimulatedDriver(const std::string& id)
{
    std::shared_ptr<SimulatedDevice> device;
    // A prefixed id carries the device's name: "simulated:Card A" looks up "Card A". An unknown
    // id, or a device removed since it was listed, leads to null.
    if (id == kNullDeviceId)
        device = findSimulatedDevice(kNullDeviceName);
    else if (id == kWavFileDeviceId)
        device = findSimulatedDevice(kWavFileDeviceName);
    else if (id.rfind(kSimulatedIdPrefix, 0) == 0)
        device = findSimulatedDevice(id.substr(std::strlen(kSimulatedIdPrefix)));
    if (!device)
        return nullptr;
    if (id == kWavFileDeviceId)
        return std::make_unique<WavFileAudioDriver>(std::move(device));
    return std::make_unique<SimulatedAudioDriver>(std::move(device));
}

} // namespace platform::audio
