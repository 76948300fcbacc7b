#pragma once
// The "Tape" echo line's write stage: a level-dependent saturating low-pass
// with gain wobble and hiss, then a wide band-pass around 450 Hz whose width
// follows the tape's age. Rendering thread only.

#include "dsp/StateVariableFilter.h"
#include "dsp/echora/AntiderivativeShaper.h"

#include <random>

namespace OV::DSP {

class TapeSaturator {
public:
    TapeSaturator();

    void setSampleRate(float sampleRate);
    // 0..1: narrows the band-pass and deepens the wobble and hiss.
    void setAge(float age);
    // 0..1: drive = 5 v^2 + 1.
    void setDrive(float amount);
    void setNoise(bool on);
    float process(float x);
    void clear();

    float damping() const { return bandPass_.k; }
    float wobble() const { return wobble_; }
    float hiss() const { return hiss_; }

private:
    AntiderivativeShaper shaperA_;
    AntiderivativeShaper shaperB_;
    float drive_ = 1.0f;
    float inverseDrive_ = 1.0f;
    float age_ = 0.0f;
    bool noiseOn_ = false;
    float envelope_ = 0.0f;
    float attack_ = 0.0f;
    float release_ = 0.0f;
    float noise_ = 0.0f;
    float noiseSmoothing_ = 0.0f;
    std::mt19937 generator_;
    std::uniform_real_distribution<float> uniform_{-1.0f, 1.0f};
    float wobble_ = 0.02f;
    float hiss_ = 0.0f;
    float total_ = 0.0f;
    StateVariableFilter bandPass_;
};

} // namespace OV::DSP
