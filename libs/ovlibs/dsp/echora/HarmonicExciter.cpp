/*
 * Adds generated harmonics to a tanh-driven signal. The input splits into a plain driven path and
 * a low-passed one, whose powers are weighted by the terms from design, high-passed and mixed back
 * before make-up. Until design has run those terms are zero and only the tanh path sounds.
 */
#include "dsp/echora/HarmonicExciter.h"

#include "dsp/echora/ColourStageHelpers.h"

#include <cmath>
#include <numbers>

namespace OV::DSP {

void HarmonicExciter::setSampleRate(float sampleRate)
{
    const float piOverRate = std::numbers::pi_v<float> / sampleRate;
    lowPass_.setGainAndDamping(tanSeries(2205.0f * piOverRate), 2.0f);
    highPass_.setGainAndDamping(tanSeries(5.0f * piOverRate), 2.0f);
}

void HarmonicExciter::design(float h1, float h2, float h3, float h4, float h5)
{
    const auto gain = [](float db) { return std::pow(10.0f, db / 20.0f); };
    const float g1 = gain(h1), g2 = gain(h2), g3 = gain(h3), g4 = gain(h4), g5 = gain(h5);
    // Chebyshev sums: l^k of a full-scale sine carries harmonic k.
    const float p0 = g1 + 3.0f * g3 + 5.0f * g5;
    // Dividing by p0, the linear term, makes the levels relative to the fundamental; process
    // leaves that term out because the tanh path supplies it.
    p4_ = 16.0f * g5 / p0;
    p3_ = -8.0f * g4 / p0;
    p2_ = (-4.0f * g3 - 20.0f * g5) / p0;
    p1_ = (2.0f * g2 + 8.0f * g4) / p0;
}

void HarmonicExciter::setDrive(float amount)
{
    // An amount of 1 drives by 10 and scales the output by about 0.316.
    drive_ = std::pow(10.0f, amount);
    makeUp_ = std::pow(10.0f, -0.5f * amount);
}

float HarmonicExciter::process(float x)
{
    const float b = std::tanh(x * drive_);
    const float c = std::tanh(x * drive_ * harmonicDrive);
    lowPass_.process(c);
    const float l = lowPass_.low;
    const float l2 = l * l;
    const float y = p1_ * l2 + p2_ * l2 * l + p3_ * l2 * l2 + p4_ * l2 * l2 * l;
    highPass_.process(y);
    // Input minus the damped band and low outputs leaves the high-pass.
    const float h = y - highPass_.k * highPass_.band - highPass_.low;
    return (h * harmonicMix + b) * makeUp_;
}

void HarmonicExciter::clear()
{
    lowPass_.clear();
    highPass_.clear();
}

} // namespace OV::DSP
