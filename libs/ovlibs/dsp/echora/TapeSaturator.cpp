/*
 * Saturates a driven signal in a low-pass whose corner follows its loudness, then shapes it,
 * band-passes it and divides the drive out again. Smoothed noise wobbles the level and adds hiss.
 * The setters all end in setAge, which rebuilds the damping, wobble and hiss from stored members,
 * so a change to one setting keeps the others.
 */
#include "dsp/echora/TapeSaturator.h"

#include "dsp/echora/EchoSeedCounter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace OV::DSP {

TapeSaturator::TapeSaturator() : generator_(nextEchoSeed())
{
    setSampleRate(44100.0f);
}

void TapeSaturator::setSampleRate(float sampleRate)
{
    attack_ = 1.0f - 100.0f / sampleRate;
    release_ = 1.0f - 25.0f / sampleRate;
    noiseSmoothing_ = std::exp(-1000.0f * std::numbers::pi_v<float> / sampleRate);
    bandPass_.setGainAndDamping(std::tan(450.0f * std::numbers::pi_v<float> / sampleRate), bandPass_.k);
    setAge(age_);
}

void TapeSaturator::setAge(float age)
{
    age_ = age;
    // Age 0 gives a = 16 and a damping near 15.9; age 1 gives about 2.83 and 2.47, a narrower
    // band.
    const float a = std::exp2(4.0f - 2.5f * age);
    bandPass_.setGainAndDamping(bandPass_.g, a - 1.0f / a);
    wobble_ = 0.06f * age * age + 0.02f;
    hiss_ = noiseOn_ ? 0.004f * age * age * drive_ + 0.00002f : 0.0f;
}

void TapeSaturator::setDrive(float amount)
{
    drive_ = 5.0f * amount * amount + 1.0f;
    inverseDrive_ = 1.0f / drive_;
    // The hiss depends on drive_, so it must be worked out again.
    setAge(age_);
}

void TapeSaturator::setNoise(bool on)
{
    noiseOn_ = on;
    setAge(age_);
}

float TapeSaturator::process(float input)
{
    const float x = input * drive_;
    const float n = uniform_(generator_);
    noise_ = (noise_ - n) * noiseSmoothing_ + n;
    const float level = std::fabs(x);
    // Rising levels use attack_, which closes the gap four times as fast as release_.
    envelope_ = (envelope_ - level) * (envelope_ < level ? attack_ : release_) + level;

    // The louder the tape, the lower the corner of the saturating low-pass.
    const float g = 4.0f * envelope_ + 0.000001f;
    const float h = std::clamp(g * AntiderivativeShaper::kInputGain, -1.0f, 1.0f);
    const float t = shaperA_.curve(h) / g + 0.1f;

    const float o = (noise_ * wobble_ + 1.0f) * x + noise_ * hiss_;
    const float v = shaperA_.plain(o) * t / (t + 1.0f) + total_;
    // total_ carries the low-pass state to the next sample, so v has to be taken first.
    total_ += 2.0f * t * shaperA_.plain(o - v);

    const float y = shaperB_.antialiased(v * 0.5f);
    // The factor 2 undoes the halving before the shaper.
    bandPass_.process(y * 2.0f * inverseDrive_);
    return bandPass_.k * bandPass_.band;
}

void TapeSaturator::clear()
{
    shaperA_.clear();
    shaperB_.clear();
    envelope_ = 0.0f;
    noise_ = 0.0f;
    total_ = 0.0f;
    bandPass_.clear();
}

} // namespace OV::DSP
