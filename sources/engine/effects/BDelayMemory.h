#pragma once
// The effects' multichannel delay memory: one block of channels x length
// floats, length a power of two, with a write index and a scan (read) index
// that the effect advances. Allocation happens only when the channel count or
// the length changes, so an effect that allocates once off the audio thread
// never allocates while it renders. A copy starts empty.

#include "memory/BHeapMem.h"

#include <cstdint>

class BDelayMemory {
public:
    static constexpr int32_t kMaxChannels = 16;

    BDelayMemory();
    BDelayMemory(const BDelayMemory&) = delete;
    BDelayMemory& operator=(const BDelayMemory&) = delete;

    // Holds `channels` x `length` floats (length rounded up to a power of
    // two), zeroed, unless it holds that already; the indices keep their
    // values. Nothing is allocated while the no-storage flag is set. False
    // when the memory could not be had: the memory then holds nothing. It
    // allocates: not on the audio thread.
    bool Allocate(int32_t channels, int32_t length);
    // Silence in every channel; the indices stay.
    void Clear();

    bool IsAllocated() const { return storage_.IsAllocated() && channelCount_ > 0; }
    // Null for a channel the memory does not hold.
    float* Channel(int32_t channel) const
    {
        return channel >= 0 && channel < channelCount_ ? channels_[channel] : nullptr;
    }
    int32_t ChannelCount() const { return channelCount_; }
    int32_t Length() const { return length_; }
    int32_t Mask() const { return mask_; }

    // Set on an instance that only holds parameters: it needs no memory.
    bool noStorage = false;
    int32_t scanIndex = 0;
    int32_t writeIndex = 0;

private:
    BHeapMem storage_{true};
    float* channels_[kMaxChannels] = {};
    int32_t channelCount_ = 0;
    int32_t length_ = 0;
    int32_t mask_ = 0;
};
