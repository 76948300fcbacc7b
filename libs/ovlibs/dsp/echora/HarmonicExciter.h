#pragma once
// The "Modern" mode's exciter on one channel of the send: a tanh drive plus
// harmonics 2..5 of the band below 2205 Hz, high-passed at 5 Hz so the even
// terms add no offset. Rendering thread only.

#include "dsp/StateVariableFilter.h"

namespace OV::DSP {

class HarmonicExciter {
public:
    void setSampleRate(float sampleRate);
    // Levels of harmonics 1..5 in dB (the core uses 0, -40, -45, -49, -40).
    void design(float h1, float h2, float h3, float h4, float h5);
    // a = the exciter amount: drive 10^a, make-up 10^(-a/2).
    void setDrive(float amount);
    float process(float x);
    void clear();

    float harmonicDrive = 1.0f;
    float harmonicMix = 1.0f;

private:
    float p1_ = 0.0f, p2_ = 0.0f, p3_ = 0.0f, p4_ = 0.0f;
    float drive_ = 1.0f;
    float makeUp_ = 1.0f;
    StateVariableFilter lowPass_;
    StateVariableFilter highPass_;
};

} // namespace OV::DSP
