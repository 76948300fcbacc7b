/*
 * Runs one stereo frame at a time through a fixed series of effects: high cut, low cut, phaser,
 * chorus or flanger, pitch, micro shift, filter, frequency shift and diffusion. Most stages have
 * an enable glide that blends their output with their input, so switching them fades instead of
 * clicking. The setters move the glide targets and process() steps them once per frame, then
 * blends the result with the untouched input for bypass. setSampleRate() has to come first, as it
 * prepares the sub-cores and the fade times.
 */
#include "dsp/echora/EchoUnit.h"

#include "dsp/Diffuser.h"
#include "dsp/echora/ColourStageHelpers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace OV::DSP {

namespace {

// Used both to tune the filter and to form the high-pass in process(); the two must agree or the
// low end no longer cancels.
constexpr float kLowCutDamping = 2.0f;
// 5 % of the distance left after 25 ms.
constexpr double kEnableLogFivePercent = 2.995732273553992;

float unitCutValue(float x) { return x >= 0.0f ? std::min(x, 1.0f) : 0.0f; }

} // namespace

EchoUnit::EchoUnit() : EchoUnit(std::make_unique<Diffuser>(false)) {}

// The unit takes ownership of the diffuser. It may be null, in which case the diffusion stage is
// left out.
EchoUnit::EchoUnit(std::unique_ptr<OV::FXPLUGIN::IDSPCore> diffuser)
    : phaser_(std::make_unique<VevavaDadidi>()),
      chorusFlangers_{std::make_unique<ChorusFlangerTCSCF>(), std::make_unique<ChorusFlangerTCSCF>()},
      freqShifter_(std::make_unique<FreqShifter>()), filter_(std::make_unique<ModulatedFilter>()),
      diffuser_(std::move(diffuser)), pitchShifter_(std::make_unique<PitchShifter>()),
      microShifter_(std::make_unique<MicroShifter>())
{
    for (StateVariableFilter& f : lowCut_) {
        f.m0 = 0.0f;
        f.m2 = 0.0f;
    }
}

// The one list of sub-cores for rate, tempo, song position, parameter updates and resets; a core
// not visited here gets none of them.
template <typename Visit>
void EchoUnit::forEachSubCore(Visit visit)
{
    visit(static_cast<OV::FXPLUGIN::IDSPCore&>(*phaser_));
    visit(static_cast<OV::FXPLUGIN::IDSPCore&>(*chorusFlangers_[0]));
    visit(static_cast<OV::FXPLUGIN::IDSPCore&>(*chorusFlangers_[1]));
    visit(static_cast<OV::FXPLUGIN::IDSPCore&>(*freqShifter_));
    visit(static_cast<OV::FXPLUGIN::IDSPCore&>(*filter_));
    if (diffuser_)
        visit(*diffuser_);
    visit(static_cast<OV::FXPLUGIN::IDSPCore&>(*pitchShifter_));
    visit(static_cast<OV::FXPLUGIN::IDSPCore&>(*microShifter_));
}

bool EchoUnit::setSampleRate(float sampleRate, int32_t blockSize)
{
    if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate) || blockSize < 1)
        return false;
    sampleRate_ = sampleRate;
    // At 48 kHz the exponent is -2.9957 / 1200, a coefficient of about 0.9975 per frame.
    const float coefficient = static_cast<float>(std::exp(-kEnableLogFivePercent / (sampleRate * 0.025)));
    for (OnePoleGlide<float>& glide : enables_) {
        glide.threshold = 0.001f;
        glide.coefficient = coefficient;
    }
    bypassFade_.setLength(eightyMsSamples(sampleRate));
    bypassFade_.threshold = 0.001f;

    bool accepted = true;
    forEachSubCore([&](OV::FXPLUGIN::IDSPCore& core) {
        core.release();
        core.suspend();
        core.init();
        // The call stands left of && so that every core gets the new rate even after one has
        // refused it.
        accepted = core.setSampleRate(sampleRate, blockSize) && accepted;
    });
    if (diffuser_)
        diffuser_->setParameter(1, 0.5f);
    phaser_->setParameter(2, 0.0f);
    phaser_->setParameter(0, 1.0f);
    phaser_->setParameter(5, 0.1f);
    phaser_->setParameter(6, 0.9f);
    phaser_->setParameter(9, 0.25f);

    for (StateVariableFilter& f : highCut_)
        f.design(200.0f + 19800.0f * highCutValue_, 0.6f, -10.0f, StateVariableFilter::highShelf, sampleRate);
    // The filter gain depends on the sample rate, so it is worked out again from the stored
    // setting. This goes before clear(), which lets a changed enable jump to its target.
    setLowCut(lowCutValue_);
    clear();
    forEachSubCore([](OV::FXPLUGIN::IDSPCore& core) { core.resume(); });
    return accepted;
}

void EchoUnit::updateControl()
{
    forEachSubCore([](OV::FXPLUGIN::IDSPCore& core) { core.updateParameters(); });
}

