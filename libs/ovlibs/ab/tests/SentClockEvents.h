/*
 * Copies the events of an event list into plain records that compare by value and print readably,
 * so a clock test can check a whole list in one expectation. The printers are found by GoogleTest
 * through the namespace of their argument.
 */
#pragma once
// What a clock put into an event list, as plain records the tests compare.

#include "ab/EventList.h"
#include "ab/Transport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace OV::AB {
inline void PrintTo(const MusicalPosition& p, std::ostream* os) { *os << p.beat << ":" << p.tick; }
} // namespace OV::AB

namespace ab_testing {

struct ClockEvent {
    uint32_t offset;
    int32_t port;
    uint32_t message;
    uint32_t extra = 0;
    uint32_t kind = OV::AB::MidiEvent::kShortMessage;
    bool operator==(const ClockEvent&) const = default;
};

inline void PrintTo(const ClockEvent& e, std::ostream* os)
{
    *os << "{" << e.offset << ", port " << e.port << ", 0x" << std::hex << e.message << std::dec << ", " << e.extra
        << ", kind " << e.kind << "}";
}

inline std::vector<ClockEvent> clockEvents(const OV::AB::EventList& list)
{
    std::vector<ClockEvent> events;
    for (const auto* node = list.head(); node != nullptr; node = node->next) {
        const auto& e = node->event;
        // The check is not fatal: an event of another size is reported, and the walk still copies
        // it and those after it.
        EXPECT_EQ(e.size, 40u);
        events.push_back({e.frameOffset, e.port, e.message, e.extra, e.kind});
    }
    return events;
}

// The MIDI status byte stands in bits 16 to 23, here F2 for song position; the zero low half is
// position 0.
constexpr uint32_t kSongPositionZero = 0x10F20000;
constexpr uint32_t kStart = 0x10FA0000;
constexpr uint32_t kContinue = 0x10FB0000;
constexpr uint32_t kStop = 0x10FC0000;
constexpr uint32_t kTimingClock = 0x10F80000;

} // namespace ab_testing
