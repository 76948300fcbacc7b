#pragma once
// The peak of each of the rack's first output channels since the UI last
// looked: the audio thread raises it after every host block, the UI takes it
// and leaves 0 behind. Lock-free and allocation-free on both sides.

#include <atomic>
#include <cstdint>

class BOutputPeaks {
public:
    // The meters show the main pair.
    static constexpr int32_t kChannels = 2;

    // Audio thread: the block's absolute peaks of the host channels (null = absent).
    void Feed(const float* const* outputs, int32_t frames);
    // UI thread: the peak since the last take; 0 for a channel outside the range.
    float Take(int32_t channel);

private:
    std::atomic<float> peaks_[kChannels] = {};
};
