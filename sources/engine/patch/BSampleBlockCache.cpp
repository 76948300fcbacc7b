/*
 * Finds which of two cached 512-frame blocks holds a frame, and where in it, for either play
 * direction. A backward voice counts frames from the sample's end, so lookups mirror the frame
 * first (stored = frameCount - 1 - frame) and accept only slots filled for the same direction.
 * Readers take a slot from FindSlot, then ask FramesLeft and OffsetInSlot about it; SetRange
 * expresses the wanted window in the same mirrored terms.
 */
#include "engine/patch/BSampleBlockCache.h"

#include "engine/patch/BSample.h"
#include "engine/patch/BStreamPage.h"

#include <algorithm>

void BSampleBlockCache::Reset()
{
    engine = nullptr;
    voice = nullptr;
    for (float*& buffer : buffers)
        buffer = nullptr;
    for (int s = 0; s < 2; ++s) {
        // Frame 0 is a valid block start, so emptiness is marked by -1.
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
    held = HeldReach{};
}

bool BSampleBlockCache::IsReversed() const { return voice != nullptr && voice->direction < 0; }

int32_t BSampleBlockCache::FindSlot(int32_t frame) const
{
    const bool reversed = IsReversed();
    if (!reversed) {
        int32_t offset = 0;
        return FindForwardSlot(frame, offset);
    }
    if (voice->sample != nullptr) frame = int32_t(voice->sample->info.frameCount - frame - 1);
    for (int32_t s = 0; s < 2; ++s) {
        if (slotFirstFrame[s] >= 0 && (slotReversed[s] != 0) == reversed && frame >= slotFirstFrame[s] &&
            frame < slotFirstFrame[s] + kBlockFrames) {
            return s;
        }
    }
    return -1;
}

void BSampleBlockCache::FindSlots(int32_t frameA, int32_t frameB, int32_t& slotA, int32_t& slotB) const
{
    slotA = FindSlot(frameA);
    slotB = FindSlot(frameB);
}

namespace {

// The frame in stored block order and the sample's length; false without a sample.
bool StoredFrame(const BSampleBlockCache& cache, int32_t frame, int32_t& stored)
{
    stored = frame;
    if (!cache.IsReversed())
        return true;
    // A reversed cache has a voice, as IsReversed tests for it; only the sample can be missing.
    if (cache.voice->sample == nullptr)
        return false;
    stored = int32_t(cache.voice->sample->info.frameCount - 1 - frame);
    return true;
}

} // namespace

int32_t BSampleBlockCache::FramesLeft(int32_t frame, int32_t slot) const
{
    if (slot < 0 || slot > 1 || slotFirstFrame[slot] < 0 || (slotReversed[slot] != 0) != IsReversed())
        return 0;
    int32_t stored = 0;
    if (!StoredFrame(*this, frame, stored))
        return 0;
    const int32_t first = slotFirstFrame[slot];
    if (stored < first || stored >= first + kBlockFrames)
        return 0;
    // With first 512 and stored 515, backward play has frames 515 down to 512 left, 4 in all;
    // forward play has 509.
    return IsReversed() ? stored - first + 1 : first + kBlockFrames - stored;
}

int32_t BSampleBlockCache::OffsetInSlot(int32_t frame, int32_t slot) const
{
    if (slot < 0 || slot > 1 || slotFirstFrame[slot] < 0 || (slotReversed[slot] != 0) != IsReversed())
        return -1;
    int32_t stored = 0;
    if (!StoredFrame(*this, frame, stored))
        return -1;
    const int32_t first = slotFirstFrame[slot];
    // Backward, the block's highest frame has index 0: with first 512, stored 1023 gives 0 and
    // 1020 gives 3.
    if (IsReversed())
        return stored >= first + kBlockFrames ? -1 : first - stored + kBlockFrames - 1;
    return stored < first ? -1 : stored - first;
}

void BSampleBlockCache::SetRange(int32_t a, int32_t b)
{
    const BSample* sample = voice != nullptr ? voice->sample : nullptr;
    if (sample == nullptr)
        return;
    const int32_t last = int32_t(std::min<int64_t>(sample->info.frameCount, INT32_MAX)) - 1;
    if (!IsReversed()) {
        SetForwardRange(a, b, std::max(last, 0) + 1);
        return;
    }
    a = std::clamp(a, 0, std::max(last, 0));
    b = std::clamp(b, 0, std::max(last, 0));
    // With 1000 frames, 10 becomes 989, so a window with a below b ends up with pair[0] above
    // pair[1].
    a = last - a;
    b = last - b;
    int32_t* pair = fadeIn ? fadeInRange : range;
    pair[0] = a;
    pair[1] = b;
}
