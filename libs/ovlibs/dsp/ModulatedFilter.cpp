/*
 * Renders a stereo filter whose cutoff follows one triangle LFO per channel. process recomputes
 * both filters' g for each sample from the cutoff note, depth and LFO position, so setParameter
 * only has to leave the note, range and damping ready. All six responses are read from the same
 * filter state, which lets a type change crossfade without a second pair of filters.
 * updateParameters steps that fade once per block, promotes the incoming type when it finishes and
 * then starts a queued one.
 */
#include "dsp/ModulatedFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace OV::DSP {

namespace {

constexpr float kLowestNote = 15.0f;
constexpr float kNoteSpan = 120.0f;
constexpr float kHighestNote = kLowestNote + kNoteSpan;
// Keeps the damping k at 0.01 or more, since k = 2 - 2 x 0.995 at full resonance.
constexpr float kMaxResonance = 0.995f;

// The output of one response from the filter's last tick.
float sweepResponse(int32_t type, float x, const StateVariableFilter& filter)
{
    // Low, scaled band and high add up to x, so the other responses are sums of these: low minus
    // high is low - (x - band - low) = 2 low - x + band.
    const float band = filter.k * filter.band;
    switch (type) {
    case 0:
        return filter.low;
    case 1:
        return x - band - filter.low;
    case 2:
        return band;
    case 3:
        return 2.0f * filter.low - x + band;
    case 4:
        return x - band;
    case 5:
        return x - 2.0f * filter.low - band;
    default:
        return 0.0f;
    }
}

// The read position as a triangle: 1 at phase 0, -1 at the ends.
float sweepTriangle(double position)
{
    return 2.0f * -std::fabs(static_cast<float>(position)) + 1.0f;
}

} // namespace

ModulatedFilter::ModulatedFilter()
{
    leftLfo_.useModulationCoreRanges();
    rightLfo_.useModulationCoreRanges();
}

bool ModulatedFilter::init()
{
    leftLfo_.followSmoothly = rightLfo_.followSmoothly = true;
    // The ramp length and step belong to the sample rate, so they survive the clearing of the fade
    // and init may follow setSampleRate.
    const int32_t rampTicks = fade_.rampTicks;
    const float stepFactor = fade_.stepFactor;
    fade_ = CoefficientRamp<4>{};
    fade_.rampTicks = rampTicks;
    fade_.stepFactor = stepFactor;
    return true;
}

bool ModulatedFilter::setSampleRate(float sampleRate, int32_t blockSize)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate) || blockSize < 1)
        return false;
    sampleRate_ = sampleRate;
    for (LFOHelper* lfo : {&leftLfo_, &rightLfo_})
        if (lfo->sampleRate != static_cast<double>(sampleRate))
            lfo->setSampleRate(sampleRate);
    // The fade length in blocks, rounded to nearest: 44100 Hz with blocks of 64 gives 27.56 + 0.5,
    // so 28 ticks and a step factor of 1/1792 per sample. Very long blocks still get one tick, and
    // the cap keeps the integer cast in range.
    const float blocks = sampleRate * 0.04f / static_cast<float>(blockSize) + 0.5f;
    fade_.rampTicks = blocks >= 1.0f ? static_cast<int32_t>(std::min(blocks, 1.0e6f)) : 1;
    fade_.stepFactor = 1.0f / (static_cast<float>(blockSize) * static_cast<float>(fade_.rampTicks));
    return true;
}

void ModulatedFilter::reset()
{
    leftFilter_.ic1 = leftFilter_.ic2 = 0.0f;
    rightFilter_.ic1 = rightFilter_.ic2 = 0.0f;
}

void ModulatedFilter::updateParameters()
{
    fade_.tick();
    if (fade_.state != CoefficientRamp<4>::Finished)
        return;
    // The finished fade's type must take over before the queue is read, because the queued type
    // overwrites nextType_.
    type_ = nextType_;
    fade_.current[0] = fade_.target[0] = 1.0f;
    fade_.increment[0] = 0.0f;
    if (typeQueued_.exchange(false, std::memory_order_acq_rel)) {
        nextType_ = queuedType_.load(std::memory_order_acquire);
        fade_.target[0] = 0.0f;
        fade_.request();
    }
}

