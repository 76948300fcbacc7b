#pragma once
// Where host buffers are cut into sub-blocks, on the engine's control grid:
// a tick every 32 frames of the engine's clock, the frames rendered since it
// started. Beside the even split that keeps every sub-block within the
// render's limit, a frame-stamped controller or host parameter change cuts
// the buffer at the first tick at or after its frame, and a host parameter
// change waits for the sub-block that starts there, in a later buffer when
// the tick lies beyond this one. What they move then changes on the same
// frame at every buffer length. Lives with the host block state; audio
// thread only, no allocation.

#include <algorithm>
#include <cstdint>

class BHostBufferCuts {
public:
    static constexpr int32_t kTickFrames = 32;
    static constexpr int32_t kMaxTicks = 64;
    static constexpr int32_t kMaxDeferred = 64;

    // The even split: how many equal parts of at most the render's block
    // length `frames` needs, and their length (0 and 0 for no frames).
    static int32_t SplitHostBuffer(int32_t frames, int32_t& partFrames);
    // The tick of the engine's grid at or after a frame of its clock.
    static int64_t TickAtOrAfter(int64_t frame);

    // A host buffer of `frames` from the clock's `start` on: the cuts behind
    // it are gone, those left from earlier buffers that fall inside it stay.
    // Inline: most buffers find no cut left from earlier ones.
    void BeginBuffer(int64_t start, int32_t frames)
    {
        start_ = start;
        frames_ = std::max(frames, 0);
        if (tickCount_ != 0)
            DropPassedTicks(start);
    }
    int64_t BufferStart() const { return start_; }

    // A cut at the tick at or after frame `frame` of the buffer; nothing when
    // that tick is the buffer's start or the room is full.
    void AddCutAt(int32_t frame);
    // Keeps a host parameter change for the sub-block that starts on the tick
    // at or after its frame; false when it is to be applied at once (a frame
    // the buffer does not hold, a tick at the buffer's start, or no room).
    bool DeferParameter(int32_t frame, int32_t index, float value);

    // The end of the sub-block starting at `start` of the buffer, none longer
    // than `partFrames`; how many sub-blocks the buffer has; whether a cut
    // falls inside it.
    int32_t PartEnd(int32_t start, int32_t partFrames) const;
    int32_t CountParts(int32_t partFrames) const;
    bool HasCuts() const;
    // No tick kept and no change waiting: the buffer splits evenly.
    bool IsEmpty() const { return tickCount_ == 0 && deferredCount_ == 0; }

    // The deferred changes due by frame `start` of the buffer, in arrival
    // order, each handed over once.
    template <class Apply>
    void TakeParametersDue(int32_t start, Apply&& apply)
    {
        const int64_t now = start_ + start;
        int32_t kept = 0;
        for (int32_t i = 0; i < deferredCount_; ++i) {
            const ParameterChange change = deferred_[i];
            if (change.tick <= now)
                apply(change.index, change.value);
            else
                deferred_[kept++] = change;
        }
        deferredCount_ = kept;
    }

private:
    struct ParameterChange {
        int64_t tick;
        int32_t index;
        float value;
    };

    // Adds the tick, kept in order and once; false when there is no room.
    bool AddTick(int64_t tick);
    void DropPassedTicks(int64_t start);

    int64_t start_ = 0;
    int32_t frames_ = 0;
    // Left uninitialised: only the counted entries are read.
    int64_t ticks_[kMaxTicks];
    int32_t tickCount_ = 0;
    ParameterChange deferred_[kMaxDeferred];
    int32_t deferredCount_ = 0;
};
