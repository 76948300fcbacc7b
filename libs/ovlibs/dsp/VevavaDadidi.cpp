/*
 * Sweeps a cascade of first-order all-passes with an LFO and fades the result against the
 * untouched input. In process, each frame filters the two inputs and the two previous chain
 * outputs, mixes them into one chain input per channel, solves the feedback loop and keeps the
 * chain output for the next frame. Most controls write targets into one shared ramp, which
 * updateParameters ticks and process advances. Section and feedback changes wait in pending fields
 * until the wet fade has finished. The ramp timing is computed from the block size given to
 * setSampleRate.
 */
#include "dsp/VevavaDadidi.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace OV::DSP {

namespace {

constexpr double kPi = std::numbers::pi;
// Sweep ranges of the two color settings, Hz.
constexpr float kColorSweepMin = 93.0f;
constexpr float kColorSweepMax = 2960.0f;
constexpr float kPlainSweepMin = 307.0f;
constexpr float kPlainSweepMax = 8500.0f;
constexpr float kSweepScaleAtInit = 0.2f;
// Added at each all-pass state update, so that in silence the states settle near a tiny constant
// instead of decaying into slow denormal numbers.
constexpr double kSectionStateOffset = 1e-18;
// In radians, as pi * frequency / rate. At 1.5 the tangent series in process gives about 3.64,
// which holds the all-pass stage gain at or above about -0.57.
constexpr float kMaxWarpedFrequency = 1.5f;

// The fitted sweep curve: S shapes the LFO, E maps the shaped value to a
// frequency factor (E^4 about 2^(5x)).
float phaserShapeCurve(float t)
{
    return ((0.10970449f * t + 0.026417580f) * t - 0.29626503f) * t + 1.6612606f;
}

float phaserFrequencyCurve(float x)
{
    // The cubic term is zero, so this is a quadratic. For x = 0.2 it gives 1.2025, whose fourth
    // power is 2.09, against 2^(5 * 0.2) = 2.
    return ((0.0f * x + 0.37984830f) * x + 0.87680846f) * x + 1.0119737f;
}

// Inputs that are not finite enter as silence, so one bad block leaves no
// NaN behind in the filter and section states.
float phaserFiniteOrZero(float x)
{
    return std::isfinite(x) ? x : 0.0f;
}

// Exponential, so equal parameter steps are equal frequency ratios: 0 gives 0.2, 0.5 gives 1 and 1
// gives 5.
float phaserSweepScale(float x)
{
    return std::pow(5.0f, 2.0f * x - 1.0f);
}

} // namespace

VevavaDadidi::VevavaDadidi()
{
    lfo_.useModulationCoreRanges();
}

bool VevavaDadidi::init()
{
    // These two values come from setSampleRate. Carrying them across the ramp's replacement keeps
    // the glide time when init runs after it.
    const int32_t rampTicks = ramp_.rampTicks;
    const float stepFactor = ramp_.stepFactor;
    ramp_ = CoefficientRamp<4>{};
    ramp_.rampTicks = rampTicks;
    ramp_.stepFactor = stepFactor;
    lfo_.followSmoothly = true;
    sweepMinScale_ = sweepMaxScale_ = kSweepScaleAtInit;
    sweepMin_ = kColorSweepMin;
    sweepMax_ = kColorSweepMax;
    updateSweep();
    settleWhileFresh();
    return true;
}

bool VevavaDadidi::setSampleRate(float sampleRate, int32_t blockSize)
{
    if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate) || blockSize < 1)
        return false;
    sampleRate_ = sampleRate;
    // The glide length in blocks, rounded and at least 1: at 44100 Hz with blocks of 512 it is
    // 1323 / 512 + 0.5 = 3.08, so 3 ticks and a step of 1/1536 per frame.
    const float blocks = sampleRate * 0.03f / static_cast<float>(blockSize) + 0.5f;
    ramp_.rampTicks = blocks >= 1.0f ? static_cast<int32_t>(std::min(blocks, 1.0e6f)) : 1;
    ramp_.stepFactor = 1.0f / (static_cast<float>(blockSize) * static_cast<float>(ramp_.rampTicks));
    if (lfo_.sampleRate != static_cast<double>(sampleRate))
        lfo_.setSampleRate(sampleRate);
    // Turns Hz into the argument of the tangent that sets the all-pass coefficient.
    frequencyScale_ = static_cast<float>(kPi / static_cast<double>(sampleRate));
    designFilters();
    return true;
}

void VevavaDadidi::resume()
{
    sections_ = requestedSections_;
    pendingChange_ = false;
    // Must precede the snap: an interrupted fade has left the wet target at 0, and applyFeedback
    // puts the mix level back.
    applyFeedback();
    ramp_.snapToTarget();
    fresh_ = false;
}

