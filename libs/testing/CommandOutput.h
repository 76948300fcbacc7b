#pragma once
// What a shell command prints on its standard output, for tests that check a
// file with an outside tool (sox, soxi). Empty when the command fails.

#include <cstdio>
#include <optional>
#include <string>

namespace testing_support {

inline std::optional<std::string> CommandOutput(const std::string& command)
{
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::string out;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    if (pclose(pipe) != 0)
        return std::nullopt;
    return out;
}

} // namespace testing_support
