/*
 * Renders a mono-summed delay effect whose cross-fades and gain changes ride on one shared
 * eight-lane ramp. setParameter stores raw values and writes ramp targets; updateParameters ticks
 * the ramp once per control block; process advances it per sample and reads the lanes. The step
 * size assumes one updateParameters call per blockSize frames, so setSampleRate has to run before
 * rendering. While suspended, targets are taken over at once; while running, a mode change waits
 * until the gate lane has reached zero.
 */
#include "dsp/ChorusFlangerTCSCF.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace OV::DSP {

namespace {

// Scales the squared width into LFO swing: at full width in mode 2 the smoothed LFO runs between
// 0.11 * 4.5 = 0.495 and 2.11 * 4.5 = 9.495.
constexpr float kModeDepthFactors[3] = {1.2f, 2.8f, 4.5f};
constexpr float kModeZeroBaseDelay = 0.0044f;
constexpr float kModeOtherBaseDelay = 0.00139f;
// Smoothing limits of the square LFO, Hz.
constexpr double kModeZeroSmoothingLimit = 3.28;
constexpr double kModeOtherSmoothingLimit = 2.0;
constexpr float kDenormalGuard = 1e-20f;

// A one-pole coefficient past 1 would overshoot and, past 2, diverge: only
// rates far below any audio rate reach it.
float chorusOnePoleCoefficient(double value)
{
    return static_cast<float>(std::min(value, 1.0));
}

} // namespace

ChorusFlangerTCSCF::ChorusFlangerTCSCF()
{
    lfo_.useModulationCoreRanges();
}

bool ChorusFlangerTCSCF::init()
{
    // The timing comes from setSampleRate; clearing the ramp without carrying it over would put
    // the fades back to the default step size.
    const int32_t rampTicks = ramp_.rampTicks;
    const float stepFactor = ramp_.stepFactor;
    ramp_ = CoefficientRamp<8>{};
    ramp_.rampTicks = rampTicks;
    ramp_.stepFactor = stepFactor;
    lfo_.followSmoothly = true;
    mode_ = requestedMode_ = 2;
    applyMode();
    square_ = 1.0f;
    return true;
}

void ChorusFlangerTCSCF::release()
{
    std::vector<float>().swap(buffer_);
    writeIndex_ = 0;
}

bool ChorusFlangerTCSCF::setSampleRate(float sampleRate, int32_t blockSize)
{
    // The line holds 50 ms: at least a sample's delay, and a sane size.
    if (!(sampleRate >= 20.0f) || !(sampleRate <= 1.0e6f) || blockSize < 1)
        return false;
    sampleRate_ = sampleRate;
    const double radPerSample = 2.0 * std::numbers::pi / static_cast<double>(sampleRate);
    radPerSample_ = static_cast<float>(radPerSample);
    if (lfo_.sampleRate != static_cast<double>(sampleRate))
        lfo_.setSampleRate(sampleRate);
    maxDelay_ = sampleRate * 0.05f;
    // The ten extra samples keep the interpolator's taps inside one wrap at the longest delay: 48
    // kHz gives a 2400-sample limit in a 2410-sample line. Resizing keeps old content, so the
    // write index is folded back into range afterwards.
    buffer_.resize(static_cast<std::size_t>(std::lround(sampleRate * 0.05f) + 10), 0.0f);
    writeIndex_ %= static_cast<int32_t>(buffer_.size());
    const float blocks = sampleRate * 0.02f / static_cast<float>(blockSize) + 0.5f;
    // Whole control blocks in 20 ms, at least one: 48 kHz with blocks of 32 gives 30 ticks and a
    // step of 1/960 of the distance per sample.
    ramp_.rampTicks = blocks >= 1.0f ? static_cast<int32_t>(blocks) : 1;
    ramp_.stepFactor = 1.0f / (static_cast<float>(blockSize) * static_cast<float>(ramp_.rampTicks));
    lowCut472Coefficient_ = chorusOnePoleCoefficient(472.0 * radPerSample_);
    lowCut141Coefficient_ = chorusOnePoleCoefficient(141.0 * radPerSample_);
    // An 8 kHz low-pass with gain 0.54 at DC.
    const float f = 8000.0f * std::numbers::pi_v<float> / sampleRate;
    toneA_ = (1.0f - f) / (1.0f + f);
    // The filter adds two successive inputs, so its DC gain is 2 * toneB_ / (1 - toneA_); at 48
    // kHz that is 0.371 / 0.687 = 0.54.
    toneB_ = 0.54f * f / (1.0f + f);
    updateSmoothing();
    return true;
}

void ChorusFlangerTCSCF::resume()
{
    ramp_.snapToTarget();
    fresh_ = false;
}

void ChorusFlangerTCSCF::reset()
{
    tonePrevious_ = toneState_ = 0.0f;
    lowCut141_ = lowCut472_ = 0.0f;
    std::fill(buffer_.begin(), buffer_.end(), 0.0f);
    writeIndex_ = 0;
    // Both smoothers start at the level the square wave holds now, so the delay does not sweep up
    // from its minimum after a reset.
    smooth1_ = smooth2_ = (square_ + 1.11f) * depthScale_;
}

