#pragma once
// The host's default clock: runs on its own tempo, follows a received MIDI
// clock as slave, and as master keeps the MIDI clock grid running even while
// the transport is stopped.

#include "ab/ClockScheduler.h"
#include "ab/MasterClock.h"
#include "ab/MidiClockEstimator.h"
#include "ab/MidiEvent.h"

#include <atomic>
#include <cstdint>

namespace OV::AB {

class MasterClockMidi : public MasterClock {
public:
    // Request bits of the mailbox.
    enum Request : uint32_t {
        kRequestTempo = 1,
        kRequestSignature = 2,
        kRequestPlayState = 4,
        kRequestLoop = 8,
        kRequestPosition = 16,
        kRequestReference = 32
    };
    // Flags of process.
    static constexpr uint32_t kTempoEventsToEngine = 4;
    static constexpr uint32_t kClockEventsToEngine = 8;

    MasterClockMidi(InterfaceBase* owner, float initialTempo);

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
    void setSyncMode(int32_t mode) override;
    void process(EventList& inputEvents, EventList& outputEvents, EventList& engineEvents, uint32_t flags,
                 uint32_t deviceFrames, uint64_t time) override;
    uint32_t getLatencyMs() const override { return latencyMs_.load(std::memory_order_relaxed); }
    void setLatencyMs(uint32_t ms) override;
    double getLatencySamples() const override { return latencySamples_.load(std::memory_order_relaxed); }
    double getTicksPerSample() const override { return ticksPerSample_; }
    void takeOver(const MasterClock& previous) override;

    // The song position pointer for a position: sixteenths packed into the
    // data bytes, ticks within the sixteenth in extra; zero before the start.
    static MidiEvent songPositionEvent(const MusicalPosition& p);

    const MusicalPosition& getRunningPosition() const { return running_; }
    const MusicalPosition& getParkedPosition() const { return parked_; }
    // Start (0xFA) instead of Continue for a start at the song's beginning,
    // as a sequencer that follows the clock plays from its first bar only
    // on Start. Any thread; off until a host asks for it.
    void sendStartAtSongStart(bool on) { startMessageSwitch_.store(on ? 1u : 0u, std::memory_order_relaxed); }
    // Start/Continue still owed to the MIDI outputs (a start before zero).
    bool isOutputStartOwed() const { return outputStartOwed_ != 0; }
    bool isEngineStartOwed() const { return engineStartOwed_ != 0; }
    // The receiver's state in slave mode.
    const MidiClockEstimator& getEstimator() const { return estimator_; }
    uint32_t getReceivedClockCount() const { return receivedClockCount_; }

private:
    // Positions as two atomics: a setter and process may meet on them.
    struct PendingPosition {
        std::atomic<int32_t> beat{0};
        std::atomic<uint32_t> tick{0};
        void store(const MusicalPosition& p);
        MusicalPosition load() const;
    };
    struct Snapshot {
        float tempo;
        uint32_t numerator, denominator;
        uint8_t playing, loopActive;
        MusicalPosition position, referencePosition, loopStart, loopEnd;
    };

    // Setters write under a sequence count (odd while held). The audio
    // thread only tries to take it, for the few loads of takeRequests, so a
    // setter may wait that long for it but the audio thread never waits.
    uint32_t beginRequest();
    void endRequest(uint32_t sequence, uint32_t bits);
    // Takes the requests with a consistent copy of their values and
    // publishes the tempo and signature they set; when a setter is writing,
    // the requests stay for the next buffer.
    bool takeRequests(Snapshot& out, uint32_t& bits);
    void recomputeTicksPerSample();
    uint32_t engineRate() const;
    // Start, when the start-message switch asks for it at the song start,
    // else Continue.
    uint8_t startStatusAt(const MusicalPosition& p) const;
    int64_t latencyTicks() const;
    void logRequests(uint32_t bits, const Snapshot& pending) const;
    // The buffer's frames at the current tempo, with the fraction carried.
    void advanceRunning(uint32_t bufferFrames);

    // --- Slave mode (MasterClockMidiSync.cpp).
    // Forgets the received clock; the tempo estimate starts from the seed.
    void resetReceiver(float tempoSeed, bool keepSongPosition);
    // Places the transport for this buffer from the received clock, song
    // position and transport messages. `startPosition` comes in as the
    // running position at the buffer's start and leaves as the start of the
    // buffer's span.
    void syncToMidiClock(const EventList& inputEvents, MusicalPosition& startPosition);
    void receiveSongPosition(const MidiEvent& event);
    void receiveContinue(const MidiEvent& event);
    void followEstimatedTempo();
    bool isStartClockRecorded() const;
    // Playback begins with the recorded start clock, at its sample.
    void startAtClock(MusicalPosition& startPosition);
    // The running position at the buffer's end from the clocks counted so
    // far and where the newest one would have arrived without jitter.
    void placeAtClock(const MusicalPosition& startPosition);

    MusicalPosition running_;
    MusicalPosition parked_;
    double ticksPerSample_ = 0.0;
    double tickCarry_ = 0.0;
    uint8_t outputStartOwed_ = 0;
    uint8_t engineStartOwed_ = 0;
    // 1: Start at the song's beginning (sendStartAtSongStart).
    std::atomic<uint32_t> startMessageSwitch_{0};
    // The host's delay compensation sets these from the UI thread.
    std::atomic<uint32_t> latencyMs_{0};
    std::atomic<double> latencySamples_{0.0};

    std::atomic<uint32_t> requestBits_{0};
    std::atomic<uint32_t> requestSequence_{0};
    // What the setters compare with: the tempo and signature the requests
    // taken so far have set, written by the audio thread while it holds the
    // sequence count; in slave mode also the received tempo, which wins over
    // a setter's anyway.
    std::atomic<float> publishedTempo_;
    std::atomic<uint32_t> publishedNumerator_;
    std::atomic<uint32_t> publishedDenominator_;
    std::atomic<float> pendingTempo_;
    std::atomic<uint32_t> pendingNumerator_;
    std::atomic<uint32_t> pendingDenominator_;
    std::atomic<uint8_t> pendingPlaying_;
    std::atomic<uint8_t> pendingLoopActive_;
    PendingPosition pendingPosition_;
    PendingPosition pendingReference_;
    PendingPosition pendingLoopStart_;
    PendingPosition pendingLoopEnd_;
    std::atomic<uint32_t> requestedMode_{uint32_t(SyncMode::Internal)};

    // The receiver (audio thread only). Indexes of the ring, or none.
    static constexpr uint32_t kNoClockIndex = 0xFFFFFFFF;
    MidiClockEstimator estimator_;
    uint32_t startIndex_ = kNoClockIndex;
    uint32_t stopIndex_ = kNoClockIndex;
    MusicalPosition receivedSongPosition_;
    // Clocks since the last start or song position.
    uint32_t receivedClockCount_ = 0;
};

} // namespace OV::AB
