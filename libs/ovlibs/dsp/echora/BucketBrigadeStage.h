#pragma once
// The "Analogue" echo line's write stage: a 2:1 compander half, clock noise,
// anti-aliased saturation with an even-order term and two low-passes, like a
// bucket-brigade chip behind its compressor. Rendering thread only.

#include "dsp/StateVariableFilter.h"
#include "dsp/echora/AntiderivativeShaper.h"

#include <cstdint>
#include <random>

namespace OV::DSP {

class BucketBrigadeStage {
public:
    BucketBrigadeStage();

    // Chip type 0..3 (index 95's choices 0..3 give 3, 2, 1, 0); out of range is clamped.
    void setType(int32_t type, float sampleRate);
    void setSampleRate(float sampleRate) { setType(type_, sampleRate); }
    float process(float x);
    void clear();

    // The compressor's level state in dB.
    float levelDb() const { return levelDb_; }

private:
    AntiderivativeShaper shaper_;
    float levelDb_ = 1.0f;
    float levelCoefficient_ = 0.0f;
    StateVariableFilter first_;
    StateVariableFilter second_;
    std::mt19937 generator_;
    std::uniform_real_distribution<float> noise_{-1.0f, 1.0f};
    float drive_ = 0.5f;
    float outGain_ = 2.0f;
    float evenAmount_ = 0.04f;
    float noiseAmount_ = 0.005f;
    float previous_ = 0.0f;
    float previousCube_ = 0.0f;
    int32_t type_ = 0;
};

} // namespace OV::DSP
