/*
 * Turns the sample rate and parameter values into the coefficients, ramp targets and switches of a
 * transient-shaping gain, and steers its running, stopping and suspended states. A block goes
 * through process, which packs the switches into a key, renders with the kernel of that key and
 * then restarts the signal state if it went non-finite. At a control tick updateParameters
 * completes a pending stop once the filters are quiet and moves the ramp on. setSampleRate has to
 * succeed before rendering, because the coefficients and follower steps start at zero.
 */
#include "dsp/TranDes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace OV::DSP {

namespace {

// Step sizes of the followers, K / rate, in the order of the fields.
constexpr float kFastAttackK = 58741.273f;
constexpr float kFastAttackAltK = 22145.273f;
constexpr float kFastReleaseK = 10.502228f;
constexpr float kSlowAttackK = 102.385086f;
constexpr float kSlowAttackAltK = 85.3209f;
constexpr float kSlowReleaseK = 10.502228f;
constexpr float kTransientReleaseK = 86.30892f;
constexpr float kTransientReleaseAltK = 88.922005f;
constexpr float kHoldReleaseK = 13.86294f;
constexpr float kMidAttackK = 1386.294f;
constexpr float kMidReleaseK = 13.86294f;
constexpr float kLongAttackK = 5776.225f;
constexpr float kLongReleaseK = 0.40773353f;

// The rates whose filters stay below Nyquist and whose ramp counts fit.
constexpr float kTranDesLowestRate = 1000.0f;
constexpr float kTranDesHighestRate = 1.0e6f;
// The parameter ramp's length in seconds.
constexpr float kTranDesRampSeconds = 0.02f;

// The bound matters at low rates: the fast attack steps by 58741.273 / 44100 = 1.332 at 44.1 kHz,
// but at 32 kHz it would take 1.836 and is cut to 1.333.
float tranDesFollowerStep(float k, float rate) { return std::min(k / rate, TranDes::kMaxFollowerStep); }

// Prewarped gain K of a first-order bilinear filter. It is positive and finite while the frequency
// lies below half the rate; the lowest accepted rate, 1000 Hz, keeps that true for the 300 Hz
// corner.
float tranDesTangent(float frequency, float rate)
{
    return static_cast<float>(std::tan(std::numbers::pi * frequency / rate));
}

// Parameter 2: -24 dB at 0, 0 dB at 0.5, +6 dB at 1.
float tranDesOutputGainDb(float v) { return v >= 0.5f ? (v - 0.5f) * 12.0f : (v - 0.5f) * 48.0f; }

} // namespace

bool TranDes::init()
{
    ramp = CoefficientRamp<8>{};
    return true;
}

