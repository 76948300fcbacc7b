#pragma once
// A person's answer to a console message box, typed on the terminal.

#include "platform/ConsoleMessageBox.h"

#include <cstdint>
#include <cstdio>

namespace platform {

// True when standard input and standard error are both a terminal, so that
// someone sees the question and can answer it.
bool hasAnsweringTerminal();

// Reads one line from `input` and answers with the button whose label it
// begins (case-insensitive; "y" for Yes); an empty line, an end of input or a
// line matching no button gives the default button.
int32_t readConsoleAnswer(const ConsoleMessageBoxRequest& request, std::FILE* input);

} // namespace platform
