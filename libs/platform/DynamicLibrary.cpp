/*
 * Thin wrappers over dlopen, dlsym and dlclose, plus a search upwards from the running executable
 * for its build folder.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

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
    // dlerror also clears the message, so a second call in a row gives an empty string.
    const char* text = dlerror();
    return text != nullptr ? text : std::string();
}

std::string moduleInBuildTree(const std::string& folderInBuild, const std::string& fileName)
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    if (error)
        return {};
    // For /b/bin/app the folders tried are /b/bin, /b and /. The root is its own parent, so the
    // break below is what ends the search there. The module itself is not checked for existence.
    for (; !folder.empty(); folder = folder.parent_path()) {
        if (std::filesystem::is_regular_file(folder / "CMakeCache.txt", error))
            return (folder / folderInBuild / fileName).string();
        if (folder == folder.root_path())
            break;
    }
    return {};
}

} // namespace platform
