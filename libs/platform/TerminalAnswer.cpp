#include "platform/TerminalAnswer.h"

#include <unistd.h>

#include <cctype>
#include <string>

namespace platform {

bool hasAnsweringTerminal() { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1; }

int32_t readConsoleAnswer(const ConsoleMessageBoxRequest& request, std::FILE* input)
{
    if (request.buttons.empty())
        return 0;
    const size_t defaultIndex = request.defaultIndex < request.buttons.size() ? request.defaultIndex : 0;
    const int32_t fallback = request.buttons[defaultIndex].code;
    std::string line;
    for (int c = std::fgetc(input); c != EOF && c != '\n'; c = std::fgetc(input))
        line.push_back(char(c));
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    size_t start = 0;
    while (start < line.size() && std::isspace(static_cast<unsigned char>(line[start])))
        ++start;
    line.erase(0, start);
    if (line.empty())
        return fallback;
    for (const ConsoleMessageBoxButton& button : request.buttons) {
        if (line.size() > button.label.size())
            continue;
        bool matches = true;
        for (size_t i = 0; i < line.size() && matches; ++i)
            matches = std::tolower(static_cast<unsigned char>(line[i])) ==
                      std::tolower(static_cast<unsigned char>(button.label[i]));
        if (matches)
            return button.code;
    }
    return fallback;
}

} // namespace platform
