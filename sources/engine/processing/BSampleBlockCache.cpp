/*
 * Clears a voice's two-block cache and finds the slot that holds a frame. Reset marks both slots
 * empty with a first frame of -1, and FindSlot skips such slots.
 */
#include "engine/processing/BSampleBlockCache.h"

#include "engine/patch/BSample.h"
#include "engine/processing/BStreamPage.h"

void BSampleBlockCache::Reset()
{
    engine = nullptr;
    voice = nullptr;
    for (float*& buffer : buffers)
        buffer = nullptr;
    for (int s = 0; s < 2; ++s) {
        slotFirstFrame[s] = -1;
        range[s] = rangeSeen[s] = -1;
        fadeInRange[s] = fadeInRangeSeen[s] = -1;
        slotReversed[s] = 0;
        previousSlotBlock[s] = slotBlock[s] = -1;
    }
    trackingOnly = 0;
    fadeIn = 0;
    fadeStart = fadeEnd = -1;
    currentSlot = 0;
}

bool BSampleBlockCache::IsReversed() const { return voice != nullptr && voice->direction < 0; }

int32_t BSampleBlockCache::FindSlot(int32_t frame) const
{
    const bool reversed = IsReversed();
    // Slots record file positions, so a backward playback position is mirrored first: in 1000
    // frames, position 0 becomes 999, found in the slot starting at 512.
    if (reversed && voice->sample != nullptr) frame = int32_t(voice->sample->info.frameCount - frame - 1);
    for (int32_t s = 0; s < 2; ++s) {
        if (slotFirstFrame[s] >= 0 && (slotReversed[s] != 0) == reversed && frame >= slotFirstFrame[s] &&
            frame < slotFirstFrame[s] + kBlockFrames) {
            return s;
        }
    }
    return -1;
}
