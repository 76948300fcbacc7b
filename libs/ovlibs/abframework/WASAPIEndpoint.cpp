#include "abframework/WASAPIEndpoint.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

namespace OV::HAF {

using platform::audio::EndpointFormat;
using platform::audio::EndpointResult;
using platform::audio::kEndpointActive;
using platform::audio::kEndpointUnplugged;

namespace {

constexpr uint32_t kWASAPIRangeMinimum = 32;
constexpr uint32_t kWASAPIRangeMaximum = 2048;
constexpr uint32_t kWASAPISmallestBlock = 64;

bool isFloatFormat(const WaveFormatExtensible& format)
{
    return format.formatTag == kWaveFormatExtensible ? format.subFormat == kSubFormatIeeeFloat
                                                     : format.formatTag == 3;
}

// The stream format of a wave format: a plain one carries no valid bits and no mask.
EndpointFormat toEndpointFormat(const WaveFormatExtensible& wave)
{
    EndpointFormat format;
    format.rate = wave.samplesPerSec;
    format.channels = wave.channels;
    format.containerBits = wave.bitsPerSample;
    format.extensible = wave.formatTag == kWaveFormatExtensible;
    format.validBits = format.extensible ? wave.validBitsPerSample : wave.bitsPerSample;
    format.channelMask = format.extensible ? wave.channelMask : 0;
    format.isFloat = isFloatFormat(wave);
    return format;
}

// The header, and the extension only for an extensible format.
WaveFormatExtensible toWaveFormat(const EndpointFormat& format)
{
    WaveFormatExtensible wave;
    wave.channels = format.channels;
    wave.samplesPerSec = format.rate;
    wave.bitsPerSample = format.containerBits;
    wave.blockAlign = uint16_t(format.blockAlign());
    wave.avgBytesPerSec = uint32_t(wave.blockAlign) * format.rate;
    if (format.extensible) {
        wave.formatTag = kWaveFormatExtensible;
        wave.extraSize = 22;
        wave.validBitsPerSample = format.validBits;
        wave.channelMask = format.channelMask;
        wave.subFormat = format.isFloat ? kSubFormatIeeeFloat : kSubFormatPcm;
    } else {
        wave.formatTag = format.isFloat ? 3 : 1;
    }
    return wave;
}

} // namespace

WASAPIEndpoint::WASAPIEndpoint(std::shared_ptr<platform::audio::EndpointSystem> device, std::string adapterName,
                               std::string description, bool exclusive, bool isCapture, std::string id,
                               uint32_t state)
    : exclusive(exclusive), isCapture(isCapture), adapterName(std::move(adapterName)),
      description(std::move(description)), id(std::move(id)), device(std::move(device)), state(state)
{
}

WASAPIEndpoint::~WASAPIEndpoint() { releaseStream(); }

void WASAPIEndpoint::setFormat(const WaveFormatExtensible& newFormat)
{
    format = newFormat;
    formatChannels_.store(newFormat.channels);
}

uint32_t WASAPIEndpoint::channelCount() const
{
    const uint32_t channels = formatChannels_.load();
    if (channels != 0)
        return channels;
    return state.load() == kEndpointUnplugged ? 2 : 0;
}

void WASAPIEndpoint::retire()
{
    started.store(false);
    while (transferring.load())
        std::this_thread::yield();
}

int WASAPIEndpoint::activate()
{
    if (client)
        return 0;
    client = device->activate(id);
    if (!client)
        return 0;
    activated.store(true);
    return client->offersSharedPeriods() ? 2 : 1;
}

bool WASAPIEndpoint::activateIfActive()
{
    // A client kept from an earlier attempt still serves.
    if (client) {
        activated.store(true);
        return true;
    }
    activated.store(false);
    usesClient3 = false;
    if (state.load() == kEndpointActive)
        usesClient3 = activate() == 2;
    return activated.load();
}

bool WASAPIEndpoint::queryFormats()
{
    status.store(kStatusOk);
    EndpointFormat mix;
    bool found = client && client->getMixFormat(&mix) == EndpointResult::Ok;
    if (found && exclusive) {
        EndpointFormat deviceFormat;
        found = client->getDeviceFormat(&deviceFormat) == EndpointResult::Ok;
        if (found)
            setFormat(toWaveFormat(deviceFormat));
    } else if (found) {
        setFormat(toWaveFormat(mix));
    }
    if (found) {
        if (exclusive)
            buildExclusiveFormats();
        else
            supportedFormats.assign(1, format);
    }
    if (!found || supportedFormats.empty()) {
        status.store(kStatusFailed);
        signal();
        return false;
    }
    return true;
}

void WASAPIEndpoint::buildExclusiveFormats()
{
    supportedFormats.clear();
    const bool isFloat = format.formatTag == kWaveFormatExtensible && format.subFormat == kSubFormatIeeeFloat;
    const bool packed24 = format.validBitsPerSample == 24 && format.bitsPerSample == 24;
    for (uint32_t rate : kCandidateRates) {
        WaveFormatExtensible candidate;
        if (testFormat(rate, format.channels, format.channelMask, isFloat, format.validBitsPerSample, packed24,
                       &candidate))
            supportedFormats.push_back(candidate);
    }
}

bool WASAPIEndpoint::testFormat(uint32_t rate, uint16_t channels, uint32_t channelMask, bool isFloat,
                                uint16_t validBits, bool packed24, WaveFormatExtensible* built)
{
    if (!client)
        return false;
    uint16_t containerBytes = 0;
    switch (validBits) {
    case 16: containerBytes = 2; break;
    case 24: containerBytes = packed24 ? 3 : 4; break;
    case 32: containerBytes = 4; break;
    default: return false;
    }
    WaveFormatExtensible wave;
    wave.formatTag = kWaveFormatExtensible;
    wave.channels = channels;
    wave.samplesPerSec = rate;
    wave.bitsPerSample = uint16_t(containerBytes * 8);
    wave.blockAlign = uint16_t(channels * containerBytes);
    wave.avgBytesPerSec = uint32_t(wave.blockAlign) * rate;
    wave.extraSize = 22;
    wave.validBitsPerSample = validBits;
    wave.channelMask = channelMask;
    wave.subFormat = isFloat ? kSubFormatIeeeFloat : kSubFormatPcm;
    *built = wave;
    return client->isFormatSupported(exclusive, toEndpointFormat(wave)) == EndpointResult::Ok;
}

bool WASAPIEndpoint::failStream(EndpointResult result)
{
    releaseStream();
    status.store(result == EndpointResult::DeviceInUse         ? kStatusInUse
                 : result == EndpointResult::UnsupportedFormat ? kStatusRate
                                                               : kStatusFailed);
    signal();
    return false;
}

bool WASAPIEndpoint::initStream(uint32_t& rate, uint32_t& frames)
{
    status.store(kStatusOk);
    if (!client)
        return false;
    if (supportedFormats.empty()) {
        status.store(kStatusRate);
        signal();
        return false;
    }
    auto chosen = std::find_if(supportedFormats.begin(), supportedFormats.end(),
                               [&](const WaveFormatExtensible& f) { return f.samplesPerSec == rate; });
    const WaveFormatExtensible wave = chosen != supportedFormats.end() ? *chosen : supportedFormats.back();
    const EndpointFormat stream = toEndpointFormat(wave);
    streamRate = wave.samplesPerSec;
    rate = streamRate;

    if (exclusive) {
        int64_t period = int64_t(uint64_t(frames) * 1000000u / streamRate) * 10;
        int64_t defaultPeriod = 0;
        int64_t minimumPeriod = 0;
        if (client->getDevicePeriod(&defaultPeriod, &minimumPeriod) == EndpointResult::Ok && period < minimumPeriod) {
            period = minimumPeriod;
            frames = uint32_t(uint64_t((minimumPeriod + 5) * 100 / 1000) * streamRate / 1000000u);
        }
        EndpointResult result = client->initialize(true, period, period, stream);
        uint32_t size = 0;
        if ((result == EndpointResult::Ok || result == EndpointResult::BufferSizeNotAligned) &&
            client->getBufferSize(&size) == EndpointResult::Ok) {
            bufferFrames.store(size);
            frames = size;
        }
        if (result == EndpointResult::BufferSizeNotAligned) {
            // Once more with the period that the endpoint's buffer size stands for.
            uint32_t aligned = 0;
            if (client->getBufferSize(&aligned) != EndpointResult::Ok)
                return failStream(result);
            client.reset();
            period = int64_t(double(aligned) * 10000000.0 / streamRate + 0.5);
            activated.store(false);
            usesClient3 = false;
            if (state.load() == kEndpointActive)
                usesClient3 = activate() == 2;
            if (!client)
                return failStream(EndpointResult::Failed);
            result = client->initialize(true, period, period, stream);
        }
        return result == EndpointResult::Ok || failStream(result);
    }

    if (usesClient3) {
        EndpointFormat current;
        uint32_t currentFrames = 0;
        platform::audio::SharedPeriods periods;
        EndpointResult result = client->getCurrentSharedPeriod(&current, &currentFrames);
        if (result == EndpointResult::Ok)
            result = client->getSharedPeriods(current, &periods);
        if (result != EndpointResult::Ok)
            return failStream(result);
        uint32_t period = periods.minimumFrames;
        // A wish at or above the maximum leaves the smallest period.
        if (wantedFrames < periods.maximumFrames)
            period = std::max(periods.minimumFrames, wantedFrames);
        if (periods.fundamentalFrames != 0 && period % periods.fundamentalFrames != 0)
            period = (period / periods.fundamentalFrames + 1) * periods.fundamentalFrames;
        result = client->initializeSharedPeriod(period, stream);
        if (result != EndpointResult::Ok)
            return failStream(result);
        bufferFrames.store(period);
        frames = period;
        return true;
    }

    EndpointResult result = client->initialize(false, 0, 0, stream);
    int64_t defaultPeriod = 0;
    if (result == EndpointResult::Ok)
        result = client->getDevicePeriod(&defaultPeriod, nullptr);
    if (result != EndpointResult::Ok)
        return failStream(result);
    frames = uint32_t(uint64_t((defaultPeriod + 5) * 100 / 1000) * streamRate / 1000000u);
    bufferFrames.store(frames);
    return true;
}

bool WASAPIEndpoint::startStream()
{
    if (!client || !event)
        return false;
    if (!serviceOpen) {
        if (client->setEventHandle(event.get()) != EndpointResult::Ok || client->openService() != EndpointResult::Ok)
            return false;
        serviceOpen = true;
    }
    const uint32_t frames = bufferFrames.load();
    if (!exclusive && isCapture && stagingBuffer.empty())
        stagingBuffer.assign(size_t(format.blockAlign) * frames, 0);
    if (!isCapture) {
        // The first period plays silence.
        uint8_t* data = nullptr;
        if (client->getBuffer(frames, &data) != EndpointResult::Ok || data == nullptr)
            return false;
        std::memset(data, 0, size_t(format.blockAlign) * frames);
        if (client->releaseBuffer(frames, platform::audio::kPacketSilent) != EndpointResult::Ok)
            return false;
    }
    if (client->start() != EndpointResult::Ok)
        return false;
    started.store(true);
    return true;
}

bool WASAPIEndpoint::stopStream(bool release)
{
    if (!client)
        return false;
    retire();
    client->stop();
    if (release) {
        serviceOpen = false;
        client->reset();
        client.reset();
        activated.store(false);
        if (!exclusive && isCapture) {
            stagingBuffer = {};
            stagedFrames = 0;
        }
    }
    return true;
}

void WASAPIEndpoint::releaseStream()
{
    if (!client)
        return;
    retire();
    serviceOpen = false;
    client->stop();
    client->reset();
    client.reset();
    activated.store(false);
}

void WASAPIEndpoint::closeStream()
{
    if (event)
        event->reset();
    stopStream(true);
    // A thread that waits for every endpoint is not held up by this one.
    signal();
}

bool WASAPIEndpoint::setChannelActive(uint32_t channel, bool active)
{
    if (channel >= format.channels || channel >= kMaxChannels)
        return false;
    const uint64_t bit = uint64_t(1) << channel;
    const bool streamedBefore = status.load() == kStatusOk && activeChannels.load() != 0;
    if (active) {
        const bool isNew = (activeChannels.fetch_or(bit) & bit) == 0;
        const bool rebuild = status.load() != kStatusOk || (isNew && !streamedBefore);
        if (rebuild && state.load() != kEndpointUnplugged && !started.load()) {
            if (!activated.load())
                activateIfActive();
            uint32_t rate = wantedRate;
            uint32_t frames = wantedFrames;
            if (!initStream(rate, frames)) {
                releaseStream();
                return false;
            }
            const bool honoured = exclusive ? rate == wantedRate && frames == wantedFrames : rate == wantedRate;
            if (!honoured) {
                status.store(exclusive ? kStatusFailed : kStatusRate);
                signal();
                releaseStream();
                return false;
            }
            startStream();
        }
    } else {
        const bool removed = (activeChannels.fetch_and(~bit) & bit) != 0;
        const bool streamsNow = status.load() == kStatusOk && activeChannels.load() != 0;
        if (removed && streamsNow != streamedBefore && activated.load() && started.load())
            closeStream();
    }
    if (exclusive && active)
        signal();
    return true;
}

bool WASAPIEndpoint::getBufferSizeRange(uint32_t* minimum, uint32_t* maximum)
{
    *minimum = kWASAPIRangeMinimum;
    *maximum = kWASAPIRangeMaximum;
    if (state.load() == kEndpointUnplugged)
        return false;
    // A client of its own, so the stream's is not touched.
    const std::unique_ptr<platform::audio::EndpointStream> probe = device->activate(id);
    int64_t defaultPeriod = 0;
    int64_t minimumPeriod = 0;
    if (!probe || format.blockAlign == 0 || probe->getDevicePeriod(&defaultPeriod, &minimumPeriod) != EndpointResult::Ok)
        return false;
    uint32_t frames = uint32_t(uint64_t(wantedRate) * uint64_t(minimumPeriod) / 10000000u);
    frames = (frames + format.blockAlign - 1) / format.blockAlign * format.blockAlign;
    *minimum = std::max(frames, kWASAPISmallestBlock);
    *maximum = kWASAPIRangeMaximum;
    return true;
}

std::string WASAPIEndpoint::statusPrefix() const
{
    if (state.load() == kEndpointUnplugged)
        return "Unplugged: ";
    char text[48];
    switch (status.load()) {
    case kStatusFailed: return "Disabled: ";
    case kStatusRate:
        if (streamRate % 1000 == 0)
            std::snprintf(text, sizeof text, "Stopped %ukHz: ", streamRate / 1000);
        else
            std::snprintf(text, sizeof text, "Stopped %.1fkHz: ", double(float(streamRate + 1) * 0.001f));
        return text;
    case kStatusBufferSize:
        std::snprintf(text, sizeof text, "Stopped %ubit: ", unsigned(format.validBitsPerSample));
        return text;
    case kStatusInUse: return "In Use: ";
    default: return {};
    }
}

} // namespace OV::HAF
