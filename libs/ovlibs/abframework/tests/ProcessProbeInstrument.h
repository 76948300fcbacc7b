#pragma once
// An instrument for the host's per-buffer path: it reads the buffer's events
// the way a rack does (frame by frame, jumping to the next event's frame) and
// records them, notes the first sample of every input channel, and writes a
// known constant into every output channel it was given a buffer for.

#include "ab/IInstrument.h"
#include "ab/tests/EventRecordingInstrument.h"
#include "ab/InterfaceBase.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace abframework_testing {

class ProcessProbeInstrument : public OV::AB::IInstrument {
public:
    using Seen = ab_testing::SeenEvent;

    explicit ProcessProbeInstrument(OV::AB::InterfaceBase* host) : IInstrument(host, 0)
    {
        seen.reserve(4096);
        firstInputSample.assign(size_t(std::max(host->getInputChannelCount(), 0)), 0.0f);
        outputLevels.assign(size_t(std::max(host->getOutputChannelCount(), 0)), 0.5f);
    }

    void process() override
    {
        const uint32_t frames = getOutputBuses().frames;
        ab_testing::recordBufferEvents(*getInterface(), frames, buffers, seen);
        // NaN: no buffer behind the channel.
        size_t index = 0;
        for (size_t b = 0; b < getInputBuses().size(); ++b) {
            const OV::AB::AudioBlock& block = *getInputBuses().at(b);
            for (uint32_t c = 0; c < block.getChannelCount() && index < firstInputSample.size(); ++c, ++index)
                firstInputSample[index] =
                    block.getChannel(c) != nullptr && getInputBuses().frames > 0 ? block.getChannel(c)[0] : NAN;
        }
        index = 0;
        for (size_t b = 0; b < getOutputBuses().size(); ++b) {
            OV::AB::AudioBlock& block = *getOutputBuses().at(b);
            for (uint32_t c = 0; c < block.getChannelCount() && index < outputLevels.size(); ++c, ++index)
                if (float* samples = block.getChannel(c)) std::fill(samples, samples + frames, outputLevels[index]);
        }
        ++buffers;
    }
    void channelConfigurationChanged() override {}
    void channelMaskChanged() override {}
    void setSampleRate(uint32_t rate) override { sampleRate = rate; }
    void reset() override {}
    bool supportsSampleRate(uint32_t rate) override { return onlyRate == 0 || rate == onlyRate; }
    bool onCpuOverload() override
    {
        ++overloadCalls;
        return holdOnOverload;
    }

    uint32_t onlyRate = 0; // 0: every rate
    bool holdOnOverload = false;
    uint32_t overloadCalls = 0;
    uint32_t sampleRate = 0;
    uint32_t buffers = 0;
    std::vector<Seen> seen;
    std::vector<float> firstInputSample;
    std::vector<float> outputLevels;
};

} // namespace abframework_testing
