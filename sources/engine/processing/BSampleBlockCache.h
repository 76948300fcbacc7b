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
    bool IsReversed() const;

    float* GetBuffer(int32_t slot, int32_t channel) const { return buffers[slot * kMaxChannels + channel]; }
    void SetBuffer(int32_t slot, int32_t channel, float* buffer) { buffers[slot * kMaxChannels + channel] = buffer; }

    BStreamingControl* engine;
    BVoiceSampleState* voice;
    float* buffers[2 * kMaxChannels];
    int32_t slotFirstFrame[2];
    int32_t range[2];
    int32_t rangeSeen[2];
    int32_t fadeInRange[2];
    int32_t fadeInRangeSeen[2];
    uint8_t trackingOnly;
    uint8_t fadeIn;
    uint8_t slotReversed[2];
    int32_t previousSlotBlock[2];
    int32_t slotBlock[2];
    int32_t fadeStart;
    int32_t fadeEnd;
    int32_t currentSlot;
};
