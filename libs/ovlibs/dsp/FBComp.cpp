/*
 * Turns normalised settings into the target lanes of one ramp, then compresses audio with the
 * smoothed values. For each frame, process advances the ramp, feeds the input level to the active
 * detectors, and applies their gain ahead of a low-pass, a high-pass, make-up gain and the dry/wet
 * mix. Gain, time and ratio settings reach a suspended core at once and a running one through the
 * ramp. init has to come before setSampleRate, because it replaces the ramp whose length
 * setSampleRate works out.
 */
#include "dsp/FBComp.h"

#include "dsp/Exp2Table.h"

#include <algorithm>
#include <cmath>

namespace OV::DSP {

namespace {

// e^x from the shared table: 86.5617 entries per unit of x.
float fbExp(float x) { return Exp2Table::lookup(x * 86.5617f + 1200.0f); }

// The fraction a one-pole follower moves per step for a time constant of
// `steps` steps: 1 - e^(-1/steps).
float fbFollowFraction(double steps) { return static_cast<float>(-std::expm1(-1.0 / steps)); }

// Flushing lets the filter states reach exactly zero, which is what process tests to end the
// ringing.
float fbAudible(float x) { return std::fabs(x) < 1e-30f ? 0.0f : x; }

// A gain of 0 gives minus infinity and NaN stays NaN; getParameter handles both.
float fbDecibels(float gain) { return 20.0f * std::log10(gain); }

// The detector's range ends at full scale under the highest input gain
// (+40 dB): a louder sample asks for no more reduction than that, where one
// absurd sample put the envelope and the slow level so high that they took
// seconds to come down and held the output silent meanwhile.
constexpr float kFbLoudestLevel = 100.0f;

} // namespace

FBComp::FBComp()
{
    for (Detector& d : detectors_)
        d = Detector{};
}

bool FBComp::init()
{
    ramp_ = CoefficientRamp<12>{};
    // The defaults come to +7 dB input, +2 dB make-up, 20 ms attack, 200 ms release, ratio 4 and
    // fully wet. The three switches keep their settings.
    values_[0] = 0.34f;
    values_[1] = 0.84f;
    values_[2] = 0.39875662f;
    values_[3] = 0.13043478f;
    values_[4] = 0.15789473f;
    values_[5] = 1.0f;
    oversampling_ = highRate_ ? 4 : 2;
    oversamplingReciprocal_ = 1.0f / static_cast<float>(oversampling_);
    for (int32_t i = 0; i < 6; ++i)
        applyParameter(i, values_[i]);
    // Has to precede reset, which takes the detectors' resting level from the current lanes, not
    // from the targets.
    ramp_.current = ramp_.target;
    reset();
    return true;
}

bool FBComp::setSampleRate(float sampleRate, int32_t blockSize)
{
    if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate) || blockSize < 1)
        return false;
    sampleRate_ = sampleRate;
    samplePeriod_ = 1.0f / sampleRate;
    // 20 ms in blocks, rounded and at least 1: 48000 Hz with blocks of 64 gives 15 ticks and a
    // step factor of 1/960.
    const float ticks = std::trunc(sampleRate * 0.02f / static_cast<float>(blockSize) + 0.5f);
    ramp_.rampTicks = ticks >= 1.0f ? static_cast<int32_t>(std::min(ticks, 1.0e6f)) : 1;
    ramp_.stepFactor = 1.0f / static_cast<float>(blockSize * ramp_.rampTicks);
    applyTimes();
    // The output low-pass sits near 17 kHz at 44.1 kHz: k / 20000 = 125664 / rate.
    const double k = std::tan(std::atan(10000.0 / sampleRate)) * 251327.4;
    // The pair has unity gain at DC: at 44.1 kHz B is 0.740 and A is 0.480, and 2B / (1 + A) = 1.
    lowPassB_ = static_cast<float>(k / (k + 20000.0));
    lowPassA_ = static_cast<float>((k - 20000.0) / (k + 20000.0));
    const double h = std::tan(3.141592653589793 * 10.0 / sampleRate);
    highPassB_ = static_cast<float>(1.0 / (1.0 + h));
    highPassA_ = static_cast<float>((h - 1.0) / (1.0 + h));
    for (OutputFilter& f : filters_)
        f = OutputFilter{};
    // Only the high-pass memory is cleared here, so a detector that has run keeps its envelope and
    // gain.
    for (Detector& d : detectors_) {
        d.lastInput = 0.0f;
        d.lastOutput = 0.0f;
    }
    settleIfFresh();
    return true;
}

