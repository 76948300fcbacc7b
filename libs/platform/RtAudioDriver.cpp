/*
 * Presents a sound card opened through RtAudio as a double-buffered driver: the host gets two
 * halves per channel and is told on each callback which one to work on. Construction only stores
 * the API and the device name; init finds the device, createBuffers opens the stream and start
 * runs it, while disposeBuffers stops and closes it. Between calls, a non-empty infos_ means that
 * a stream is open, and many methods decide by it. On the stream's thread, processBuffer copies
 * input into the current half, calls the host and copies that half to the output. The free
 * functions list devices under text ids and turn an id back into a driver.
 */
#include "platform/RtAudioDriver.h"

#include "platform/FloatingPointMode.h"
#include "platform/HostClock.h"

#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace platform::audio {

namespace {

// Starts every id made here; the API key, a colon and the device name follow. rtAudioDriverEntries
// and openRtAudioDriver must agree on this form.
constexpr const char* kRtAudioIdPrefix = "rtaudio:";
// The name the sound system shows for the program's stream.
constexpr const char* kStreamName = "Tessaro";
// Where the host may choose (ALSA): powers of two in this range.
constexpr int32_t kMinimumFrames = 32;
constexpr int32_t kMaximumFrames = 4096;
constexpr int32_t kPreferredFrames = 256;

struct RtAudioApiName {
    RtAudio::Api api;
    const char* key;
    const char* suffix; // on the listed name, so equal names of two APIs differ
};
constexpr RtAudioApiName kRtAudioApis[] = {
    {RtAudio::LINUX_ALSA, "alsa", ""},
};

bool apiCompiled(RtAudio::Api api)
{
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    return std::find(apis.begin(), apis.end(), api) != apis.end();
}

// ALSA where the kernel has cards (else its library only reports errors).
// Jack is the Jack driver's, on the program's own client.
std::vector<RtAudioApiName> apisInUse()
{
    std::vector<RtAudioApiName> apis;
    for (const auto& api : kRtAudioApis) {
        if (api.api == RtAudio::LINUX_ALSA && !alsaSoundCardsPresent())
            continue;
        if (apiCompiled(api.api))
            apis.push_back(api);
    }
    return apis;
}

std::unique_ptr<RtAudio> makeRtAudio(RtAudio::Api api)
{
    // A constructor that throws becomes a null result, which both init and rtAudioDriverEntries
    // test.
    try {
        auto audio = std::make_unique<RtAudio>(api);
        audio->showWarnings(false);
        return audio;
    } catch (const std::exception&) {
        return nullptr;
    }
}

void copyChannelName(char (&target)[32], const std::string& name)
{
    // At most 31 bytes are copied, leaving room for the closing zero; longer names are cut.
    const size_t length = std::min(name.size(), sizeof target - 1);
    std::memcpy(target, name.data(), length);
    target[length] = 0;
}

} // namespace

bool alsaSoundCardsPresent()
{
    // A file that cannot be opened makes getline fail and so counts as no cards. The first line is
    // enough, since the kernel writes its "no soundcards" notice there.
    std::ifstream cards("/proc/asound/cards");
    std::string line;
    return std::getline(cards, line) && !line.empty() && line.find("no soundcards") == std::string::npos;
}

RtAudioDriver::RtAudioDriver(int api, std::string deviceName) : api_(api), deviceName_(std::move(deviceName)) {}

RtAudioDriver::~RtAudioDriver()
{
    // The stream is closed here, while the members its callback uses still exist. The qualified
    // name says that this class's own version runs, as it must in a destructor.
    if (!infos_.empty())
        RtAudioDriver::disposeBuffers();
}

