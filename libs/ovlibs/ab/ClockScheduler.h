#pragma once
// Places the MIDI clocks of one buffer: a timing clock at every 24th of a
// quarter note, at the sample where the song position passes it, with the
// part after the loop end continued from the loop start.

#include "ab/MidiEvent.h"
#include "ab/Transport.h"

#include <cstdint>

namespace OV::AB {

class EventList;

constexpr uint32_t kTicksPerMidiClock = 10000;
// The unit of the song position pointer.
constexpr uint32_t kTicksPerSixteenth = 60000;

enum ClockStatus : uint8_t {
    kSongPositionStatus = 0xF2,
    kTimingClockStatus = 0xF8,
    kStartStatus = 0xFA,
    kContinueStatus = 0xFB,
    kStopStatus = 0xFC
};

// The clocks' messages: a system message with no data bytes, every other
// field zero.
MidiEvent clockMessage(uint8_t status);
// Sixteenths since the song start in the data bytes (low seven bits first),
// the ticks within the sixteenth in extra; zero before the start.
void setSongPosition(MidiEvent& event, const MusicalPosition& p);

// Signed distance from a to b.
int64_t ticksBetween(const MusicalPosition& a, const MusicalPosition& b);
double quartersBetween(const MusicalPosition& a, const MusicalPosition& b);
// p moved by a signed tick count, carrying and borrowing whole quarters.
MusicalPosition shiftedPosition(const MusicalPosition& p, int64_t ticks);
// Raises p's tick to the next multiple of step (a clock, a sixteenth),
// carrying into the beat; a tick already on one stays.
void roundUpToMultipleOf(MusicalPosition& p, uint32_t step);

struct ClockSpan {
    MusicalPosition start; // at the first sample
    MusicalPosition end;   // just after the last sample
    uint32_t frames = 0;
    // Zero when the span has no frames or no length.
    double samplesPerQuarter = 0.0;
};

ClockSpan makeClockSpan(const MusicalPosition& start, const MusicalPosition& end, uint32_t frames);

// The clocks of a span that does not wrap, at baseOffset plus their sample
// within the span. `toOutput`: plain clocks for the MIDI outputs, sent even
// while stopped; otherwise clocks carrying their song position for the
// engine, only while playing and not before the song start.
void emitClockEvents(const ClockSpan& span, EventList& list, uint32_t baseOffset, bool toOutput, bool playing);

// The clocks of a buffer's span, wrapping at the loop end when the loop is
// on. Returns how far the span was moved back: the caller's running position
// goes back by as much.
MusicalPosition scheduleClockEvents(const ClockSpan& span, EventList& list, bool toOutput, bool playing,
                                    bool loopActive, const MusicalPosition& loopStart,
                                    const MusicalPosition& loopEnd);

} // namespace OV::AB
