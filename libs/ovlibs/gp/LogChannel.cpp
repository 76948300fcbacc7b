#include "gp/LogChannel.h"

#include <cstdio>

namespace OV::GP {

namespace {

struct LogChannelSelection {
    int32_t mode = 0;
    std::set<std::string> prefixes;
};

LogChannelSelection& logChannelSelection()
{
    static LogChannelSelection selection;
    return selection;
}

bool isListedLogChannel(std::string_view name)
{
    for (const std::string& entry : logChannelSelection().prefixes) {
        if (entry.empty() || !name.starts_with(entry))
            continue;
        if (name.size() == entry.size() || name[entry.size()] == '.')
            return true;
    }
    return false;
}

} // namespace

bool isLogChannelEnabled(const char* channel)
{
    if (channel == nullptr || channel[0] == '\0' || channel[0] == '+')
        return true;
    std::string_view name(channel);
    switch (logChannelSelection().mode) {
    case 1:
        if (name.front() == '-')
            name.remove_prefix(1);
        return isListedLogChannel(name);
    case 2:
        if (name.front() != '-')
            return true;
        name.remove_prefix(1);
        return isListedLogChannel(name);
    default:
        return false;
    }
}

void debugPrint(const char* channel, std::string_view message)
{
    if (!isLogChannelEnabled(channel))
        return;
    std::string line;
    std::string_view name = channel == nullptr ? std::string_view() : std::string_view(channel);
    if (!name.empty() && (name.front() == '+' || name.front() == '-'))
        name.remove_prefix(1);
    if (!name.empty()) {
        line.append(name);
        line.append(": ");
    }
    line.append(message);
    line.push_back('\n');
    // One write per line, so lines of several threads do not interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void setLogChannelSelection(int32_t mode, std::set<std::string> prefixes)
{
    logChannelSelection().mode = mode;
    logChannelSelection().prefixes = std::move(prefixes);
}

} // namespace OV::GP
