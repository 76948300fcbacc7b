#pragma once
// Log lines of the clocks, callable on the audio thread: formatted into a
// stack buffer, and only when the channel is on, so with it off (the
// default) a line costs one check.

#include "gp/LogChannel.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace OV::AB {

template <typename... Args>
void logClockLine(const char* channel, fmt::format_string<Args...> format, Args&&... args)
{
    if (!GP::isLogChannelEnabled(channel)) return;
    char line[200];
    const auto written = fmt::format_to_n(line, sizeof(line), format, std::forward<Args>(args)...);
    GP::debugPrint(channel, std::string_view(line, std::min(written.size, sizeof(line))));
}

} // namespace OV::AB
