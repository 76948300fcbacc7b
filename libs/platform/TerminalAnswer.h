#pragma once
// A person's answer to a console message box, typed on the terminal. A box
// without a choice (one button) is not asked: it is printed and answered at
// once. A quit (Ctrl-C, SIGTERM) answers the box waiting now, and every later
// one, with its declining button, so that the program unwinds and ends.

#include "platform/ConsoleMessageBox.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace platform {

// True when standard input and standard error are both a terminal, so that
// someone sees the question and can answer it.
bool hasAnsweringTerminal();

// The button whose label the typed line begins (case-insensitive, spaces
// around it ignored; "y" for Yes); the default button for an empty line or
// one that matches no button.
int32_t answerForTypedLine(const ConsoleMessageBoxRequest& request, std::string_view line);

class TerminalAnswer {
public:
    // Answers are read from `input`; without one (no terminal) every box
    // takes its default button.
    explicit TerminalAnswer(std::FILE* input);
    ~TerminalAnswer();
    TerminalAnswer(const TerminalAnswer&) = delete;
    TerminalAnswer& operator=(const TerminalAnswer&) = delete;

    // The answer to one box, on the thread that shows it. An end of input
    // gives the default button.
    int32_t operator()(const ConsoleMessageBoxRequest& request);
    // Any thread, also while a box waits for its line.
    void quit();
    bool isQuitting() const { return quitting_.load(); }

private:
    // One line from the input; false when the input ended or a quit came first.
    bool readLine(std::string& line);

    std::FILE* input_;
    int wakeFd_ = -1;
    std::atomic<bool> quitting_{false};
};

} // namespace platform
