/*
 * Compresses up to 16 channels frame by frame in a feedback loop. setParameter turns the stored
 * controls into ready-made values in settings; process gathers a frame's samples and detection
 * signal, computeGains turns each channel's feedback into a new envelope and gain, and applyGains
 * scales the samples. computeGains has to come before applyGains in a frame, since it leaves the
 * gains and their minimum for it. A new sample rate rebuilds the coefficients from the stored
 * times, so setParameter need not be repeated.
 */
#include "dsp/G_BusComp.h"

#include "dsp/BusCompParameters.h"

#include <algorithm>
#include <cmath>

namespace OV::DSP::CSL {

namespace {

// ln 1.25: after the time a step has 80 % of its way still to go.
constexpr double kLn125 = 0.2231435513142097;
// 2^-24, the quietest level the detector tells apart.
constexpr double kLevelFloor = 5.9604644775390625e-08;
// Envelopes below 2^-60 give gain 1 exactly; they are taken as 0, so a
// release ends in 0 instead of decaying through the slow denormal range.
constexpr double kReleasedFloor = 8.673617379884035e-19;

double released(double envelope) { return envelope < kReleasedFloor ? 0.0 : envelope; }

bool isSwitchOn(double value) { return value > 0.5; }

} // namespace

int32_t G_BusComp::stepOf(double value)
{
    // The small lift keeps 5/6 in float, 0.8333333, on step 5.
    const double step = std::floor(value * kSteps + 1e-4);
    // Value 1 would give step 6, one past the tables, so it ends on step 5 as well.
    return static_cast<int32_t>(std::clamp(step, 0.0, static_cast<double>(kSteps - 1)));
}

// Works per sample: 10 ms at 44100 Hz is 441 samples, and the coefficient's 441st power is 0.8. A
// NaN time fails the test below and counts as instant.
double G_BusComp::timeCoefficient(double ms, double rate)
{
    if (!(ms > 0.0))
        return 0.0;
    return std::min(1.0, std::exp(-kLn125 / (ms * 0.001 * rate)));
}

double G_BusComp::logLevel(double x) { return x >= kLevelFloor ? std::log2(x) / 32.0 : -0.75; }

G_BusComp::G_BusComp()
{
    const auto& records = busCompParameters();
    std::copy(records.begin(), records.end(), parameters);
    // The attack time is still 0 here, so the slow rise is the extra 90 ms alone.
    settings.slowRiseCoef = timeCoefficient(kSlowRiseExtraMs, sampleRate);
    settings.slowFallCoef = timeCoefficient(kSlowFallMs, sampleRate);
    for (GRMeter& m : meters)
        m.setSampleRate(sampleRate);
}

bool G_BusComp::setSampleRate(float rate, int32_t)
{
    if (!std::isfinite(rate) || !(rate > 0.0f))
        return false;
    sampleRate = rate;
    updateTimes();
    for (GRMeter& m : meters)
        m.setSampleRate(sampleRate);
    return true;
}

void G_BusComp::updateTimes()
{
    settings.attackCoef = timeCoefficient(settings.attackMs, sampleRate);
    settings.slowRiseCoef = timeCoefficient(settings.attackMs + kSlowRiseExtraMs, sampleRate);
    settings.releaseCoef = timeCoefficient(settings.releaseMs, sampleRate);
    settings.slowFallCoef = timeCoefficient(kSlowFallMs, sampleRate);
}

void G_BusComp::updateThreshold()
{
    // The offset that goes with the ratio counts unless the ratio is 1.
    const double offset = settings.inverseRatio != 1.0 ? settings.ratioOffsetDb : 0.0;
    const double gain = std::pow(10.0, (settings.thresholdDb + offset) / 20.0);
    // Divided by 128 like the feedback it is compared with: 0 dB in total gives log2(1/128) / 32 =
    // -0.21875, the initial value in Settings.
    settings.thresholdLog = logLevel(gain / 128.0);
}

void G_BusComp::setParameter(uint32_t index, float value)
{
    if (!OV::FXPLUGIN::IsAcceptedParameter(index, kParameterCount, value))
        return;
    CurveParameter& p = parameters[index];
    p.value = std::clamp(static_cast<double>(value), 0.0, 1.0);
    switch (index) {
    case kThreshold:
        settings.thresholdDb = p.mappedValue() - 20.0;
        updateThreshold();
        break;
    case kMakeup: settings.makeupGain = std::pow(10.0, p.mappedValue() / 20.0); break;
    case kAttack:
        settings.attackMs = kAttackMs[stepOf(p.value)];
        updateTimes();
        break;
    case kRelease: {
        const int32_t step = stepOf(p.value);
        settings.releaseMs = kReleaseMs[step];
        // The last step is the automatic release, which still uses its 75 ms entry for
        // releaseCoef.
        settings.autoRelease = step == kSteps - 1;
        updateTimes();
        break;
    }
    case kRatio: {
        const int32_t step = stepOf(p.value);
        settings.ratioOffsetDb = kRatioOffsetDb[step];
        settings.inverseRatio = 1.0 / kRatios[step];
        // Negative for ratios above 1. As the loop measures the output, a reduction of 3 times the
        // output's excess gives ratio 4: input excess 4, output excess 1.
        settings.slopeTerm = 1.0 - kRatios[step];
        updateThreshold();
        break;
    }
    case kLink: linked = isSwitchOn(p.value); break;
    case kExternalKey: externalDetection = isSwitchOn(p.value); break;
    // Sets both shares at once, while the wet and dry controls set one each; the latest call wins.
    case kMix:
        settings.wet = p.value;
        settings.dry = 1.0 - p.value;
        break;
    case kWet: settings.wet = p.value; break;
    case kDry: settings.dry = p.value; break;
    default: break; // the meter's value is stored only
    }
}

float G_BusComp::getParameter(uint32_t index) const
{
    if (index >= static_cast<uint32_t>(kParameterCount))
        return 0.0f;
    if (index == kMeter)
        return static_cast<float>(meters[0].getCurrentValue());
    return static_cast<float>(parameters[index].rangeValue());
}

void G_BusComp::copyStateFrom(const IDSPCore4Tessaro& other)
{
    // The cast requires other to be a G_BusComp. Envelopes, channel counts and the meter link stay
    // this core's own.
    const auto& source = static_cast<const G_BusComp&>(other);
    std::copy(std::begin(source.parameters), std::end(source.parameters), parameters);
    settings = source.settings;
    linked = source.linked;
    externalDetection = source.externalDetection;
    // Coefficients follow this core's own rate.
    updateTimes();
}

bool G_BusComp::setNumInputs(int32_t count)
{
    if (count < 0 || count > kMaxChannels)
        return false;
    numInputs = count;
    return true;
}

bool G_BusComp::setNumOutputs(int32_t count)
{
    if (count < 0 || count > kMaxChannels)
        return false;
    numOutputs = count;
    return true;
}

void G_BusComp::computeGains(const double* detection, uint32_t count)
{
    const Settings& s = settings;
    // Starts above any gain, which is at most 1, so the first channel replaces it.
    minimumGain = 100.0;
    for (uint32_t j = 0; j < std::min<uint32_t>(count, kMaxChannels); ++j) {
        Envelope& env = envelopes[j];
        const double level = logLevel(std::min(std::fabs(env.feedback), 1.0));
        // With feedback 0.25 (level -0.0625), threshold -0.21875 and ratio 2, the target is
        // 0.15625, or 5 octaves; an envelope that reaches it gives gain 1/32.
        const double target = std::clamp(-(level - s.thresholdLog) * s.slopeTerm, 0.0, 1.0);
        double e = env.reduction;
        if (!s.autoRelease) {
            e = target + (e - target) * (e < target ? s.attackCoef : s.releaseCoef);
        } else {
            // Release towards the larger of the target and the slow envelope,
            // so a peak after long compression lets go slower.
            double& slow = env.slowEnvelope;
            slow = target + (slow - target) * (target > slow ? s.slowRiseCoef : s.slowFallCoef);
            if (e < target)
                e = target + (e - target) * s.attackCoef;
            else if (target > slow)
                e = target + (e - target) * s.releaseCoef;
            else
                e = slow + (e - slow) * s.releaseCoef;
        }
        env.reduction = released(e);
        env.slowEnvelope = released(env.slowEnvelope);
        const double gain = std::exp2(std::max(-32.0, std::min(0.0, -32.0 * env.reduction)));
        // Kept for the next frame's level. The division leaves room for gained signals up to 128
        // before the cap at 1 takes hold.
        env.feedback = gain * detection[j] / 128.0;
        channelGains[j] = gain;
        minimumGain = std::min(minimumGain, gain);
    }
}

void G_BusComp::applyGains(double* samples, uint32_t count)
{
    const Settings& s = settings;
    for (uint32_t j = 0; j < std::min<uint32_t>(count, kMaxChannels); ++j) {
        const double x = samples[j];
        const double gain = linked ? minimumGain : channelGains[j];
        // With the channels unlinked the meters can still all show the strongest reduction,
        // through meterLinked.
        meters[j].process(linked || meterLinked ? minimumGain : channelGains[j]);
        samples[j] = x * s.dry + x * gain * s.makeupGain * s.wet;
    }
}

void G_BusComp::process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void*, int32_t)
{
    // With 4 inputs and 2 outputs, inputs 0 and 1 are processed and 2 and 3 are the key; with 2 of
    // each, the key is the mean of the processed channels themselves.
    const auto channels = static_cast<uint32_t>(std::clamp(std::min(numInputs, numOutputs), 0, kMaxChannels));
    if (channels == 0)
        return;
    // The key is the last two inputs; with fewer there is none and every
    // channel hears itself.
    const bool keyed = externalDetection && numInputs >= 2;
    const float* keyA = keyed ? inputs[numInputs - 2] : nullptr;
    const float* keyB = keyed ? inputs[numInputs - 1] : nullptr;
    double detection[kMaxChannels];
    double samples[kMaxChannels];
    for (uint32_t f = 0; f < numFrames; ++f) {
        const double key = keyed ? 0.5 * (static_cast<double>(keyA[f]) + keyB[f]) : 0.0;
        // The frame's inputs are all read before an output is written, so a channel may be
        // processed in place.
        for (uint32_t j = 0; j < channels; ++j) {
            samples[j] = inputs[j][f];
            const double heard = keyed ? key : samples[j];
            detection[j] = std::isfinite(heard) ? heard : 0.0;
        }
        computeGains(detection, channels);
        applyGains(samples, channels);
        for (uint32_t j = 0; j < channels; ++j)
            outputs[j][f] = static_cast<float>(samples[j]);
    }
}

} // namespace OV::DSP::CSL
