/*
 * Holds a stereo signal below a threshold by measuring its level each sample and multiplying by a
 * computed gain. setParameter turns values into ramp targets and a release time; process moves the
 * ramp one step per frame, feeds the level to two followers and looks up the gain. Targets reach
 * the audio loop through ramp_, gliding while the core runs and landing at once while it is
 * suspended. The follower coefficients depend on the sample rate, so setSampleRate has to come
 * before process.
 */
#include "dsp/Limiter.h"

#include "dsp/Exp2Table.h"

#include <algorithm>
#include <cmath>

namespace OV::DSP {

namespace {

// 40 dB in table steps (9.965784 per dB).
constexpr float kFortyDecibels = 398.63135f;
// Sixty steps double the value, as 6.0206 dB times 9.965784 is 60.
constexpr float kStepsPerDecibel = 9.965784f;

} // namespace

Limiter::Limiter()
{
    numInputs = 4;
    numOutputs = 2;
}

bool Limiter::init()
{
    values_[0] = 1.0f;
    values_[1] = 0.01f;
    values_[2] = 1.0f;
    sideChain_ = false;
    fastAttack_ = false;
    releaseTime_ = 0.01f;
    // Lanes stay 0 until parameters 0 and 2 are set. The ramp keeps a length
    // of one control block, so a change before setSampleRate still arrives.
    ramp_ = CoefficientRamp<4>{};
    return true;
}

bool Limiter::setSampleRate(float sampleRate, int32_t blockSize)
{
    if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate) || blockSize < 1)
        return false;
    sampleRate_ = sampleRate;
    // Rounds 20 ms to whole control blocks: 48000 Hz with blocks of 64 gives 15 ticks and a
    // stepFactor of 1/960.
    const float ticks = std::trunc(sampleRate * 0.02f / static_cast<float>(blockSize) + 0.5f);
    ramp_.rampTicks = ticks >= 1.0f ? static_cast<int32_t>(std::min(ticks, 1.0e6f)) : 1;
    ramp_.stepFactor = 1.0f / static_cast<float>(blockSize * ramp_.rampTicks);
    applyRelease();
    // Each coefficient is the share of the remaining distance kept per sample, so 200 / rate is a
    // 5 ms time constant; the slow follower has 15 s for rising and 3 s for falling.
    peakAttack_ = 1.0f - 200.0f / sampleRate;
    slowRise_ = 1.0f - 0.06666667f / sampleRate;
    slowFall_ = 1.0f - 0.33333334f / sampleRate;
    return true;
}

void Limiter::settleLanes()
{
    ramp_.snapToTarget();
}

void Limiter::resume()
{
    settleLanes();
    suspended = false;
}

void Limiter::suspend()
{
    suspended = true;
    settleLanes();
    reset();
}

void Limiter::reset()
{
    slowLevel_ = 0.0f;
    peakLevel_ = 0.0f;
}

bool Limiter::setNumInputs(int32_t count) { return count >= 0 && count <= 16 && (numInputs = count, true); }
bool Limiter::setNumOutputs(int32_t count) { return count >= 0 && count <= 16 && (numOutputs = count, true); }

void Limiter::applyRelease()
{
    const float rate = sampleRate_ > 0.0f ? sampleRate_ : 44100.0f;
    peakRelease_ = 1.0f - 1.0f / (releaseTime_ * rate);
}

