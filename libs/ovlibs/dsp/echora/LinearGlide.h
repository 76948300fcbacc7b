#pragma once
// A value that moves in a straight line to its target over a fixed number of
// samples: the echo lines' fades and output gains. Rendering thread only.

#include <cmath>
#include <cstdint>

namespace OV::DSP {

template <typename T>
struct LinearGlide {
    T value = 0;
    T target = 0;
    T step = 0;
    T threshold = static_cast<T>(0.001);
    int32_t remaining = 0;
    int32_t length = 1;
    bool running = false;
    bool finished = false;

    void setLength(int32_t samples) { length = samples > 0 ? samples : 1; }
    void setTarget(T t)
    {
        target = t;
        if (t != value) {
            remaining = length;
            step = (t - value) / static_cast<T>(length);
            running = true;
            finished = false;
        }
    }
    void advance()
    {
        if (std::fabs(target - value) > threshold && --remaining > 0) {
            value += step;
        } else if (running) {
            value = target;
            step = 0;
            remaining = 0;
            finished = true;
            running = false;
        }
    }
    // At the target at once, without a finish to report.
    void snap(T t)
    {
        value = target = t;
        step = 0;
        remaining = 0;
        running = false;
        finished = false;
    }
};

// The 80 ms of the echo lines' and units' glides.
inline int32_t eightyMsSamples(double sampleRate) { return static_cast<int32_t>(0.080000006 * sampleRate + 0.5); }

} // namespace OV::DSP