void EchoUnit::setSongPosition(double quarterNotes, bool playing)
{
    forEachSubCore([&](OV::FXPLUGIN::IDSPCore& core) {
        // Compares addresses to leave out the pitch shifter; setTempo() does the same.
        if (&core != pitchShifter_.get())
            core.setSongPosition(quarterNotes, playing);
    });
}

void EchoUnit::setTempo(double beatsPerMinute)
{
    forEachSubCore([&](OV::FXPLUGIN::IDSPCore& core) {
        if (&core != pitchShifter_.get())
            core.setTempo(beatsPerMinute);
    });
}

void EchoUnit::clear()
{
    for (OnePoleGlide<float>& glide : enables_) {
        // A fade under way is finished at once, so after a clear each stage is fully in or out.
        if (glide.changed) {
            glide.value = glide.target;
            glide.changed = false;
            glide.landed = true;
        }
    }
    for (int ch = 0; ch < 2; ++ch) {
        highCut_[ch].clear();
        lowCut_[ch].clear();
    }
    forEachSubCore([](OV::FXPLUGIN::IDSPCore& core) { core.reset(); });
}

void EchoUnit::setBypass(bool on)
{
    bypassed_ = on;
    bypassFade_.setTarget(on ? 1.0f : 0.0f);
}

void EchoUnit::setLowCut(float x)
{
    lowCutValue_ = unitCutValue(x);
    // Zero switches the stage off instead of leaving a 10 Hz filter in the path.
    enables_[kLowCut].setTarget(lowCutValue_ != 0.0f ? 1.0f : 0.0f);
    // Logarithmic from 10 Hz to 1 kHz: 0 gives 10 Hz, 0.5 gives 100 Hz and 1 gives 1000 Hz.
    const float frequency = std::pow(10.0f, 2.0f * lowCutValue_ + 1.0f);
    const float g = tanSeries(std::numbers::pi_v<float> * frequency / sampleRate_);
    for (StateVariableFilter& f : lowCut_)
        f.setGainAndDamping(g, kLowCutDamping);
}

void EchoUnit::setHighCut(float x)
{
    highCutValue_ = unitCutValue(x);
    // Here the top of the range is off: 1 stands for 20 kHz, 0 for 200 Hz.
    enables_[kHighCut].setTarget(highCutValue_ != 1.0f ? 1.0f : 0.0f);
    const float frequency = 200.0f + 19800.0f * highCutValue_;
    // A high shelf of -10 dB above the corner, quality 0.6.
    const float g = 0.7498942f * tanSeries(std::numbers::pi_v<float> * frequency / sampleRate_);
    // With A = 10^(-10/40) = 0.5623, the gain factor 0.7499 is the root of A, the damping is 1 /
    // 0.6, m0 is A * A = 0.3162, m1 is 1.6667 * (1 - A) * A = 0.4102 and m2 is 1 - A * A. Lows
    // pass at 0.3162 + 0.6838 = 1, highs at 0.3162. Another depth or quality changes all of them
    // together.
    for (StateVariableFilter& f : highCut_) {
        f.setGainAndDamping(g, 1.6666666f);
        f.m0 = 0.31622776f;
        f.m1 = 0.41018924f;
        f.m2 = 1.0f - 0.31622776f;
    }
}

void EchoUnit::enable(Enable which, bool on, OV::FXPLUGIN::IDSPCore& core)
{
    // Reset only from full silence, so no old tail comes back; a stage switched on again during
    // its fade-out keeps its state and doesn't click.
    if (on && enables_[which].value == 0.0f)
        core.reset();
    enables_[which].setTarget(on ? 1.0f : 0.0f);
}

// Flanger and chorus share one pair of cores. Switching either on selects its mode through
// parameter 5, and the pair stays enabled while at least one of them is on.
void EchoUnit::setFlanger(bool on)
{
    if (on && enables_[kChorusFlanger].value == 0.0f) {
        chorusFlangers_[0]->reset();
        chorusFlangers_[1]->reset();
    }
    flangerOn_ = on;
    if (on) {
        chorusFlangers_[0]->setParameter(5, 0.0f);
        chorusFlangers_[1]->setParameter(5, 0.0f);
    }
    enables_[kChorusFlanger].setTarget(flangerOn_ || chorusOn_ ? 1.0f : 0.0f);
}

void EchoUnit::setChorus(bool on)
{
    if (on && enables_[kChorusFlanger].value == 0.0f) {
        chorusFlangers_[0]->reset();
        chorusFlangers_[1]->reset();
    }
    chorusOn_ = on;
    if (on) {
        chorusFlangers_[0]->setParameter(5, 1.0f);
        chorusFlangers_[1]->setParameter(5, 1.0f);
    }
    enables_[kChorusFlanger].setTarget(flangerOn_ || chorusOn_ ? 1.0f : 0.0f);
}

void EchoUnit::setPitch(bool on)
{
    pitchOn_ = on;
    enable(kPitch, on, *pitchShifter_);
}