void Limiter::setParameter(uint32_t index, float value)
{
    if (!OV::FXPLUGIN::IsAcceptedParameter(index, kParameterCount, value))
        return;
    value = std::clamp(value, 0.0f, 1.0f);
    switch (index) {
    case 0:
        values_[0] = value;
        // Lowering the threshold raises the drive: 0.5 looks up 1200 + 199.3 steps, which is +20
        // dB.
        ramp_.target[0] = Exp2Table::lookup((1.0f - value) * kFortyDecibels + 1200.0f);
        ramp_.request();
        break;
    case 1:
        values_[1] = value;
        // The 1 ms floor keeps applyRelease from dividing by zero at value 0.
        releaseTime_ = std::max(6.0f * value, 0.001f);
        applyRelease();
        break;
    case 2:
        values_[2] = value;
        ramp_.target[1] = Exp2Table::lookup(1200.0f - (1.0f - value) * kFortyDecibels);
        ramp_.request();
        break;
    case 3: sideChain_ = value > 0.5f; break;
    default: fastAttack_ = value >= 0.5f; break;
    }
    if (suspended)
        settleLanes();
}

float Limiter::getParameter(uint32_t index) const
{
    if (index < 3)
        return values_[index];
    if (index == 3)
        return sideChain_ ? 1.0f : 0.0f;
    if (index == 4)
        return fastAttack_ ? 1.0f : 0.0f;
    return 0.0f;
}

void Limiter::copyStateFrom(const IDSPCore4Tessaro& other)
{
    // The cast is unchecked, so other must be a Limiter. The follower levels are not copied.
    const auto& source = static_cast<const Limiter&>(other);
    std::copy(std::begin(source.values_), std::end(source.values_), std::begin(values_));
    ramp_.target = source.ramp_.target;
    ramp_.request();
    sideChain_ = source.sideChain_;
    fastAttack_ = source.fastAttack_;
    releaseTime_ = source.releaseTime_;
    applyRelease();
}

void Limiter::process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void*, int32_t)
{
    const int32_t channels = std::clamp(numOutputs, 0, 2);
    if (numInputs < 1) {
        for (int32_t c = 0; c < channels; ++c)
            std::fill_n(outputs[c], numFrames, 0.0f);
        return;
    }
    // A key is read only where the host gave one.
    const bool keyed = sideChain_ && numInputs >= 4;
    const float* left = inputs[0];
    const float* right = numInputs >= 2 ? inputs[1] : inputs[0];
    const float* keyLeft = keyed ? inputs[2] : left;
    const float* keyRight = keyed ? inputs[3] : right;
    for (uint32_t n = 0; n < numFrames; ++n) {
        ramp_.advance();
        const float drive = ramp_.current[0];
        const float output = ramp_.current[1];
        // Without a key the drive only shifts what is measured; with one it also scales the signal
        // itself.
        const float signal = keyed ? drive : 1.0f;
        // The tiny offset gives silence a finite level, about -240 dB, instead of the logarithm of
        // zero.
        const float eL = std::fabs(drive * keyLeft[n] + 1e-12f);
        const float eR = std::fabs(drive * keyRight[n] + 1e-12f);
        const float level = 8.68589f * std::log(std::max(eL, eR));
        const float p = peakLevel_;
        if (fastAttack_)
            peakLevel_ = level > p ? level : level + (p - level) * peakRelease_;
        else
            peakLevel_ = level + (p - level) * (level > p ? peakAttack_ : peakRelease_);
        slowLevel_ = level + (slowLevel_ - level) * (level > slowLevel_ ? slowRise_ : slowFall_);
        // A level of +6 dB looks up 1200 - 59.8 steps, about half; at or below 0 dB the min yields
        // index 1200, unity gain.
        const float gain =
            Exp2Table::lookup(std::min(-std::max(peakLevel_, slowLevel_), 0.0f) * kStepsPerDecibel + 1200.0f);
        const float k = signal * gain * output;
        // Both inputs are copied before either output is written, so processing in place does not
        // feed the new left sample into the right.
        const float in[2] = {left[n], right[n]};
        for (int32_t c = 0; c < channels; ++c)
            outputs[c][n] = std::clamp(in[c] * k, -kOutputBound, kOutputBound);
    }
    // A non-finite input leaves followers that would hold the gain for ever.
    if (!std::isfinite(peakLevel_) || !std::isfinite(slowLevel_))
        reset();
}

} // namespace OV::DSP
