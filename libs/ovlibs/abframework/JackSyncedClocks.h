#pragma once
// The song transport tied to the Jack transport while a transport-aware
// Jack device is open. The master clock makes the program the timebase
// master: the clock that was current before (the inner clock, kept by the
// Jack client) runs the song, driven by Jack's timebase callback, and
// publishes bar, beat and tick, and goes where another client locates the
// transport; start and stop go through the Jack transport. The slave clock reads position, tempo and meter from Jack
// every buffer.

#include "ab/MasterClock.h"
#include "gp/RegularAllocator.h"
#include "platform/JackApi.h"

#include <memory>

namespace OV::HAF {
class AudioEngine;
class JackClient;
} // namespace OV::HAF

namespace OV::AB {

class JackSyncedMasterClock : public MasterClock {
public:
    JackSyncedMasterClock(InterfaceBase* owner, HAF::JackClient* client);

    void sampleRateChanged() override;
    void setTempo(float bpm) override;
    void setTimeSignature(uint32_t newNumerator, uint32_t newDenominator) override;
    float getTempo() const override;
    uint32_t getNumerator() const override;
    uint32_t getDenominator() const override;
    void start() override;
    void stop(bool rewind) override;
    void setPosition(const MusicalPosition& p) override;
    void setReferencePosition(const MusicalPosition& p) override;
    void setLoopActive(bool active) override;
    void setLoopStart(const MusicalPosition& p) override;
    void setLoopEnd(const MusicalPosition& p) override;
    void setSyncMode(int32_t) override {}
    void process(EventList& inputEvents, EventList& outputEvents, EventList& engineEvents, uint32_t flags,
                 uint32_t deviceFrames, uint64_t time) override;
    uint32_t getLatencyMs() const override;
    void setLatencyMs(uint32_t ms) override;
    double getLatencySamples() const override;
    double getTicksPerSample() const override;

private:
    // A counted reference, so a detach on another thread cannot free the
    // clock in use.
    std::shared_ptr<MasterClock> inner() const;

    HAF::JackClient* client_;
};

class JackSyncedSlaveClock : public MasterClock {
public:
    JackSyncedSlaveClock(InterfaceBase* owner, HAF::JackClient* client);

    void sampleRateChanged() override {}
    void setTempo(float) override {}
    void setTimeSignature(uint32_t, uint32_t) override {}
    float getTempo() const override { return tempo; }
    uint32_t getNumerator() const override { return numerator; }
    uint32_t getDenominator() const override { return denominator; }
    void start() override;
    void stop(bool rewind) override;
    void setPosition(const MusicalPosition&) override {}
    void setReferencePosition(const MusicalPosition&) override {}
    void setLoopActive(bool) override {}
    void setLoopStart(const MusicalPosition&) override {}
    void setLoopEnd(const MusicalPosition&) override {}
    void setSyncMode(int32_t) override {}
    void process(EventList& inputEvents, EventList& outputEvents, EventList& engineEvents, uint32_t flags,
                 uint32_t deviceFrames, uint64_t time) override;
    uint32_t getLatencyMs() const override { return 0; }
    void setLatencyMs(uint32_t) override {}
    double getLatencySamples() const override { return 0.0; }
    double getTicksPerSample() const override { return ticksPerSample_; }

private:
    HAF::JackClient* client_;
    double ticksPerSample_ = 0.0;
};

} // namespace OV::AB

namespace OV::HAF {

// Make a Jack clock current through the engine's clock exchange, keeping
// the clock it replaces as the client's inner clock. Nothing starts or stops.
void installJackMasterClock(JackClient* client, AudioEngine* engine);
void installJackSlaveClock(JackClient* client, AudioEngine* engine);
// The inner clock current again; the Jack clock let go.
void detachJackTransportClock(JackClient* client, AudioEngine* engine);

// The events the inner clock makes while Jack drives it; they never leave
// the program. Made once, so Jack's thread never allocates for them.
class TimebaseScratch {
public:
    TimebaseScratch();
    AB::EventList& list() { return list_; }
    // Jack tells a relocation once; a cycle that skipped it leaves it owed.
    bool relocationOwed = false;

private:
    GP::Atomic::RegularAllocator pool_;
    AB::EventList list_;
};

// Jack's timebase callback while the program is timebase master.
void jackTimebaseCallback(int state, uint32_t frames, platform::jack::PositionRecord* position, int newPosition,
                          void* client);

} // namespace OV::HAF
