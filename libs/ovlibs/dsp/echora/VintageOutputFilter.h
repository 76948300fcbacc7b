#pragma once
// The two-pole low-pass that closes the "Vintage" mode's wet output, tuned
// from the clock of the delaying line: fewer cells per sample, a darker echo.
// Rendering thread only.

#include "dsp/StateVariableFilter.h"

namespace OV::DSP {

class VintageOutputFilter {
public:
    // The quality's scale: 1, 0.4, 0.73 or 1.2.
    void setScale(float scale) { scale_ = scale; }
    // clock: the line's clock target in cells; delays in samples per side.
    void retune(double clock, double delayLeft, double delayRight);
    void process(float& left, float& right)
    {
        left = filters_[0].process(left);
        right = filters_[1].process(right);
    }
    void clear();

    float gain(int channel) const { return filters_[channel].g; }

private:
    StateVariableFilter filters_[2] = {lowPass(), lowPass()};
    float scale_ = 1.0f;

    static StateVariableFilter lowPass()
    {
        StateVariableFilter f;
        f.m0 = 0.0f;
        f.m2 = 1.0f;
        f.setGainAndDamping(0.0f, 1.2f);
        return f;
    }
};

} // namespace OV::DSP
