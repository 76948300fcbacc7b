#include "dsp/echora/FXFDelay.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace OV::DSP {

namespace {

constexpr float kRampSeconds = 0.02f;
constexpr float kSlowRampSeconds = 0.2f;
constexpr float kChangeFadeSeconds = 0.025f;
constexpr float kShortChangeFadeSeconds = 0.008f;
constexpr float kTimeGlideThreshold = 1e-4f;
constexpr double kTimeGlideRate = 35.322115776986905;
constexpr double kExciterGlideRate = 2.995732273553992;
// The widest block the converters yield per host frame, with room.
constexpr int32_t kScratchBlocks = 20;

} // namespace

FXFDelay::FXFDelay()
    : rampBank_(56, OV::FXPLUGIN::RampBank::SettleRule::FineZero),
      diffuserSizeBank_(4, OV::FXPLUGIN::RampBank::SettleRule::FineZero),
      slowBank_(4, OV::FXPLUGIN::RampBank::SettleRule::FineZero),
      changeFade_{OV::FXPLUGIN::RampBank(4, OV::FXPLUGIN::RampBank::SettleRule::FineZero),
                  OV::FXPLUGIN::RampBank(4, OV::FXPLUGIN::RampBank::SettleRule::FineZero),
                  OV::FXPLUGIN::RampBank(4, OV::FXPLUGIN::RampBank::SettleRule::FineZero),
                  OV::FXPLUGIN::RampBank(4, OV::FXPLUGIN::RampBank::SettleRule::FineZero),
                  OV::FXPLUGIN::RampBank(4, OV::FXPLUGIN::RampBank::SettleRule::FineZero),
                  OV::FXPLUGIN::RampBank(4, OV::FXPLUGIN::RampBank::SettleRule::FineZero),
                  OV::FXPLUGIN::RampBank(4, OV::FXPLUGIN::RampBank::SettleRule::FineZero)},
      lines_{EchoLine(sharedBuffers_[0], sourcesFor(0)), EchoLine(sharedBuffers_[1], sourcesFor(0)),
             EchoLine(sharedBuffers_[2], sourcesFor(0)), EchoLine(sharedBuffers_[0], sourcesFor(1)),
             EchoLine(sharedBuffers_[1], sourcesFor(1)), EchoLine(sharedBuffers_[2], sourcesFor(1)),
             EchoLine(sourcesFor(2)), EchoLine(sourcesFor(2)), EchoLine(sourcesFor(2))}
{
    numInputs = kChannels;
    numOutputs = kChannels;
}

EchoModulationSources FXFDelay::sourcesFor(int32_t chain) const
{
    return {&lfos_[0], &lfos_[1], &sine_, &wow_[static_cast<std::size_t>(chain)]};
}

// At rest: LFO 1 at 0 and LFO 2 at +1, both rising; the sine at phase 0; no
// wow, flutter or ducking.
void FXFDelay::resetSources()
{
    lfos_[0].reset(0.0f, 1.0f);
    lfos_[1].reset(1.0f, 1.0f);
    sine_.reset();
    for (WowFlutterSource& source : wow_)
        source.rest();
    ducker_.rest();
}

void FXFDelay::clearSharedBuffers()
{
    for (EchoBufferPair& pair : sharedBuffers_) {
        pair.left.clear();
        pair.right.clear();
    }
}

