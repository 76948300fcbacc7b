#include "ab/MasterClockMidi.h"

#include "ab/InterfaceBase.h"

#include <cmath>

namespace OV::AB {

namespace {

constexpr uint32_t kClockTicksPerQuarter = MusicalPosition::kTicksPerQuarter;

int64_t midiClockTicksBetween(const MusicalPosition& from, const MusicalPosition& to)
{
    return (int64_t(to.beat) - from.beat) * kClockTicksPerQuarter + int64_t(to.tick) - int64_t(from.tick);
}

void roundUpToMultipleOf(MusicalPosition& p, uint32_t step)
{
    if (p.tick % step != 0) p.addTicks(step - p.tick % step);
}

} // namespace

void MasterClockMidi::PendingPosition::store(const MusicalPosition& p)
{
    beat.store(p.beat, std::memory_order_relaxed);
    tick.store(p.tick, std::memory_order_relaxed);
}

MusicalPosition MasterClockMidi::PendingPosition::load() const
{
    MusicalPosition p;
    p.set(beat.load(std::memory_order_relaxed), tick.load(std::memory_order_relaxed));
    return p;
}

MasterClockMidi::MasterClockMidi(InterfaceBase* owner, float initialTempo)
    : MasterClock(owner, initialTempo, SyncMode::Internal),
      pendingTempo_(initialTempo),
      pendingNumerator_(numerator),
      pendingDenominator_(denominator),
      pendingPlaying_(playing),
      pendingLoopActive_(loopActive)
{
    pendingLoopStart_.store(loopStart);
    pendingLoopEnd_.store(loopEnd);
    recomputeTicksPerSample();
}

uint32_t MasterClockMidi::engineRate() const
{
    return owner != nullptr ? owner->getInstrumentSampleRate() : 0;
}

void MasterClockMidi::recomputeTicksPerSample()
{
    const uint32_t rate = engineRate();
    ticksPerSample_ = rate != 0 ? double(tempo) * 4000.0 / rate : 0.0;
}

void MasterClockMidi::sampleRateChanged()
{
    recomputeTicksPerSample();
    const uint32_t ms = latencyMs_.load(std::memory_order_relaxed);
    latencySamples_.store(ms != 0 ? ms * double(engineRate()) * 0.001 : 0.0, std::memory_order_relaxed);
}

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
    requestBits_.fetch_or(bits, std::memory_order_relaxed);
    requestSequence_.store(sequence + 2, std::memory_order_release);
}

bool MasterClockMidi::takeRequests(Snapshot& out, uint32_t& bits)
{
    const uint32_t before = requestSequence_.load(std::memory_order_acquire);
    if ((before & 1) != 0) return false;
    bits = requestBits_.exchange(0, std::memory_order_acq_rel);
    out.tempo = pendingTempo_.load(std::memory_order_relaxed);
    out.numerator = pendingNumerator_.load(std::memory_order_relaxed);
    out.denominator = pendingDenominator_.load(std::memory_order_relaxed);
    out.playing = pendingPlaying_.load(std::memory_order_relaxed);
    out.loopActive = pendingLoopActive_.load(std::memory_order_relaxed);
    out.position = pendingPosition_.load();
    out.referencePosition = pendingReference_.load();
    out.loopStart = pendingLoopStart_.load();
    out.loopEnd = pendingLoopEnd_.load();
    std::atomic_thread_fence(std::memory_order_acquire);
    if (requestSequence_.load(std::memory_order_relaxed) != before) {
        requestBits_.fetch_or(bits, std::memory_order_relaxed);
        bits = 0;
        return false;
    }
    return true;
}

void MasterClockMidi::setTempo(float bpm)
{
    const bool pending = (requestBits_.load(std::memory_order_acquire) & kRequestTempo) != 0;
    if (bpm == tempo && !(pending && bpm != pendingTempo_.load(std::memory_order_relaxed))) return;
    const uint32_t s = beginRequest();
    pendingTempo_.store(bpm, std::memory_order_relaxed);
    endRequest(s, kRequestTempo);
}

void MasterClockMidi::setTimeSignature(uint32_t newNumerator, uint32_t newDenominator)
{
    if (newNumerator == getNumerator() && newDenominator == getDenominator()) return;
    const uint32_t s = beginRequest();
    pendingNumerator_.store(newNumerator, std::memory_order_relaxed);
    pendingDenominator_.store(newDenominator, std::memory_order_relaxed);
    endRequest(s, kRequestSignature);
}

float MasterClockMidi::getTempo() const
{
    return (requestBits_.load(std::memory_order_acquire) & kRequestTempo) != 0
               ? pendingTempo_.load(std::memory_order_relaxed)
               : tempo;
}

uint32_t MasterClockMidi::getNumerator() const
{
    return (requestBits_.load(std::memory_order_acquire) & kRequestSignature) != 0
               ? pendingNumerator_.load(std::memory_order_relaxed)
               : numerator;
}