bool TranDes::setSampleRate(float rate, int32_t blockSize)
{
    // The negated comparison also refuses a NaN rate. Nothing has been written yet, so a refusal
    // keeps the previous setup.
    if (!(rate >= kTranDesLowestRate && rate <= kTranDesHighestRate) || blockSize <= 0)
        return false;
    sampleRate = rate;
    samplePeriod = 1.0f / rate;
    const float block = static_cast<float>(blockSize);
    // At 48 kHz with blocks of 64 this gives 960 / 64 = 15 ticks and a step factor of 1/960.
    // Blocks longer than 40 ms would round to 0 ticks; the minimum of 1 keeps the division below
    // finite.
    ramp.rampTicks = std::max(1, static_cast<int32_t>(rate * kTranDesRampSeconds / block + 0.5f));
    ramp.stepFactor = 1.0f / (block * static_cast<float>(ramp.rampTicks));

    // In both high-passes b1 = -b0, so a constant input cancels and DC is removed completely once
    // the memory has decayed.
    const float k10 = tranDesTangent(10.0f, rate);
    dcB0 = 1.0f / (1.0f + k10);
    dcB1 = -dcB0;
    dcA1 = (k10 - 1.0f) / (k10 + 1.0f);
    const float k4 = tranDesTangent(4.0f, rate);
    envHpB0 = 1.0f / (1.0f + k4);
    envHpB1 = -envHpB0;
    envHpA1 = (k4 - 1.0f) / (k4 + 1.0f);
    // Both taps K/(1+K): unity gain at DC.
    const float k300 = tranDesTangent(300.0f, rate);
    envLpB0 = k300 / (1.0f + k300);
    envLpB1 = envLpB0;
    envLpA1 = (k300 - 1.0f) / (k300 + 1.0f);

    fastAttack = tranDesFollowerStep(kFastAttackK, rate);
    fastAttackAlt = tranDesFollowerStep(kFastAttackAltK, rate);
    fastRelease = tranDesFollowerStep(kFastReleaseK, rate);
    fastReleaseAlt = fastRelease;
    slowAttack = tranDesFollowerStep(kSlowAttackK, rate);
    slowAttackAlt = tranDesFollowerStep(kSlowAttackAltK, rate);
    slowRelease = tranDesFollowerStep(kSlowReleaseK, rate);
    slowReleaseAlt = slowRelease;
    transientRelease = tranDesFollowerStep(kTransientReleaseK, rate);
    transientReleaseAlt = tranDesFollowerStep(kTransientReleaseAltK, rate);
    holdRelease = tranDesFollowerStep(kHoldReleaseK, rate);
    midAttack = tranDesFollowerStep(kMidAttackK, rate);
    midRelease = tranDesFollowerStep(kMidReleaseK, rate);
    longAttack = tranDesFollowerStep(kLongAttackK, rate);
    longRelease = tranDesFollowerStep(kLongReleaseK, rate);
    return true;
}

void TranDes::resume()
{
    suspended = false;
    stopping = false;
    // Has to come before the level's new target is set: copied afterwards, the running level would
    // jump to 1 instead of gliding.
    ramp.current = ramp.target;
    runningGain = 1.0f;
    // The running level glides from its last target to 1 over one ramp.
    ramp.target[kRunningLevelLane] = 1.0f;
    ramp.request();
}

void TranDes::suspend()
{
    suspended = true;
    stopping = false;
    // The unsmoothed multiplier drops to 0 at once, while the SmoothLevel lane gets a ramp down.
    // Filter and follower memories are kept; clearing them is left to reset.
    runningGain = 0.0f;
    ramp.target[kRunningLevelLane] = 0.0f;
    ramp.request();
}

// Clears signal memories for the full 16 channels, whatever the current counts. Parameters, ramp,
// coefficients and the suspended and stopping flags stay, so recoverFromNonFinite can call it
// while running.
void TranDes::reset()
{
    std::fill(std::begin(detX1), std::end(detX1), 0.0f);
    std::fill(std::begin(detY1), std::end(detY1), 0.0f);
    std::fill(std::begin(outX1), std::end(outX1), 0.0f);
    std::fill(std::begin(outY1), std::end(outY1), 0.0f);
    envHpX1 = envHpY1 = 0.0f;
    envLpX1 = envLpY1 = 0.0f;
    fastEnv = kFastEnvStart;
    slowEnv = kSlowEnvStart;
    transientEnv = 0.0f;
    holdEnv = kHoldEnvStart;
    midEnv = kMidEnvStart;
    longEnv = kLongEnvStart;
}

void TranDes::setParameter(uint32_t index, float value)
{
    if (!OV::FXPLUGIN::IsAcceptedParameter(index, kParameterCount, value))
        return;
    value = std::clamp(value, 0.0f, 1.0f);
    params[index] = value;
    const bool on = value > 0.5f;
    switch (index) {
    // The lanes hold dB per unit of envelope: 0.75 gives 60 for attack and 57.5 for sustain, and
    // values under 0.5 turn the effect negative.
    case 0: ramp.target[0] = (value - 0.5f) * 240.0f; break;
    case 1: ramp.target[1] = (value - 0.5f) * 230.0f; break;
    case 2: ramp.target[2] = tranDesOutputGainDb(value); break;
    case 3: clip = on; break;
    case 4: attackOff = on; break;
    case 5: sustainOff = on; break;
    case 6: altDetector = on; break;
    default: smoothLevel = on; break;
    }
    // The switches need no ramp; kernelKey picks them up at the next block.
    if (index <= 2)
        ramp.request();
    settleWhileSuspended();
}

