#pragma once
// Where a host buffer is cut into sub-blocks. Beside the even split that
// keeps every sub-block within the render's limit, a controller or host
// parameter change cuts the buffer at its own frame, so that what it moves
// changes from that frame on rather than from the buffer's start. Cuts
// closer than one control step to the previous one, or beyond the fixed
// room, are merged into the earlier sub-block. Audio thread: no allocation.

#include <cstdint>

class BHostBufferCuts {
public:
    static constexpr int32_t kMaxCuts = 32;
    static constexpr int32_t kMinSpacing = 32;
    static constexpr int32_t kMaxDeferred = 64;

    // Left uninitialised: only the counted entries are read, and the cuts
    // live on the audio thread's stack every host buffer.
    struct ParameterChange {
        int32_t frame;
        int32_t index;
        float value;
    };

    void Clear();
    // A cut at `frame` (1 .. buffer length - 1); others are ignored.
    void AddCut(int32_t frame, int32_t bufferFrames);
    // Keeps a host parameter change for the sub-block that holds its frame;
    // false when it should be applied at once (no room, or within one
    // control step of the buffer's start or past its end).
    bool DeferParameter(int32_t frame, int32_t index, float value, int32_t bufferFrames);

    // The end of the sub-block starting at `start` of a buffer of `frames`,
    // none longer than `partFrames`; and how many sub-blocks there are.
    int32_t PartEnd(int32_t start, int32_t frames, int32_t partFrames) const;
    int32_t CountParts(int32_t frames, int32_t partFrames) const;
    bool HasCuts() const { return cutCount_ > 0; }

    // The deferred changes whose frame lies before `end`, in arrival order,
    // each handed over once.
    template <class Apply>
    void TakeParametersBefore(int32_t end, Apply&& apply)
    {
        for (int32_t i = 0; i < deferredCount_; ++i) {
            ParameterChange& change = deferred_[i];
            if (change.index >= 0 && change.frame < end) {
                apply(change.index, change.value);
                change.index = -1;
            }
        }
    }

private:
    int32_t cuts_[kMaxCuts];
    int32_t cutCount_ = 0;
    ParameterChange deferred_[kMaxDeferred];
    int32_t deferredCount_ = 0;
};