bool RtAudioDriver::findDevice()
{
    try {
        const unsigned int count = audio_->getDeviceCount();
        for (unsigned int i = 0; i < count; ++i) {
            const RtAudio::DeviceInfo info = audio_->getDeviceInfo(i);
            // The first probed device with exactly this name is taken, so of two devices with
            // equal names the later one is not reached.
            if (!info.probed || info.name != deviceName_)
                continue;
            inputs_ = int32_t(info.inputChannels);
            outputs_ = int32_t(info.outputChannels);
            rates_ = info.sampleRates;
            const auto offers = [&](unsigned int rate) {
                return std::find(rates_.begin(), rates_.end(), rate) != rates_.end();
            };
            // The card's preferred rate wins if it is also listed, then 48000, then the first
            // listed rate. With 44100 and 96000 on offer and no preference, the result is 44100;
            // an empty list leaves rate_ as it was.
            if (info.preferredSampleRate != 0 && offers(info.preferredSampleRate))
                rate_ = info.preferredSampleRate;
            else if (offers(48000))
                rate_ = 48000.0;
            else if (!rates_.empty())
                rate_ = rates_.front();
            // A device with no channels in either direction makes init fail.
            return inputs_ + outputs_ > 0;
        }
    } catch (const std::exception&) {
    }
    return false;
}

unsigned int RtAudioDriver::deviceIndex() const
{
    // Indexes move as devices come and go; the name stays.
    try {
        const unsigned int count = audio_->getDeviceCount();
        for (unsigned int i = 0; i < count; ++i) {
            if (audio_->getDeviceInfo(i).name == deviceName_)
                return i;
        }
    } catch (const std::exception&) {
    }
    // The largest unsigned value lies beyond any index the loop could return, so it marks a device
    // that is gone.
    return ~0u;
}

bool RtAudioDriver::init(void*)
{
    // A repeated init succeeds without searching again. After a failure initialised_ stays false,
    // so init may be tried anew.
    if (initialised_)
        return true;
    audio_ = makeRtAudio(RtAudio::Api(api_));
    if (!audio_ || !findDevice())
        return false;
    initialised_ = true;
    return true;
}

std::string RtAudioDriver::getDriverName()
{
    return deviceName_;
}

Error RtAudioDriver::start()
{
    if (infos_.empty())
        return kInvalidMode;
    if (running_.load())
        return kOk;
    try {
        audio_->startStream();
    } catch (const std::exception&) {
        return kHardwareMalfunction;
    }
    // Set only after the stream has started, so getSamplePosition answers kNotPresent until then.
    running_.store(true);
    return kOk;
}

Error RtAudioDriver::stop()
{
    if (!running_.load())
        return kOk;
    try {
        // Returns once the callback in progress has finished.
        audio_->stopStream();
    } catch (const std::exception&) {
        // The stream is stopped or broken either way; closing follows.
    }
    running_.store(false);
    return kOk;
}

Error RtAudioDriver::getChannels(int32_t* inputs, int32_t* outputs)
{
    if (!initialised_)
        return kNotPresent;
    if (inputs != nullptr)
        *inputs = inputs_;
    if (outputs != nullptr)
        *outputs = outputs_;
    return kOk;
}

Error RtAudioDriver::getLatencies(int32_t* input, int32_t* output)
{
    if (!initialised_)
        return kNotPresent;
    // Before createBuffers there is no actual size, so the preferred one stands in.
    int32_t frames = frames_;
    if (frames == 0)
        getBufferSize(nullptr, nullptr, &frames, nullptr);
    long streamLatency = 0;
    if (!infos_.empty()) {
        try {
            streamLatency = audio_->getStreamLatency();
        } catch (const std::exception&) {
        }
    }
    // The buffer itself plus what the stream holds beyond it.
    const auto total = int32_t(std::max<long>(frames, frames + streamLatency));
    // Both directions report the same total: 256 frames with a stream latency of 512 give 768. A
    // negative latency cannot bring it below the buffer size.
    if (input != nullptr)
        *input = total;
    if (output != nullptr)
        *output = total;
    return kOk;
}

Error RtAudioDriver::getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred, int32_t* granularity)
{
    // Null pointers are skipped one by one, which lets getLatencies ask for the preferred size
    // alone.
    if (!initialised_)
        return kNotPresent;
    if (minimum != nullptr)
        *minimum = kMinimumFrames;
    if (maximum != nullptr)
        *maximum = kMaximumFrames;
    if (preferred != nullptr)
        *preferred = kPreferredFrames;
    if (granularity != nullptr)
        *granularity = -1;
    return kOk;
}