void ChorusFlangerTCSCF::updateParameters()
{
    // The tick comes first because Finished lasts for one tick only; a pending mode has to be
    // picked up in the same call.
    ramp_.tick();
    if (pendingMode_ && (ramp_.state == CoefficientRamp<8>::Finished || fresh_))
        applyMode();
}

void ChorusFlangerTCSCF::setParameter(uint32_t index, float value)
{
    if (!OV::FXPLUGIN::IsAcceptedParameter(index, kParameterCount, value) || index == 6)
        return;
    const float x = std::clamp(value, 0.0f, 1.0f);
    parameters_[index] = x;
    switch (index) {
    case 0:
        lfo_.setRateNormalised(x);
        updateSmoothing();
        break;
    case 1:
        depthSquared_ = x * x;
        // Needs no ramp lane: the depth passes through the two LFO smoothers in process.
        updateDepthScale();
        break;
    case 2:
        updateIntensity();
        break;
    case 3:
        ramp_.target[kStereoLane] = 2.0f * x;
        ramp_.request();
        break;
    case 4:
        lfo_.setSyncMode(x > 0.5f);
        updateSmoothing();
        break;
    case 5: {
        const int32_t requested = x <= 1.0f / 3.0f ? 0 : (x <= 2.0f / 3.0f ? 1 : 2);
        // Compared with the requested mode, not the active one, so repeating a value does not
        // restart the fade. Going back to the old mode during a fade still completes it and
        // reopens the gate through applyMode.
        if (requested != requestedMode_) {
            requestedMode_ = requested;
            if (fresh_) {
                applyMode();
            } else {
                pendingMode_ = true;
                ramp_.target[kGateLane] = 0.0f;
                ramp_.request();
            }
        }
        break;
    }
    default:
        break;
    }
    settleWhileFresh();
}

float ChorusFlangerTCSCF::getParameter(uint32_t index) const
{
    if (index == 0)
        return static_cast<float>(lfo_.controlPosition());
    if (index == static_cast<uint32_t>(kLfoPositionIndex))
        return fresh_ ? 0.0f : static_cast<float>(std::fabs(lfo_.readPosition()));
    if (index < static_cast<uint32_t>(kParameterCount))
        return parameters_[index];
    return 0.0f;
}

void ChorusFlangerTCSCF::setTempo(double beatsPerMinute)
{
    lfo_.setTempo(beatsPerMinute);
    updateSmoothing();
}

void ChorusFlangerTCSCF::setSongPosition(double quarterNotes, bool playing)
{
    lfo_.setSongPosition(quarterNotes, playing);
    updateSmoothing();
}

void ChorusFlangerTCSCF::settleWhileFresh()
{
    if (fresh_)
        ramp_.snapToTarget();
}

void ChorusFlangerTCSCF::applyMode()
{
    mode_ = requestedMode_;
    pendingMode_ = false;
    baseDelay_ = mode_ == 0 ? kModeZeroBaseDelay : kModeOtherBaseDelay;
    // The gate and input gain targets have no request of their own; the one in updateIntensity
    // covers them.
    ramp_.target[kGateLane] = 1.0f;
    ramp_.target[kInputGainLane] = mode_ == 2 ? 0.425f : 0.5f;
    updateIntensity();
    updateSmoothing();
    updateDepthScale();
    settleWhileFresh();
    // Running, the switch comes while the output is silent, but the line
    // still holds the old mode's echoes and the regeneration wrote the step
    // of the new delay into it: it would sound as a click once the output
    // is back. Start the new mode from an empty line.
    if (!fresh_)
        reset();
}

void ChorusFlangerTCSCF::updateIntensity()
{
    const float p = parameters_[2];
    float regeneration = 0.04f;
    float toneFeed = 1.0f;
    float directCut = 1.0f;
    if (mode_ == 0)
        toneFeed = 0.9f * p;
    else if (mode_ == 1)
        directCut = 1.85f * p;
    else
        regeneration = 0.64f * p;
    ramp_.target[kRegenerationLane] = regeneration;
    ramp_.target[kToneFeedLane] = toneFeed;
    ramp_.target[kDirectCutLane] = directCut;
    // Offsets the level added by regeneration: mode 2 at full intensity gives 1 / 1.64 = 0.61. It
    // also limits the loop, as 0.64 * 0.61 * 2.3 is about 0.90 before filtering; raising any of
    // these factors uses up that margin.
    ramp_.target[kOutputNormLane] = 1.0f / (regeneration * directCut + 1.0f);
    ramp_.request();
    settleWhileFresh();
}

void ChorusFlangerTCSCF::updateSmoothing()
{
    const double limit = mode_ == 0 ? kModeZeroSmoothingLimit : kModeOtherSmoothingLimit;
    // A NaN rate (tempo 0 over a synced note) smooths at the limit.
    const double rate = std::isfinite(lfo_.rate) && lfo_.rate >= 0.0 ? std::min(lfo_.rate, limit) : limit;
    lfoSmoothing_ = chorusOnePoleCoefficient(static_cast<double>(radPerSample_) * rate);
}

