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

void BVoice::GetLoopRegionBounds(int32_t& start, int32_t& end) const
{
    start = end = 0;
    if (loops == nullptr || loopIndex < 0 || loopIndex >= 8 || sample == nullptr)
        return;
    const BLoop& loop = loops[loopIndex];
    const auto length = int32_t(std::clamp<int64_t>(sample->info.frameCount, 0, INT32_MAX));
    const int32_t first = std::clamp(loop.liveStart, 0, std::max(length - 4, 0));
    const int32_t last = int32_t(std::min<int64_t>(int64_t(first) + std::max(loop.liveLength, 4), INT32_MAX));
    if (direction >= 0) {
        start = first;
        end = last;
    } else {
        start = length - last;
        end = length - first;
    }
}

void BVoice::LeaveLoop()
{
    if (!isPreview) {
        SelectLoop(loopIndex + 1, released);
        return;
    }
    loopIndex = 8;
    inLoop = false;
    const bool ready = sample != nullptr && sample->IsDataResident();
    if (!ready) {
        retire = true;
        state = kStopped;
        return;
    }
    if (state != kStopped) {
        fadeDelay = 0;
        state = kFadingOut;
        fadeTimeMs = 10.0f;
        fadeFramesLeft = -1;
        stopAfterFade = true;
    }
}

void BVoice::ResetStream()
{
    BSampleBlockCache& stream = blockCache;
    for (int32_t s = 0; s < 2; ++s) {
        stream.slotFirstFrame[s] = -1;
        stream.slotReversed[s] = 0;
        stream.slotBlock[s] = stream.previousSlotBlock[s] = -1;
        stream.range[s] = stream.rangeSeen[s] = -1;
        stream.fadeInRange[s] = stream.fadeInRangeSeen[s] = -1;
    }
    stream.trackingOnly = 0;
    stream.fadeIn = 0;
    stream.fadeStart = stream.fadeEnd = -1;
    stream.currentSlot = 0;
}
