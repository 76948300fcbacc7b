#pragma once
// A value that closes a fixed fraction of the distance to its target each
// sample and lands on it within a threshold: the echo units' enables and the
// clocked lines' clock fade. Rendering thread only.

#include <cmath>

namespace OV::DSP {

template <typename T>
struct OnePoleGlide {
    T coefficient = 0;
    T value = 0;
    T target = 0;
    T threshold = static_cast<T>(0.001);
    bool changed = false;
    bool landed = false;

    void setTarget(T t)
    {
        target = t;
        changed = true;
        landed = false;
    }
    void advance()
    {
        if (std::fabs(target - value) > threshold) {
            value = (1 - coefficient) * target + coefficient * value;
        } else if (changed) {
            value = target;
            changed = false;
            landed = true;
        }
    }
    void snap() { value = target; }
};

} // namespace OV::DSP
