#include "uia/DynamicLibrary.h"

#include "platform/DynamicLibrary.h"

namespace OV::UIA {

void* loadDynamicLibrary(const std::string& fileName) { return platform::loadDynamicLibrary(fileName); }

void freeDynamicLibrary(void* module) { platform::freeDynamicLibrary(module); }

} // namespace OV::UIA
