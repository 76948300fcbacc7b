#include "abframework/JackLibrary.h"

#include "uia/DynamicLibrary.h"

namespace OV::HAF {

void* loadJackLibrary() { return UIA::loadLibrary(platform::jack::kLibraryName); }

bool bindJackApi(void* module, JackApi& api) { return module != nullptr && platform::jack::bindApi(module, api); }

} // namespace OV::HAF