void FBComp::resume()
{
    ramp_.snapToTarget();
    ramp_.increment.fill(0.0f);
    suspended = false;
}

int32_t FBComp::requestStop()
{
    suspend();
    // Keeps isRunning true until process finds the filters at zero. The frame count returned is
    // 52800 at 48 kHz.
    ringing_ = true;
    // The 10 Hz high-pass falls below -600 dB within about 1.1 s.
    return static_cast<int32_t>(sampleRate_ * 1.1f);
}

void FBComp::reset()
{
    ringing_ = false;
    for (OutputFilter& f : filters_)
        f = OutputFilter{};
    restDetectors();
}

void FBComp::restDetectors()
{
    // The levels start at the floor lane, not at zero, which is where a long release would bring
    // them.
    const double floor = ramp_.current[kReleaseFloor];
    for (Detector& d : detectors_) {
        d.envelope = floor;
        d.slow = floor;
        d.mean = floor;
        d.gain = 1.0;
        d.previousGain = 1.0;
        d.frameGain = 1.0f;
        d.lastInput = 0.0f;
        d.lastOutput = 0.0f;
    }
    meterGain_ = 1.0f;
    resting_ = true;
}

bool FBComp::setNumInputs(int32_t count)
{
    if (count < 0 || count > kMaxChannels)
        return false;
    numInputs = count;
    return true;
}

bool FBComp::setNumOutputs(int32_t count)
{
    if (count < 0 || count > kMaxChannels)
        return false;
    numOutputs = count;
    return true;
}

void FBComp::setParameter(uint32_t index, float value)
{
    if (!OV::FXPLUGIN::IsAcceptedParameter(index, kSettableParameters, value))
        return;
    value = std::clamp(value, 0.0f, 1.0f);
    const auto i = static_cast<int32_t>(index);
    if (i < 6) {
        values_[i] = value;
        applyParameter(i, value);
        settleIfFresh();
        return;
    }
    const bool on = value > 0.5f;
    if (i == 6) {
        if (on != highRate_) {
            highRate_ = on;
            oversampling_ = on ? 4 : 2;
            oversamplingReciprocal_ = 1.0f / static_cast<float>(oversampling_);
            applyTimes();
            settleIfFresh();
        }
    } else if (i == 7) {
        sideChain_ = on;
    } else if (link_ && !on) {
        link_ = false;
        // Every channel goes on from where the linked detector was.
        for (int32_t c = 1; c < kMaxChannels; ++c)
            detectors_[c] = detectors_[0];
    } else {
        link_ = on;
    }
}

float FBComp::getParameter(uint32_t index) const
{
    if (index < 6)
        return values_[index];
    switch (index) {
    case 6: return highRate_ ? 1.0f : 0.0f;
    case 7: return sideChain_ ? 1.0f : 0.0f;
    case 8: return link_ ? 1.0f : 0.0f;
    case kGainReduction: {
        // A meter gain of 0.316 is -10 dB and reads as 0.5.
        const float d = fbDecibels(meterGain_);
        // A NaN or zero gain reads as full reduction.
        return d > -20.0f ? std::fabs(d) * 0.05f : 1.0f;
    }
    default: return -1.0f;
    }
}

void FBComp::copyStateFrom(const IDSPCore4Tessaro& other)
{
    // The cast is unchecked, so `other` has to be an FBComp. Detector and filter states and the
    // channel counts stay this core's own.
    const auto& source = static_cast<const FBComp&>(other);
    std::copy(std::begin(source.values_), std::end(source.values_), std::begin(values_));
    ramp_.target = source.ramp_.target;
    highRate_ = source.highRate_;
    sideChain_ = source.sideChain_;
    link_ = source.link_;
    oversampling_ = source.oversampling_;
    oversamplingReciprocal_ = source.oversamplingReciprocal_;
    slowCoefficient_ = source.slowCoefficient_;
    // The times depend on this core's rate, not the source's.
    applyTimes();    settleIfFresh();
}

void FBComp::applyParameter(int32_t index, float x)
{
    // Cases 2 to 4 read values_ instead of x, so the caller has to store the value first. Input
    // gain is 0 dB at x = 0.2, make-up gain at x = 0.8.
    switch (index) {
    case 0: ramp_.target[kInputGain] = std::pow(10.0f, 2.5f * x - 0.5f); break;
    case 1: ramp_.target[kMakeupGain] = std::pow(10.0f, 2.5f * x - 2.0f); break;
    case 2:
    case 3: applyTimes(); break;
    case 4: applyRatio(); break;
    default: ramp_.target[kMix] = x; break;
    }
}