Error RtAudioDriver::canSampleRate(double rate)
{
    if (!initialised_)
        return kNotPresent;
    // An exact comparison is enough because a double holds every 32-bit whole number exactly:
    // 44100.0 matches an offered 44100, 44100.5 does not.
    return std::any_of(rates_.begin(), rates_.end(), [&](unsigned int offered) { return double(offered) == rate; })
               ? kOk
               : kNoClock;
}

Error RtAudioDriver::getSampleRate(double* rate)
{
    if (!initialised_)
        return kNotPresent;
    if (rate == nullptr)
        return kInvalidParameter;
    *rate = rate_;
    return kOk;
}

Error RtAudioDriver::setSampleRate(double rate)
{
    if (const Error error = canSampleRate(rate); error != kOk)
        return error;
    // The stream runs at the rate it was opened with.
    if (!infos_.empty() && rate != rate_)
        return kInvalidMode;
    // Takes effect at the next createBuffers, which hands rate_ to openStream.
    rate_ = rate;
    return kOk;
}

Error RtAudioDriver::getClockSources(ClockSource* sources, int32_t* count)
{
    if (!initialised_)
        return kNotPresent;
    if (sources == nullptr || count == nullptr || *count < 0)
        return kInvalidParameter;
    // count carries the room in the array on entry and the number of sources on return. With a
    // room of 0 nothing is written and the count stays 0.
    if (*count > 0) {
        sources[0] = ClockSource{};
        sources[0].isCurrentSource = 1;
        copyChannelName(sources[0].name, "Internal");
        *count = 1;
    }
    return kOk;
}

Error RtAudioDriver::setClockSource(int32_t index)
{
    if (!initialised_)
        return kNotPresent;
    return index == 0 ? kOk : kInvalidParameter;
}

Error RtAudioDriver::getSamplePosition(int64_t* position, uint64_t* systemTimeNs)
{
    if (!running_.load())
        return kNotPresent;
    if (position == nullptr || systemTimeNs == nullptr)
        return kInvalidParameter;
    // Reads the position and time that processBuffer published together at the start of its latest
    // full buffer.
    position_.read(*position, *systemTimeNs);
    return kOk;
}

Error RtAudioDriver::getChannelInfo(ChannelInfo* info)
{
    if (!initialised_)
        return kNotPresent;
    if (info == nullptr)
        return kInvalidParameter;
    const bool input = info->isInput != 0;
    if (info->channel < 0 || info->channel >= (input ? inputs_ : outputs_))
        return kInvalidParameter;
    // Active means that createBuffers was given this channel in this direction; without buffers
    // every channel is inactive.
    info->isActive = std::any_of(infos_.begin(), infos_.end(), [&](const BufferInfo& buffer) {
        return (buffer.isInput != 0) == input && buffer.channel == info->channel;
    });
    info->group = 0;
    info->type = kFloat32LSB;
    // Channels count from 0 but their names from 1, so input channel 0 is shown as "Input 1".
    copyChannelName(info->name, (input ? "Input " : "Output ") + std::to_string(info->channel + 1));
    return kOk;
}