bool FXFDelay::init()
{
    rebuildHooks();
    phaser_.init();
    for (ChorusFlangerTCSCF& core : chorus_)
        core.init();
    freqShifter_.init();
    filter_.init();
    pitch_.init();
    micro_.init();
    for (Limiter& limiter : limiters_)
        limiter.init();
    hostTempo_ = manualTempo_ = tempo_ = 100.0;
    rampBank_.clear();
    diffuserSizeBank_.clear();
    slowBank_.clear();
    for (OV::FXPLUGIN::RampBank& fade : changeFade_)
        fade.clear();
    hostRate_ = 0.0f;
    setSampleRate(44100.0f, 128);
    resetSources();
    for (OV::FXPLUGIN::RampBank& fade : changeFade_)
        fade.setTarget(0, 1.0f);
    phaser_.setParameter(2, 0.0f);
    phaser_.setParameter(0, 1.0f);
    phaser_.setParameter(5, 0.1f);
    phaser_.setParameter(6, 0.9f);
    phaser_.setParameter(9, 0.25f);
    for (Limiter& limiter : limiters_) {
        static constexpr float kLimiterDefaults[5] = {1.0f, 0.5f, 1.0f, 0.0f, 0.0f};
        for (uint32_t p = 0; p < 5; ++p)
            limiter.setParameter(p, kLimiterDefaults[p]);
    }
    vintageFilter_.clear();
    for (HarmonicExciter& exciter : exciters_) {
        exciter.harmonicDrive = 1.0f;
        exciter.harmonicMix = 1.0f;
        exciter.design(0.0f, -40.0f, -45.0f, -49.0f, -40.0f);
    }
    for (int32_t lane = 45; lane <= 47; ++lane)
        rampBank_.setImmediate(static_cast<std::size_t>(lane), 1.0f);
    setParameter(120, 1.0f);
    for (EchoLine& line : lines_)
        line.setGain(1.0f);
    return true;
}

void FXFDelay::release()
{
    phaser_.release();
    for (ChorusFlangerTCSCF& core : chorus_)
        core.release();
    freqShifter_.release();
    filter_.release();
    micro_.release();
    for (Limiter& limiter : limiters_)
        limiter.release();
    down_.release();
    up_.release();
}

bool FXFDelay::setSampleRate(float sampleRate, int32_t blockSize)
{
    if (!(sampleRate >= OV::AB::SampleRateConverter::kMinRate && sampleRate <= OV::AB::SampleRateConverter::kMaxRate) ||
        blockSize < 1)
        return false;
    if (sampleRate == hostRate_ && blockSize == hostBlock_)
        return true;
    hostRate_ = sampleRate;
    hostBlock_ = blockSize;
    internalRate_ = sampleRate;
    resampling_ = false;
    down_.reset();
    up_.reset();
    scratch_.clear();
    scratch_.shrink_to_fit();
    factor_ = std::max(1, static_cast<int32_t>(sampleRate * 2.2675737e-5f));
    if (sampleRate > 48000.0f) {
        resampling_ = true;
        internalRate_ = sampleRate / static_cast<float>(factor_);
        down_.setRates(sampleRate, internalRate_, kChannels, 2);
        up_.setRates(internalRate_, sampleRate, kChannels, 2);
        scratchFrames_ = kScratchBlocks * blockSize;
        scratch_.assign(static_cast<std::size_t>(4 * scratchFrames_), 0.0f);
    }
    effectiveBlock_ = std::max(1, blockSize / factor_);
    const float rate = internalRate_;
    rampBank_.setRampTime(kRampSeconds, rate, effectiveBlock_);
    diffuserSizeBank_.setRampTime(kRampSeconds, rate, effectiveBlock_);
    slowBank_.setRampTime(kSlowRampSeconds, rate, effectiveBlock_);
    for (int32_t k = 0; k < kChangeKinds; ++k) {
        const bool shortFade = k == VintageQualityChange || k == BbdTypeChange;
        changeFade_[static_cast<std::size_t>(k)].setRampTime(shortFade ? kShortChangeFadeSeconds : kChangeFadeSeconds,
                                                              rate, effectiveBlock_);
    }
    if (delayMode_ == Analogue || delayMode_ == Vintage) {
        const float hz = rampBank_.pending(delayMode_ == Analogue ? 37 : 42);
        for (TriangleLfo& lfo : lfos_)
            lfo.setRate(hz, rate);
    }
    sine_.setFrequency(delayMode_ == Diffusion ? 0.0f : rampBank_.pending(36), rate);
    attackCoefficient_ = std::exp(-10000.0 / rate);
    releaseCoefficient_ = std::exp(-6.666666666666667 / rate);
    phaser_.setSampleRate(rate, effectiveBlock_);
    for (ChorusFlangerTCSCF& core : chorus_)
        core.setSampleRate(rate, effectiveBlock_);
    freqShifter_.setSampleRate(rate, effectiveBlock_);
    filter_.setSampleRate(rate, effectiveBlock_);
    pitch_.setSampleRate(rate, effectiveBlock_);
    micro_.setSampleRate(rate, effectiveBlock_);
    setTimeGlideSpeed();
    exciterGlide_.threshold = 0.001f;
    exciterGlide_.coefficient = static_cast<float>(std::exp(-kExciterGlideRate / (rate * 0.03)));
    for (EchoLine& line : lines_)
        line.setSampleRate(0.0, 5500.0, rate, 50.0);
    for (EchoUnit& unit : units_)
        unit.setSampleRate(rate, effectiveBlock_);
    ducker_.setSampleRate(rate);
    for (HarmonicExciter& exciter : exciters_) {
        exciter.setSampleRate(rate);
        exciter.clear();
    }
    for (Limiter& limiter : limiters_)
        limiter.setSampleRate(rate, effectiveBlock_);
    retimeAll();
    return true;
}

