/*
 * Hands each call straight to the platform layer's loader, so the module handles are the ones that
 * layer gives out.
 */
#include "uia/DynamicLibrary.h"

#include "platform/DynamicLibrary.h"

namespace OV::UIA {

void* loadLibrary(const std::string& fileName) { return platform::loadDynamicLibrary(fileName); }

void* getProcAddress(void* module, const char* name) { return platform::findLibrarySymbol(module, name); }

void freeLibrary(void* module) { platform::freeDynamicLibrary(module); }

} // namespace OV::UIA
