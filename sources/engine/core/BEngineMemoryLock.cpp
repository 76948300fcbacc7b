// Keeping the program image locked in memory; the audio thread locks its
// own stack (BRenderPipeline).

#include "engine/core/BEngine.h"
#include "platform/MappedRegion.h"
#include "platform/MemoryLock.h"

#include <cstddef>
#include <cstdint>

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
