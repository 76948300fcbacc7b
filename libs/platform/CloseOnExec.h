#pragma once
// Descriptors a program started from this one must not inherit (a listening
// socket inherited keeps the port taken after this process ends).

namespace platform {

// Any thread; false when the descriptor is not open.
bool setCloseOnExec(int descriptor);

} // namespace platform
