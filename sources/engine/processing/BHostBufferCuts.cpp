/*
 * Cuts are kept as absolute clock frames in ticks_, ascending and without duplicates, which the
 * binary searches depend on. BeginBuffer must come first, because the other methods turn buffer
 * offsets into clock frames through start_. Events then add cuts or deferred changes, and the
 * render steps from one PartEnd to the next, taking the changes due at each start.
 */
#include "engine/processing/BHostBufferCuts.h"

#include "engine/processing/BEngineRenderState.h"

#include <algorithm>

int32_t BHostBufferCuts::SplitHostBuffer(int32_t frames, int32_t& partFrames)
{
    if (frames <= 0) {
        partFrames = 0;
        return 0;
    }
    constexpr int32_t kMax = BEngineRenderState::kMaxBlockFrames;
    // Most host buffers fit one part: no division.
    if (frames <= kMax) {
        partFrames = frames;
        return 1;
    }
    // Both divisions round up. Were the limit 512, 1100 frames would make 3 parts of 367, the last
    // one 366.
    const int32_t parts = (frames + kMax - 1) / kMax;
    partFrames = (frames + parts - 1) / parts;
    return parts;
}

int64_t BHostBufferCuts::TickAtOrAfter(int64_t frame)
{
    // Frame 33 gives 64, while 64 stays 64.
    const int64_t ticks = (std::max<int64_t>(frame, 0) + kTickFrames - 1) / kTickFrames;
    return ticks * kTickFrames;
}

void BHostBufferCuts::DropPassedTicks(int64_t start)
{
    // Host events come in frame order and every cut before this buffer has
    // been passed: the ones left are the latest.
    const int64_t* first = std::lower_bound(ticks_, ticks_ + tickCount_, start);
    const auto passed = static_cast<int32_t>(first - ticks_);
    std::copy(ticks_ + passed, ticks_ + tickCount_, ticks_);
    tickCount_ -= passed;
}

bool BHostBufferCuts::AddTick(int64_t tick)
{
    int64_t* at = std::lower_bound(ticks_, ticks_ + tickCount_, tick);
    // Looked up before the room is checked, so a full list still accepts a tick it already holds.
    if (at != ticks_ + tickCount_ && *at == tick)
        return true;
    if (tickCount_ >= kMaxTicks)
        return false;
    std::copy_backward(at, ticks_ + tickCount_, ticks_ + tickCount_ + 1);
    *at = tick;
    ++tickCount_;
    return true;
}

void BHostBufferCuts::AddCutAt(int32_t frame)
{
    const int64_t tick = TickAtOrAfter(start_ + std::max(frame, 0));
    if (tick > start_)
        AddTick(tick);
}

bool BHostBufferCuts::DeferParameter(int32_t frame, int32_t index, float value)
{
    const int64_t tick = TickAtOrAfter(start_ + std::max(frame, 0));
    // AddTick comes last because it changes the list; a change refused for another reason leaves
    // no cut behind.
    if (frame >= frames_ || tick <= start_ || deferredCount_ >= kMaxDeferred || !AddTick(tick))
        return false;
    deferred_[deferredCount_++] = ParameterChange{tick, index, value};
    return true;
}

int32_t BHostBufferCuts::PartEnd(int32_t start, int32_t partFrames) const
{
    const int32_t step = std::max(partFrames, 1);
    // Even parts end at multiples of step, not at a distance from the last cut: 512 frames in
    // parts of 256 with a cut at 96 end at 96, 256 and 512.
    int32_t end = std::min(frames_, (start / step + 1) * step);
    const int64_t* next = std::upper_bound(ticks_, ticks_ + tickCount_, start_ + start);
    if (next != ticks_ + tickCount_ && *next - start_ < end)
        end = static_cast<int32_t>(*next - start_);
    return end;
}

int32_t BHostBufferCuts::CountParts(int32_t partFrames) const
{
    int32_t count = 0;
    for (int32_t start = 0; start < frames_; start = PartEnd(start, partFrames))
        ++count;
    return count;
}

bool BHostBufferCuts::HasCuts() const
{
    if (tickCount_ == 0)
        return false;
    // A tick on the buffer's first frame or just past its last one cuts nothing.
    const int64_t* next = std::upper_bound(ticks_, ticks_ + tickCount_, start_);
    return next != ticks_ + tickCount_ && *next < start_ + frames_;
}
