// The engine rate chosen for a device rate, the converters and block lists
// that follow from it, and the per-bus channel masks.

#include "ab/IInstrument.h"
#include "ab/InterfaceBase.h"
#include "platform/HostClock.h"

#include <algorithm>
#include <limits>

namespace OV::AB {

namespace {

struct EngineRateRatio {
    uint32_t numerator;
    uint32_t denominator;
};

// Tried in this order: the device rate, then its fractions, then its multiples.
constexpr EngineRateRatio kEngineRateRatios[] = {
    {1, 1}, {1, 2}, {2, 3}, {3, 4}, {1, 3}, {1, 4}, {2, 1}, {3, 2}, {4, 3}, {3, 1}, {4, 1},
};

// One implementation for both directions: the instrument's and the host's
// bits ORed with every bit past the block's channels.
void applyChannelMaskTables(AudioBlockList& list, std::vector<uint32_t>& instrumentMasks,
                            std::vector<uint32_t>& hostMasks)
{
    for (size_t b = 0; b < list.size(); ++b) {
        AudioBlock& block = *list.at(b);
        const uint32_t channels = block.getChannelCount();
        uint32_t mask = channels >= 32 ? 0u : ~0u << channels;
        // The instrument and the host write masks on other threads.
        if (b < instrumentMasks.size()) mask |= std::atomic_ref(instrumentMasks[b]).load(std::memory_order_relaxed);
        if (b < hostMasks.size()) mask |= std::atomic_ref(hostMasks[b]).load(std::memory_order_relaxed);
        if (mask == ~0u) {
            block.setNoSignal(true);
            continue;
        }
        block.setNoSignal(false);
        block.setDisabledMask(std::bitset<kMaxBlockChannels>(mask));
    }
}

// A second of silence up front, so that buffers up to that length never
// allocate on the audio thread; frame counts start at 0.
void prepareInstrumentList(AudioBlockList& list, uint32_t frames)
{
    for (size_t b = 0; b < list.size(); ++b) {
        AudioBlock& block = *list.at(b);
        if (block.getOffset() != 0) block.rewind(block.getOffset());
    }
    list.resizeFrames(frames);
    for (size_t b = 0; b < list.size(); ++b) {
        AudioBlock& block = *list.at(b);
        for (uint32_t c = 0; c < block.getChannelCount(); ++c)
            if (float* samples = block.getChannel(c)) std::fill(samples, samples + block.getCapacity(), 0.0f);
        block.resize(block.getChannelCount(), 0);
    }
    list.frames = 0;
    list.rewindPending = 0;
}

} // namespace

void InterfaceBase::setDeviceSampleRate(uint32_t rate)
{
    // Buffers are skipped from here on; the lock waits for one in progress.
    running_ = false;
    std::lock_guard guard(lock_);
    processingStopped();
    deviceRate_ = rate;
    loadFactor_ = float(double(rate) * 110.0 / double(platform::kPerformanceFrequency));

    // No instrument yet: nothing refuses the rate.
    uint32_t engineRate = 0;
    if (rate != 0 && (instrument_ == nullptr || instrument_->supportsSampleRate(rate))) {
        engineRate = rate;
        deviceRateRefused_ = 0;
        effectiveNumerator_ = effectiveDenominator_ = 1;
    } else if (rate != 0) {
        deviceRateRefused_ = 1;
        uint32_t numerator = 1;
        uint32_t denominator = 1;
        engineRate = findEngineRate(rate, numerator, denominator);
        if (engineRate != 0) {
            effectiveNumerator_ = numerator;
            effectiveDenominator_ = denominator;
        } else if (instrument_->supportsSampleRate(44100)) {
            // The fallback asks the instrument itself: a rate merely covered
            // by the other one would be refused.
            engineRate = 44100;
        } else if (instrument_->supportsSampleRate(48000)) {
            engineRate = 48000;
        }
    }
    if (engineRate == 0) return; // stays stopped until a later rate is usable

    instrumentRate_ = engineRate;
    resamplingOn_ = engineRate != rate;
    if (resamplingOn_) {
        configureConverters();
        // Rates the converters cannot bridge leave processing off.
        if (inputConverter_.getMode() == SampleRateConverter::kNotSetUp ||
            outputConverter_.getMode() == SampleRateConverter::kNotSetUp)
            return;
        ratio_ = double(engineRate) / double(rate);
    } else {
        ratio_ = 1.0;
    }
    rebuildBlockLists();
    clock_->sampleRateChanged();
    if (instrumentActive_) {
        instrument_->setSampleRate(engineRate);
        running_ = true;
    }
}

uint32_t InterfaceBase::findEngineRate(uint32_t rate, uint32_t& numerator, uint32_t& denominator)
{
    if (instrument_ == nullptr) return 0;
    for (const EngineRateRatio& r : kEngineRateRatios) {
        const uint64_t candidate = uint64_t(rate) * r.numerator / r.denominator;
        if (candidate == 0 || candidate > std::numeric_limits<uint32_t>::max()) continue;
        if (instrument_->supportsSampleRate(uint32_t(candidate))) {
            numerator = r.numerator;
            denominator = r.denominator;
            return uint32_t(candidate);
        }
    }
    return 0;
}

bool InterfaceBase::isUsableEngineRate(uint32_t rate)
{
    if (instrument_ == nullptr || rate == 0) return false;
    const auto reachable = [this](uint32_t r) {
        uint32_t numerator = 1;
        uint32_t denominator = 1;
        return instrument_->supportsSampleRate(r) || findEngineRate(r, numerator, denominator) != 0;
    };
    if (reachable(rate)) return true;
    // 44100 and 48000 stand in for each other, one level deep.
    if (rate == 44100) return reachable(48000);
    if (rate == 48000) return reachable(44100);
    return false;
}

void InterfaceBase::configureConverters()
{
    // The input converter also counts the instrument's frames when there
    // are no inputs, so it always runs at least one channel.
    inputConverter_.setRates(float(deviceRate_), float(instrumentRate_), uint32_t(std::max(inputChannels_, 1)), 2);
    outputConverter_.setRates(float(instrumentRate_), float(deviceRate_), uint32_t(std::max(outputChannels_, 1)), 2);
    converterInputChannels_ = inputChannels_;
    converterOutputChannels_ = outputChannels_;
}

void InterfaceBase::rebuildBlockLists()
{
    ratioInForce_ = false;
    outputRowsKept_ = false;
    for (AudioBlockList* list : {instrumentInputs_, instrumentOutputs_})
        if (list != nullptr) prepareInstrumentList(*list, instrumentRate_);
    if (resamplingOn_) {
        // The converters connect the device side to the instrument's lists.
        deviceInputs_ = &ownInputs_;
        deviceOutputs_ = &ownOutputs_;
        ratioInForce_ = true;
    } else {
        deviceInputs_ = instrumentInputs_;
        deviceOutputs_ = instrumentOutputs_;
    }
    // A device wires its own buffers in every buffer: the lists' own memory
    // goes here, not on the audio thread at the first wiring.
    if (deviceBuffersExternal_)
        for (AudioBlockList* list : {deviceInputs_, deviceOutputs_})
            if (list != nullptr) list->detachBuffers();
    inputMaskChanges_ = 0;
    outputMaskChanges_ = 0;
    if (instrumentInputs_ != nullptr) applyInputMasks(*instrumentInputs_);
    if (instrumentInputs_ != &ownInputs_) applyInputMasks(ownInputs_);
    if (instrumentOutputs_ != nullptr) applyOutputMasks(*instrumentOutputs_);
    if (instrumentOutputs_ != &ownOutputs_) applyOutputMasks(ownOutputs_);
}

void InterfaceBase::applyInputMasks(AudioBlockList& list)
{
    applyChannelMaskTables(list, instrumentInputMasks_, hostInputMasks_);
}

void InterfaceBase::applyOutputMasks(AudioBlockList& list)
{
    applyChannelMaskTables(list, instrumentOutputMasks_, hostOutputMasks_);
}

void InterfaceBase::refreshInputMasks()
{
    inputMaskChanges_.exchange(0);
    if (instrumentInputs_ != nullptr) applyInputMasks(*instrumentInputs_);
    if (instrumentInputs_ != &ownInputs_) applyInputMasks(ownInputs_);
}

void InterfaceBase::refreshOutputMasks()
{
    outputMaskChanges_.exchange(0);
    // A row enabled again holds what it held when it was disabled.
    outputRowsKept_ = false;
    if (instrumentOutputs_ != nullptr) applyOutputMasks(*instrumentOutputs_);
    if (instrumentOutputs_ != &ownOutputs_) applyOutputMasks(ownOutputs_);
}

void InterfaceBase::setInputPinConnected(int32_t bus, int32_t channel, bool connected)
{
    setPinConnected(hostInputMasks_, inputMaskChanges_, bus, channel, connected);
}

void InterfaceBase::setOutputPinConnected(int32_t bus, int32_t channel, bool connected)
{
    setPinConnected(hostOutputMasks_, outputMaskChanges_, bus, channel, connected);
}

void InterfaceBase::setPinConnected(std::vector<uint32_t>& hostMasks, std::atomic<int32_t>& changes, int32_t bus,
                                    int32_t channel, bool connected)
{
    if (bus >= 0 && size_t(bus) < hostMasks.size()) {
        std::atomic_ref<uint32_t> mask(hostMasks[size_t(bus)]);
        const uint32_t before = mask.load(std::memory_order_relaxed);
        uint32_t after;
        if (channel < 0)
            after = connected ? 0u : ~0u;
        else
            after = connected ? before & ~(1u << (channel & 31)) : before | (1u << (channel & 31));
        if (after != before) {
            mask.store(after, std::memory_order_relaxed);
            changes.fetch_add(1);
        }
    }
    if (instrumentActive_ && changes.load() != 0) instrument_->channelMaskChanged();
}

uint32_t InterfaceBase::getHostInputMask(size_t bus) const
{
    return bus < hostInputMasks_.size() ? hostInputMasks_[bus] : 0u;
}

uint32_t InterfaceBase::getHostOutputMask(size_t bus) const
{
    return bus < hostOutputMasks_.size() ? hostOutputMasks_[bus] : 0u;
}

} // namespace OV::AB
