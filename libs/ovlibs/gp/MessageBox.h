#pragma once
// The one modal message box of library and application code. An application may
// install a handler that replaces the box (for example to show it on the UI thread).
// The built-in box is on the display on the UI thread while video runs on one,
// else on the terminal.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace OV::GP {

enum MessageBoxButtonSet : int32_t {
    kButtonsOK = 0,
    kButtonsOKCancel = 1,
    kButtonsYesNo = 2,
    kButtonsYesNoCancel = 3,
    kButtonsRetryCancel = 4,
    kButtonsAbortRetryIgnore = 5,
};

// Default-button argument and result.
enum MessageBoxButton : int32_t {
    kButtonOK = 0,
    kButtonCancel = 1,
    kButtonYes = 2,
    kButtonNo = 3,
    kButtonAbort = 4,
    kButtonRetry = 5,
    kButtonIgnore = 6,
    kNoDefaultButton = 7,
};

enum MessageBoxIcon : int32_t {
    kIconNone = 0,
    kIconError = 1,
    kIconWarning = 2,
    kIconQuestion = 3,
    kIconInformation = 4,
};

// Receives the arguments of showMessageBox as given (caption may be null) and answers
// with the pressed button.
using MessageBoxHandler = std::function<int32_t(std::string_view text, int32_t buttons, int32_t defaultButton,
                                                int32_t icon, const char* caption)>;

// Text and caption are UTF-8; a null caption means the process-wide caption. A button
// set out of range shows OK; a default button outside the set makes the first one the
// default. Returns the pressed button (OK when the box was closed otherwise).
int32_t showMessageBox(const char* text, size_t length, int32_t buttons, int32_t defaultButton, int32_t icon,
                       const char* caption);

// The built-in box whatever handler is installed: for the handler itself.
int32_t showBuiltInMessageBox(std::string_view text, int32_t buttons, int32_t defaultButton, int32_t icon,
                              const char* caption);

// The answer of a box closed without a choice: the default button when it is
// in the set, else the set's first.
int32_t defaultAnswer(int32_t buttons, int32_t defaultButton);

// Keeps at most 255 bytes of the caption, cut before a character that would
// not fit whole (the initial one is "Orvelle"). Boxes cut their captions alike.
void setMessageBoxCaption(const char* caption);
std::string messageBoxCaption();

// Process-wide; an empty handler brings the built-in box back.
void setMessageBoxHandler(MessageBoxHandler handler);
// The handler installed now (empty for the built-in box), for a caller that
// puts its own in front for a while.
MessageBoxHandler messageBoxHandler();

// A program that will show its boxes on a display holds the boxes without a
// choice asked before the display is open (they answer OK at once), so that
// they show there rather than on the terminal. showHeldMessageBoxes shows them
// in order, wherever boxes go then, and ends the holding.
void holdMessageBoxes();
void showHeldMessageBoxes();

} // namespace OV::GP
