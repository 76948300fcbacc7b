// A voice's way through its zone's loops.

#include "engine/patch/BLoop.h"
#include "engine/patch/BSample.h"
#include "engine/processing/BVoice.h"

#include <algorithm>

bool BVoice::HasActiveLoop() const
{
    return loops != nullptr && loopIndex >= 0 && loopIndex < 8 && loops[loopIndex].mode > 2;
}

void BVoice::SelectLoop(int32_t first, bool noteReleased)
{
    loopIndex = 8;
    loopsLeft = 0;
    inLoop = false;
    if (loops == nullptr)
        return;
    for (int32_t i = std::max(first, 0); i < 8; ++i) {
        const BLoop& loop = loops[i];
        if (loop.mode == BLoop::kModeNone || (noteReleased && loop.mode == BLoop::kModeUntilRelease))
            continue;
        // A loop behind the play position in the playing direction is passed
        // (a backward position p stands for frame length - 1 - p).
        if (direction >= 0) {
            if (position >= loop.liveStart + loop.liveLength)
                continue;
        } else if (sample != nullptr && sample->info.frameCount - 1 - position < loop.liveStart) {
            continue;
        }
        loopIndex = i;
        loopsLeft = loop.count;
        return;
    }
}
