#include "abframework/WASAPIDevice.h"

#include <algorithm>
#include <iterator>
#include <set>

// The device's channels, rates, block sizes and latencies.

namespace OV::HAF {

namespace {

constexpr uint32_t kClosedWASAPIRate = 48000;

std::set<uint32_t> endpointRates(const WASAPIEndpoint& endpoint)
{
    std::set<uint32_t> rates;
    for (const WaveFormatExtensible& format : endpoint.supportedFormats)
        rates.insert(format.samplesPerSec);
    return rates;
}

std::set<uint32_t> sharedRates(const std::set<uint32_t>& a, const std::set<uint32_t>& b)
{
    std::set<uint32_t> both;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(both, both.begin()));
    return both;
}

} // namespace

bool WASAPIDevice::getOutputChannelCount(int32_t* count)
{
    *count = isOpen() ? int32_t(channelCount(outputs_)) : 0;
    return isOpen();
}

bool WASAPIDevice::getInputChannelCount(int32_t* count)
{
    *count = isOpen() ? int32_t(channelCount(inputs_)) : 0;
    return isOpen();
}

bool WASAPIDevice::getSampleRates(std::vector<int32_t>& rates)
{
    rates.clear();
    if (!isOpen())
        return false;
    std::set<uint32_t> all;
    const auto directionRates = [&](const Endpoints& endpoints, const std::set<uint32_t>* other, bool* overlap) {
        std::set<uint32_t> common;
        bool first = true;
        for (const auto& endpoint : endpoints) {
            if (endpoint->status.load() != WASAPIEndpoint::kStatusOk)
                continue;
            const std::set<uint32_t> own = endpointRates(*endpoint);
            for (uint32_t rate : own)
                if (other != nullptr && other->count(rate) != 0)
                    *overlap = true;
            all.insert(own.begin(), own.end());
            if (first && own.empty())
                continue;
            common = first ? own : sharedRates(common, own);
            first = false;
        }
        return common;
    };
    const std::set<uint32_t> inputRates = directionRates(inputs_, nullptr, nullptr);
    bool overlap = false;
    const std::set<uint32_t> outputRates = directionRates(outputs_, &inputRates, &overlap);
    std::set<uint32_t> result = outputRates.empty() ? inputRates
                                : overlap           ? sharedRates(inputRates, outputRates)
                                                    : outputRates;
    if (result.empty() && !all.empty())
        result = {*all.rbegin()};
    rates.assign(result.begin(), result.end());
    return true;
}

bool WASAPIDevice::getSampleRate(int32_t* rate)
{
    *rate = isOpen() ? int32_t(sampleRate_) : int32_t(kClosedWASAPIRate);
    return isOpen();
}

bool WASAPIDevice::setSampleRate(int32_t rate)
{
    std::lock_guard lock(control_);
    return rate > 0 && lockedSetSampleRate(uint32_t(rate));
}

bool WASAPIDevice::lockedSetSampleRate(uint32_t rate)
{
    if (!isOpen() || running_.load() || rate == 0)
        return false;
    std::vector<int32_t> rates;
    getSampleRates(rates);
    if (std::find(rates.begin(), rates.end(), int32_t(rate)) == rates.end())
        return false;
    sampleRate_ = rate;
    forEachEndpoint([rate](WASAPIEndpoint& endpoint) { endpoint.wantedRate = rate; });
    if (exclusive_) {
        uint32_t minimum = 0;
        uint32_t maximum = 0;
        getBufferSizeRange(&minimum, &maximum);
        if (blockSize_ < minimum)
            lockedSetBufferSize(minimum);
        else if (blockSize_ > maximum)
            lockedSetBufferSize(maximum);
    }
    return true;
}

bool WASAPIDevice::getBufferSize(uint32_t* frames)
{
    *frames = isOpen() ? blockSize_ : 0;
    return isOpen();
}

bool WASAPIDevice::setBufferSize(uint32_t* frames)
{
    std::lock_guard lock(control_);
    return frames != nullptr && lockedSetBufferSize(*frames);
}

bool WASAPIDevice::lockedSetBufferSize(uint32_t frames)
{
    if (frames == 0 || !isOpen() || running_.load())
        return false;
    if (exclusive_) {
        uint32_t minimum = 0;
        uint32_t maximum = 0;
        getBufferSizeRange(&minimum, &maximum);
        if (frames < minimum || frames > maximum)
            return false;
    }
    blockSize_ = frames;
    forEachEndpoint([frames](WASAPIEndpoint& endpoint) { endpoint.wantedFrames = frames; });
    return true;
}

void WASAPIDevice::getBufferSizeRange(uint32_t* minimum, uint32_t* maximum)
{
    *minimum = 32;
    *maximum = 2048;
    forEachEndpoint([&](WASAPIEndpoint& endpoint) {
        uint32_t low = 0;
        uint32_t high = 0;
        endpoint.getBufferSizeRange(&low, &high);
        *minimum = std::max(*minimum, low);
        *maximum = std::min(*maximum, high);
    });
}

