#pragma once
// Shared libraries loaded at run time by file name, with the system's search
// order (dlopen). Handles are opaque; null means not loaded.

#include <string>

namespace platform {

// Null when the library cannot be found or loaded.
void* loadDynamicLibrary(const std::string& fileName);
// Null handles are ignored.
void freeDynamicLibrary(void* library);
// The address of `name` in the library; null when it has none.
void* findLibrarySymbol(void* library, const char* name);
// Why the last load or look-up on this thread failed; empty when none did.
std::string dynamicLibraryError();

// A module of this build where the build put it: `folderInBuild` under the
// nearest folder above the running program that holds a build's cache (a run
// path would not do: the sanitizer's dlopen searches its own). Empty outside
// a build tree.
std::string moduleInBuildTree(const std::string& folderInBuild, const std::string& fileName);

} // namespace platform
