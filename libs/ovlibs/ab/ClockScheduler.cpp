#include "ab/ClockScheduler.h"

#include "ab/EventList.h"

#include <algorithm>
#include <cmath>

namespace OV::AB {

namespace {

constexpr int64_t kSchedulerTicksPerQuarter = MusicalPosition::kTicksPerQuarter;

MusicalPosition nextClockBoundary(const MusicalPosition& p)
{
    return shiftedPosition(p, kTicksPerMidiClock - p.tick % kTicksPerMidiClock);
}

// `startHasEvent`: a wrap event already stands for a clock at the span's
// start, so a boundary there is not sent twice. `lastOffset` keeps the
// frameless tail of a buffer inside it.
void emitSpanClocks(const ClockSpan& span, EventList& list, uint32_t baseOffset, uint32_t lastOffset, bool toOutput,
                    bool playing, bool startHasEvent)
{
    MusicalPosition p = span.start;
    if (p.tick % kTicksPerMidiClock != 0 || startHasEvent) p = nextClockBoundary(p);
    for (; p < span.end; p = nextClockBoundary(p)) {
        double o = std::round(quartersBetween(span.start, p) * span.samplesPerQuarter);
        if (span.frames != 0 && o >= span.frames)
            o = span.frames - 1;
        else if (o < 0)
            o = 0;
        const uint32_t offset = std::min(baseOffset + uint32_t(o), lastOffset);
        MidiEvent event = clockMessage(kTimingClockStatus);
        if (!toOutput) {
            if (p.beat < 0 || !playing) continue;
            setSongPosition(event, p);
        }
        if (MidiEvent* inserted = list.insert(offset, event)) inserted->port = -1;
    }
}

// A span that ends exactly on the loop end, or enters a loop shorter than
// itself, wraps too: otherwise the next span starts past the loop end and
// the loop is lost for good.
bool spanCrossesLoopEnd(const ClockSpan& span, const MusicalPosition& loopEnd)
{
    return span.start < loopEnd && !(span.end < loopEnd);
}

} // namespace

MidiEvent clockMessage(uint8_t status)
{
    MidiEvent event;
    event.port = 0;
    event.message = 0x10000000u | (uint32_t(status) << 16);
    return event;
}

void setSongPosition(MidiEvent& event, const MusicalPosition& p)
{
    uint32_t value = 0;
    event.extra = 0;
    if (p.beat >= 0) {
        value = uint32_t(p.beat) * 4 + p.tick / kTicksPerSixteenth;
        event.extra = p.tick % kTicksPerSixteenth;
    }
    event.message = (event.message & 0xFFFF0000u) | ((value & 0x7F) << 8) | ((value >> 7) & 0x7F);
}

int64_t ticksBetween(const MusicalPosition& a, const MusicalPosition& b)
{
    return (int64_t(b.beat) - a.beat) * kSchedulerTicksPerQuarter + int64_t(b.tick) - int64_t(a.tick);
}

double quartersBetween(const MusicalPosition& a, const MusicalPosition& b)
{
    int64_t ticks = int64_t(b.tick) - int64_t(a.tick);
    int64_t beats = int64_t(b.beat) - a.beat;
    if (ticks < 0) {
        ticks += kSchedulerTicksPerQuarter;
        --beats;
    }
    return double(ticks) / kSchedulerTicksPerQuarter + double(beats);
}

MusicalPosition shiftedPosition(const MusicalPosition& p, int64_t ticks)
{
    const int64_t total = int64_t(p.beat) * kSchedulerTicksPerQuarter + p.tick + ticks;
    int64_t beat = total / kSchedulerTicksPerQuarter;
    int64_t tick = total % kSchedulerTicksPerQuarter;
    if (tick < 0) {
        tick += kSchedulerTicksPerQuarter;
        --beat;
    }
    MusicalPosition shifted;
    shifted.set(int32_t(beat), uint32_t(tick));
    return shifted;
}

void roundUpToMultipleOf(MusicalPosition& p, uint32_t step)
{
    if (p.tick % step != 0) p.addTicks(step - p.tick % step);
}

ClockSpan makeClockSpan(const MusicalPosition& start, const MusicalPosition& end, uint32_t frames)
{
    ClockSpan span{start, end, frames, 0.0};
    if (frames != 0 && start < end) span.samplesPerQuarter = frames / quartersBetween(start, end);
    return span;
}

void emitClockEvents(const ClockSpan& span, EventList& list, uint32_t baseOffset, bool toOutput, bool playing)
{
    const uint32_t lastOffset = span.frames != 0 ? baseOffset + span.frames - 1 : baseOffset;
    emitSpanClocks(span, list, baseOffset, lastOffset, toOutput, playing, false);
}

MusicalPosition scheduleClockEvents(const ClockSpan& span, EventList& list, bool toOutput, bool playing,
                                    bool loopActive, const MusicalPosition& loopStart,
                                    const MusicalPosition& loopEnd)
{
    if (!loopActive || !spanCrossesLoopEnd(span, loopEnd)) {
        emitClockEvents(span, list, 0, toOutput, playing);
        return MusicalPosition{};
    }
    const uint32_t lastOffset = span.frames != 0 ? span.frames - 1 : 0;
    const int64_t loopLength = ticksBetween(loopStart, loopEnd);
    // The wrap event carries the loop start's song position only when that
    // is a whole quarter; it then also stands for the clock there.
    const bool wrapEvents = loopStart.tick == 0;
    int64_t correction = 0;
    uint32_t base = 0;
    bool startHasEvent = false;
    ClockSpan s = span;
    for (bool firstWrap = true;; firstWrap = false) {
        const auto f = uint32_t(std::min(std::round(quartersBetween(s.start, loopEnd) * s.samplesPerQuarter),
                                         double(s.frames)));
        if (f == 0 && !firstWrap) {
            // A whole loop within half a sample: every wrap still due falls on
            // this sample, so they are taken in one step. Each loop round
            // before this one took at least a frame, which bounds the rounds
            // by the span's frames.
            const int64_t wraps = ticksBetween(loopEnd, s.end) / loopLength + 1;
            correction += wraps * loopLength;
            s = makeClockSpan(loopStart, shiftedPosition(s.end, -wraps * loopLength), s.frames);
            break;
        }
        emitSpanClocks(makeClockSpan(s.start, loopEnd, f), list, base, lastOffset, toOutput, playing, startHasEvent);
        base += f;
        ClockSpan rest = makeClockSpan(loopEnd, s.end, s.frames - f);
        rest.start = loopStart;
        rest.end = shiftedPosition(s.end, -loopLength);
        correction += loopLength;
        // A wrap on the buffer's end leaves its event to the next buffer,
        // which starts on the loop start and sends the clock there.
        startHasEvent = wrapEvents && rest.start < rest.end;
        if (startHasEvent) {
            MidiEvent event = clockMessage(kTimingClockStatus);
            setSongPosition(event, loopStart);
            if (MidiEvent* inserted = list.insert(std::min(base, lastOffset), event)) inserted->port = -1;
        }
        s = rest;
        if (!spanCrossesLoopEnd(s, loopEnd)) break;
    }
    // The regular clocks from the loop start to the moved end.
    emitSpanClocks(s, list, base, lastOffset, toOutput, playing, startHasEvent);
    return shiftedPosition(MusicalPosition{}, correction);
}

} // namespace OV::AB
