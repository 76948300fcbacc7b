// The MIDI clock as slave: the clock, song position and transport messages
// received for a buffer place the transport, locked to the sender's clock
// grid. Audio thread, inside process; nothing here allocates or waits.

#include "ab/MasterClockMidi.h"
#include "ab/MidiClockLog.h"

#include <cmath>

namespace OV::AB {

namespace {

constexpr uint32_t kClocksPerQuarter = 24;
constexpr uint32_t kClocksPerSixteenth = 6;
// Half the ring: a start index this far ahead of the next index has been
// passed by the ring's wrap-around.
constexpr uint32_t kHalfRing = MidiClockEstimator::kRingSize / 2;

bool isClockIndex(uint32_t index) { return index < MidiClockEstimator::kRingSize; }

} // namespace

void MasterClockMidi::resetReceiver(float tempoSeed, bool keepSongPosition)
{
    estimator_.reset(tempoSeed);
    if (!keepSongPosition) receivedSongPosition_ = MusicalPosition{};
    startIndex_ = kNoClockIndex;
    stopIndex_ = kNoClockIndex;
}

void MasterClockMidi::syncToMidiClock(const EventList& inputEvents, MusicalPosition& startPosition)
{
    bool clockSeen = false;
    for (const EventNode* node = inputEvents.head(); node != nullptr; node = node->next) {
        const MidiEvent& event = node->event;
        if (event.kind != MidiEvent::kShortMessage) continue;
        switch (event.status()) {
        case kSongPositionStatus:
            receiveSongPosition(event);
            break;
        case kTimingClockStatus:
            estimator_.addClock(int64_t(event.hostTime), event.frameOffset);
            followEstimatedTempo();
            clockSeen = true;
            if (playing != 0) {
                placeAtClock(startPosition);
            } else if (isStartClockRecorded()) {
                startAtClock(startPosition);
                clockSeen = false;
            }
            break;
        case kStartStatus:
            receivedSongPosition_ = MusicalPosition{};
            stopIndex_ = kNoClockIndex;
            receivedClockCount_ = 0;
            receiveContinue(event);
            break;
        case kContinueStatus:
            receiveContinue(event);
            break;
        case kStopStatus:
            stopIndex_ = estimator_.getNext();
            break;
        default:
            break;
        }
    }
    // Missing clocks are bridged at the estimated tempo.
    if (playing != 0 && !clockSeen) advanceRunning(frames);
    position = startPosition;
    endPosition = running_;
    // A stop takes effect at the end of its buffer. One while stopped leaves
    // the transport where it is: the sender says where it went with a song
    // position.
    if (isClockIndex(stopIndex_)) {
        startIndex_ = kNoClockIndex;
        stopIndex_ = kNoClockIndex;
        if (playing != 0) changeToStopped(false);
    }
}

void MasterClockMidi::receiveSongPosition(const MidiEvent& event)
{
    const uint32_t sixteenths = uint32_t(event.data1()) | uint32_t(event.data2()) << 7;
    // While playing only the count moves: the position follows at the next clock.
    if (playing == 0)
        receivedSongPosition_ = shiftedPosition(MusicalPosition::at(int32_t(sixteenths / 4), 0),
                                                int64_t(sixteenths % 4) * kTicksPerSixteenth + event.extra);
    receivedClockCount_ = sixteenths * kClocksPerSixteenth;
}

// Playback begins at the first clock after the start or continue. After a
// pause of the clock the tempo history is stale and starts again from the
// current tempo.
void MasterClockMidi::receiveContinue(const MidiEvent& event)
{
    if (!estimator_.isEmpty() &&
        int64_t(event.hostTime) - estimator_.newest().arrival > MidiClockEstimator::kLongestIntervalUs) {
        logMidiClock("No sync on start/continue, using Tempo of {}!", long(std::lround(tempo)));
        resetReceiver(tempo, true);
    }
    startIndex_ = estimator_.getNext();
    stopIndex_ = kNoClockIndex;
}

void MasterClockMidi::followEstimatedTempo()
{
    const float estimate = estimator_.getTempo();
    if (estimate == tempo) return;
    changeTempo(estimate);
    recomputeTicksPerSample();
    publishedTempo_.store(tempo, std::memory_order_relaxed);
}

bool MasterClockMidi::isStartClockRecorded() const
{
    const uint32_t next = estimator_.getNext();
    return isClockIndex(startIndex_) && (startIndex_ < next || startIndex_ - next > kHalfRing);
}

// The running position is set back by the clock's offset, so that the song
// position is reached exactly at that clock's sample; the buffer's span
// starts there too, before the song position.
void MasterClockMidi::startAtClock(MusicalPosition& startPosition)
{
    const double x = estimator_.entry(startIndex_).sampleOffset * ticksPerSample_;
    const double n = std::nearbyint(x);
    // What the rounding left of the offset is taken by the next advance.
    tickCarry_ = n - x;
    running_ = shiftedPosition(receivedSongPosition_, -int64_t(n));
    startPosition = running_;
    startIndex_ = kNoClockIndex;
    changeToPlaying();
}

void MasterClockMidi::placeAtClock(const MusicalPosition& startPosition)
{
    ++receivedClockCount_;
    running_ = MusicalPosition::at(int32_t(receivedClockCount_ / kClocksPerQuarter),
                                   (receivedClockCount_ % kClocksPerQuarter) * kTicksPerMidiClock);
    const MidiClockEstimator::Entry& clock = estimator_.newest();
    const int64_t corrected =
        int64_t(clock.sampleOffset) - std::llround(clock.phaseError * 0.000001 * double(engineRate()));
    if (corrected < int64_t(frames)) {
        running_ = shiftedPosition(running_, std::llround(double(int64_t(frames) - corrected) * ticksPerSample_));
        return;
    }
    running_ = shiftedPosition(running_, -std::llround(double(corrected - int64_t(frames)) * ticksPerSample_));
    // The song position never runs backwards.
    if (!(startPosition < running_)) {
        logMidiClock("Slave Sync Panic - start position {}, calculated end position {}", long(startPosition.quarters),
                     long(running_.quarters));
        running_ = shiftedPosition(startPosition, 1);
    }
}

} // namespace OV::AB
