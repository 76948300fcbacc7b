#pragma once
// The MIDI clock's log channel, shared by the clock and its receiver.

#include "gp/LogChannel.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace OV::AB {

inline constexpr const char* kMidiClockLogChannel = "-HAF.MIDI.Clock";

// Formats into a stack buffer, and only when the channel is on: with it off
// (the default) the audio thread pays for one check.
template <typename... Args>
void logMidiClock(fmt::format_string<Args...> format, Args&&... args)
{
    if (!GP::isLogChannelEnabled(kMidiClockLogChannel)) return;
    char line[200];
    const auto written = fmt::format_to_n(line, sizeof(line), format, std::forward<Args>(args)...);
    GP::debugPrint(kMidiClockLogChannel, std::string_view(line, std::min(written.size, sizeof(line))));
}

} // namespace OV::AB
