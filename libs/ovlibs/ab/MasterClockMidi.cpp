/*
 * Runs the song transport buffer by buffer and writes MIDI clock, song position and transport
 * messages for the outputs and the engine. Setters leave their values in pending atomics under a
 * sequence count and raise a request bit; process takes them all together at the start of a
 * buffer, applies them and then moves the transport. Outside slave mode running_ advances even
 * while stopped, which keeps the clock grid going, and parked_ holds where playback resumes. As
 * slave, the received clock places running_ instead. Published copies of tempo and signature let
 * setters and getters work without reading the values the audio thread works on.
 */
#include "ab/MasterClockMidi.h"

#include "ab/ClockLog.h"
#include "ab/InterfaceBase.h"
#include "ab/MidiClockLog.h"

#include <algorithm>
#include <cmath>

namespace OV::AB {

namespace {

// Takes the raw number because setSyncMode stores whatever it is given, so a value outside the
// enum has to be printable too.
const char* syncModeName(uint32_t mode)
{
    switch (mode) {
    case uint32_t(SyncMode::Internal): return "internal";
    case uint32_t(SyncMode::Slave): return "slave";
    case uint32_t(SyncMode::Master): return "master";
    default: return "unknown";
    }
}

} // namespace

// Two relaxed stores do not form one atomic position. The pair stays whole only because setters
// and takeRequests hold the sequence count around it.
void MasterClockMidi::PendingPosition::store(const MusicalPosition& p)
{
    beat.store(p.beat, std::memory_order_relaxed);
    tick.store(p.tick, std::memory_order_relaxed);
}

MusicalPosition MasterClockMidi::PendingPosition::load() const
{
    return MusicalPosition::at(beat.load(std::memory_order_relaxed), tick.load(std::memory_order_relaxed));
}

// Pending and published values start out equal to the base class's, so a setter repeating the
// initial tempo or signature raises no request.
MasterClockMidi::MasterClockMidi(InterfaceBase* owner, float initialTempo)
    : MasterClock(owner, initialTempo, SyncMode::Internal),
      publishedTempo_(initialTempo),
      publishedNumerator_(numerator),
      publishedDenominator_(denominator),
      pendingTempo_(initialTempo),
      pendingNumerator_(numerator),
      pendingDenominator_(denominator),
      pendingPlaying_(playing),
      pendingLoopActive_(loopActive)
{
    // The loop's start, end and switch share one request bit and are applied together, so each
    // needs its real value from the beginning: the first setLoopActive would otherwise also apply
    // an empty loop range.
    pendingLoopStart_.store(loopStart);
    pendingLoopEnd_.store(loopEnd);
    recomputeTicksPerSample();
    resetReceiver(initialTempo, false);
}

// Zero means no owner, and callers must expect it.
uint32_t MasterClockMidi::engineRate() const
{
    return owner != nullptr ? owner->getInstrumentSampleRate() : 0;
}

// At 120 BPM and 48000 Hz this gives 120 * 4000 / 48000 = 10 ticks per sample. With no rate it is
// 0, which avoids the division and leaves the transport standing. It must run after every change
// of tempo or rate, since the factor is cached.
void MasterClockMidi::recomputeTicksPerSample()
{
    const uint32_t rate = engineRate();
    ticksPerSample_ = rate != 0 ? double(tempo) * 4000.0 / rate : 0.0;
}

// Both cached values depend on the rate. The latency is kept in milliseconds so that its sample
// count can be derived again here.
void MasterClockMidi::sampleRateChanged()
{
    recomputeTicksPerSample();
    const uint32_t ms = latencyMs_.load(std::memory_order_relaxed);
    latencySamples_.store(ms != 0 ? ms * double(engineRate()) * 0.001 : 0.0, std::memory_order_relaxed);
}

// Spins until the count is even and this thread has made it odd. The even value returned must be
// handed to endRequest: 4 becomes 5 while held and 6 afterwards. A thread that left without
// endRequest would block every other setter and keep process from taking requests.
uint32_t MasterClockMidi::beginRequest()
{
    for (;;) {
        uint32_t s = requestSequence_.load(std::memory_order_relaxed);
        if ((s & 1) == 0 &&
            requestSequence_.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return s;
    }
}

void MasterClockMidi::endRequest(uint32_t sequence, uint32_t bits)
{
    // Bits are added, not stored, so requests of several setters between two buffers pile up; for
    // the same value the last setter wins.
    requestBits_.fetch_or(bits, std::memory_order_relaxed);
    requestSequence_.store(sequence + 2, std::memory_order_release);
}

bool MasterClockMidi::takeRequests(Snapshot& out, uint32_t& bits)
{
    uint32_t sequence = requestSequence_.load(std::memory_order_relaxed);
    // One attempt only. The strong exchange matters here, as a spurious failure of the weak one
    // would put the requests off by a buffer. On failure neither out nor bits is written, so the
    // caller has to initialise them.
    if ((sequence & 1) != 0 ||
        !requestSequence_.compare_exchange_strong(sequence, sequence + 1, std::memory_order_acquire,
                                                  std::memory_order_relaxed))
        return false;
    bits = requestBits_.load(std::memory_order_relaxed);
    out.tempo = pendingTempo_.load(std::memory_order_relaxed);
    out.numerator = pendingNumerator_.load(std::memory_order_relaxed);
    out.denominator = pendingDenominator_.load(std::memory_order_relaxed);
    out.playing = pendingPlaying_.load(std::memory_order_relaxed);
    out.loopActive = pendingLoopActive_.load(std::memory_order_relaxed);
    out.position = pendingPosition_.load();
    out.referencePosition = pendingReference_.load();
    out.loopStart = pendingLoopStart_.load();
    out.loopEnd = pendingLoopEnd_.load();
    // Published before the bits clear, so a getter never sees neither.
    if ((bits & kRequestTempo) != 0) publishedTempo_.store(out.tempo, std::memory_order_relaxed);
    if ((bits & kRequestSignature) != 0) {
        publishedNumerator_.store(out.numerator, std::memory_order_relaxed);
        publishedDenominator_.store(out.denominator, std::memory_order_relaxed);
    }
    // Pairs with the acquire in the getters: one that reads the cleared bits also sees the values
    // published above.
    requestBits_.store(0, std::memory_order_release);
    requestSequence_.store(sequence + 2, std::memory_order_release);
    return true;
}

// Decided while holding the sequence count: a buffer taking an earlier
// tempo request cannot slip between the comparison and the store.
void MasterClockMidi::setTempo(float bpm)
{
    const uint32_t s = beginRequest();
    const bool pending = (requestBits_.load(std::memory_order_relaxed) & kRequestTempo) != 0;
    // The published tempo alone is not enough. With 120 published and 130 still pending, a call
    // with 120 must replace the 130, or the next buffer would still change to it.
    const bool needed = bpm != publishedTempo_.load(std::memory_order_relaxed) ||
                        (pending && bpm != pendingTempo_.load(std::memory_order_relaxed));
    if (needed) pendingTempo_.store(bpm, std::memory_order_relaxed);
    // Called even when nothing is needed, because it also releases the sequence count.
    endRequest(s, needed ? uint32_t(kRequestTempo) : 0u);
}

void MasterClockMidi::setTimeSignature(uint32_t newNumerator, uint32_t newDenominator)
{
    const uint32_t s = beginRequest();
    // The getters return the pending signature while one is waiting, so this compares with the
    // newest request. The held count keeps process from taking it in between.
    const bool needed = newNumerator != getNumerator() || newDenominator != getDenominator();
    if (needed) {
        pendingNumerator_.store(newNumerator, std::memory_order_relaxed);
        pendingDenominator_.store(newDenominator, std::memory_order_relaxed);
    }
    endRequest(s, needed ? uint32_t(kRequestSignature) : 0u);
}

// A requested tempo reads back at once, before a buffer has applied it: after setTempo(130) this
// returns 130 whether or not process has run since.
float MasterClockMidi::getTempo() const
{
    return (requestBits_.load(std::memory_order_acquire) & kRequestTempo) != 0
               ? pendingTempo_.load(std::memory_order_relaxed)
               : publishedTempo_.load(std::memory_order_relaxed);
}

uint32_t MasterClockMidi::getNumerator() const
{
    return (requestBits_.load(std::memory_order_acquire) & kRequestSignature) != 0
               ? pendingNumerator_.load(std::memory_order_relaxed)
               : publishedNumerator_.load(std::memory_order_relaxed);
}

uint32_t MasterClockMidi::getDenominator() const
{
    return (requestBits_.load(std::memory_order_acquire) & kRequestSignature) != 0
               ? pendingDenominator_.load(std::memory_order_relaxed)
               : publishedDenominator_.load(std::memory_order_relaxed);
}

void MasterClockMidi::start()
{
    const uint32_t s = beginRequest();
    pendingPlaying_.store(1, std::memory_order_relaxed);
    endRequest(s, kRequestPlayState);
}

void MasterClockMidi::stop(bool rewind)
{
    // One request, so no buffer sees the stop without its rewind.
    const uint32_t s = beginRequest();
    pendingPlaying_.store(0, std::memory_order_relaxed);
    if (rewind) pendingPosition_.store(MusicalPosition{});
    endRequest(s, rewind ? kRequestPlayState | kRequestPosition : kRequestPlayState);
}

void MasterClockMidi::setPosition(const MusicalPosition& p)
{
    const uint32_t s = beginRequest();
    pendingPosition_.store(p);
    endRequest(s, kRequestPosition);
}

void MasterClockMidi::setReferencePosition(const MusicalPosition& p)
{
    const uint32_t s = beginRequest();
    pendingReference_.store(p);
    endRequest(s, kRequestReference);
}

// Raises the same bit as setLoopStart and setLoopEnd. Process then applies all three pending loop
// values, and the two not set here keep what was last requested.
void MasterClockMidi::setLoopActive(bool active)
{
    const uint32_t s = beginRequest();
    pendingLoopActive_.store(active ? 1 : 0, std::memory_order_relaxed);
    endRequest(s, kRequestLoop);
}

void MasterClockMidi::setLoopStart(const MusicalPosition& p)
{
    const uint32_t s = beginRequest();
    pendingLoopStart_.store(p);
    endRequest(s, kRequestLoop);
}

void MasterClockMidi::setLoopEnd(const MusicalPosition& p)
{
    const uint32_t s = beginRequest();
    pendingLoopEnd_.store(p);
    endRequest(s, kRequestLoop);
}

// Kept outside the request bits: process compares it with the current mode, so asking for the mode
// already in use does nothing, and of several changes between two buffers only the last counts.
void MasterClockMidi::setSyncMode(int32_t mode)
{
    requestedMode_.store(uint32_t(mode), std::memory_order_release);
}

// 5 ms at 48000 Hz are 240 samples.
void MasterClockMidi::setLatencyMs(uint32_t ms)
{
    latencyMs_.store(ms, std::memory_order_relaxed);
    latencySamples_.store(ms != 0 ? double(engineRate()) * (ms * 0.001) : 0.0, std::memory_order_relaxed);
}

// Process starts each span at running_, so it is moved to endPosition for the first buffer to
// continue from there.
void MasterClockMidi::takeOver(const MasterClock& previous)
{
    MasterClock::takeOver(previous);
    running_ = endPosition;
}

MidiEvent MasterClockMidi::songPositionEvent(const MusicalPosition& p)
{
    MidiEvent event = clockMessage(kSongPositionStatus);
    setSongPosition(event, p);
    return event;
}

uint8_t MasterClockMidi::startStatusAt(const MusicalPosition& p) const
{
    return startMessageSwitch_.load(std::memory_order_relaxed) == 1 && p.isZero() ? kStartStatus : kContinueStatus;
}

// 240 samples of latency at 10 ticks per sample are 2400 ticks.
int64_t MasterClockMidi::latencyTicks() const
{
    return std::llround(getLatencySamples() * ticksPerSample_);
}

void MasterClockMidi::logRequests(uint32_t bits, const Snapshot& pending) const
{
    if (bits == 0) return;
    logMidiClock("requests {:#x}: tempo {} signature {}/{} playing {} position {}:{} loop {} {}:{}-{}:{}", bits,
                 pending.tempo, pending.numerator, pending.denominator, pending.playing, pending.position.beat,
                 pending.position.tick, pending.loopActive, pending.loopStart.beat, pending.loopStart.tick,
                 pending.loopEnd.beat, pending.loopEnd.tick);
}

// Positions are whole ticks, so the rounding error goes into the next buffer instead of adding up
// as drift. At 120 BPM and 44100 Hz, 512 frames are 5572.79 ticks: the first buffer moves 5573 and
// carries -0.21, the second 5573 with -0.42, the third 5572 with +0.37.
void MasterClockMidi::advanceRunning(uint32_t bufferFrames)
{
    const double x = bufferFrames * ticksPerSample_ + tickCarry_;
    const double n = std::nearbyint(x);
    tickCarry_ = x - n;
    running_ = shiftedPosition(running_, int64_t(n));
}

// Once per buffer on the audio thread: mode, requests, transport events,
// advance (or, as slave, the received clock), then the clocks of the span
// just advanced over.
void MasterClockMidi::process(EventList& inputEvents, EventList& outputEvents, EventList& engineEvents,
                              uint32_t flags, uint32_t deviceFrames, [[maybe_unused]] uint64_t time)
{
    // A setter mid-write leaves requests and mode change to the next buffer.
    Snapshot pending{};
    uint32_t bits = 0;
    const bool taken = takeRequests(pending, bits);
    if (taken) logRequests(bits, pending);
    const uint32_t requested = requestedMode_.load(std::memory_order_acquire);
    if (taken && requested != syncMode) {
        if (requested == uint32_t(SyncMode::Slave)) {
            // Following starts from a stopped, rewound transport and no
            // history of a clock received before.
            bits |= kRequestPlayState | kRequestPosition;
            pending.playing = 0;
            pending.position = MusicalPosition{};
            resetReceiver(tempo, false);
        }
        // A locate requested in the same buffer takes precedence and is sent as it is.
        if (requested == uint32_t(SyncMode::Master) && (bits & kRequestPosition) == 0) {
            // Sends where the transport stands, not the last locate that
            // playing has long left behind. While playing that is where the
            // next clock falls, so the grid lands on it without a jump.
            bits |= kRequestPosition;
            pending.position = parked_;
            if (playing != 0) {
                pending.position = running_;
                roundUpToMultipleOf(pending.position, kTicksPerMidiClock);
            }
        }
        logMidiClock("sync mode {} -> {}", syncModeName(syncMode), syncModeName(requested));
        syncMode = requested;
    }
    const bool master = syncMode == uint32_t(SyncMode::Master);
    const bool slave = syncMode == uint32_t(SyncMode::Slave);
    const bool engineClocks = (flags & kClockEventsToEngine) != 0;
    // Delay in samples for the engine's events. As master the outputs' clocks run ahead by the
    // latency, and this puts the engine's messages that much later than the outputs'.
    const uint32_t d = master && getLatencyMs() != 0 ? uint32_t(std::lround(getLatencySamples())) : 0;

    // Applied before the advance, so the whole buffer runs at the new tempo.
    if ((bits & kRequestTempo) != 0 && pending.tempo != tempo) {
        changeTempo(pending.tempo);
        recomputeTicksPerSample();
    }
    if ((bits & kRequestSignature) != 0) changeTimeSignature(pending.numerator, pending.denominator);
    if ((flags & kTempoEventsToEngine) != 0 && (bits & (kRequestTempo | kRequestSignature)) != 0)
        InterfaceBase::addClockEvent(engineEvents, d, tempo, numerator, denominator);
    if ((bits & kRequestLoop) != 0) {
        changeLoopActive(pending.loopActive);
        storeLoopStart(pending.loopStart);
        storeLoopEnd(pending.loopEnd);
    }

    if ((bits & (kRequestPlayState | kRequestPosition)) != 0) {
        // Land the new position on the clock grid that is already running.
        // A follower has no grid of its own: the received clocks place it.
        MusicalPosition grid = running_;
        if (!slave) roundUpToMultipleOf(grid, kTicksPerMidiClock);
        if (master && getLatencyMs() != 0) grid = shiftedPosition(grid, latencyTicks());
        // Distance from the running position to the point the new position has to meet. Say the
        // next clock is 3000 ticks away and the latency is 2400: delta is 5400 and running_
        // becomes the new position minus 5400. The output span, shifted ahead by 2400, then starts
        // 3000 before the position, so the next output clock falls when it was due anyway.
        const int64_t delta = ticksBetween(running_, grid);

        if ((bits & kRequestPosition) != 0) {
            running_ = shiftedPosition(pending.position, -delta);
        } else if (pending.playing != 0) {
            running_ = parked_;
            if (master) {
                // Song position counts in sixteenths, so a master resumes on the next one and
                // receivers can start from the same place.
                roundUpToMultipleOf(running_, kTicksPerSixteenth);
                // The resume point goes out as a song position.
                pending.position = running_;
                bits |= kRequestPosition;
            }
            running_ = shiftedPosition(running_, -delta);
        } else {
            // A stop where the song stands keeps the running position, and
            // with it the clocks' grid: the outputs' clocks go on unbroken.
            parked_ = running_;
        }

        if ((bits & kRequestPosition) != 0) {
            // While playing, a locate moves only the running position; the place to resume from is
            // left alone.
            if (pending.playing == 0) {
                parked_ = pending.position;
                changePosition(pending.position);
            }
            const MidiEvent songPosition = songPositionEvent(pending.position);
            if (master)
                if (MidiEvent* sent = outputEvents.insert(0, songPosition)) sent->port = -1;
            if (engineClocks) engineEvents.insert(d, songPosition);
        }
        if ((bits & kRequestPlayState) != 0) {
            // Any new play state cancels a start still owed; otherwise a stop before beat 0 would
            // be followed by a late start message.
            outputStartOwed_ = 0;
            engineStartOwed_ = 0;
            if (pending.playing != 0) {
                changeToPlaying();
                // A start before the song's beginning holds its message back until the running
                // position reaches beat 0, as song position cannot express a negative place.
                const bool beforeStart = pending.position.beat < 0;
                const MidiEvent startEvent = clockMessage(startStatusAt(pending.position));
                if (master) {
                    if (beforeStart)
                        outputStartOwed_ = 1;
                    else if (MidiEvent* sent = outputEvents.insert(0, startEvent))
                        sent->port = -1;
                }
                if (engineClocks) {
                    if (beforeStart)
                        engineStartOwed_ = 1;
                    else
                        engineEvents.insert(d, startEvent);
                }
            } else {
                changeToStopped(false);
                const MidiEvent stopEvent = clockMessage(kStopStatus);
                if (master)
                    if (MidiEvent* sent = outputEvents.insert(0, stopEvent)) sent->port = -1;
                if (engineClocks) engineEvents.insert(d, stopEvent);
            }
        }
    }

    // Set before the transport moves, because the slave's placement and the span's clocks both
    // measure in engine frames. The clamp keeps the count within 32 bits.
    frames = owner != nullptr ? uint32_t(std::clamp<int64_t>(owner->engineFrameCount(deviceFrames), 0, UINT32_MAX))
                              : deviceFrames;
    // Read after any relocation and before the advance. As slave it may be moved again, when
    // playback begins at a received clock.
    MusicalPosition bufferStart = running_;
    if (slave) {
        syncToMidiClock(inputEvents, bufferStart);
    } else {
        advanceRunning(frames);
        // While stopped only the running position goes on; the visible position stays where it is.
        if (playing != 0) {
            position = bufferStart;
            endPosition = running_;
        }
    }

    if ((bits & kRequestReference) != 0) storeReferencePosition(pending.referencePosition);

    // An owed start goes out in the first buffer that ends at or after beat 0, ahead of scheduling
    // that buffer's clocks. Clearing the flag keeps it to one message.
    if (running_.beat >= 0) {
        const MidiEvent startEvent = clockMessage(startStatusAt(running_));
        if (master && outputStartOwed_ != 0) {
            outputStartOwed_ = 0;
            if (MidiEvent* sent = outputEvents.insert(0, startEvent)) sent->port = -1;
        }
        if (engineClocks && engineStartOwed_ != 0) {
            engineStartOwed_ = 0;
            engineEvents.insert(d, startEvent);
        }
    }

    if (master) {
        // Both ends move by the same amount, so the span keeps its length and only its clocks come
        // earlier by the latency.
        const int64_t shift = latencyTicks();
        const ClockSpan span =
            makeClockSpan(shiftedPosition(bufferStart, shift), shiftedPosition(running_, shift), frames);
        const MusicalPosition correction =
            scheduleClockEvents(span, outputEvents, true, playing != 0, loopActive != 0, loopStart, loopEnd);
        // The scheduler's correction is taken off the running position, so the next buffer starts
        // from the corrected place. endPosition was stored earlier and keeps the uncorrected end.
        running_ = shiftedPosition(running_, -ticksBetween(MusicalPosition{}, correction));
    }
    // Runs in every sync mode, with the span unshifted: the engine's clocks follow the transport
    // itself.
    if (engineClocks) {
        const MusicalPosition correction = scheduleClockEvents(makeClockSpan(bufferStart, running_, frames),
                                                               engineEvents, false, playing != 0,
                                                               loopActive != 0, loopStart, loopEnd);
        running_ = shiftedPosition(running_, -ticksBetween(MusicalPosition{}, correction));
    }
}

} // namespace OV::AB
