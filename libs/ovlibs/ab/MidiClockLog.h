#pragma once
// The MIDI clock's log channel, shared by the clock and its receiver.

#include "ab/ClockLog.h"

#include <utility>

namespace OV::AB {

inline constexpr const char* kMidiClockLogChannel = "-HAF.MIDI.Clock";

template <typename... Args>
void logMidiClock(fmt::format_string<Args...> format, Args&&... args)
{
    logClockLine(kMidiClockLogChannel, format, std::forward<Args>(args)...);
}

} // namespace OV::AB