void EchoUnit::setMicro(bool on)
{
    microOn_ = on;
    enable(kMicro, on, *microShifter_);
}

void EchoUnit::setPhaser(bool on) { enable(kPhaser, on, *phaser_); }
void EchoUnit::setFreqShifter(bool on) { enable(kFreqShift, on, *freqShifter_); }
void EchoUnit::setFilter(bool on) { enable(kFilter, on, *filter_); }

void EchoUnit::setChorusFlangerParameter(uint32_t index, float value)
{
    // Parameter 7 is where the sides differ: the left core gets 0 and the right core the value.
    if (index == 7) {
        chorusFlangers_[0]->setParameter(7, 0.0f);
        chorusFlangers_[1]->setParameter(7, value);
        return;
    }
    chorusFlangers_[0]->setParameter(index, value);
    chorusFlangers_[1]->setParameter(index, value);
}

void EchoUnit::setDiffuserSwitch(bool on)
{
    if (diffuser_)
        diffuser_->setParameter(3, on ? 1.0f : 0.0f);
}

double EchoUnit::pitchDelayMs() const
{
    if (!pitchOn_ && !microOn_)
        return 0.0;
    // The lag counts negative: -480 samples at 48 kHz become 10 ms.
    return pitchShifter_->readLag() / static_cast<double>(sampleRate_) * -1000.0;
}

// The inputs are passed by value, so a caller may give the same variables as input and output, as
// the diffuser call does.
void EchoUnit::processFrame(OV::FXPLUGIN::IDSPCore& core, float inLeft, float inRight, float& outLeft,
                            float& outRight)
{
    const float* in[2] = {&inLeft, &inRight};
    float* out[2] = {&outLeft, &outRight};
    core.process(in, out, 1, nullptr, 0);
}

void EchoUnit::process(float& l, float& r)
{
    const float dl = l;
    const float dr = r;
    // Stepped before the bypass return, so switches made during bypass still complete.
    for (OnePoleGlide<float>& glide : enables_)
        glide.advance();

    bypassFade_.advance();
    // Clears once when the fade to bypass ends, so lifting it starts without old tails.
    if (bypassFade_.finished && bypassed_) {
        bypassFade_.finished = false;
        clear();
    }
    if (!bypassFade_.running && bypassed_)
        return;

    const float e0 = enables_[kHighCut].value;
    if (e0 != 0.0f) {
        const float yl = highCut_[0].process(l);
        const float yr = highCut_[1].process(r);
        l = e0 * yl + (1.0f - e0) * l;
        r = e0 * yr + (1.0f - e0) * r;
    }
    // The low cut runs always, so fading it in starts from a settled state.
    lowCut_[0].process(l);
    lowCut_[1].process(r);
    const float e1 = enables_[kLowCut].value;
    if (e1 != 0.0f) {
        // High-pass output of the state-variable filter: the input less damping times band, less
        // low.
        const float yl = l - kLowCutDamping * lowCut_[0].band - lowCut_[0].low;
        const float yr = r - kLowCutDamping * lowCut_[1].band - lowCut_[1].low;
        l = e1 * yl + (1.0f - e1) * l;
        r = e1 * yr + (1.0f - e1) * r;
    }

    // l and r are captured by reference, so each call feeds the next stage. At weight 0 the core
    // isn't run at all, which saves its cost.
    const auto mixed = [&](Enable which, OV::FXPLUGIN::IDSPCore& core) {
        const float e = enables_[which].value;
        if (e == 0.0f)
            return;
        float ol = 0.0f;
        float orr = 0.0f;
        processFrame(core, l, r, ol, orr);
        l = (1.0f - e) * l + e * ol;
        r = (1.0f - e) * r + e * orr;
    };
    mixed(kPhaser, *phaser_);

    const float e3 = enables_[kChorusFlanger].value;
    if (e3 != 0.0f) {
        float firstL = 0.0f;
        float secondL = 0.0f;
        float firstR = 0.0f;
        float secondR = 0.0f;
        // Each core gets one side on both inputs, and its second output is dropped.
        processFrame(*chorusFlangers_[0], l, l, firstL, secondL);
        processFrame(*chorusFlangers_[1], r, r, firstR, secondR);
        l = (1.0f - e3) * l + e3 * firstL;
        r = (1.0f - e3) * r + e3 * firstR;
    }
    mixed(kPitch, *pitchShifter_);
    mixed(kMicro, *microShifter_);
    mixed(kFilter, *filter_);
    mixed(kFreqShift, *freqShifter_);
    // Diffusion has no enable glide here and replaces the frame outright.
    if (diffusionOn_ && diffuser_)
        processFrame(*diffuser_, l, r, l, r);

    // With p = 0.25 the result is 0.75 of the processed frame plus 0.25 of the input saved on
    // entry.
    if (bypassFade_.running) {
        const float p = bypassFade_.value;
        l = (1.0f - p) * l + p * dl;
        r = (1.0f - p) * r + p * dr;
    }
}

} // namespace OV::DSP
