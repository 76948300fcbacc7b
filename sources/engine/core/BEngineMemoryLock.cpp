// Keeping the audio path resident: the audio thread's stack and the program
// image locked in memory.

#include "engine/core/BEngine.h"
#include "platform/MappedRegion.h"
#include "platform/MemoryLock.h"

#include <cstddef>
#include <cstdint>

void BEngine::LockAudioThreadStack()
{
    thread_local bool handled = false;
    if (handled)
        return;
    handled = true;
    // Touch 64 KB below the current frame so those pages exist, then lock them.
    constexpr size_t kBytes = 64 * 1024;
    volatile uint8_t probe[kBytes];
    for (size_t i = 0; i < kBytes; i += 1024)
        probe[i] = 0;
    platform::lockMemory(const_cast<const uint8_t*>(probe), kBytes);
}

namespace {
// A data object of the program image: locking its region keeps the program's
// static data resident along with the code.
int32_t imageDataMarker = 0;
} // namespace

bool BEngine::LockProgramImage()
{
    // The whole code mapping that holds the render path, and the data mapping
    // of one static object.
    bool locked = true;
    for (const void* address : {reinterpret_cast<const void*>(&BEngine::LockProgramImage),
                                static_cast<const void*>(&imageDataMarker)}) {
        platform::MappedRegion region;
        locked = platform::findMappedRegion(address, region) &&
                 platform::lockMemory(reinterpret_cast<const void*>(region.begin), region.size()) && locked;
    }
    return locked;
}
