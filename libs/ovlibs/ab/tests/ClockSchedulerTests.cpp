/*
 * Checks where MIDI clocks land in a buffer, what they carry and how a loop changes them. A table
 * of cases runs through makeClockSpan and scheduleClockEvents, and each event list is flattened
 * into plain records for comparison along with the returned correction. Further tests call the
 * emitting step directly with a base offset and check the position arithmetic under it. At 240000
 * ticks a quarter, the cases of the table run at 10 ticks a sample and 10000 ticks a clock.
 */
#include "ab/ClockScheduler.h"
#include "ab/EventList.h"
#include "gp/RegularAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

namespace {

using OV::AB::MusicalPosition;


// The fields of an event that differ between clocks; the ones that must be the same for all are
// checked while the list is read.
struct ScheduledClock {
    uint32_t offset;
    uint32_t message;
    uint32_t extra;
    bool operator==(const ScheduledClock&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, where the
// message word is easier to read in hex.
void PrintTo(const ScheduledClock& c, std::ostream* os)
{
    *os << "{" << c.offset << ", 0x" << std::hex << c.message << std::dec << ", " << c.extra << "}";
}

// Keeps the order of the list, so the comparison also covers the order of events that share an
// offset.
std::vector<ScheduledClock> scheduledClocks(const OV::AB::EventList& list)
{
    std::vector<ScheduledClock> clocks;
    for (const auto* node = list.head(); node != nullptr; node = node->next) {
        const auto& e = node->event;
        EXPECT_EQ(e.size, 40u);
        EXPECT_EQ(e.kind, 1u);
        EXPECT_EQ(e.port, -1);
        clocks.push_back({e.frameOffset, e.message, e.extra});
    }
    return clocks;
}

// A clock without a position. Bits 8 to 15 carry the position in sixteenths where there is one:
// 0x10 is 16 sixteenths, or beat 4.
constexpr uint32_t kClock = 0x10F80000;
// A clock carrying song position 16 (beat 4): the wrap to a loop at beat 4.
constexpr uint32_t kWrapTo4 = 0x10F81000;

// One span with its loop and the events expected from it. The correction is the length taken back
// by all wraps, the number of wraps times the loop length: three wraps of a 20000-tick loop give
// 60000 ticks, and no wrap gives zero.
struct SchedulerCase {
    const char* name;
    MusicalPosition start, end;
    uint32_t frames;
    bool toOutput, playing, loopActive;
    MusicalPosition loopStart, loopEnd;
    std::vector<ScheduledClock> clocks;
    MusicalPosition correction;
};

// 120 BPM at 48 kHz throughout: 24000 samples a quarter, 1000 a clock.
TEST(ClockScheduler, PlacesClocksAndWrapsAtTheLoopEnd)
{
    const MusicalPosition zero;
    const MusicalPosition beat4 = MusicalPosition::at(4, 0), beat8 = MusicalPosition::at(8, 0);
    // Offsets are ticks from the start divided by 10: from tick 5120 the clock at 10000 lies at
    // sample 488. The end of a span is exclusive for clocks, but a loop end exactly there still
    // wraps and counts in the correction. In the engine form the message holds the sixteenth and
    // extra the ticks past it: beat 2 tick 130000 is sixteenth 10 (0x0A) plus 10000. The one-tick
    // loop wraps 40960 times yet sends a single wrap event. In the last case the wrap falls at
    // 5000 / 5004 * 500 = 499.6, which would round to 500.
    const SchedulerCase cases[] = {
        {"first buffer starts on a clock", zero, MusicalPosition::at(0, 5120), 512, true, false, false, zero, zero,
         {{0, kClock, 0}}, zero},
        {"next buffer", MusicalPosition::at(0, 5120), MusicalPosition::at(0, 10240), 512, true, false, false, zero, zero,
         {{488, kClock, 0}}, zero},
        {"a boundary at the end belongs to the next buffer", MusicalPosition::at(0, 5120), MusicalPosition::at(0, 10000), 488,
         true, false, false, zero, zero, {}, zero},
        {"span without length", MusicalPosition::at(0, 5000), MusicalPosition::at(0, 5000), 100, true, true, false, zero, zero,
         {}, zero},
        {"engine clocks while stopped", MusicalPosition::at(2, 125000), MusicalPosition::at(2, 135000), 1000, false, false, false,
         zero, zero, {}, zero},
        {"engine clocks carry their position", MusicalPosition::at(2, 125000), MusicalPosition::at(2, 135000), 1000, false, true,
         false, zero, zero, {{500, 0x10F80A00, 10000}}, zero},
        {"no engine clocks before the song start", MusicalPosition::at(-1, 215000), MusicalPosition::at(0, 5000), 3000, false,
         true, false, zero, zero, {{2500, kClock, 0}}, zero},
        {"loop off", MusicalPosition::at(7, 200000), MusicalPosition::at(8, 40000), 8000, true, false, false, beat4, beat8,
         {{0, kClock, 0}, {1000, kClock, 0}, {2000, kClock, 0}, {3000, kClock, 0}, {4000, kClock, 0},
          {5000, kClock, 0}, {6000, kClock, 0}, {7000, kClock, 0}},
         zero},
        {"wrap from beat 8 to beat 4", MusicalPosition::at(7, 200000), MusicalPosition::at(8, 40000), 8000, true, false, true,
         beat4, beat8,
         {{0, kClock, 0}, {1000, kClock, 0}, {2000, kClock, 0}, {3000, kClock, 0}, {4000, kWrapTo4, 0},
          {5000, kClock, 0}, {6000, kClock, 0}, {7000, kClock, 0}},
         beat4},
        {"wrap in the engine form", MusicalPosition::at(7, 220000), MusicalPosition::at(8, 20000), 4000, false, true, true, beat4,
         beat8, {{0, 0x10F81F00, 40000}, {1000, 0x10F81F00, 50000}, {2000, kWrapTo4, 0}, {3000, 0x10F81000, 10000}},
         beat4},
        {"a loop start off the quarter sends no wrap event", MusicalPosition::at(7, 200000), MusicalPosition::at(8, 40000), 8000,
         true, false, true, MusicalPosition::at(4, 30000), beat8,
         {{0, kClock, 0}, {1000, kClock, 0}, {2000, kClock, 0}, {3000, kClock, 0}, {4000, kClock, 0},
          {5000, kClock, 0}, {6000, kClock, 0}, {7000, kClock, 0}},
         MusicalPosition::at(3, 210000)},
        {"a loop shorter than the buffer wraps three times, the last on its end", beat4, MusicalPosition::at(4, 60000), 6000, true, false, true, beat4,
         MusicalPosition::at(4, 20000),
         {{0, kClock, 0}, {1000, kClock, 0}, {2000, kWrapTo4, 0}, {3000, kClock, 0}, {4000, kWrapTo4, 0},
          {5000, kClock, 0}},
         MusicalPosition::at(0, 60000)},
        {"a span entering a loop shorter than itself wraps", MusicalPosition::at(3, 200000), MusicalPosition::at(4, 40000), 8000,
         true, false, true, beat4, MusicalPosition::at(4, 20000),
         {{0, kClock, 0}, {1000, kClock, 0}, {2000, kClock, 0}, {3000, kClock, 0}, {4000, kClock, 0},
          {5000, kClock, 0}, {6000, kWrapTo4, 0}, {7000, kClock, 0}},
         MusicalPosition::at(0, 40000)},
        {"a span starting past the loop end plays on", MusicalPosition::at(8, 0), MusicalPosition::at(8, 20000), 2000, true, false,
         true, beat4, beat8, {{0, kClock, 0}, {1000, kClock, 0}}, zero},
        {"a one-tick loop in a long buffer", beat4, MusicalPosition::at(4, 40960), 4096, true, false, true, beat4,
         MusicalPosition::at(4, 1), {{0, kClock, 0}, {0, kWrapTo4, 0}}, MusicalPosition::at(0, 40960)},
        {"a buffer ending on the loop end wraps; the next one sends the clock at the loop start",
         MusicalPosition::at(7, 200000), beat8, 4000, true, false, true, beat4, beat8,
         {{0, kClock, 0}, {1000, kClock, 0}, {2000, kClock, 0}, {3000, kClock, 0}}, beat4},
        {"a wrap rounded onto the buffer's end stays inside it", MusicalPosition::at(7, 235000), MusicalPosition::at(8, 4), 500,
         true, false, true, beat4, beat8, {{499, kWrapTo4, 0}}, beat4},
    };
    // One pool serves all cases; no case expects more than 8 events, far below its 64 nodes.
    OV::GP::Atomic::RegularAllocator pool(OV::AB::EventList::kNodeSize, 64);
    for (const SchedulerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case fills a list of its own, so events can't carry over from the one before.
        OV::AB::EventList list(pool);
        const auto span = OV::AB::makeClockSpan(c.start, c.end, c.frames);
        const MusicalPosition correction = OV::AB::scheduleClockEvents(span, list, c.toOutput, c.playing,
                                                                       c.loopActive, c.loopStart, c.loopEnd);
        EXPECT_EQ(scheduledClocks(list), c.clocks);
        // Beat and tick are compared as a tuple, so a failure prints both numbers; the derived
        // quarters are left out.
        EXPECT_EQ(std::tuple(correction.beat, correction.tick), std::tuple(c.correction.beat, c.correction.tick));
    }
}

TEST(ClockScheduler, EmitsAtABaseOffsetAndClampsToTheSpan)
{
    OV::GP::Atomic::RegularAllocator pool(OV::AB::EventList::kNodeSize, 8);
    OV::AB::EventList list(pool);
    // The second clock would round to sample 100 of a 100-frame span.
    auto span = OV::AB::makeClockSpan(MusicalPosition::at(0, 0), MusicalPosition::at(0, 20000), 100);
    // 20000 ticks in 100 frames make 1200 samples a quarter. Doubling that puts the clock at tick
    // 10000 on sample 100 instead of 50, one past the last frame, so it is held at 99 and comes
    // out at 149 with the base of 50.
    span.samplesPerQuarter = 2400.0;
    OV::AB::emitClockEvents(span, list, 50, true, false);
    EXPECT_EQ(scheduledClocks(list), (std::vector<ScheduledClock>{{50, kClock, 0}, {149, kClock, 0}}));
}

TEST(ClockScheduler, PositionArithmeticCarriesAndBorrows)
{
    // 3000 - 10000 is -7000, which is written as beat -1 and tick 233000: before the song start
    // the beat goes negative while the tick stays between 0 and 239999.
    const auto p = OV::AB::shiftedPosition(MusicalPosition::at(0, 3000), -10000);
    EXPECT_EQ(std::tuple(p.beat, p.tick), std::tuple(-1, 233000u));
    EXPECT_DOUBLE_EQ(p.quarters, -1.0 + 233000.0 / 240000.0);
    // The way back over zero: -7000 + 487000 is 480000 ticks, exactly two quarters, so the tick
    // must carry to 0 and not stay at 240000.
    const auto q = OV::AB::shiftedPosition(MusicalPosition::at(-1, 233000), 480000 + 7000);
    EXPECT_EQ(std::tuple(q.beat, q.tick), std::tuple(2, 0u));
    // The result is the second position minus the first, so it is negative when the second lies
    // earlier: -2 * 240000 + 10.
    EXPECT_EQ(OV::AB::ticksBetween(MusicalPosition::at(5, 10), MusicalPosition::at(3, 20)), -479990);
    // From 3.75 to 5.25 quarters, again second minus first, across a tick that is smaller at the
    // end than at the start.
    EXPECT_DOUBLE_EQ(OV::AB::quartersBetween(MusicalPosition::at(3, 180000), MusicalPosition::at(5, 60000)), 1.5);
}

} // namespace