uint32_t MasterClockMidi::getDenominator() const
{
    return (requestBits_.load(std::memory_order_acquire) & kRequestSignature) != 0
               ? pendingDenominator_.load(std::memory_order_relaxed)
               : denominator;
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

void MasterClockMidi::setSyncMode(int32_t mode)
{
    requestedMode_.store(uint32_t(mode), std::memory_order_release);
}

void MasterClockMidi::setLatencyMs(uint32_t ms)
{
    latencyMs_.store(ms, std::memory_order_relaxed);
    latencySamples_.store(ms != 0 ? double(engineRate()) * (ms * 0.001) : 0.0, std::memory_order_relaxed);
}

void MasterClockMidi::takeOver(const MasterClock& previous)
{
    MasterClock::takeOver(previous);
    running_ = endPosition;
}

MidiEvent MasterClockMidi::songPositionEvent(const MusicalPosition& p)
{
    MidiEvent event;
    event.port = 0;
    uint32_t value = 0;
    if (p.beat >= 0) {
        value = uint32_t(p.beat) * 4 + p.tick / kTicksPerSixteenth;
        event.extra = p.tick % kTicksPerSixteenth;
    }
    event.message = 0x10000000u | (0xF2u << 16) | ((value & 0x7F) << 8) | ((value >> 7) & 0x7F);
    return event;
}

void MasterClockMidi::process(EventList& inputEvents, EventList& outputEvents, EventList& engineEvents,
                              uint32_t flags, uint32_t deviceFrames, uint64_t time)
{
    // A setter mid-write leaves requests and mode change to the next buffer.
    Snapshot pending{};
    uint32_t bits = 0;
    const bool taken = takeRequests(pending, bits);
    const uint32_t requested = requestedMode_.load(std::memory_order_acquire);
    if (taken && requested != syncMode) {
        if (requested == uint32_t(SyncMode::Slave)) {
            // Following starts from a stopped, rewound transport.
            bits |= kRequestPlayState | kRequestPosition;
            pending.playing = 0;
            pending.position = MusicalPosition{};
        }
        if (requested == uint32_t(SyncMode::Master)) bits |= kRequestPosition;
        syncMode = requested;
    }
    const bool master = syncMode == uint32_t(SyncMode::Master);

    if ((bits & kRequestTempo) != 0 && pending.tempo != tempo) {
        changeTempo(pending.tempo);
        recomputeTicksPerSample();
    }
    if ((bits & kRequestSignature) != 0) changeTimeSignature(pending.numerator, pending.denominator);
    if ((bits & kRequestLoop) != 0) {
        changeLoopActive(pending.loopActive);
        storeLoopStart(pending.loopStart);
        storeLoopEnd(pending.loopEnd);
    }

    if ((bits & (kRequestPlayState | kRequestPosition)) != 0) {
        // Land the new position on the clock grid that is already running.
        MusicalPosition grid = running_;
        roundUpToMultipleOf(grid, kTicksPerClock);
        if (master && getLatencyMs() != 0) grid.addTicks(uint32_t(std::lround(getLatencySamples() * ticksPerSample_)));
        const int64_t delta = midiClockTicksBetween(running_, grid);

        if ((bits & kRequestPosition) != 0) {
            running_ = pending.position;
        } else if (pending.playing != 0) {
            running_ = parked_;
            if (master) {
                roundUpToMultipleOf(running_, kTicksPerSixteenth);
                // The resume point goes out as a song position.
                pending.position = running_;
                bits |= kRequestPosition;
            }
        } else {
            parked_ = running_;
        }
        running_.subtractTicks(uint32_t(delta));

        if ((bits & kRequestPosition) != 0 && pending.playing == 0) {
            parked_ = pending.position;
            changePosition(pending.position);
        }
        if ((bits & kRequestPlayState) != 0) {
            outputStartOwed_ = 0;
            if (pending.playing != 0) {
                changeToPlaying();
                if (master && pending.position.beat < 0) outputStartOwed_ = 1;
            } else {
                changeToStopped(false);
            }
        }
    }

    frames = deviceFrames;
    const MusicalPosition bufferStart = running_;
    if (syncMode != uint32_t(SyncMode::Slave)) {
        const double x = frames * ticksPerSample_ + tickCarry_;
        const double n = std::nearbyint(x);
        tickCarry_ = x - n;
        running_.addTicks(uint32_t(n));
        if (playing != 0) {
            position = bufferStart;
            endPosition = running_;
        }
    }

    if ((bits & kRequestReference) != 0) storeReferencePosition(pending.referencePosition);

    if (master && running_.beat >= 0 && outputStartOwed_ != 0) outputStartOwed_ = 0;
}

} // namespace OV::AB
