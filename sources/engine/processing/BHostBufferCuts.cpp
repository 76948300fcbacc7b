#include "engine/processing/BHostBufferCuts.h"

#include <algorithm>

void BHostBufferCuts::Clear()
{
    cutCount_ = 0;
    deferredCount_ = 0;
}

void BHostBufferCuts::AddCut(int32_t frame, int32_t bufferFrames)
{
    if (frame <= 0 || frame >= bufferFrames || cutCount_ >= kMaxCuts)
        return;
    // Host events come in frame order; a cut near one already there joins it.
    int32_t at = cutCount_;
    while (at > 0 && cuts_[at - 1] > frame)
        --at;
    if ((at > 0 && frame - cuts_[at - 1] < kMinSpacing) || frame < kMinSpacing)
        return;
    if (at < cutCount_ && cuts_[at] - frame < kMinSpacing)
        return;
    std::copy_backward(cuts_ + at, cuts_ + cutCount_, cuts_ + cutCount_ + 1);
    cuts_[at] = frame;
    ++cutCount_;
}

bool BHostBufferCuts::DeferParameter(int32_t frame, int32_t index, float value, int32_t bufferFrames)
{
    // One that would not cut the buffer is applied at once, in queue order.
    if (frame < kMinSpacing || frame >= bufferFrames || deferredCount_ >= kMaxDeferred)
        return false;
    deferred_[deferredCount_++] = ParameterChange{frame, index, value};
    AddCut(frame, bufferFrames);
    return true;
}

int32_t BHostBufferCuts::PartEnd(int32_t start, int32_t frames, int32_t partFrames) const
{
    int32_t end = std::min(frames, (start / std::max(partFrames, 1) + 1) * std::max(partFrames, 1));
    for (int32_t c = 0; c < cutCount_; ++c)
        if (cuts_[c] > start) {
            end = std::min(end, cuts_[c]);
            break;
        }
    return end;
}

int32_t BHostBufferCuts::CountParts(int32_t frames, int32_t partFrames) const
{
    int32_t count = 0;
    for (int32_t start = 0; start < frames; start = PartEnd(start, frames, partFrames))
        ++count;
    return count;
}