void ChorusFlangerTCSCF::updateDepthScale()
{
    depthScale_ = kModeDepthFactors[mode_] * depthSquared_;
}

void ChorusFlangerTCSCF::process(const float* const* inputs, float* const* outputs, uint32_t numFrames,
                                 const void*, int32_t)
{
    const int32_t length = static_cast<int32_t>(buffer_.size());
    if (length == 0) {
        // Not prepared: the input passes unchanged.
        for (uint32_t i = 0; i < numFrames; ++i) {
            outputs[0][i] = inputs[0][i];
            outputs[1][i] = inputs[1][i];
        }
        return;
    }
    float* line = buffer_.data();
    const float delayPart = baseDelay_ * parameters_[7] * 0.5f;
    for (uint32_t i = 0; i < numFrames; ++i) {
        ramp_.advance();
        const std::array<float, 8>& lane = ramp_.current;

        const float position = static_cast<float>(lfo_.advancePhase());
        // Flips on a sign change or a fall in position; a wrap from positive to negative meets
        // both conditions but flips once.
        if (position < previousPosition_ || (position < 0.0f) != (previousPosition_ < 0.0f))
            square_ = -square_;
        previousPosition_ = position;
        smooth1_ += ((square_ + 1.11f) * depthScale_ - smooth1_) * lfoSmoothing_;
        smooth2_ += (smooth1_ - smooth2_) * lfoSmoothing_;

        float sum = inputs[0][i] + inputs[1][i];
        // A sample that is not finite enters as silence.
        if (!std::isfinite(sum))
            sum = 0.0f;
        // The tiny offset keeps the recursive filters from decaying into slow denormal numbers on
        // silent input.
        const float x = sum * lane[kInputGainLane] * lane[kGateLane] + kDenormalGuard;
        float d = ((smooth2_ + 1.0f) * baseDelay_ + delayPart) * sampleRate_;
        // Written as a negation so that a NaN delay also becomes 1 instead of reaching the integer
        // conversion.
        if (!(d >= 1.0f))
            d = 1.0f;
        if (d > maxDelay_)
            d = maxDelay_;

        toneState_ = (x + tonePrevious_) * toneB_ + toneState_ * toneA_;
        tonePrevious_ = x;
        const float t = toneState_ * lane[kToneFeedLane];
        const float direct = x - t * lane[kDirectCutLane];

        // Ties to even, as the read was laid out; the taps span one before
        // and two after, so index - 1 can fall below 0 and index + 2 past the
        // end: both wrap by one length.
        const int32_t whole = static_cast<int32_t>(std::nearbyint(d - 0.5f));
        // Writing moves downwards through the line, so higher indexes hold older samples and the
        // delay is added.
        const int32_t at = writeIndex_ + whole;
        const auto tap = [line, length](int32_t index) {
            if (index < 0)
                index += length;
            else if (index >= length)
                index -= length;
            return line[index];
        };
        // Stays within 0..1 even on ties: a delay of 1 gives whole 0 and a fraction of 1, where
        // the cubic returns exactly x1, the sample written last.
        const float u = d - static_cast<float>(whole);
        const float xm1 = tap(at - 1);
        const float x0 = tap(at);
        const float x1 = tap(at + 1);
        const float x2 = tap(at + 2);
        const float v = x0 + u * (x1 - xm1 / 3.0f - x0 * 0.5f - x2 / 6.0f) + u * u * (xm1 * 0.5f - x0 + x1 * 0.5f) +
                        u * u * u * (3.0f * x0 - xm1 - 3.0f * x1 + x2) * 0.16666667f;

        const float wet = (v + direct) * lane[kOutputNormLane];
        // Each low-cut subtracts a running average that is updated after use, so both averages lag
        // by one sample.
        const float h = wet * lane[kRegenerationLane] - lowCut141_;
        const float z = h + t - lowCut472_;
        lowCut141_ += h * lowCut141Coefficient_;
        lowCut472_ += z * lowCut472Coefficient_;
        line[writeIndex_] = -2.3f * z;
        if (--writeIndex_ < 0)
            writeIndex_ += length;

        const float gate = lane[kGateLane];
        // x already carries the gate, so this term vanishes at both ends of the fade and fills in
        // between: at gate 0.5 it adds 0.75 * x.
        const float dry = (1.0f - gate * gate) * x;
        outputs[0][i] = wet * gate + dry;
        // The stereo lane runs from 0 to 2: 0 repeats the left output, 1 gives the direct path
        // alone, and 2 gives twice the direct path minus the wet signal.
        outputs[1][i] = ((direct - wet) * lane[kStereoLane] + wet) * gate + dry;
    }
    // Finite input and a state that ran away all the same: start from silence.
    if (!std::isfinite(lowCut141_ + lowCut472_ + toneState_ + smooth2_))
        reset();
}

} // namespace OV::DSP