void FBComp::applyTimes()
{
    // Detector steps per second: 192000 at 48 kHz and fourfold rate, where a 20 ms attack spans
    // 3840 steps and moves about 0.00026 per step. Unlike the two lanes, slowCoefficient_ changes
    // without a ramp.
    const double steps = static_cast<double>(sampleRate_) * oversampling_;
    const double attack = 0.0498966 * values_[2] + 0.0001034;
    const double release = 1.15 * values_[3] + 0.05;
    ramp_.target[kAttack] = fbFollowFraction(attack * steps);
    ramp_.target[kRelease] = fbFollowFraction(release * steps);
    // 2^(-178.84648 / (60 x steps)) left per step: about half a second.
    slowCoefficient_ = 1.0f - std::exp2(-178.84648f / (60.0f * static_cast<float>(steps)));
}

void FBComp::applyRatio()
{
    // Ratio 1 makes `over` 0 and k exactly 1, the value process checks for. At ratio 4, k is about
    // 8.20, the threshold 0.256, the knee ends at 0.413 and the floor is 0.302.
    const float r = 19.0f * values_[4] + 1.0f;
    const float over = r - 1.0f;
    const float k = over * over * over * over * 6.456394e-5f + over * 2.3974712f + 1.0f;
    const float v = std::pow(std::max(r, 2.0f), 0.2f) * 0.7039429f - 0.67250735f;
    const float p = 3.6018054f / r + 0.8402841f - 1.4405524f / (std::sqrt(r) * r) + 0.05f;
    const float logP = std::log(p);
    // P^((1 - k) / 4): the knee's gain where the straight part begins, so the
    // curve and its slope are continuous there.
    const float kneeGain = Exp2Table::lookup((1.0f - k) * logP * 21.640425f + 1200.0f);
    const float curvature = (1.0f - k) / (logP * logP * logP) * 0.25f;
    // The floor is the level at which the knee has taken off 0.1 dB, a log gain of -0.0115.
    // Capping the curvature at -0.1 avoids a division by zero at ratio 1.
    const float floor =
        Exp2Table::lookup(std::pow(-0.011512925f / std::min(curvature, -0.1f), 0.25f) * 86.5617f + 1200.0f) * v;
    ramp_.target[kRatioExponent] = k;
    ramp_.target[kThreshold] = v;
    ramp_.target[kKneeFactor] = p;
    ramp_.target[kKneeGain] = kneeGain;
    ramp_.target[kKneeCurvature] = curvature;
    ramp_.target[kReleaseFloor] = floor;
}

void FBComp::settleIfFresh()
{
    ramp_.request();
    if (!suspended)
        return;
    ramp_.current = ramp_.target;
    // Cleared before its parameters came, a core that has not run since
    // rests at the floor of the ratio it now has.
    if (resting_)
        restDetectors();
}

// Two outputs need four inputs and one needs three; with fewer, the switch has no effect and the
// inputs all count as main ones.
bool FBComp::keyed() const { return sideChain_ && numInputs >= 3 && numInputs >= numOutputs + 2; }

float FBComp::gainComputer(double mean, const float* lanes) const
{
    const double v = lanes[kThreshold];
    const double knee = v * lanes[kKneeFactor];
    // Above the knee the gain falls as (mean / knee)^(1 - k); between threshold and knee its
    // logarithm follows the fourth power of the log distance. At ratio 4 a mean of 0.826, twice
    // the knee, gives 0.424 x 2^-7.2, about 0.0029. A NaN mean fails both tests and gives 1.
    if (mean > knee) {
        const auto x = static_cast<float>((1.0 - lanes[kRatioExponent]) * std::log(mean / knee));
        return lanes[kKneeGain] * fbExp(x);
    }
    if (mean > v) {
        const double l = std::log(mean / v);
        return fbExp(static_cast<float>(lanes[kKneeCurvature] * l * l * l * l));
    }
    return 1.0f;
}

