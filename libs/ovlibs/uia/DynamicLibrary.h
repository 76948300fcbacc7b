#pragma once
// The windowing layer's loader of shared libraries that are found at run
// time (the Jack client library, say): the system's search order, an opaque
// module handle, null when the library is not there.

#include <string>

namespace OV::UIA {

// UTF-8 path or file name.
void* loadLibrary(const std::string& fileName);
// Null when the library has no such symbol.
void* getProcAddress(void* module, const char* name);
// Null handles are ignored.
void freeLibrary(void* module);

} // namespace OV::UIA
