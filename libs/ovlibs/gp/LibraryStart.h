#pragma once
// Start and end of the general-purpose library for the whole process.

#include <cstdint>

namespace OV::GP {

// The application's four-character code and its product name.
bool initLibrary(uint32_t applicationCode, const char* applicationName);
void exitLibrary();

} // namespace OV::GP
