#pragma once
// The message box of a process without windows: prints the caption, the text and,
// when there is a choice, the buttons to stderr, and answers without waiting.
// The program installs the terminal's answer (TerminalAnswer), tests their own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace platform {

struct ConsoleMessageBoxButton {
    std::string_view label;
    int32_t code; // returned when this button is the answer
};

struct ConsoleMessageBoxRequest {
    std::string_view text;
    std::string_view caption;
    std::string_view icon; // empty for none
    std::span<const ConsoleMessageBoxButton> buttons; // left to right, at least one
    size_t defaultIndex = 0;
};

// Returns the code of the answered button: the installed answer's result, else the
// default button's code.
int32_t showConsoleMessageBox(const ConsoleMessageBoxRequest& request);

// The index of the button that declines: Cancel, else No, else Abort, else
// the default one.
size_t decliningButton(const ConsoleMessageBoxRequest& request);

using ConsoleMessageBoxAnswer = std::function<int32_t(const ConsoleMessageBoxRequest&)>;
// Process-wide; an empty function restores the default answer.
void setConsoleMessageBoxAnswer(ConsoleMessageBoxAnswer answer);

} // namespace platform
