#pragma once
// The two-block cache through which a voice (or the offline frame reader)
// reads its sample: each slot holds one 512-frame block converted to floats,
// one buffer per channel, so a voice crossing a block boundary always has both
// neighbours. Filled by BSample::ReadBlock.

#include <cstdint>

class BSample;
struct BStreamingControl;
struct BVoiceSampleState;

class BSampleBlockCache {
public:
    static constexpr int32_t kBlockFrames = 512;
    static constexpr int32_t kMaxChannels = 16;

    BSampleBlockCache() { Reset(); }

    // Empty slots, no fade, no owner, no buffers.
    void Reset();

    // The slot that holds `frame` (in playback direction) for the voice's
    // current direction; -1 when neither does.
    int32_t FindSlot(int32_t frame) const;
    // The slots of two frames at once.
    void FindSlots(int32_t frameA, int32_t frameB, int32_t& slotA, int32_t& slotB) const;
    // FindSlot for a voice playing forwards, inline for the readers' common
    // path; `offset` gets the frame's index in the slot.
    int32_t FindForwardSlot(int32_t frame, int32_t& offset) const
    {
        for (int32_t s = 0; s < 2; ++s) {
            if (slotFirstFrame[s] < 0 || slotReversed[s] != 0 || frame < slotFirstFrame[s])
                continue;
            offset = frame - slotFirstFrame[s];
            if (offset < kBlockFrames)
                return s;
        }
        return -1;
    }
    bool IsReversed() const;
    // Frames from `frame` (playback order) to the end of the slot's block; 0
    // when the slot is empty, was filled for the other direction or does not
    // hold the frame.
    int32_t FramesLeft(int32_t frame, int32_t slot) const;
    // Index of `frame` in the slot's stored values (stored in playback
    // order); -1 when the slot is empty, of the other direction, or the frame
    // lies before its block. Meant for frames the slot holds.
    int32_t OffsetInSlot(int32_t frame, int32_t slot) const;
    // The request window: the frontmost and the rearmost frame the reader
    // needs next, clamped to the sample and mirrored for backward play; into
    // the read-ahead pair while fadeIn selects it.
    void SetRange(int32_t a, int32_t b);
    // SetRange for a voice playing forwards through a sample of `length`
    // frames (at least 1), inline for the readers' common path.
    void SetForwardRange(int32_t a, int32_t b, int32_t length)
    {
        const int32_t last = length - 1;
        int32_t* pair = fadeIn ? fadeInRange : range;
        pair[0] = a < 0 ? 0 : a > last ? last : a;
        pair[1] = b < 0 ? 0 : b > last ? last : b;
    }

    // The frames a forward read of `outputs` frames from `frame` on may
    // touch, at the held reach's step (one frame a frame without one): those
    // of `slot`, the slot holding `frame`, from `first` to `last`, and the
    // first `following` frames of the other slot where it holds the next
    // block (0 where not). Never a frame outside the two blocks. False where
    // no slot holds `frame`.
    bool ForwardReadFrames(int32_t frame, int32_t outputs, int32_t& slot, int32_t& first, int32_t& last,
                           int32_t& following) const
    {
        slot = FindForwardSlot(frame, first);
        if (slot < 0)
            return false;
        // Up to 8 frames a frame: a wilder step reads more than a prefetch pays for.
        const int64_t step = held.step > 0 && held.step < (int64_t(8) << 32) ? held.step : int64_t(1) << 32;
        const int64_t count = outputs < 0 ? 0 : outputs > 2 * kBlockFrames ? 2 * kBlockFrames : outputs;
        // The window's 4 frames and the position's fraction.
        const auto end = int32_t(first + ((count * step) >> 32) + 5);
        last = (end < kBlockFrames ? end : kBlockFrames) - 1;
        const int32_t other = 1 - slot;
        following = 0;
        if (end > kBlockFrames && int64_t(slotFirstFrame[other]) == int64_t(slotFirstFrame[slot]) + kBlockFrames &&
            slotReversed[other] == 0)
            following = end - kBlockFrames < kBlockFrames ? end - kBlockFrames : kBlockFrames;
        return true;
    }
    // Asks the memory for the lines of the first `channels` that
    // ForwardReadFrames gives. Between two blocks thousands of other voices'
    // reads push a voice's frames out of the caches; a prefetch changes
    // nothing read or written. Inline by force: the compiler takes a function
    // of prefetches alone for one without effect and drops its calls.
    [[gnu::always_inline]] void PrefetchForwardRead(int32_t frame, int32_t outputs, int32_t channels) const
    {
        int32_t slot = 0;
        int32_t first = 0;
        int32_t last = 0;
        int32_t following = 0;
        if (!ForwardReadFrames(frame, outputs, slot, first, last, following))
            return;
        for (int32_t c = 0; c < channels; ++c) {
            if (const float* data = GetBuffer(slot, c)) {
                for (int32_t at = first; at < last; at += kLineFloats)
                    __builtin_prefetch(data + at);
                __builtin_prefetch(data + last);
            }
            if (following > 0)
                if (const float* data = GetBuffer(1 - slot, c)) {
                    for (int32_t at = 0; at < following - 1; at += kLineFloats)
                        __builtin_prefetch(data + at);
                    __builtin_prefetch(data + following - 1);
                }
        }
    }
    static constexpr int32_t kLineFloats = 16;

    float* GetBuffer(int32_t slot, int32_t channel) const { return buffers[channel * 2 + slot]; }
    void SetBuffer(int32_t slot, int32_t channel, float* buffer) { buffers[channel * 2 + slot] = buffer; }

    // What a forward read at one ratio straight from a slot worked out: kept
    // for the voice's next block, which re-derives it only when one of the
    // inputs (the first group) changed or its start lies outside the range.
    struct HeldReach {
        const BSample* sample = nullptr;
        int32_t length = 0;
        int32_t endPosition = 0;
        float ratio = 0.0f;
        int32_t windowStart = 0;
        int32_t windowEnd = 0;
        uint8_t windowWrap = 0;
        uint8_t windowReflect = 0;
        uint8_t slotReversed[2] = {0, 0};
        int32_t slotFirstFrame[2] = {-1, -1};
        // What the slot's part is worked out from: the position the direct
        // path stops before (DirectReadLimit), and the start indices the
        // sample, the end and the window allow (lowStart .. highEnd - 1).
        int32_t limit = 0;
        int32_t lowStart = 0;
        int32_t highEnd = 0;
        // The slot read, the start indices it serves (firstStart .. endStart - 1),
        // the frame the outputs' positions stay before and the fixed step.
        int32_t slot = -1;
        int32_t firstStart = 0;
        int32_t endStart = 0;
        int32_t stopFrame = 0;
        int64_t step = 0;
    };

    // What a voice's block reads, in few cache lines: the slots, the request
    // window, the held reach, then the first channels' buffers (both slots
    // of a channel side by side).
    BVoiceSampleState* voice;
    int32_t slotFirstFrame[2];
    int32_t range[2];
    uint8_t trackingOnly;
    uint8_t fadeIn;
    uint8_t slotReversed[2];
    int32_t currentSlot;
    HeldReach held;
    float* buffers[2 * kMaxChannels];
    // What block loads and the streaming side use.
    BStreamingControl* engine;
    // The read-ahead copy's window: away from the lines a playing voice's
    // block reads, which then end with its first channel's two buffers.
    int32_t fadeInRange[2];
    int32_t rangeSeen[2];
    int32_t fadeInRangeSeen[2];
    int32_t previousSlotBlock[2];
    int32_t slotBlock[2];
    int32_t fadeStart;
    int32_t fadeEnd;
};
