// Keeping a zone's loops inside its sample.

#include "engine/patch/BLoop.h"
#include "engine/patch/BZone.h"

#include <algorithm>

namespace {

constexpr int32_t kShortestLoop = 4;

void FollowStored(BLoop& loop)
{
    loop.xfadeLength = std::min(loop.xfadeLength, loop.length);
    loop.liveStart = loop.start;
    loop.liveLength = loop.length;
    loop.liveXfadeLength = loop.xfadeLength;
}

} // namespace

bool BZone::ClampLoopsToLength(int64_t length)
{
    bool changed = false;
    for (int32_t i = 0; i < BLoopArray::kLoopCount; ++i) {
        BLoop& loop = *loops.GetLoop(i);
        if (loop.mode == BLoop::kModeNone)
            continue;
        // A one-shot region plays once: wholly past the end it is dropped,
        // else it ends with the sample.
        if (loop.mode == BLoop::kModeOneShot) {
            if (loop.start >= length) {
                loop.Clear();
            } else if (loop.length > length - loop.start) {
                loop.length = static_cast<int32_t>(length - loop.start);
            } else {
                continue;
            }
            changed = true;
            FollowStored(loop);
            continue;
        }
        if (length < kShortestLoop) {
            loop.mode = BLoop::kModeNone;
            changed = true;
            continue;
        }
        const int64_t start = std::clamp<int64_t>(loop.start, 0, length - kShortestLoop);
        int64_t size = std::max<int64_t>(loop.length, kShortestLoop);
        size = std::min(size, length - start);
        if (start != loop.start || size != loop.length) {
            loop.start = static_cast<int32_t>(start);
            loop.length = static_cast<int32_t>(size);
            changed = true;
        }
        FollowStored(loop);
    }
    return changed;
}

void BZone::ClampLoopsAfterRead()
{
    // An unknown length (a file not found yet) leaves the loops for the
    // sample that is found later.
    if (sample != nullptr && sample->info.frameCount > 0)
        ClampLoopsToLength(sample->info.frameCount);
}
