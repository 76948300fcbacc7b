#pragma once
// A master clock whose tempo and beat grid come from an Ableton Link
// session: each buffer's output time is mapped to session beats, so the song
// position follows the shared timeline. Tempo and position requests are
// written into the session; as master it sends MIDI clock to the outputs.
// The session stays off the network until the host enables it.

#include "ab/CommandQueue.h"
#include "ab/MasterClock.h"

#include "platform/LinkSession.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace OV::AB {

class MasterClockLink : public MasterClock {
public:
    MasterClockLink(InterfaceBase* owner, float initialTempo);

    // Setters run on any thread and never block. Transport requests go
    // through the command queue (dropped when it is full); the loop, the
    // latency and the sync mode are stored at once.
    void sampleRateChanged() override {}
    void setTempo(float bpm) override;
    void setTimeSignature(uint32_t newNumerator, uint32_t newDenominator) override;
    // As the last buffer left them.
    float getTempo() const override { return publishedTempo_.load(std::memory_order_relaxed); }
    uint32_t getNumerator() const override { return publishedNumerator_.load(std::memory_order_relaxed); }
    uint32_t getDenominator() const override { return publishedDenominator_.load(std::memory_order_relaxed); }
    void start() override;
    void stop(bool rewind) override;
    void setPosition(const MusicalPosition& p) override;
    // Takes effect only in a batch that also sets a position.
    void setReferencePosition(const MusicalPosition& p) override;
    void setLoopActive(bool active) override;
    void setLoopStart(const MusicalPosition& p) override;
    void setLoopEnd(const MusicalPosition& p) override;
    // Master for 2, otherwise internal: the clock never follows MIDI.
    void setSyncMode(int32_t mode) override;
    // Audio thread: applies the requests, maps the buffer to session beats
    // and, as master, sends the MIDI transport and clocks to outputEvents.
    // The input and engine lists, the flags and the time are not used: the
    // clock takes its time from the session's host-time filter.
    void process(EventList& inputEvents, EventList& outputEvents, EventList& engineEvents, uint32_t flags,
                 uint32_t deviceFrames, uint64_t time) override;
    uint32_t getLatencyMs() const override { return latencyMs_.load(std::memory_order_relaxed); }
    void setLatencyMs(uint32_t ms) override { latencyMs_.store(ms, std::memory_order_relaxed); }
    double getLatencySamples() const override;
    double getTicksPerSample() const override;
    // Between buffers: signature, position, loop, mode and latency of the
    // previous clock, and its play state at once; the session keeps its
    // tempo.
    void takeOver(const MasterClock& previous) override;

    // The host, when the device reports a new latency (any thread): the
    // output time is the filtered host time plus this.
    void setOutputLatencyUs(int64_t us) { outputLatencyUs_.exchange(us, std::memory_order_relaxed); }
    int64_t getOutputLatencyUs() const { return outputLatencyUs_.load(std::memory_order_relaxed); }
    // Any thread: the next buffer starts the host-time filter afresh.
    void resetHostTimeFilter() { hostTimeFilterReset_.store(true, std::memory_order_release); }
    bool isHostTimeFilterResetPending() const { return hostTimeFilterReset_.load(std::memory_order_acquire); }
    // To join the network (enable) and count peers; not on the audio thread.
    platform::link::LinkSession& getSession() { return session_; }

    // Audio-thread state, for the host and tests on that thread.
    const MusicalPosition& getMidiRunningPosition() const { return midiRunning_; }
    const MusicalPosition& getBufferStartPosition() const { return bufferStart_; }
    const MusicalPosition& getBufferEndPosition() const { return bufferEnd_; }
    const MusicalPosition& getRequestedStart() const { return requestedStart_; }
    bool isStartPending() const { return startPending_ != 0; }
    bool isMidiStartPending() const { return midiStartPending_ != 0; }

private:
    struct Loop {
        bool active = false;
        MusicalPosition start, end;
    };
    // The commands of one buffer: what they need of it, fixed at its start,
    // and the reference position, which counts only beside a locate.
    struct Batch {
        int64_t outputTime;
        bool peers;
        bool master;
        std::optional<MusicalPosition> reference{};
        bool located = false;
    };

    void queue(const ClockCommand& command);
    void applyCommand(const ClockCommand& command, Batch& batch);
    // The beat to put at the output time for a start at `start`, which the
    // rules of master mode may move first; `rounded` asks for the beat and
    // bar rounding of a start with peers.
    double startBeat(MusicalPosition& start, const Batch& batch, bool rounded);
    void findStarts(EventList& outputEvents, int64_t t, bool peers, bool master);
    void advanceMidiPosition(EventList& outputEvents, bool master);
    double quantum() const { return numerator * 4.0 / denominator; }
    uint32_t engineRate() const;
    int64_t latencyTicks() const;
    // The loop setters write under a sequence count (odd while held); the
    // audio thread reads the loop only while it is even and unchanged, and
    // keeps the loop of the buffer before when a setter is writing.
    uint32_t beginLoopWrite();
    void endLoopWrite(uint32_t sequence) { loopSequence_.store(sequence + 2, std::memory_order_release); }
    void readLoop();

    CommandQueue commands_;
    platform::link::LinkSession session_;
    MusicalPosition bufferStart_;
    MusicalPosition bufferEnd_;
    MusicalPosition midiRunning_;
    double midiCarry_ = 0.0;
    std::atomic<uint32_t> latencyMs_{0};
    uint8_t startPending_ = 0;
    MusicalPosition requestedStart_;
    uint8_t midiStartPending_ = 0;
    uint8_t resyncPending_ = 0;
    std::atomic<int64_t> outputLatencyUs_{0};
    std::atomic<bool> hostTimeFilterReset_{false};
    double sampleTime_ = 0.0;
    std::atomic<float> publishedTempo_;
    std::atomic<uint32_t> publishedNumerator_;
    std::atomic<uint32_t> publishedDenominator_;
    std::atomic<uint32_t> loopSequence_{0};
    Loop loop_;
};

} // namespace OV::AB
