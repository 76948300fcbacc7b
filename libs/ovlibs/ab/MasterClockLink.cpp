#include "ab/MasterClockLink.h"

#include "ab/ClockLog.h"
#include "ab/ClockScheduler.h"
#include "ab/EventList.h"
#include "ab/InterfaceBase.h"

#include "platform/CpuPause.h"

#include <algorithm>
#include <cmath>

namespace OV::AB {

namespace {

constexpr const char* kLinkClockLogChannel = "-HAF.Link.Clock";
constexpr double kTicksPerQuarter = MusicalPosition::kTicksPerQuarter;

// Session beats as a song position: whole beats toward zero, the fraction
// in rounded ticks with floor semantics below zero; quarters keeps the
// session's value. Beyond the position's range it stops at either end.
MusicalPosition positionAtBeat(double beats)
{
    MusicalPosition p;
    if (beats >= 2147483647.0) {
        p.set(0x7FFFFFFF, 0);
    } else if (!(beats >= -2147483647.0)) {
        p.set(-0x7FFFFFFF, 0);
    } else {
        int64_t beat = int64_t(beats);
        int64_t tick = std::llround((beats - double(beat)) * kTicksPerQuarter);
        if (tick >= MusicalPosition::kTicksPerQuarter) {
            ++beat;
            tick -= MusicalPosition::kTicksPerQuarter;
        } else if (tick < 0) {
            --beat;
            tick += MusicalPosition::kTicksPerQuarter;
        }
        p.set(int32_t(beat), uint32_t(tick));
    }
    p.quarters = beats;
    return p;
}

// Beat and tick as given, the tick carried into the beat and quarters made
// to match: setters may be handed positions built field by field.
MusicalPosition normalized(const MusicalPosition& p) { return shiftedPosition(MusicalPosition::at(p.beat, 0), p.tick); }

void sendToOutputs(EventList& outputEvents, const MidiEvent& event)
{
    if (MidiEvent* sent = outputEvents.insert(0, event)) sent->port = -1;
}

} // namespace

MasterClockLink::MasterClockLink(InterfaceBase* owner, float initialTempo)
    : MasterClock(owner, initialTempo, SyncMode::Internal),
      session_(initialTempo),
      publishedTempo_(initialTempo),
      publishedNumerator_(numerator),
      publishedDenominator_(denominator)
{
}

uint32_t MasterClockLink::engineRate() const { return owner != nullptr ? owner->getInstrumentSampleRate() : 0; }

double MasterClockLink::getLatencySamples() const { return engineRate() * (getLatencyMs() * 0.001); }

double MasterClockLink::getTicksPerSample() const
{
    const uint32_t rate = engineRate();
    return rate != 0 ? double(getTempo()) * 4000.0 / rate : 0.0;
}

int64_t MasterClockLink::latencyTicks() const { return std::llround(getLatencySamples() * getTicksPerSample()); }

void MasterClockLink::queue(const ClockCommand& command)
{
    if (!commands_.push(command))
        logClockLine(kLinkClockLogChannel, "request dropped: {} waiting", CommandQueue::kCapacity);
}

void MasterClockLink::setTempo(float bpm) { queue({.tempo = bpm}); }

void MasterClockLink::setTimeSignature(uint32_t newNumerator, uint32_t newDenominator)
{
    queue({.numerator = newNumerator, .denominator = newDenominator});
}

void MasterClockLink::start() { queue({.play = uint8_t(1)}); }

void MasterClockLink::stop(bool rewind) { queue({.play = uint8_t(0), .rewind = uint8_t(rewind ? 1 : 0)}); }

void MasterClockLink::setPosition(const MusicalPosition& p) { queue({.position = normalized(p)}); }

void MasterClockLink::setReferencePosition(const MusicalPosition& p) { queue({.referencePosition = normalized(p)}); }

uint32_t MasterClockLink::beginLoopWrite()
{
    for (;;) {
        uint32_t s = loopSequence_.load(std::memory_order_relaxed);
        if ((s & 1) == 0 &&
            loopSequence_.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed)) {
            // Orders the loop stores after the odd count for a reader that
            // sees any of them.
            std::atomic_thread_fence(std::memory_order_release);
            return s;
        }
        platform::CpuPause();
    }
}

void MasterClockLink::readLoop()
{
    const uint32_t before = loopSequence_.load(std::memory_order_acquire);
    if ((before & 1) != 0) return;
    const Loop seen{std::atomic_ref(loopActive).load(std::memory_order_relaxed) != 0, loopStart.loadShared(),
                    loopEnd.loadShared()};
    std::atomic_thread_fence(std::memory_order_acquire);
    if (loopSequence_.load(std::memory_order_relaxed) == before) loop_ = seen;
}