bool WASAPIDevice::getBufferSizeRange(int32_t* minimum, int32_t* maximum)
{
    uint32_t low = 0;
    uint32_t high = 0;
    getBufferSizeRange(&low, &high);
    *minimum = int32_t(low);
    *maximum = int32_t(high);
    return true;
}

bool WASAPIDevice::getLatencies(uint32_t* input, uint32_t* output)
{
    *input = 0;
    *output = 0;
    if (!isOpen())
        return false;
    if (channelCount(inputs_) > 0)
        *input = blockSize_;
    if (channelCount(outputs_) > 0)
        *output = blockSize_;
    return true;
}

bool WASAPIDevice::getOutputLatency(int32_t* frames)
{
    uint32_t input = 0;
    uint32_t output = 0;
    const bool known = getLatencies(&input, &output);
    *frames = int32_t(output);
    return known;
}

bool WASAPIDevice::getClockSources(std::vector<std::string>& names)
{
    names.clear();
    return false;
}

bool WASAPIDevice::getClockSource(int32_t* index)
{
    *index = 0;
    return false;
}

bool WASAPIDevice::usesDefaultEndpoint(platform::audio::EndpointFlow flow)
{
    if (exclusive_)
        return false;
    const std::string id = system_->defaultEndpoint(flow);
    const Endpoints& endpoints = flow == platform::audio::EndpointFlow::Render ? outputs_ : inputs_;
    return !id.empty() && std::any_of(endpoints.begin(), endpoints.end(), [&](const auto& e) { return e->id == id; });
}

bool WASAPIDevice::usesDefaultOutputEndpoint() { return usesDefaultEndpoint(platform::audio::EndpointFlow::Render); }

bool WASAPIDevice::usesDefaultInputEndpoint() { return usesDefaultEndpoint(platform::audio::EndpointFlow::Capture); }

bool WASAPIDevice::setOutputChannelEnabled(int32_t index, bool enabled)
{
    return setChannelEnabled(true, index, enabled);
}

bool WASAPIDevice::setInputChannelEnabled(int32_t index, bool enabled)
{
    return setChannelEnabled(false, index, enabled);
}

bool WASAPIDevice::setChannelEnabled(bool output, int32_t index, bool enabled)
{
    std::lock_guard lock(control_);
    completeThreadStop();
    if (!isOpen() || index < 0)
        return false;
    Endpoints& endpoints = output ? outputs_ : inputs_;
    if (uint32_t(index) >= channelCount(endpoints))
        return true;
    WASAPIEndpoint* holder = nullptr;
    uint32_t channel = uint32_t(index);
    for (const auto& endpoint : endpoints) {
        if (channel < endpoint->channelCount()) {
            holder = endpoint.get();
            break;
        }
        channel -= endpoint->channelCount();
    }
    const bool active = holder->setChannelActive(channel, enabled);
    // Not while running: the audio thread writes the block then.
    if (!output && !active && !running_.load())
        for (uint32_t c = 0; c < inputBlock_.getChannelCount(); ++c)
            if (!inputBlock_.isChannelEnabled(c))
                WASAPIThread::silenceChannels(inputBlock_, c, 1);
    const bool marked = output ? AudioDevice::setOutputChannelEnabled(index, enabled)
                               : AudioDevice::setInputChannelEnabled(index, enabled);
    if (!marked)
        return false;
    if (running_.load() && !exclusive_ && enabled && holder->bufferFrames.load() != blockSize_) {
        lockedStop();
        if (!lockedStart())
            return false;
    }
    return true;
}

bool WASAPIDevice::getOutputChannelName(int32_t index, std::string* name) { return channelName(true, index, name); }

bool WASAPIDevice::getInputChannelName(int32_t index, std::string* name) { return channelName(false, index, name); }

bool WASAPIDevice::channelName(bool output, int32_t index, std::string* name)
{
    name->clear();
    if (!isOpen())
        return false;
    const Endpoints& endpoints = output ? outputs_ : inputs_;
    const char* suffix = output ? " Out " : " In ";
    const uint32_t count = channelCount(endpoints);
    if (index < 0 || uint32_t(index) >= count || endpoints.empty()) {
        *name = name_ + suffix + std::to_string(index);
        return false;
    }
    if (count == 1) {
        *name = endpoints.back()->label();
        return true;
    }
    const bool allStereo = std::all_of(endpoints.begin(), endpoints.end(),
                                       [](const auto& endpoint) { return endpoint->channelCount() == 2; });
    if (allStereo) {
        *name = endpoints[size_t(index) / 2]->label() + (index % 2 == 0 ? " L" : " R");
        return true;
    }
    *name = endpoints.front()->label() + suffix + std::to_string(index);
    return true;
}

} // namespace OV::HAF
