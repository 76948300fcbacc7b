#pragma once
// The application is active while one of its windows has the keyboard focus:
// the application object hears 10000 when the first of them takes it and
// 10001 when the last gives it to another program. A focus that moves between
// two of its own windows changes nothing, so a loss is only checked once the
// events that came with it are delivered.

namespace OV::UIA {

// A top-level window of the process took or lost the keyboard focus (UI thread).
void noteTopLevelFocusGained();
void noteTopLevelFocusLost();

} // namespace OV::UIA