float TranDes::getParameter(uint32_t index) const
{
    return index < static_cast<uint32_t>(kParameterCount) ? params[index] : 0.0f;
}

// Takes over settings, not sound: filter memories, followers and the suspended and stopping flags
// remain this core's own. A core of another type, or the object itself, is ignored.
void TranDes::copyStateFrom(const IDSPCore4Tessaro& other)
{
    const auto* source = dynamic_cast<const TranDes*>(&other);
    if (source == nullptr || source == this)
        return;
    std::copy(std::begin(source->params), std::end(source->params), std::begin(params));
    for (const std::size_t lane : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{kRunningLevelLane}})
        ramp.target[lane] = source->ramp.target[lane];
    clip = source->clip;
    attackOff = source->attackOff;
    sustainOff = source->sustainOff;
    altDetector = source->altDetector;
    smoothLevel = source->smoothLevel;
    ramp.request();
}

// Zero is accepted and renders no channel. The kernel casts both counts to unsigned, so a negative
// one must never get stored.
bool TranDes::setNumInputs(int32_t count)
{
    if (count < 0 || count > kMaxChannels)
        return false;
    numInputs = count;
    return true;
}

bool TranDes::setNumOutputs(int32_t count)
{
    if (count < 0 || count > kMaxChannels)
        return false;
    numOutputs = count;
    return true;
}

// The result lies in 0 to 63; clip alone gives 32, clip during a ramp 33. It is read once per
// block, so a switch holds for the whole block.
uint32_t TranDes::kernelKey() const
{
    return (ramp.ramping ? kRampBit : 0u) | (altDetector ? kAltDetectorBit : 0u) | (attackOff ? kAttackOffBit : 0u) |
           (sustainOff ? kSustainOffBit : 0u) | (smoothLevel ? kSmoothLevelBit : 0u) | (clip ? kClipBit : 0u);
}

void TranDes::process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void*, int32_t)
{
    // The check follows the render, so a block that overflowed has already been written out; the
    // restart benefits the next one.
    runKernel(kernelKey(), inputs, outputs, numFrames);
    recoverFromNonFinite();
}

void TranDes::updateParameters()
{
    // Suspending before the tick puts its request for the level ramp in place when the tick runs.
    if (stopping && filtersSilent())
        suspend();
    ramp.tick();
}

int32_t TranDes::requestStop()
{
    if (suspended)
        return 0;
    stopping = true;
    // The tail in frames, 14400 at 48 kHz. It is an estimate for the caller; the actual suspend
    // waits for filtersSilent.
    return static_cast<int32_t>(sampleRate * kTailSeconds);
}

bool TranDes::filtersSilent() const
{
    // Written as a negated "below" test so that a NaN memory counts as sounding. outX1 holds the
    // gained input, so a signal still arriving also prevents the stop.
    for (int32_t c = 0; c < kMaxChannels; ++c)
        if (!(std::fabs(detY1[c]) < kSilenceLevel && std::fabs(outX1[c]) < kSilenceLevel &&
              std::fabs(outY1[c]) < kSilenceLevel))
            return false;
    return true;
}

void TranDes::settleWhileSuspended()
{
    if (suspended)
        ramp.snapToTarget();
}

void TranDes::recoverFromNonFinite()
{
    // One NaN or infinity makes the whole sum non-finite, so a single test is enough. The stored
    // inputs can be left out: a non-finite last input has already spoiled the output memory beside
    // it.
    float sum = fastEnv + slowEnv + transientEnv + holdEnv + midEnv + longEnv + envHpY1 + envLpY1;
    for (int32_t c = 0; c < kMaxChannels; ++c)
        sum += detY1[c] + outY1[c];
    if (!std::isfinite(sum))
        reset();
}

} // namespace OV::DSP
