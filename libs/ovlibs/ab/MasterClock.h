#pragma once
// The song transport the host advances once per buffer. Setters may come
// from any thread; they become requests that process applies between
// buffers, so the transport never changes inside one.

#include "ab/EventList.h"
#include "ab/Transport.h"

#include <cstdint>

namespace OV::AB {

enum class SyncMode : uint32_t { Internal = 0, Slave = 1, Master = 2 };

class MasterClock : public SyncedClock {
public:
    MasterClock(InterfaceBase* owner, float initialTempo, SyncMode mode)
        : SyncedClock(owner, initialTempo), syncMode(uint32_t(mode))
    {
    }
    ~MasterClock() override = default;

    void sampleRateChanged() override = 0;
    virtual void setTempo(float bpm) = 0;
    virtual void setTimeSignature(uint32_t numerator, uint32_t denominator) = 0;
    virtual float getTempo() const = 0;
    virtual uint32_t getNumerator() const = 0;
    virtual uint32_t getDenominator() const = 0;
    virtual void start() = 0;
    virtual void stop(bool rewind) = 0;
    virtual void setPosition(const MusicalPosition& position) = 0;
    virtual void setReferencePosition(const MusicalPosition& position) = 0;
    virtual void setLoopActive(bool active) = 0;
    virtual void setLoopStart(const MusicalPosition& position) = 0;
    virtual void setLoopEnd(const MusicalPosition& position) = 0;
    virtual void setSyncMode(int32_t mode) = 0;
    // One device buffer: apply the requests, then advance. `inputEvents`
    // are the buffer's received clock messages; `flags` are the host's MIDI
    // flags (bit 2: tempo events to the engine list, bit 3: clock, song
    // position and transport events to it); `time` is the output time in
    // nanoseconds.
    virtual void process(EventList& inputEvents, EventList& outputEvents, EventList& engineEvents, uint32_t flags,
                         uint32_t deviceFrames, uint64_t time) = 0;
    virtual uint32_t getLatencyMs() const = 0;
    virtual void setLatencyMs(uint32_t ms) = 0;
    virtual double getLatencySamples() const = 0;
    virtual double getTicksPerSample() const = 0;
    // Carries the previous clock's transport over as requests; audio thread.
    virtual void takeOver(const MasterClock& previous);

    SyncMode getSyncMode() const { return SyncMode(syncMode); }

    uint32_t syncMode;
};

} // namespace OV::AB
