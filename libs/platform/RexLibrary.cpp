/*
 * Finds the decoder with dlopen, binds its entry points into a table and forwards the wrapper
 * calls through that table. One process-wide binding holds the module, a load count and the table.
 * Loading and unloading take its mutex; the wrappers read the atomic entries without it and answer
 * kRexNotLoaded, or do nothing in RexDelete, while an entry is null. Each counted load needs its
 * own UnloadRexLibrary, and handles must be deleted before the last one.
 */
#include "platform/RexLibrary.h"

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <mutex>

namespace platform {

namespace {

// The library's own calling forms. Its version is read through REXGetVersion,
// this platform's stand-in for a version resource.
using InitializeFn = char (*)();
using UninitializeFn = void (*)();
using CreateFn = int32_t (*)(RexHandle*, const char*, int32_t, void*, void*);
using DeleteFn = void (*)(RexHandle*);
using GetInfoFn = int32_t (*)(RexHandle, int32_t, void*);
using GetSliceInfoFn = int32_t (*)(RexHandle, int32_t, int32_t, void*);
using SetRateFn = int32_t (*)(RexHandle, int32_t);
using RenderSliceFn = int32_t (*)(RexHandle, int32_t, int32_t, float**);
using VersionFn = void (*)(int32_t*, int32_t*, int32_t*, int32_t*);

// Every name here must resolve or the load is refused, including those at the end that have no
// enumerator in RexEntry.
constexpr std::array<const char*, 14> kRexEntryPoints = {
    "REXInitializeDLL",       "REXUninitializeDLL", "REXCreate",       "REXDelete",
    "REXGetInfo",             "REXGetInfoFromBuffer", "REXGetCreatorInfo", "REXGetSliceInfo",
    "REXSetOutputSampleRate", "REXRenderSlice",     "REXStartPreview", "REXStopPreview",
    "REXRenderPreviewBatch",  "REXSetPreviewTempo"};
// Indexes into kRexEntryPoints, so the order must follow the names: kRenderSlice is 9, the tenth
// name. Inserting a name in one list alone would bind wrappers to the wrong function.
enum RexEntry { kInit, kUninit, kCreate, kDelete, kGetInfo, kGetInfoFromBuffer, kCreatorInfo, kSliceInfo, kSetRate,
                kRenderSlice };

// Under the lock, module is non-null exactly while loads is above zero.
struct RexBinding {
    std::mutex lock; // loading and unloading only; the wrappers read the table
    void* module = nullptr;
    int32_t loads = 0;
    std::array<std::atomic<void*>, kRexEntryPoints.size()> entries{};
    std::filesystem::path file;
    std::string version;
};

RexBinding& binding()
{
    static RexBinding instance;
    return instance;
}

template <class Fn>
Fn entry(RexEntry which)
{
    // The acquire pairs with the release stores in LoadRexLibrary. The cast is unchecked, so Fn
    // must be the calling form that belongs to this entry.
    return reinterpret_cast<Fn>(binding().entries[which].load(std::memory_order_acquire));
}

void clearEntries(RexBinding& b)
{
    for (auto& e : b.entries)
        e.store(nullptr, std::memory_order_release);
}

// 1.7.0 up to, not including, 2.0.
bool acceptedVersion(void* module, std::string& text)
{
    auto version = reinterpret_cast<VersionFn>(dlsym(module, "REXGetVersion"));
    if (version == nullptr)
        return false;
    int32_t major = 0, minor = 0, third = 0, fourth = 0;
    version(&major, &minor, &third, &fourth);
    text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(third) + "." +
           std::to_string(fourth);
    // The two middle numbers are joined for one comparison: 1.7.0 gives 7000 and passes, 1.6.999
    // gives 6999 and fails. The fourth number only appears in the text.
    return major == 1 && minor * 1000 + third > 6999;
}

} // namespace

std::filesystem::path GetRexLibraryPathDebug(const std::filesystem::path& folder)
{
    return folder / "REX Shared Library 64 Debug.so";
}

std::filesystem::path GetRexLibraryPathBeta(const std::filesystem::path& folder)
{
    return folder / "REX Shared Library 64 Beta.so";
}

std::filesystem::path GetRexLibraryPath(const std::filesystem::path& folder)
{
    return folder / "REX Shared Library 64.so";
}

int32_t LoadRexLibrary(const std::filesystem::path& folder)
{
    RexBinding& b = binding();
    std::lock_guard guard(b.lock);
    // The folder is ignored once a library is loaded. The answer is 0, yet the load has been
    // counted and must be released like the first.
    if (b.module != nullptr) {
        ++b.loads;
        return 0;
    }
    for (const auto& candidate :
         {GetRexLibraryPathDebug(folder), GetRexLibraryPathBeta(folder), GetRexLibraryPath(folder)}) {
        // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps
        // the library's symbols out of other libraries' lookups.
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            continue;
        // The first file that loads is the one: a refused one ends the search.
        std::string version;
        bool complete = acceptedVersion(module, version);
        std::array<void*, kRexEntryPoints.size()> found{};
        for (size_t i = 0; complete && i < kRexEntryPoints.size(); ++i) {
            found[i] = dlsym(module, kRexEntryPoints[i]);
            complete = found[i] != nullptr;
        }
        // Initialisation goes through the local array, as the shared table is still empty. The
        // short circuit keeps a null pointer from being called when a name was missing.
        if (!complete || reinterpret_cast<InitializeFn>(found[kInit])() == 0) {
            dlclose(module);
            return 0;
        }
        b.module = module;
        b.loads = 1;
        b.file = candidate;
        b.version = version;
        // Published after initialisation has succeeded, so no wrapper can reach the library before
        // it is ready.
        for (size_t i = 0; i < found.size(); ++i)
            b.entries[i].store(found[i], std::memory_order_release);
        return 1;
    }
    return 0;
}

void UnloadRexLibrary()
{
    RexBinding& b = binding();
    std::lock_guard guard(b.lock);
    // After three loads, two unloads merely count down to 1 and the third tears down. An unload
    // with nothing loaded returns without effect.
    if (b.loads > 1) {
        --b.loads;
        return;
    }
    b.loads = 0;
    if (b.module == nullptr)
        return;
    // The order matters: the uninitialise pointer is read from the table, so it runs before the
    // table is cleared, and its code lives in the module, so dlclose comes last.
    if (auto uninit = entry<UninitializeFn>(kUninit))
        uninit();
    clearEntries(b);
    dlclose(b.module);
    b.module = nullptr;
    b.file.clear();
    b.version.clear();
}

bool isRexLibraryLoaded()
{
    return binding().entries[kInit].load(std::memory_order_acquire) != nullptr;
}

std::filesystem::path loadedRexLibraryFile()
{
    std::lock_guard guard(binding().lock);
    return binding().file;
}

std::string loadedRexLibraryVersion()
{
    std::lock_guard guard(binding().lock);
    return binding().version;
}

std::string rexLibraryUnavailableReason()
{
    if (isRexLibraryLoaded())
        return {};
    return "REX loops cannot be read: the REX shared library is not installed";
}

int32_t RexCreate(RexHandle* handle, const void* image, int32_t size)
{
    auto fn = entry<CreateFn>(kCreate);
    return fn == nullptr ? kRexNotLoaded : fn(handle, static_cast<const char*>(image), size, nullptr, nullptr);
}

void RexDelete(RexHandle* handle)
{
    if (auto fn = entry<DeleteFn>(kDelete))
        fn(handle);
}

int32_t RexGetInfo(RexHandle handle, RexLoopInfo& info)
{
    auto fn = entry<GetInfoFn>(kGetInfo);
    // The braces make the compiler reject a structure size that does not fit the 32-bit argument.
    return fn == nullptr ? kRexNotLoaded : fn(handle, int32_t{sizeof(RexLoopInfo)}, &info);
}

int32_t RexGetSliceInfo(RexHandle handle, int32_t slice, RexSliceInfo& info)
{
    auto fn = entry<GetSliceInfoFn>(kSliceInfo);
    return fn == nullptr ? kRexNotLoaded : fn(handle, slice, int32_t{sizeof(RexSliceInfo)}, &info);
}

int32_t RexSetOutputSampleRate(RexHandle handle, int32_t rate)
{
    auto fn = entry<SetRateFn>(kSetRate);
    return fn == nullptr ? kRexNotLoaded : fn(handle, rate);
}

int32_t RexRenderSlice(RexHandle handle, int32_t slice, int32_t frames, float* left, float* right)
{
    auto fn = entry<RenderSliceFn>(kRenderSlice);
    // The library takes the channels as an array of pointers; this one lives on the stack and is
    // valid only during the call.
    float* buffers[2] = {left, right};
    return fn == nullptr ? kRexNotLoaded : fn(handle, slice, frames, buffers);
}

} // namespace platform
