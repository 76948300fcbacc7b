#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

namespace platform {

void* loadDynamicLibrary(const std::string& fileName)
{
    // Bound now: a missing function is found at load, not at its first call.
    return dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void freeDynamicLibrary(void* library)
{
    if (library != nullptr)
        dlclose(library);
}

void* findLibrarySymbol(void* library, const char* name)
{
    return library != nullptr && name != nullptr ? dlsym(library, name) : nullptr;
}

std::string dynamicLibraryError()
{
    const char* text = dlerror();
    return text != nullptr ? text : std::string();
}

} // namespace platform