void MasterClockLink::setLoopActive(bool active)
{
    const uint32_t s = beginLoopWrite();
    changeLoopActive(active ? 1 : 0);
    endLoopWrite(s);
}

void MasterClockLink::setLoopStart(const MusicalPosition& p)
{
    const uint32_t s = beginLoopWrite();
    storeLoopStart(p);
    endLoopWrite(s);
}

void MasterClockLink::setLoopEnd(const MusicalPosition& p)
{
    const uint32_t s = beginLoopWrite();
    storeLoopEnd(p);
    endLoopWrite(s);
}

void MasterClockLink::setSyncMode(int32_t mode)
{
    const SyncMode m = mode == int32_t(SyncMode::Master) ? SyncMode::Master : SyncMode::Internal;
    std::atomic_ref(syncMode).store(uint32_t(m), std::memory_order_relaxed);
}

void MasterClockLink::takeOver(const MasterClock& previous)
{
    resetHostTimeFilter();
    sampleTime_ = 0.0;
    setTimeSignature(previous.numerator, previous.denominator);
    // The stop goes first: a stop of a stopped clock rewinds it, which
    // would throw away the position taken over.
    if (previous.playing == 0) stop(false);
    setPosition(previous.position);
    resyncPending_ = 1;
    setLoopStart(previous.loopStart);
    setLoopEnd(previous.loopEnd);
    setLoopActive(previous.loopActive != 0);
    setSyncMode(int32_t(previous.syncMode));
    setLatencyMs(previous.getLatencyMs());
    if (previous.playing != 0) changeToPlaying();
}

double MasterClockLink::startBeat(MusicalPosition& start, const Batch& batch, bool rounded)
{
    const double q = quantum();
    int64_t lead = 0;
    if (batch.peers) {
        // Starts with peers fall on the shared bar line.
        if (rounded) {
            if (start.tick != 0) start.set(start.beat + 1, 0);
            if (q >= 1.0) start.set(start.beat == 0 ? 0 : int32_t(std::min(q, 2147483647.0)), 0);
        }
        // MIDI Start must leave a latency ahead of the bar: when the next bar
        // is closer than that, the start moves to the bar after it.
        if (batch.master) {
            const int64_t latency = latencyTicks();
            const double ticksToBar = (q - session_.phaseAtTime(batch.outputTime, q)) * kTicksPerQuarter;
            if (ticksToBar < double(latency)) {
                start = shiftedPosition(start, std::llround(q * kTicksPerQuarter));
                lead = latency;
            }
        }
    } else if (batch.master) {
        // A song position pointer can only say sixteenths.
        roundUpToMultipleOf(start, kTicksPerSixteenth);
        if (getLatencyMs() != 0) lead = latencyTicks();
    }
    return shiftedPosition(start, -lead).quarters;
}

void MasterClockLink::applyCommand(const ClockCommand& command, Batch& batch)
{
    const double q = quantum();
    if (command.play) {
        if (*command.play != 0) {
            MusicalPosition start = position;
            const double beat = startBeat(start, batch, true);
            requestedStart_ = start;
            session_.requestBeatAtTime(beat, batch.outputTime, q);
            startPending_ = 1;
            midiStartPending_ = 1;
            logClockLine(kLinkClockLogChannel, "start at {}:{} (beat {} now), peers {}", start.beat, start.tick, beat,
                         batch.peers);
        } else {
            startPending_ = 0;
            midiStartPending_ = 0;
            changeToStopped(command.rewind.value_or(0) != 0);
            logClockLine(kLinkClockLogChannel, "stop{}", command.rewind.value_or(0) != 0 ? ", rewound" : "");
        }
    }
    // Refused, not passed on: the session has no meaning for them.
    if (command.tempo && std::isfinite(*command.tempo) && *command.tempo > 0.0f)
        session_.setTempo(*command.tempo, batch.outputTime);
    if (command.numerator && command.denominator && *command.numerator != 0 && *command.denominator != 0) {
        numerator = *command.numerator;
        denominator = *command.denominator;
    }
    if (command.referencePosition) batch.reference = command.referencePosition;
    if (command.position) {
        double beat = command.position->quarters;
        if (startPending_ != 0) {
            MusicalPosition start = *command.position;
            beat = startBeat(start, batch, false);
            requestedStart_ = start;
        }
        changePosition(*command.position);
        batch.located = true;
        session_.requestBeatAtTime(beat, batch.outputTime, q);
        resyncPending_ = 1;
        logClockLine(kLinkClockLogChannel, "position {}:{} (beat {} now)", command.position->beat,
                     command.position->tick, beat);
    }
}