// Clears the audio memories and leaves the parameters, the ramp and the LFO as they are.
void VevavaDadidi::reset()
{
    s1_.fill(0.0f);
    s2_.fill(0.0f);
    chainOutput_.fill(0.0f);
    curve_.fill(0.0f);
    for (auto& stage : stageStates_)
        stage.fill(0.0);
}

void VevavaDadidi::updateParameters()
{
    ramp_.tick();
    // A new section count or feedback changes the chain's gain in one step, so the switch waits
    // until the wet level has faded out. applyFeedback then sets the wet target again, which
    // starts the fade back in.
    if (pendingChange_ && (ramp_.state == CoefficientRamp<4>::Finished || fresh_)) {
        sections_ = requestedSections_;
        pendingChange_ = false;
        applyFeedback();
        settleWhileFresh();
    }
}

void VevavaDadidi::setParameter(uint32_t index, float value)
{
    if (!OV::FXPLUGIN::IsAcceptedParameter(index, kParameterCount, value))
        return;
    const float x = std::clamp(value, 0.0f, 1.0f);
    parameters_[index] = x;
    switch (index) {
    case 0: {
        const bool color = x > 0.5f;
        // Stored as exactly 0 or 1 because updateFeedback multiplies by it: with color off the
        // feedback is 0 whatever the amount.
        parameters_[0] = color ? 1.0f : 0.0f;
        sweepMin_ = color ? kColorSweepMin : kPlainSweepMin;
        sweepMax_ = color ? kColorSweepMax : kPlainSweepMax;
        updateFeedback();
        updateSweep();
        break;
    }
    case 1:
        lfo_.setSyncMode(x > 0.5f);
        break;
    case 2:
        feedbackSign_ = x > 0.5f ? -1.0f : 1.0f;
        updateFeedback();
        break;
    case 3:
        updateFeedback();
        break;
    case 4:
        lfo_.setRateNormalised(x);
        break;
    case 5:
        sweepMinScale_ = phaserSweepScale(x);
        updateSweep();
        break;
    case 6:
        sweepMaxScale_ = phaserSweepScale(x);
        updateSweep();
        break;
    case 7:
        // In phase units where a whole cycle is 2. The channels are shifted in opposite
        // directions, so x = 1 puts them 1 apart, half a cycle.
        ramp_.target[kOffsetLane] = x - 0.5f;
        ramp_.request();
        break;
    case 8:
        // During a fade-out the wet target has to stay 0. The stored mix is picked up when
        // applyFeedback calls updateWet.
        if (!pendingChange_)
            updateWet();
        break;
    case 9: {
        // x is clamped above, so the count never passes the 20 sections.
        const int32_t requested = static_cast<int32_t>(x * static_cast<float>(kMaxSections));
        // Positions that truncate to the same count start no fade: 0.50 and 0.54 both give 10.
        if (requested != requestedSections_) {
            requestedSections_ = requested;
            if (fresh_) {
                sections_ = requested;
            } else {
                pendingChange_ = true;
                ramp_.target[kWetLane] = 0.0f;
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

float VevavaDadidi::getParameter(uint32_t index) const
{
    if (index == 4)
        return static_cast<float>(lfo_.controlPosition());
    if (index < static_cast<uint32_t>(kParameterCount))
        return parameters_[index];
    if (index == static_cast<uint32_t>(kLfoPositionIndex))
        return fresh_ ? 0.0f : static_cast<float>(std::fabs(lfo_.readPosition()));
    return 0.0f;
}

void VevavaDadidi::settleWhileFresh()
{
    if (fresh_)
        ramp_.snapToTarget();
}

void VevavaDadidi::updateFeedback()
{
    // The stage gains have magnitude of at most 1, so with this limit the divisor 1 - feedback *
    // chainGain in process stays at or above 0.15.
    const float amount =
        std::clamp(feedbackSign_ * parameters_[0] * parameters_[3], -kFeedbackLimit, kFeedbackLimit);
    // The newest value always waits, so a change and its undo inside one
    // fade leave the feedback as it was.
    pendingFeedback_ = amount;
    // A fade already under way still completes; it then applies this same value and restores the
    // mix.
    if (amount == feedback_)
        return;
    if (fresh_) {
        applyFeedback();
    } else {
        pendingChange_ = true;
        ramp_.target[kWetLane] = 0.0f;
        ramp_.request();
    }
}

void VevavaDadidi::applyFeedback()
{
    feedback_ = pendingFeedback_;
    // The direct gain falls as feedback rises, from 1.5 at 0 to 0.3525 at the limit of 0.85.
    // updateWet needs the new wetCeiling_ and designFilters the new feedback_, so both come last.
    const float direct = 1.5f - 1.35f * std::fabs(feedback_);
    mixGains_ = {direct, direct, -feedback_, -feedback_};
    wetCeiling_ = std::clamp((std::fabs(feedback_) + 1.0f) * 0.5f, 0.0f, 1.0f);
    updateWet();
    designFilters();
}

void VevavaDadidi::updateWet()
{
    const float m = parameters_[8];
    const float c = wetCeiling_;
    // Two straight segments through (0, 0), (0.5, c) and (1, 1). With feedback 0.85, c is 0.925,
    // so a mix of 0.25 gives 0.4625 and 0.75 gives 0.9625.
    ramp_.target[kWetLane] = m >= 0.5f ? (2.0f * m - 1.0f) * (1.0f - c) + c : 2.0f * m * c;
    ramp_.request();
}

void VevavaDadidi::updateSweep()
{
    const float lo = sweepMinScale_ * sweepMin_;
    const float hi = sweepMaxScale_ * sweepMax_;
    const float centre = std::sqrt(lo * hi);
    ramp_.target[kCentreLane] = centre;
    // The factor is 1 / (5 ln 2), so the range is log2(sqrt(hi / lo)) / 5, the inverse of the
    // curve E^4 = 2^(5x) at the sweep's ends. For 93 and 2960 Hz the centre is about 525 Hz and
    // the range about 0.499.
    ramp_.target[kRangeLane] =
        std::fabs(lo - hi) / centre > 0.001f ? std::log(std::sqrt(hi / lo)) * 0.28853902f : 0.0f;
    ramp_.request();
}

void VevavaDadidi::designFilters()
{
    // Reaches 1 at a feedback magnitude of 0.7, so beyond that the filters no longer change.
    const double k = std::min(std::fabs(static_cast<double>(feedback_)) * 1.4285714285714286, 1.0);
    const double r = 270000.0 - 243000.0 * k;
    double p = 5466.37121724624 * k * r;
    const double d = 1.0 / (300000.0 * r + 2e10);
    double q0 = p * 75398223.68615504 * d;
    double q1 = (300000.0 * p + 75398223.68615504 * r + 7539822368615.503) * d;
    const double root = std::sqrt(std::max(q1 * q1 - 4.0 * q0, 0.0));
    double c0 = 0.0;
    double h = 0.0;
    // The slower pole is held at or above 50 Hz.
    if ((root - q1) / 2.0 > -100.0 * kPi) {
        const double e = -100.0 * kPi - (root - q1) / 2.0;
        c0 = -e * p;
        h = -100000.0 * e;
        p -= e * r;
        // Rebuilds the denominator from its two poles, the slower one now at 100 pi rad/s: q0
        // becomes their product and q1 their sum.
        q0 = (q1 + root) * 50.0 * kPi;
        q1 = (q1 + root) / 2.0 + 100.0 * kPi;
    }
    // Bilinear transform with s = 2 * rate * (1 - 1/z) / (1 + 1/z); delta normalises the leading
    // denominator coefficient to 1.
    const double t = 2.0 * static_cast<double>(sampleRate_);
    const double t2 = t * t;
    const double delta = 1.0 / (q0 + q1 * t + t2);
    const double zero = q1 - h * 1e-5;
    const float inB0 = static_cast<float>((p / r * t + t2 + c0 / r) * delta);
    const float inB1 = static_cast<float>(2.0 * (c0 / r - t2) * delta);
    const float inB2 = static_cast<float>((t2 - p / r * t + c0 / r) * delta);
    // The feedback filter has a gain of exactly 1 at DC, as its numerator ends in the same q0 as
    // the denominator.
    const float fbB0 = static_cast<float>((zero * t + q0) * delta);
    const float fbB1 = static_cast<float>(2.0 * q0 * delta);
    const float fbB2 = static_cast<float>((q0 - zero * t) * delta);
    // The pole coefficients are stored negated, because process adds them.
    const float poleA1 = static_cast<float>(-2.0 * (q0 - t2) * delta);
    const float poleA2 = static_cast<float>(-(q0 - q1 * t + t2) * delta);
    b0_ = {inB0, inB0, fbB0, fbB0};
    b1_ = {inB1, inB1, fbB1, fbB1};
    b2_ = {inB2, inB2, fbB2, fbB2};
    a1_.fill(poleA1);
    a2_.fill(poleA2);
}

void VevavaDadidi::process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void*,
                           int32_t)
{
    const int32_t stages = 2 * sections_;
    const double feedback = static_cast<double>(feedback_);
    for (uint32_t i = 0; i < numFrames; ++i) {
        // Both channels are read before either output is written, so the outputs may share the
        // inputs' buffers.
        const float in[2] = {phaserFiniteOrZero(inputs[0][i]), phaserFiniteOrZero(inputs[1][i])};
        const float filterIn[4] = {in[0], in[1], chainOutput_[0], chainOutput_[1]};
        const float p0 = static_cast<float>(lfo_.advancePhase());
        ramp_.advance();
        float y[4];
        for (std::size_t lane = 0; lane < 4; ++lane) {
            const float x = filterIn[lane];
            // Transposed direct form II: y needs the old s1_ and s1_ needs the old s2_, so the
            // three updates must keep this order.
            y[lane] = b0_[lane] * x + s1_[lane];
            s1_[lane] = b1_[lane] * x + a1_[lane] * y[lane] + s2_[lane];
            s2_[lane] = b2_[lane] * x + a2_[lane] * y[lane];
        }
        const float wet = ramp_.current[kWetLane];
        for (std::size_t ch = 0; ch < 2; ++ch) {
            float p = ch == 0 ? p0 - ramp_.current[kOffsetLane] : p0 + ramp_.current[kOffsetLane];
            if (p >= 1.0f)
                p -= 2.0f;
            else if (p < -1.0f)
                p += 2.0f;
            const float sigma = p >= 0.0f ? -1.0f : 1.0f;
            // Each half cycle runs t from -1 to 1, and sigma flips the sign of the result, so the
            // sweep rises over one half and falls over the other.
            const float t = sigma + 2.0f * p;
            // The curve runs one frame behind, as the circuit's fit does.
            const float e = phaserFrequencyCurve(curve_[ch]);
            const float e2 = e * e;
            // Past about 0.48 of the rate (reached only at rates far below
            // audio ones) the tangent series names no frequency: the sweep
            // stops there.
            const float f = std::min((e2 * e2 + 0.0042635645f) * ramp_.current[kCentreLane] * frequencyScale_,
                                     kMaxWarpedFrequency);
            const float s = phaserShapeCurve(t);
            curve_[ch] = (s * s - 2.9360304f) * ramp_.current[kRangeLane] * sigma;

            // The filtered previous output enters with gain -feedback, while the loop below adds
            // +feedback times the present output. For a steady signal the two cancel, so
            // regeneration does not build up at DC.
            const double a = static_cast<double>(y[ch] * mixGains_[ch] + y[2 + ch] * mixGains_[2 + ch]);
            const float f2 = f * f;
            // The tangent as f + f^3 / 3 + 2 f^5 / 15: f = 0.5 gives 0.5458 against 0.5463.
            const double u = static_cast<double>(((f2 * 0.13333334f + 0.33333334f) * f2 + 1.0f) * std::fabs(f));
            // One all-pass stage: out = gain * in + term(state). The chain's
            // output y = P (a + feedback y) is solved from the stages' gains
            // and state terms, then the stages run on a + feedback y.
            const double lowGain = u / (1.0 + u);
            const double stageGain = 1.0 - 2.0 * lowGain;
            const double stateGain = -2.0 * (1.0 - lowGain);
            double chainGain = 1.0;
            double stateSum = 0.0;
            // Folds the stages into out = chainGain * in + stateSum. Each pass scales the sum so
            // far by the stage's gain and adds that stage's own state term. The states are read
            // here but not changed.
            for (int32_t k = 0; k < stages; ++k) {
                chainGain *= stageGain;
                stateSum = stageGain * stateSum + stateGain * stageStates_[static_cast<std::size_t>(k)][ch];
            }
            // Without sections the wet path is the chain input itself.
            const double out = stages == 0 ? a : (chainGain * a + stateSum) / (1.0 - feedback * chainGain);
            // With the loop solved, this is the chain's true input, and the second pass can update
            // each state from it.
            double stageIn = a + feedback * out;
            for (int32_t k = 0; k < stages; ++k) {
                double& state = stageStates_[static_cast<std::size_t>(k)][ch];
                const double low = lowGain * (stageIn - state) + state;
                state = 2.0 * low - state + kSectionStateOffset;
                stageIn -= 2.0 * low;
            }
            const float chain = static_cast<float>(out);
            outputs[ch][i] = in[ch] * (1.0f - wet) + chain * wet;
            chainOutput_[ch] = chain;
        }
    }
    // Finite input and a state that overflowed all the same (samples near
    // the float limit): start again from silence rather than keep a NaN.
    if (!std::isfinite(chainOutput_[0] + chainOutput_[1] + s1_[0] + s1_[1] + s1_[2] + s1_[3]))
        reset();
}

} // namespace OV::DSP
