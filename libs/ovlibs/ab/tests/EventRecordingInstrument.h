#pragma once
// An instrument that walks the buffer's events the way a rack does (frame by
// frame, jumping to the next event's frame) and writes each channel of its
// outputs with a level that tells how many events it has seen.

#include "ab/IInstrument.h"
#include "ab/InterfaceBase.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace ab_testing {

struct SeenEvent {
    uint32_t buffer;
    uint32_t frame;
    OV::AB::MidiEvent event;
};

// Reads a buffer's events the way a rack does: frame by frame, jumping to the
// next event's frame. Keeps them while `seen` has room (no allocation).
inline void recordBufferEvents(OV::AB::InterfaceBase& host, uint32_t frames, uint32_t buffer,
                               std::vector<SeenEvent>& seen)
{
    const void* cursor = nullptr;
    uint32_t frame = 0;
    while (frame < frames) {
        OV::AB::MidiEvent event;
        int32_t next = -1;
        if (host.nextEvent(cursor, frame, &event, &next)) {
            if (seen.size() < seen.capacity()) seen.push_back({buffer, frame, event});
            continue;
        }
        if (next < 0 || uint32_t(next) >= frames || uint32_t(next) < frame) break;
        frame = uint32_t(next);
    }
}

class EventRecordingInstrument : public OV::AB::IInstrument {
public:
    using Seen = SeenEvent;

    explicit EventRecordingInstrument(OV::AB::InterfaceBase* host) : IInstrument(host, 512) { seen.reserve(4096); }

    bool activate() override { return activateResult; }
    void process() override
    {
        const uint32_t frames = getOutputBuses().frames;
        recordBufferEvents(*getInterface(), frames, buffers, seen);
        for (size_t b = 0; b < getOutputBuses().size(); ++b) {
            OV::AB::AudioBlock& block = *getOutputBuses().at(b);
            for (uint32_t c = 0; c < block.getChannelCount(); ++c)
                std::fill(block.getChannel(c), block.getChannel(c) + frames, float(seen.size()));
        }
        ++buffers;
    }
    void channelConfigurationChanged() override { ++configurationChanges; }
    void channelMaskChanged() override { ++maskChanges; }
    void setSampleRate(uint32_t rate) override { sampleRate = rate; }
    bool supportsSampleRate(uint32_t rate) override
    {
        return !acceptedRates || std::find(acceptedRates->begin(), acceptedRates->end(), rate) != acceptedRates->end();
    }
    void reset() override {}

    bool activateResult = true;
    int configurationChanges = 0;
    int maskChanges = 0;
    uint32_t sampleRate = 0;
    // Every rate when unset.
    std::optional<std::vector<uint32_t>> acceptedRates;
    uint32_t buffers = 0;
    std::vector<Seen> seen;
};

} // namespace ab_testing