// Once per buffer on the audio thread: the buffer's output time, the
// requests against the captured session, the start search, the song
// position, then the MIDI clocks.
void MasterClockLink::process([[maybe_unused]] EventList& inputEvents, EventList& outputEvents,
                              [[maybe_unused]] EventList& engineEvents, [[maybe_unused]] uint32_t flags,
                              uint32_t deviceFrames, [[maybe_unused]] uint64_t time)
{
    frames = owner != nullptr ? uint32_t(std::clamp<int64_t>(owner->engineFrameCount(deviceFrames), 0, UINT32_MAX))
                              : deviceFrames;
    const uint32_t rate = engineRate();
    // Without a rate no frame has a time; the requests wait for one.
    if (rate == 0) return;
    const double usPerSample = 1000000.0 / rate;

    if (hostTimeFilterReset_.exchange(false, std::memory_order_acquire)) session_.resetHostTimeFilter();
    const int64_t hostTime = session_.hostTimeAtSample(sampleTime_) + std::llround(frames / double(rate) * 1000000.0);
    sampleTime_ += frames;
    const int64_t t = hostTime + outputLatencyUs_.load(std::memory_order_relaxed);
    const int64_t t1 = t + std::llround(frames * usPerSample);

    session_.captureAudioState();
    const bool wasPlaying = playing != 0;
    Batch batch{t, session_.numPeers() > 0,
                std::atomic_ref(syncMode).load(std::memory_order_relaxed) == uint32_t(SyncMode::Master)};
    commands_.drain([&](const ClockCommand& command) { applyCommand(command, batch); });
    session_.commitAudioState();
    if (batch.located && batch.reference) storeReferencePosition(*batch.reference);
    if (wasPlaying && playing == 0 && batch.master) sendToOutputs(outputEvents, clockMessage(kStopStatus));

    const double q = quantum();
    changeTempo(float(session_.tempo()));
    publishedTempo_.store(tempo, std::memory_order_relaxed);
    publishedNumerator_.store(numerator, std::memory_order_relaxed);
    publishedDenominator_.store(denominator, std::memory_order_relaxed);

    findStarts(outputEvents, t, batch.peers, batch.master);

    bufferStart_ = positionAtBeat(session_.beatAtTime(t, q));
    bufferEnd_ = positionAtBeat(session_.beatAtTime(t1, q));
    if (playing != 0) {
        position = bufferStart_;
        endPosition = bufferEnd_;
    }
    if (resyncPending_ != 0) midiRunning_ = bufferStart_;
    advanceMidiPosition(outputEvents, batch.master);
    resyncPending_ = 0;
}

// The first sample at which the session reaches the requested start, for
// the transport and, a MIDI latency earlier, for the MIDI outputs. In modes
// other than master the MIDI start stays owed and is not searched for.
void MasterClockLink::findStarts(EventList& outputEvents, int64_t t, bool peers, bool master)
{
    const double q = quantum();
    const double usPerSample = 1000000.0 / engineRate();
    const int64_t midiLead = std::llround(getLatencySamples() * usPerSample);
    const double startBeats = requestedStart_.quarters;
    for (uint32_t i = 0; i < frames && (startPending_ != 0 || (midiStartPending_ != 0 && master)); ++i) {
        const int64_t ti = t + std::llround(i * usPerSample);
        if (startPending_ != 0 && session_.beatAtTime(ti, q) >= startBeats) {
            startPending_ = 0;
            changeToPlaying();
        }
        if (midiStartPending_ != 0 && master && session_.beatAtTime(ti + midiLead, q) >= startBeats) {
            midiStartPending_ = 0;
            // With peers the start is a bar line the receivers count from.
            if (!peers) {
                MidiEvent songPosition = clockMessage(kSongPositionStatus);
                setSongPosition(songPosition, requestedStart_);
                sendToOutputs(outputEvents, songPosition);
            }
            sendToOutputs(outputEvents,
                          clockMessage(peers || requestedStart_.isZero() ? kStartStatus : kContinueStatus));
            resyncPending_ = 1;
            logClockLine(kLinkClockLogChannel, "MIDI start at {}:{}, sample {}", requestedStart_.beat,
                         requestedStart_.tick, i);
        }
    }
}

void MasterClockLink::advanceMidiPosition(EventList& outputEvents, bool master)
{
    const MusicalPosition before = midiRunning_;
    const double x = frames * getTicksPerSample() + midiCarry_;
    const double n = std::nearbyint(x);
    midiCarry_ = x - n;
    midiRunning_ = shiftedPosition(midiRunning_, int64_t(n));
    if (!master) return;
    readLoop();
    const int64_t shift = latencyTicks();
    const ClockSpan span = makeClockSpan(shiftedPosition(before, shift), shiftedPosition(midiRunning_, shift), frames);
    const MusicalPosition correction =
        scheduleClockEvents(span, outputEvents, true, playing != 0, loop_.active, loop_.start, loop_.end);
    midiRunning_ = shiftedPosition(midiRunning_, -ticksBetween(MusicalPosition{}, correction));
}

} // namespace OV::AB