Error RtAudioDriver::createBuffers(BufferInfo* infos, int32_t count, int32_t frames, const Callbacks* callbacks)
{
    if (!initialised_)
        return kNotPresent;
    if (!infos_.empty())
        return kInvalidMode;
    if (infos == nullptr || count <= 0 || callbacks == nullptr || callbacks->bufferSwitch == nullptr ||
        frames < kMinimumFrames || frames > kMaximumFrames)
        return kInvalidParameter;
    // All arguments are checked before any member changes, so a refused call leaves the driver as
    // it was. The counts are those of the device, not of the request: asking for input 3 of an
    // eight-channel card opens all eight inputs.
    int32_t openInputs = 0;
    int32_t openOutputs = 0;
    for (int32_t i = 0; i < count; ++i) {
        const bool input = infos[i].isInput != 0;
        if (infos[i].channel < 0 || infos[i].channel >= (input ? inputs_ : outputs_))
            return kInvalidParameter;
        // The stream opens every channel of a direction the host uses.
        (input ? openInputs : openOutputs) = input ? inputs_ : outputs_;
    }

    // One block holds two halves for each requested channel and is sized once, because the
    // pointers taken below would dangle if it grew. Two channels of 256 frames need 1024 floats.
    storage_.assign(size_t(count) * 2 * size_t(frames), 0.0f);
    // Indexed by device channel. Entries that stay null belong to channels the host did not ask
    // for.
    for (int index : {0, 1}) {
        inputHalves_[index].assign(size_t(openInputs), nullptr);
        outputHalves_[index].assign(size_t(openOutputs), nullptr);
    }
    for (int32_t i = 0; i < count; ++i) {
        for (int index : {0, 1}) {
            // The halves of one channel lie side by side: with 256 frames, entry 1 has its half 1
            // at (1 × 2 + 1) × 256 = 768.
            float* half = storage_.data() + (size_t(i) * 2 + size_t(index)) * size_t(frames);
            infos[i].buffers[index] = half;
            (infos[i].isInput != 0 ? inputHalves_ : outputHalves_)[index][size_t(infos[i].channel)] = half;
        }
    }

    RtAudio::StreamParameters inputParameters;
    RtAudio::StreamParameters outputParameters;
    // The index is looked up afresh here instead of being kept from init, as it may have moved
    // since.
    inputParameters.deviceId = outputParameters.deviceId = deviceIndex();
    inputParameters.nChannels = unsigned(openInputs);
    outputParameters.nChannels = unsigned(openOutputs);
    RtAudio::StreamOptions options;
    options.streamName = kStreamName;
    // processBuffer relies on the non-interleaved layout, where each channel is one unbroken run
    // of frames.
    options.flags = RTAUDIO_NONINTERLEAVED | RTAUDIO_SCHEDULE_REALTIME;
    options.numberOfBuffers = 2;
    options.priority = 70;
    unsigned int openedFrames = unsigned(frames);
    // Everything the callback reads is in place before the stream is opened with this object as
    // its user data.
    frames_ = frames;
    callbacks_ = *callbacks;
    openInputs_ = openInputs;
    openOutputs_ = openOutputs;
    index_ = 0;
    framesPlayed_ = 0;
    infos_.assign(infos, infos + count);
    try {
        // A null parameter block leaves that direction closed. openStream may change openedFrames
        // to the size the card really uses, hence the comparison afterwards.
        audio_->openStream(openOutputs > 0 ? &outputParameters : nullptr,
                           openInputs > 0 ? &inputParameters : nullptr, RTAUDIO_FLOAT32, unsigned(rate_),
                           &openedFrames, &RtAudioDriver::streamCallback, this, &options);
    } catch (const std::exception&) {
        // Emptying infos_ returns the driver to its state without buffers, so createBuffers can be
        // called again, perhaps with another size.
        infos_.clear();
        frames_ = 0;
        return kHardwareMalfunction;
    }
    // The host's buffers are of its size; a card that insists on another cannot serve them.
    if (openedFrames != unsigned(frames)) {
        audio_->closeStream();
        infos_.clear();
        frames_ = 0;
        return kInvalidMode;
    }
    return kOk;
}

Error RtAudioDriver::disposeBuffers()
{
    if (infos_.empty())
        return kInvalidMode;
    // The stream must be stopped and closed before storage_ is cleared, because the callback reads
    // and writes halves that point into it.
    stop();
    try {
        audio_->closeStream();
    } catch (const std::exception&) {
    }
    infos_.clear();
    storage_.clear();
    frames_ = 0;
    return kOk;
}

Error RtAudioDriver::controlPanel()
{
    return kOk;
}

Error RtAudioDriver::outputReady()
{
    return kOk;
}

int RtAudioDriver::streamCallback(void* output, void* input, unsigned int frames, double, unsigned int status,
                                  void* self)
{
    // The stream's thread runs nothing of ours but buffers.
    enterAudioThreadMode();
    // self is the object createBuffers passed to openStream; the 0 returned afterwards tells
    // RtAudio to keep the stream running.
    static_cast<RtAudioDriver*>(self)->processBuffer(static_cast<float*>(output), static_cast<const float*>(input),
                                                     frames, status);
    return 0;
}

