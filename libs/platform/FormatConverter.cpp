/*
 * Holds at most one loaded converter library for the process, with its entry point and the reason
 * it is unavailable, all behind one mutex. A successful load sets module and entry together and
 * clears the reason; unloading resets all three, after which another load may be tried. A
 * conversion takes the entry point from this state and runs it on the calling thread.
 */
#include "platform/FormatConverter.h"

#include <dlfcn.h>

#include <mutex>

namespace platform {
namespace {

// The one export of the converter library.
using EntryPoint = int32_t (*)(int32_t selector, const ConverterRequest* request, const void* options,
                               ConverterProgressText progressText, ConverterProgressValue progressValue,
                               ConverterResultCallback onResult, void* context);

constexpr const char* kEntryPointName = "GetSamplerObject";
constexpr const char* kNotInstalled = "no format converter library is installed";

std::mutex g_mutex;
void* g_module = nullptr;
EntryPoint g_entry = nullptr;
std::string g_reason = kNotInstalled;

} // namespace

bool loadFormatConverter(const std::string& libraryPath)
{
    std::lock_guard lock(g_mutex);
    // With a library loaded, a second call ignores its path and answers true. A failed load leaves
    // both null, so a later call tries again.
    if (g_module != nullptr || g_entry != nullptr)
        return g_entry != nullptr;
    // RTLD_NOW makes a library with unresolved functions fail here instead of in the middle of a
    // conversion; RTLD_LOCAL keeps its symbols from resolving those of later libraries.
    void* module = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        g_reason = std::string(kNotInstalled) + " (" + libraryPath + ")";
        return false;
    }
    auto entry = reinterpret_cast<EntryPoint>(dlsym(module, kEntryPointName));
    if (entry == nullptr) {
        dlclose(module);
        g_reason = "the format converter library has no entry point " + std::string(kEntryPointName);
        return false;
    }
    g_module = module;
    g_entry = entry;
    g_reason.clear();
    return true;
}

void unloadFormatConverter()
{
    std::lock_guard lock(g_mutex);
    if (g_module != nullptr)
        dlclose(g_module);
    g_module = nullptr;
    g_entry = nullptr;
    g_reason = kNotInstalled;
}

bool isFormatConverterAvailable()
{
    std::lock_guard lock(g_mutex);
    return g_entry != nullptr;
}

std::string formatConverterUnavailableReason()
{
    std::lock_guard lock(g_mutex);
    return g_reason;
}

bool callFormatConverter(const ConverterRequest& request, const void* options, ConverterProgressText progressText,
                         ConverterProgressValue progressValue, ConverterResultCallback onResult, void* context)
{
    EntryPoint entry = nullptr;
    {
        // The lock ends before the call, so a long conversion does not hold up other threads, and
        // its callbacks can ask for availability without deadlock.
        std::lock_guard lock(g_mutex);
        entry = g_entry;
    }
    if (entry == nullptr)
        return false;
    return entry(0, &request, options, progressText, progressValue, onResult, context) != 0;
}

} // namespace platform
