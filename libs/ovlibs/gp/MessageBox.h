#pragma once
// The one modal message box of library and application code. An application may
// install a handler that replaces the box (for example to show it on the UI thread).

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

// Keeps at most 255 bytes of the caption (the initial one is "Orvelle").
void setMessageBoxCaption(const char* caption);
std::string messageBoxCaption();

// Process-wide; an empty handler brings the built-in box back.
void setMessageBoxHandler(MessageBoxHandler handler);

} // namespace OV::GP
