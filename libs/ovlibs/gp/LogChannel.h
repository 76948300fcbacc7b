#pragma once
// Named diagnostic channels. A name starting with '+' is always on, one
// starting with '-' or an ordinary one only when the selection enables it;
// with the default selection (mode 0, nothing listed) only unnamed and '+'
// channels print.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace OV::GP {

bool isLogChannelEnabled(const char* channel);
// Writes "name: message" and a line end to the console when the channel is on.
void debugPrint(const char* channel, std::string_view message);

// Mode 1 enables the listed ordinary and '-' channels; mode 2 every ordinary
// channel and the listed '-' ones; any other mode none. An entry selects the
// name it equals and the names it is a prefix of up to a '.'. Not for use
// while other threads print.
void setLogChannelSelection(int32_t mode, std::set<std::string> prefixes);

} // namespace OV::GP
