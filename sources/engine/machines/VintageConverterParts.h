#pragma once
// Pieces of the vintage converter models: the 16-frame rings, the filter
// states per channel and the 4-point interpolation both models use.

#include <cstdint>

namespace vintage {

constexpr int32_t kChannels = 16;

// 16 frames per channel, the newest at the write index and older ones above
// it; the index is shared by the channels, which always move together.
struct Ring {
    static constexpr int32_t kMask = 15;

    float At(int32_t channel, int32_t index) const { return frames[channel][(writeIndex + index) & kMask]; }
    // Stores frame `order` (oldest first) of a coming write.
    void Store(int32_t channel, int32_t order, float value)
    {
        frames[channel][(writeIndex - 1 - order) & kMask] = value;
    }
    // After storing `count` frames in every channel.
    void Advance(int32_t count) { writeIndex = (writeIndex - count) & kMask; }

    float frames[kChannels][kMask + 1] = {};
    int32_t writeIndex = 0;
};

// What a model's per-frame chain takes from the shared frame for one call.
struct FrameInputs {
    // The chunk's filtered oversampled frames per channel.
    const float* const* chunk;
    int32_t channels;
    // Oversampled frames per output frame, and the clock's pitch share.
    float step;
    float clock;
    float engineRate;
};

// Cubic Hermite (Catmull-Rom) between y1 (t = 0) and y2 (t = 1).
inline float CatmullRom(float y0, float y1, float y2, float y3, float t)
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
    const float h01 = 3.0f * t2 - 2.0f * t3;
    const float h10 = t3 - 2.0f * t2 + t;
    const float h11 = t3 - t2;
    return h00 * y1 + h01 * y2 + h10 * (y2 - y0) * 0.5f + h11 * (y3 - y1) * 0.5f;
}

// Direct form I histories: x the input's, y[s] section s's outputs, each
// newest first.
struct SP1200Input {
    float x[2] = {};
    float y[4][2] = {};
};
struct SP1200Reconstruction {
    float x[6] = {};
    float y[6] = {};
};
struct SP1200Output {
    float x[2] = {};
    float y[3][2] = {};
};
struct MPC60Input {
    float x[2] = {};
    float y[5][2] = {};
};
struct MPC60Reconstruction {
    float x[2] = {};
    float y[6][2] = {};
};

}  // namespace vintage
