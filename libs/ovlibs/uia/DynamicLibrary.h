#pragma once
// The windowing layer's loader of shared libraries that are found at run
// time (the Jack client library, say): the system's search order, an opaque
// module handle, null when the library is not there.

#include <string>

namespace OV::UIA {

void* loadDynamicLibrary(const std::string& fileName);
void freeDynamicLibrary(void* module);

} // namespace OV::UIA