void FBComp::runDetector(Detector& d, float level, const float* lanes)
{
    // An infinite level becomes 100, while NaN passes through and is left to recoverFromNonFinite.
    level = std::min(level, kFbLoudestLevel);
    const float filtered = highPassB_ * level - highPassB_ * d.lastInput - highPassA_ * d.lastOutput;
    // The tiny offset keeps decaying states out of the denormal range, where arithmetic can be
    // slow.
    d.lastInput = level + kOffset;
    d.lastOutput = filtered + kOffset;
    const double attack = lanes[kAttack];
    const double release = lanes[kRelease];
    const double slow = slowCoefficient_;
    const double floor = lanes[kReleaseFloor];
    double g = d.gain;
    // The level is held for the whole frame while g changes from step to step, which closes the
    // feedback loop.
    for (int32_t s = 0; s < oversampling_; ++s) {
        const double heard = filtered * g;
        if (heard >= d.envelope)
            d.envelope += (heard - d.envelope) * attack;
        // Both followers are drawn towards the mean of the previous step, so the mean is updated
        // after them. Release pulls towards the floor, not towards silence.
        d.slow += (d.mean - d.slow) * slow + kOffset;
        d.envelope += (floor - d.envelope) * release + (d.mean - d.envelope) * slow + kOffset;
        d.mean = (d.envelope + d.slow) * 0.5 + kOffset;
        g = gainComputer(d.mean, lanes) + kOffset;
    }
    // Averages the gains at the end of this frame and the last: 1.0 then 0.9 gives 0.95.
    d.frameGain = static_cast<float>(0.5 * (g + d.previousGain));
    d.previousGain = g;
    d.gain = g;
}

void FBComp::process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void*, int32_t)
{
    const bool key = keyed();
    // The two key inputs drive the detector and are not passed to the outputs.
    const int32_t mainInputs = key ? numInputs - 2 : numInputs;
    const int32_t channels = std::clamp(std::min(mainInputs, numOutputs), 0, kMaxChannels);
    const int32_t detectors = key || link_ ? 1 : channels;
    resting_ = resting_ && numFrames == 0;
    for (uint32_t n = 0; n < numFrames; ++n) {
        ramp_.advance();
        const float* lanes = ramp_.current.data();
        const float inputGain = lanes[kInputGain];
        if (key) {
            const float a = std::fabs(inputs[numInputs - 2][n] * inputGain + kOffset);
            const float b = std::fabs(inputs[numInputs - 1][n] * inputGain + kOffset);
            runDetector(detectors_[0], std::max(a, b), lanes);
        } else if (link_) {
            float loudest = 0.0f;
            for (int32_t c = 0; c < channels; ++c)
                loudest = std::max(loudest, std::fabs(inputs[c][n] * inputGain + kOffset));
            runDetector(detectors_[0], loudest, lanes);
        } else {
            for (int32_t c = 0; c < detectors; ++c)
                runDetector(detectors_[c], std::fabs(inputs[c][n] * inputGain + kOffset), lanes);
        }
        // At ratio 1 this replaces the gain just computed with 1 before the channels use it.
        if (lanes[kRatioExponent] == 1.0f)
            restDetectors();
        const float mix = lanes[kMix];
        for (int32_t c = 0; c < channels; ++c) {
            // The detectors have read this frame's inputs by now, and each channel reads its
            // sample before writing, so a channel may use one buffer for input and output.
            const float in = inputs[c][n];
            const float gain = detectors_[detectors == 1 ? 0 : c].frameGain;
            OutputFilter& f = filters_[c];
            // The output path takes no offset, so silence in is silence out;
            // states that fall below -600 dB end at zero instead of in denormals.
            const float y = in * inputGain * gain;
            const float low = lowPassB_ * (y + f.lowPassInput) - lowPassA_ * f.lowPassOutput;
            f.lowPassInput = y;
            f.lowPassOutput = fbAudible(low);
            const float high = highPassB_ * (low - f.highPassInput) - highPassA_ * f.highPassOutput;
            f.highPassInput = f.lowPassOutput;
            f.highPassOutput = fbAudible(high);
            // The dry part bypasses the input gain and both filters.
            outputs[c][n] = mix * (high * lanes[kMakeupGain]) + (1.0f - mix) * in;
        }
        meterGain_ = detectors_[0].frameGain;
    }
    if (ringing_) {
        bool silent = true;
        for (int32_t c = 0; c < channels; ++c)
            silent = silent && filters_[c].lowPassOutput == 0.0f && filters_[c].highPassOutput == 0.0f;
        ringing_ = !silent;
    }
    recoverFromNonFinite();
}

void FBComp::recoverFromNonFinite()
{
    // Checked once per call, so samples already written stay as they are and the next call starts
    // from rest.
    bool finite = std::isfinite(meterGain_);
    for (const Detector& d : detectors_)
        finite = finite && std::isfinite(d.envelope) && std::isfinite(d.slow) && std::isfinite(d.lastOutput);
    for (const OutputFilter& f : filters_)
        finite = finite && std::isfinite(f.lowPassOutput) && std::isfinite(f.highPassOutput);
    if (!finite)
        reset();
}

} // namespace OV::DSP
