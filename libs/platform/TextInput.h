#pragma once
// The system's text input for the window that has the keyboard: input
// methods compose there and hand over finished text as text events, the
// composition so far as composition events (NativeWindow.h). UI thread; with
// no video running the calls do nothing.

#include "platform/Rect.h"

namespace platform {

void startTextInput();
void stopTextInput();
bool isTextInputOn();
// Where the input method shows its candidates: client pixels of the window
// with the keyboard.
void setTextInputRect(const OV::GP::Rect& rect);

} // namespace platform