void RtAudioDriver::processBuffer(float* output, const float* input, unsigned int frames, unsigned int status)
{
    // An input overflow or output underflow before this buffer: the host
    // hears it as the driver's overload message.
    if ((status & (RTAUDIO_INPUT_OVERFLOW | RTAUDIO_OUTPUT_UNDERFLOW)) != 0 && callbacks_.message != nullptr)
        callbacks_.message(kOverload, 0, nullptr, nullptr);
    // Non-interleaved: channel c of the stream starts at c × frames.
    if (int32_t(frames) != frames_) {
        // The halves hold exactly frames_ samples, so a buffer of another size is not copied. The
        // host is not called, the output is silent, and neither the position nor the current half
        // moves on.
        if (output != nullptr)
            std::fill(output, output + size_t(openOutputs_) * frames, 0.0f);
        return;
    }
    // One local index serves the input copy, the host call and the output copy, so all three work
    // on the same half.
    const int32_t index = index_;
    if (input != nullptr) {
        for (int32_t channel = 0; channel < openInputs_; ++channel) {
            if (float* half = inputHalves_[index][size_t(channel)])
                std::copy(input + size_t(channel) * frames, input + size_t(channel + 1) * frames, half);
        }
    }
    // Published before the host is called, so that a position read from within the buffer switch
    // is that of this buffer's first sample: 0, then 256, then 512 at 256 frames.
    const uint64_t now = uint64_t(performanceCounter());
    position_.publish(framesPlayed_, now);
    if (callbacks_.bufferSwitchTimeInfo != nullptr) {
        TimeInfo info;
        info.speed = 1.0;
        info.systemTime = now;
        info.samplePosition = framesPlayed_;
        info.sampleRate = rate_;
        info.flags = TimeInfo::kSystemTimeValid | TimeInfo::kSamplePositionValid | TimeInfo::kSampleRateValid;
        callbacks_.bufferSwitchTimeInfo(&info, index, 1);
    } else {
        // Needs no null test, since createBuffers refuses callbacks without a bufferSwitch.
        callbacks_.bufferSwitch(index, 1);
    }
    // The half is copied as soon as the host call returns, so the host has to finish its output
    // within that call. Channels it did not ask for are silenced, as the stream carries them too.
    if (output != nullptr) {
        for (int32_t channel = 0; channel < openOutputs_; ++channel) {
            float* target = output + size_t(channel) * frames;
            if (const float* half = outputHalves_[index][size_t(channel)])
                std::copy(half, half + frames, target);
            else
                std::fill(target, target + frames, 0.0f);
        }
    }
    framesPlayed_ += frames;
    // Switches between 0 and 1, giving the host the other half next time.
    index_ = index ^ 1;
}

std::vector<DriverEntry> rtAudioDriverEntries()
{
    std::vector<DriverEntry> entries;
    for (const auto& api : apisInUse()) {
        auto audio = makeRtAudio(api.api);
        if (!audio)
            continue;
        // An exception ends the search in this API, but devices already listed are kept.
        try {
            const unsigned int count = audio->getDeviceCount();
            for (unsigned int i = 0; i < count; ++i) {
                const RtAudio::DeviceInfo info = audio->getDeviceInfo(i);
                // The id holds the plain device name without the suffix, because findDevice
                // compares it with the name RtAudio reports. A card named "hw:X" gets the id
                // "rtaudio:alsa:hw:X".
                if (info.probed && info.inputChannels + info.outputChannels > 0)
                    entries.push_back({info.name + api.suffix, kRtAudioIdPrefix + std::string(api.key) + ":" + info.name});
            }
        } catch (const std::exception&) {
        }
    }
    return entries;
}

std::unique_ptr<Driver> openRtAudioDriver(const std::string& id)
{
    if (id.rfind(kRtAudioIdPrefix, 0) != 0)
        return nullptr;
    // Only the prefix and the API key are cut off, so colons within the device name survive.
    // Whether the device still exists is found out by init, not here.
    const std::string rest = id.substr(std::strlen(kRtAudioIdPrefix));
    for (const auto& api : apisInUse()) {
        const std::string key = std::string(api.key) + ":";
        if (rest.rfind(key, 0) == 0)
            return std::make_unique<RtAudioDriver>(int(api.api), rest.substr(key.size()));
    }
    return nullptr;
}

} // namespace platform::audio