void ModulatedFilter::setParameter(uint32_t index, float value)
{
    if (!OV::FXPLUGIN::IsAcceptedParameter(index, kParameterCount, value))
        return;
    const float x = std::clamp(value, 0.0f, 1.0f);
    parameters_[index] = x;
    switch (index) {
    case 0:
        cutoffNote_ = kLowestNote + kNoteSpan * x;
        // The distance to the nearer end keeps a full-depth sweep within notes 15 to 135: x = 0.25
        // gives note 45 and range 30, hence 15 to 75. At either end the range is 0 and nothing
        // sweeps.
        sweepRange_ = std::min(cutoffNote_ - kLowestNote, kHighestNote - cutoffNote_);
        designBoth(static_cast<float>(440.0 * std::exp2((cutoffNote_ - 69.0f) / 12.0f)));
        break;
    case 1: {
        const float k = 2.0f - 2.0f * std::min(x, kMaxResonance);
        leftFilter_.setGainAndDamping(leftFilter_.g, k);
        rightFilter_.setGainAndDamping(rightFilter_.g, k);
        break;
    }
    case 2: {
        // x = 0.5 gives type 3; x = 1 would give 6 and is held to 5.
        const int32_t type = std::min(static_cast<int32_t>(std::floor(6.0f * x)), kTypeCount - 1);
        // nextType_ is already audible during a fade, so replacing it here would make the output
        // jump.
        if (fade_.ramping) {
            // The value first, then the flag that makes it visible.
            queuedType_.store(type, std::memory_order_release);
            typeQueued_.exchange(true, std::memory_order_acq_rel);
        } else {
            nextType_ = type;
            fade_.target[0] = 0.0f;
            fade_.request();
        }
        break;
    }
    case 3:
        leftLfo_.setRateNormalised(x);
        rightLfo_.setRateNormalised(x);
        break;
    case 5:
        synced_ = x > 0.5f;
        leftLfo_.setSyncMode(synced_);
        rightLfo_.setSyncMode(synced_);
        break;
    case 6: {
        // For x in 0..1 the offset comes out equal to x: 0.5 gives c = 1.5 and offset 0.5, a
        // quarter cycle, as the phase spans -1 to 1.
        const float c = 2.0f * std::clamp((x + 1.0f) * 0.5f, -1.0f, 1.0f);
        rightLfo_.phaseOffset = c >= 0.5f ? c - 1.0f : c + 1.0f;
        break;
    }
    default:
        break;
    }
}

float ModulatedFilter::getParameter(uint32_t index) const
{
    if (index == 3)
        return static_cast<float>(leftLfo_.controlPosition());
    if (index < static_cast<uint32_t>(kParameterCount))
        return parameters_[index];
    if (index == static_cast<uint32_t>(kLfoDisplayIndex))
        return fresh_ ? 0.0f : (lfoValue_ + 1.0f) * 0.5f;
    return 0.0f;
}

void ModulatedFilter::setTempo(double beatsPerMinute)
{
    leftLfo_.setTempo(beatsPerMinute);
    rightLfo_.setTempo(beatsPerMinute);
}

void ModulatedFilter::setSongPosition(double quarterNotes, bool playing)
{
    leftLfo_.setSongPosition(quarterNotes, playing);
    rightLfo_.setSongPosition(quarterNotes, playing);
}

void ModulatedFilter::designBoth(float frequency)
{
    const float w = std::numbers::pi_v<float> * frequency / sampleRate_;
    // The first three terms of tan(w). Having no pole, the polynomial stays finite as the
    // frequency nears half the rate.
    const float g = w + w * w * w * 0.33333334f + w * w * w * w * w * 0.13333334f;
    leftFilter_.setGainAndDamping(g, leftFilter_.k);
    rightFilter_.setGainAndDamping(g, rightFilter_.k);
}

// The tangent series of the swept frequency's pi f / rate.
float ModulatedFilter::sweptGain(float triangle, double sweep) const
{
    // Sweep is in notes: cutoff 45, sweep 15 and triangle -1 give note 30, which is -39 relative
    // to A 440.
    const double note = static_cast<double>(std::clamp(triangle, -1.0f, 1.0f)) * sweep + cutoffNote_ - 69.0;
    const float frequency = static_cast<float>(440.0 * std::pow(2.0, note * 0.083333336));
    const float w = std::numbers::pi_v<float> * frequency / sampleRate_;
    const float w2 = w * w;
    return w + w * w2 * 0.33333334f + w * w2 * w2 * 0.13333334f;
}

void ModulatedFilter::process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void*,
                              int32_t)
{
    // Depth is read once, so it holds for the whole call.
    const double sweep = static_cast<double>(sweepRange_ * parameters_[4]);
    for (uint32_t i = 0; i < numFrames; ++i) {
        fade_.advance();
        const float left = sweepTriangle(leftLfo_.advancePhase());
        const float right = sweepTriangle(rightLfo_.advancePhase());
        lfoValue_ = left;
        leftFilter_.setGainAndDamping(sweptGain(left, sweep), leftFilter_.k);
        rightFilter_.setGainAndDamping(sweptGain(right, sweep), rightFilter_.k);

        StateVariableFilter* filters[2] = {&leftFilter_, &rightFilter_};
        for (int32_t ch = 0; ch < 2; ++ch) {
            float x = inputs[ch][i];
            // A sample that is not finite enters as silence.
            if (!std::isfinite(x))
                x = 0.0f;
            StateVariableFilter& filter = *filters[ch];
            // One tick per sample serves both responses below; a second tick for nextType_ would
            // advance the integrators twice.
            filter.process(x);
            float y = sweepResponse(type_, x, filter);
            if (fade_.ramping) {
                const float gain = fade_.current[0];
                // A gain of 0.75 mixes three quarters of the old response with one quarter of the
                // new.
                y = gain * y + (1.0f - gain) * sweepResponse(nextType_, x, filter);
            }
            outputs[ch][i] = y;
        }
    }
    // One bad integrator makes the sum non-finite. Without the reset it would feed back into every
    // later sample.
    if (!std::isfinite(leftFilter_.ic1 + leftFilter_.ic2 + rightFilter_.ic1 + rightFilter_.ic2))
        reset();
}

} // namespace OV::DSP
