#pragma once
// The pitch shifter's three crossfade windows over one phase (x = i / 32767):
// a triangle, a half sine and a Hann shape. Built once per process, at the
// first call of get() (the first pitch shifter's construction), under the
// language's thread-safe one-time initialisation; only read afterwards.

#include <cstdint>
#include <vector>

namespace OV::DSP {

class GrainWindows {
public:
    static constexpr int32_t kLength = 32768;

    // Throws std::bad_alloc on the first call if the tables cannot be built.
    static const GrainWindows& get();

    std::vector<float> triangle;
    std::vector<float> halfSine;
    std::vector<float> hann;

private:
    GrainWindows();
};

} // namespace OV::DSP
