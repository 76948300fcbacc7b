/*
 * Rotates a phasor by one fixed step per frame and multiplies it with the quadrature outputs of
 * the Hilbert network to shift a stereo signal. setSampleRate designs the network and makes the
 * step usable, so a rate has to be accepted before process runs; setParameter derives a new step
 * whenever the shift changes. A new step leaves the phasor where it is, so the rotation goes on
 * without a jump in phase.
 */
#include "dsp/FreqShifter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace OV::DSP {

namespace {

constexpr float kFreqShifterLowestRate = 1000.0f;
constexpr float kFreqShifterHighestRate = 1.0e6f;
constexpr float kFreqShifterInputLimit = 1.0e6f;

} // namespace

float FreqShifter::shiftForControl(float x)
{
    // The two slopes meet at 10 Hz, so the control has no jump at the middle: 0.25 gives 5 Hz and
    // 0.75 gives 505 Hz.
    return x >= 0.5f ? (x - 0.5f) * 1980.0f + 10.0f : 20.0f * x;
}

bool FreqShifter::setSampleRate(float rate, int32_t blockSize)
{
    // Written as a negated range so that a NaN rate is refused too.
    if (!(rate >= kFreqShifterLowestRate && rate <= kFreqShifterHighestRate) || blockSize < 1)
        return false;
    sampleRate_ = rate;
    network_.design(kWarp);
    // The whole multiple of 44.1 kHz; the + 1 keeps exact multiples from rounding down.
    network_.setStride(std::max(1, static_cast<int32_t>((rate + 1.0f) * 2.2675737e-5f)));
    // Set before updateStep, which scales the step by it; at its initial 0 the step would be 0 and
    // the phasor would collapse to nothing.
    amplitude_ = 1.0;
    updateStep();
    phasorRe_ = 1.0;
    phasorIm_ = 0.0;
    return true;
}

void FreqShifter::updateStep()
{
    phaseIncrement_ = static_cast<double>(shiftHz_) * 2.0 * std::numbers::pi / static_cast<double>(sampleRate_);
    stepCos_ = std::cos(phaseIncrement_) * amplitude_;
    stepSin_ = std::sin(phaseIncrement_) * amplitude_;
}

void FreqShifter::reset()
{
    network_.clear();
    phasorRe_ = 1.0;
    phasorIm_ = 0.0;
}

void FreqShifter::setParameter(uint32_t index, float value)
{
    if (!OV::FXPLUGIN::IsAcceptedParameter(index, kParameterCount, value))
        return;
    const float x = std::clamp(value, 0.0f, 1.0f);
    switch (index) {
    case 0:
        blendLeft_ = x;
        break;
    case 1:
        blendRight_ = x;
        break;
    case 2:
        frequencyControl_ = x;
        shiftHz_ = shiftForControl(x);
        updateStep();
        break;
    default:
        mix_ = x;
        break;
    }
}

float FreqShifter::getParameter(uint32_t index) const
{
    switch (index) {
    case 0:
        return blendLeft_;
    case 1:
        return blendRight_;
    case 2:
        return frequencyControl_;
    case 3:
        return mix_;
    default:
        return 0.0f;
    }
}

void FreqShifter::process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void*,
                          int32_t)
{
    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];
    for (uint32_t n = 0; n < numFrames; ++n) {
        const float dryL = inL[n];
        const float dryR = inR[n];
        // A sample the network cannot hold would ring in its all-passes for good.
        const HilbertAllpassNetwork::Output q =
            network_.process(std::fabs(dryL) < kFreqShifterInputLimit ? dryL : 0.0f,
                             std::fabs(dryR) < kFreqShifterInputLimit ? dryR : 0.0f);
        // One complex multiplication turns the phasor by phaseIncrement_, without a sine or cosine
        // per frame; double precision keeps its length close to 1.
        const double re = phasorRe_ * stepCos_ - phasorIm_ * stepSin_;
        const double im = phasorRe_ * stepSin_ + phasorIm_ * stepCos_;
        phasorRe_ = re;
        phasorIm_ = im;
        const auto c = static_cast<float>(re);
        const auto s = static_cast<float>(im);
        // The sidebands differ only in the sign of the A term, so a blend of 0.5 cancels it and
        // leaves leftB * c.
        const float downL = q.leftB * c - q.leftA * s;
        const float upL = q.leftB * c + q.leftA * s;
        const float wetL = downL * (1.0f - blendLeft_) + upL * blendLeft_;
        const float downR = q.rightB * c - q.rightA * s;
        const float upR = q.rightB * c + q.rightA * s;
        const float wetR = downR * (1.0f - blendRight_) + upR * blendRight_;
        outL[n] = wetL * mix_ + (1.0f - mix_) * dryL;
        outR[n] = wetR * mix_ + (1.0f - mix_) * dryR;
    }
}

} // namespace OV::DSP
