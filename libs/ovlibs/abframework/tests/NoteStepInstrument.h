#pragma once
// An instrument whose output tells exactly where its notes are: every
// output channel holds 0.5 from the frame of a note-on to the frame of its
// note-off and 0 elsewhere, so an onset can be found to the frame. It keeps
// the transport it was given, for tests that read it from another thread.

#include "ab/IInstrument.h"
#include "ab/InterfaceBase.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace abframework_testing {

class NoteStepInstrument : public OV::AB::IInstrument {
public:
    static constexpr float kLevel = 0.5f;

    explicit NoteStepInstrument(OV::AB::InterfaceBase* host) : IInstrument(host, 0) {}

    void process() override
    {
        const uint32_t frames = getOutputBuses().frames;
        const void* cursor = nullptr;
        uint32_t frame = 0;
        while (frame < frames) {
            OV::AB::MidiEvent event;
            int32_t next = -1;
            if (getInterface()->nextEvent(cursor, frame, &event, &next)) {
                const uint8_t status = event.status() & 0xF0;
                if (status == 0x90 && event.data2() > 0)
                    held_ = true;
                else if (status == 0x80 || status == 0x90)
                    held_ = false;
                continue;
            }
            const uint32_t end = next < 0 || uint32_t(next) >= frames || uint32_t(next) < frame ? frames : uint32_t(next);
            fill(frame, end);
            frame = end;
        }
        // Only tried: a reader holding it costs the buffer its copy, not a wait.
        if (std::unique_lock guard(timeInfoMutex_, std::try_to_lock); guard.owns_lock())
            getInterface()->getTimeInfo(&timeInfo_);
        buffers.fetch_add(1, std::memory_order_relaxed);
    }
    void channelConfigurationChanged() override {}
    void channelMaskChanged() override {}
    void setSampleRate(uint32_t) override {}
    void reset() override {}

    std::atomic<uint64_t> buffers{0};
    // The transport as the host gave it to a recent buffer; any thread.
    OV::AB::TimeInfo timeInfo()
    {
        std::lock_guard guard(timeInfoMutex_);
        return timeInfo_;
    }

private:
    void fill(uint32_t from, uint32_t to)
    {
        for (size_t b = 0; b < getOutputBuses().size(); ++b) {
            OV::AB::AudioBlock& block = *getOutputBuses().at(b);
            for (uint32_t c = 0; c < block.getChannelCount(); ++c)
                if (float* samples = block.getChannel(c))
                    std::fill(samples + from, samples + to, held_ ? kLevel : 0.0f);
        }
    }

    bool held_ = false;
    std::mutex timeInfoMutex_;
    OV::AB::TimeInfo timeInfo_;
};

} // namespace abframework_testing