void FXFDelay::setTimeGlideSpeed()
{
    const bool tape = delayMode_ == Tape;
    const double coefficient = std::exp(-(tape ? 5.298317366548035 : kTimeGlideRate) / internalRate_);
    for (OnePoleGlide<double>& glide : timeGlides_) {
        glide.coefficient = coefficient;
        glide.threshold = tape ? 5e-5 : kTimeGlideThreshold;
    }
}

void FXFDelay::resume()
{
    phaser_.resume();
    for (ChorusFlangerTCSCF& core : chorus_)
        core.resume();
    freqShifter_.resume();
    filter_.resume();
    pitch_.resume();
    micro_.resume();
    for (Limiter& limiter : limiters_)
        limiter.resume();
    // Values the host placed while the core was running take effect now.
    applyPlacedValues();
    settleTimeGlides();
    // What was set while suspended holds from the first sample: the lines
    // start at their places instead of cross-fading there from the newest sample.
    if (suspended) {
        for (EchoLine& line : lines_)
            line.clear(false);
    }
    suspended = false;
    tailActive_ = true;
    tailHeld_ = true;
    diffuserSizeBank_.snapToPending();
    slowBank_.snapToPending();
    // The diffusers start from the values in force, not from their own zeros
    // (an angle never sent leaves every unit a plain delay).
    forwardDiffuser(0, diffuserSizeBank_.current(0));
    forwardDiffuser(1, slowBank_.current(0));
    forwardDiffuser(2, rampBank_.current(kDiffuserParameter2));
}

void FXFDelay::settleTimeGlides()
{
    const auto settle = [this](int32_t glide, int32_t lane) {
        OnePoleGlide<double>& g = timeGlides_[static_cast<std::size_t>(glide)];
        g.value = g.target = rampBank_.current(static_cast<std::size_t>(lane));
        g.changed = false;
    };
    if (routing_ == DualSerial || routing_ == DualParallel) {
        settle(6, 18);
        settle(7, 23);
        settle(8, 22);
        settle(11, 19);
        settle(12, 25);
        settle(13, 24);
    } else {
        settle(0, 17);
        settle(1, 21);
        settle(2, 20);
        settle(3, 26);
    }
    updatePitchCompensation();
    for (OnePoleGlide<double>& glide : timeGlides_) {
        glide.snap();
        glide.changed = false;
    }
    // Gliding modes place the lines from the glides, which stood still while
    // the times were set: without this the lines stay where the glides were,
    // at 0 ms on a new delay, until a time next moves.
    if (glidingTimes_)
        retimeAll();
}

void FXFDelay::suspend()
{
    tailActive_ = false;
    tailHeld_ = true;
    if (suspended)
        return;
    suspended = true;
    phaser_.suspend();
    for (ChorusFlangerTCSCF& core : chorus_)
        core.suspend();
    freqShifter_.suspend();
    filter_.suspend();
    pitch_.suspend();
    micro_.suspend();
    for (Limiter& limiter : limiters_)
        limiter.suspend();
    snapAll();
    applyPlacedValues();
}

