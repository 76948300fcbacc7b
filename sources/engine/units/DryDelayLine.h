#pragma once
// Holds an effect's dry signal back by the latency of its processed path, so
// that the dry and the processed sound leave the effect on the same frames
// (a core that runs at an internal rate behind converters). Sized off the
// audio thread when the rate is set; the render only turns the ring.

#include <cstdint>
#include <vector>

class DryDelayLine {
public:
    // Room for `frames` of delay on `channels` channels; 0 frames: no delay.
    void prepare(int32_t channels, int32_t frames);
    void clear();
    int32_t frames() const { return length; }

    // Each row delayed in place by the prepared frames; a null row counts as
    // silence, so every channel keeps the same position.
    void run(float* const* rows, int32_t channels, int32_t count);

private:
    std::vector<float> ring;
    int32_t width = 0;
    int32_t length = 0;
    int32_t position = 0;
};
