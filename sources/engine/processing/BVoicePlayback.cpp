// A voice's way through its zone's loops.

#include "engine/patch/BLoop.h"
#include "engine/patch/BSample.h"
#include "engine/renderdata/BVoice.h"
#include "engine/renderdata/LoopBounds.h"

#include <algorithm>

// Picks the first usable loop from `first` on; loopIndex 8 means none, which CurrentLoop turns
// into null. Once the note is released, until-release loops are skipped too.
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
            // The end is exclusive: for a loop at 100 of length 50, position 149 still takes it
            // and 150 passes it.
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

namespace voice_playback {

// Positions are 32-bit, so a longer sample is cut to INT32_MAX frames; no sample counts as empty.
int32_t SampleLength(const BSample* sample)
{
    return sample == nullptr ? 0 : int32_t(std::clamp<int64_t>(sample->info.frameCount, 0, INT32_MAX));
}

} // namespace voice_playback

const BLoop* BVoice::CurrentLoop() const
{
    if (loops == nullptr || loopIndex < 0 || loopIndex >= 8 || sample == nullptr)
        return nullptr;
    return &loops[loopIndex];
}

// End of play in the playing direction: with 1000 frames, an endOffset of -100 ends forward play
// at 900, and a sampleStart of 200 ends backward play at 800. The sum is 64-bit so that it cannot
// overflow before the clamp.
int32_t BVoice::GetPlayEnd() const
{
    const int32_t length = voice_playback::SampleLength(sample);
    const int64_t end = direction >= 0 ? int64_t{length} + endOffset : int64_t{length} - sampleStart;
    return int32_t(std::clamp<int64_t>(end, 0, length));
}

int32_t BVoice::GetLoopStart() const
{
    const BLoop* loop = CurrentLoop();
    return loop != nullptr ? voice_playback::LoopStartIn(*loop, voice_playback::SampleLength(sample)) : 0;
}

int32_t BVoice::GetLoopEnd() const
{
    const BLoop* loop = CurrentLoop();
    if (loop == nullptr)
        return 0;
    const int32_t length = voice_playback::SampleLength(sample);
    return voice_playback::LoopEndIn(*loop, length, voice_playback::LoopStartIn(*loop, length));
}

// Without a current loop both bounds and the result are 0. Backward play returns a limit taken
// from the sample's length instead of the region's end.
int32_t BVoice::GetLoopRegionBounds(int32_t& start, int32_t& end) const
{
    start = end = 0;
    const BLoop* loop = CurrentLoop();
    if (loop == nullptr)
        return 0;
    const int32_t length = voice_playback::SampleLength(sample);
    voice_playback::LoopRegionIn(*loop, length, direction, start, end);
    return direction >= 0 ? end : std::max(length - 3, 0);
}

// An ordinary voice moves on to the next usable loop, or to none after the last. A preview voice
// takes no further loop and fades out instead.
void BVoice::LeaveLoop()
{
    if (!isPreview) {
        SelectLoop(loopIndex + 1, released);
        return;
    }
    loopIndex = 8;
    inLoop = false;
    // A fade needs sample data to render; without it the voice stops and retires at once.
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
        // Negative makes RenderFadeGain work out length and step at its next fading block, from
        // the gain then reached: 10 ms at 44100 Hz is 441 frames.
        fadeFramesLeft = -1;
        stopAfterFade = true;
    }
}

void BVoice::ResetStream()
{
    BSampleBlockCache& stream = blockCache;
    for (int32_t s = 0; s < 2; ++s) {
        // Frame 0 and block 0 are real, so -1 marks an empty slot.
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
    stream.held = BSampleBlockCache::HeldReach{};
}