void FXFDelay::reset()
{
    phaser_.reset();
    for (ChorusFlangerTCSCF& core : chorus_)
        core.reset();
    freqShifter_.reset();
    filter_.reset();
    pitch_.reset();
    micro_.reset();
    for (Limiter& limiter : limiters_)
        limiter.reset();
    clearColour();
    resetModulation();
    for (Follower& follower : followers_)
        follower.level = 0.0;
    down_.reset();
    up_.reset();
}

void FXFDelay::snapAll()
{
    rampBank_.snapToPending();
    diffuserSizeBank_.snapToPending();
    slowBank_.snapToPending();
    for (OV::FXPLUGIN::RampBank& fade : changeFade_)
        fade.snapToPending();
    // Glides still moving land, and say so: the lines are placed anew.
    for (OnePoleGlide<double>& glide : timeGlides_) {
        if (glide.changed) {
            glide.snap();
            glide.changed = false;
            glide.landed = true;
        }
    }
    if (exciterGlide_.changed) {
        exciterGlide_.snap();
        exciterGlide_.changed = false;
        exciterGlide_.landed = true;
    }
}

void FXFDelay::setSongPosition(double quarterNotes, bool playing)
{
    phaser_.setSongPosition(quarterNotes, playing);
    for (ChorusFlangerTCSCF& core : chorus_)
        core.setSongPosition(quarterNotes, playing);
    filter_.setSongPosition(quarterNotes, playing);
    for (EchoUnit& unit : units_)
        unit.setSongPosition(quarterNotes, playing);
}

bool FXFDelay::setNumInputs(int32_t count)
{
    // The core is stereo: its scratch and lines hold two channels.
    if (count != kChannels)
        return false;
    numInputs = count;
    return true;
}

bool FXFDelay::setNumOutputs(int32_t count)
{
    if (count != kChannels)
        return false;
    numOutputs = count;
    return true;
}

int32_t FXFDelay::getLatency() const
{
    if (!resampling_)
        return 0;
    return down_.getLatency() + up_.getLatency() * factor_;
}

uint64_t FXFDelay::onePassFrames() const
{
    return static_cast<uint64_t>((static_cast<double>(rampBank_.current(kTime1)) + 25.0) * 0.001 * internalRate_);
}

FXFDelay::Tail FXFDelay::computeTail() const
{
    const double b = 1.2 * static_cast<double>(values_[5]);
    const double t = static_cast<double>(rampBank_.current(kTime1)) + 25.0;
    if (b >= 1.0)
        return {0, true};
    double frames = b > 0.0 ? (-0.0115129258 / std::log(b)) * t * internalRate_ : t * internalRate_ * 0.001;
    // Twice the decay, never past what an int32 answer can hold.
    frames = std::min(std::trunc(frames) * 2.0, static_cast<double>(kEndlessTail - 1));
    return {static_cast<uint64_t>(frames), false};
}

int32_t FXFDelay::requestStop()
{
    tailActive_ = true;
    tailHeld_ = false;
    tail_ = computeTail();
    diffusionWait_ = onePassFrames();
    return tail_.endless ? kEndlessTail : static_cast<int32_t>(tail_.frames);
}

void FXFDelay::copyStateFrom(const OV::FXPLUGIN::IDSPCore4Tessaro& other)
{
    const auto& source = static_cast<const FXFDelay&>(other);
    for (int32_t i = 0; i < kParameterCount; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (source.values_[at] != values_[at])
            setParameter(static_cast<uint32_t>(i), source.values_[at]);
        if (i == 5 || i == 10)
            tail_ = computeTail();
    }
}

float FXFDelay::changeGain() const
{
    float h = 1.0f;
    for (const OV::FXPLUGIN::RampBank& fade : changeFade_)
        h *= fade.current(0);
    return h;
}

} // namespace OV::DSP
