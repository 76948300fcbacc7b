#pragma once
// The table set of one wavetable: per frame its band-limited levels, their
// quadrature companion and the DC the plain levels hold. Built from sample
// data, owned by the wavetable machine and only read while voices play.

#include <cstdint>
#include <vector>

struct WavetableData {
    std::vector<std::vector<float>> frames;
    std::vector<std::vector<float>> quadratureFrames;
    std::vector<float> frameDc;

    int32_t FrameCount() const { return static_cast<int32_t>(frames.size()); }
};
