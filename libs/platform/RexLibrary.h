#pragma once
// The REX loop library is an outside shared library that this platform does not
// have. The layer keeps the one availability question its callers ask, so REX
// files get a clear "not loaded" answer instead of a failed decode.

#include <string>

namespace platform {

// Always false here: no REX decoder exists for this platform.
bool isRexLibraryLoaded();
// Why REX loops cannot be read, for messages and logs.
std::string rexLibraryUnavailableReason();

} // namespace platform
