// The Echora delay's sample flow and control steps.
#include "dsp/Exp2Table.h"
#include "dsp/echora/FXFDelay.h"

#include <algorithm>
#include <cmath>

namespace OV::DSP {

namespace {

// A non-finite or absurd input sample is taken as silence: one would ring in
// the loop for ever.
float admitted(float x) { return std::fabs(x) < 1e18f ? x : 0.0f; }

// A glide's changed flag marks a new target only.
void aim(OnePoleGlide<double>& glide, double target)
{
    if (target != glide.target)
        glide.setTarget(target);
}

// Whether the glide still moves or landed since the last ask.
bool takeMovement(OnePoleGlide<double>& glide)
{
    const bool moved = glide.changed || glide.landed;
    // The landing is consumed here, so an arrival causes one last retime at the final value and is
    // not reported again.
    glide.landed = false;
    return moved;
}

} // namespace

// Runs each frame through processFrame, either directly or between the two resamplers, then lets
// endOfBlockTail age the tail in host frames. An empty call returns before the tail is touched.
void FXFDelay::process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void*, int32_t)
{
    if (numFrames == 0 || inputs == nullptr || outputs == nullptr)
        return;
    const auto frames = static_cast<int32_t>(numFrames);
    if (!resampling_) {
        for (int32_t i = 0; i < frames; ++i)
            processFrame(admitted(inputs[0][i]), admitted(inputs[1][i]), outputs[0][i], outputs[1][i]);
    } else {
        // scratch_ is four stretches of scratchFrames_ samples: left and right in, then left and
        // right out.
        float* in[kChannels] = {scratch_.data(), scratch_.data() + scratchFrames_};
        float* out[kChannels] = {scratch_.data() + 2 * scratchFrames_, scratch_.data() + 3 * scratchFrames_};
        // Longer host calls than the scratch was sized for go in pieces.
        int32_t done = 0;
        while (done < frames) {
            // With a hostBlock_ of 512, a call of 1000 frames runs as 512 and then 488.
            const int32_t n = std::min(frames - done, hostBlock_);
            const float* source[kChannels] = {inputs[0] + done, inputs[1] + done};
            const int32_t m = std::min(down_.outputFramesFor(n), scratchFrames_);
            down_.process(source, n, in, m, kChannels);
            for (int32_t i = 0; i < m; ++i)
                processFrame(admitted(in[0][i]), admitted(in[1][i]), out[0][i], out[1][i]);
            float* target[kChannels] = {outputs[0] + done, outputs[1] + done};
            // Asks for exactly n frames back, so the pieces join without a gap however many frames
            // m ran inside.
            up_.process(out, m, target, n, kChannels);
            done += n;
        }
    }
    endOfBlockTail(numFrames);
}

// Clears tailActive_ when the echo has run out: Diffusion listens to the output followers, the
// other modes count frames down. tailHeld_ stops both, and an endless tail is not counted.
void FXFDelay::endOfBlockTail(uint32_t frames)
{
    if (tailHeld_ || !tailActive_)
        return;
    if (delayMode_ == Diffusion) {
        // Both sides: a tail panned to one channel rings on after the other
        // ends. And not before one pass has run: until then the echo is
        // still in the lines, the output silent.
        if (diffusionWait_ > frames) {
            diffusionWait_ -= frames;
            return;
        }
        diffusionWait_ = 0;
        // The first test keeps zero out of the logarithm. -100 dB is a level of 0.00001.
        const auto quiet = [](double level) { return level <= 0.0 || 20.0 * std::log10(level) <= -100.0; };
        if (quiet(followers_[2].level) && quiet(followers_[3].level))
            tailActive_ = false;
        return;
    }
    if (tail_.endless)
        return;
    // With 1000 frames left and blocks of 512, the first block leaves 488 and the second ends the
    // tail. An exact match leaves 0 and ends with the next block.
    if (tail_.frames < frames)
        tailActive_ = false;
    else
        tail_.frames -= frames;
}

// One stereo frame at the internal rate: control steps first, so that all gains below belong to
// this sample, then send shaping, the single or dual flow, width, dry mix, output level and
// limiter. H is the gain of the structural fades; it multiplies the send, the loop and the output,
// so that at zero a change can be applied in silence.
void FXFDelay::processFrame(float inLeft, float inRight, float& outLeft, float& outRight)
{
    controlSample();
    for (TriangleLfo& lfo : lfos_)
        lfo.step();
    sine_.step();
    const float H = changeGain();
    const float inGain = rampBank_.current(kInputLevel);
    const float outGain = H * rampBank_.current(kOutputLevel);
    const float dryGain = H * rampBank_.current(kDryGain);
    const float send = rampBank_.current(kSend);
    const float I = inGain * inLeft;
    const float F = inGain * inRight;
    // Measured after the input level but before the fade and the send, so these meters keep moving
    // while a change is under way.
    followers_[0].update(std::fabs(I), attackCoefficient_, releaseCoefficient_);
    followers_[1].update(std::fabs(F), attackCoefficient_, releaseCoefficient_);
    float sendL = I * H * send;
    float sendR = F * H * send;
    if (delayMode_ == Modern) {
        // The drive is refreshed on a new target and once more on landing, not on each sample of
        // the glide.
        if (exciterDriveChanged_ || exciterGlide_.landed) {
            exciterDriveChanged_ = false;
            exciterGlide_.landed = false;
            for (HarmonicExciter& exciter : exciters_)
                exciter.setDrive(exciterGlide_.value);
        }
        const float K = exciterGlide_.value;
        if (K != 0.0f) {
            sendL = exciters_[0].process(sendL);
            sendR = exciters_[1].process(sendR);
        }
        sendL = send * I * (1.0f - K) + K * sendL;
        sendR = send * F * (1.0f - K) + K * sendR;
    }
    sendL *= H;
    sendR *= H;
    if (delayMode_ == Tape) {
        // Tape drive 0 leaves the send as it is, 0.5 doubles it and 1 triples it.
        const float tapeGain = 2.0f * rampBank_.current(40) + 1.0f;
        sendL *= tapeGain;
        sendR *= tapeGain;
    }
    float outL = 0.0f;
    float outR = 0.0f;
    float width = 0.0f;
    float dL = 0.0f;
    float dR = 0.0f;
    if (routing_ == DualSerial || routing_ == DualParallel)
        dualFlow(sendL, sendR, H, outL, outR, width, dL, dR);
    else
        singleFlow(sendL, sendR, H, outL, outR, width, dL, dR);
    const float mid = (outL + outR) * 0.5f;
    // A width of 0.5 leaves the stereo image unchanged: outputs 1 and 0 give mid 0.5 and side 0.5,
    // which add up to 1 and 0 again. Width 0 gives mono, and 1 doubles the side.
    const float side = (outL - outR) * 0.5f * width * 2.0f;
    float yDL = I * dryGain * dL;
    float yDR = F * dryGain * dR;
    runHook(dryHook_, yDL, yDR);
    float yL = (mid + side + yDL) * H;
    float yR = (mid - side + yDR) * H;
    // With effectOnDry_ set, the effect works on wet and dry together here. Otherwise singleFlow
    // or dualFlow has already run it on the wet signal alone, so it is not run twice.
    if (effectOnDry_)
        runHook(outputHook_, yL, yR);
    yL *= outGain;
    yR *= outGain;
    {
        // The limiter sees half the level and the result is doubled again, which puts its ceiling
        // twice as high in output terms.
        float l = 0.5f * yL;
        float r = 0.5f * yR;
        runFrame(limiters_[0], l, r);
        yL = 2.0f * l;
        yR = 2.0f * r;
    }
    followers_[2].update(std::fabs(yL), attackCoefficient_, releaseCoefficient_);
    followers_[3].update(std::fabs(yR), attackCoefficient_, releaseCoefficient_);
    outLeft = yL;
    outRight = yR;
}

// Runs chain 0 for the single and ping-pong routings. Glide targets are set first, then advanced,
// and the lines retimed before runChain reads them. Width and dry pan gains are handed back
// because processFrame applies them after the flow.
void FXFDelay::singleFlow(float sendL, float sendR, float H, float& outL, float& outR, float& width, float& dryL,
                          float& dryR)
{
    aim(timeGlides_[0], rampBank_.current(17));
    aim(timeGlides_[1], rampBank_.current(21));
    aim(timeGlides_[2], rampBank_.current(20));
    aim(timeGlides_[3], rampBank_.current(26));
    wow_[0].step();
    // Glides 4 and 5 get their targets from here, not from the list above.
    if ((effectType_ == Pitch || effectType_ == MicroPitch) && pitchCompensation_)
        updatePitchCompensation();
    bool moved = false;
    for (std::size_t g = 0; g < 6; ++g) {
        timeGlides_[g].advance();
        if (glidingTimes_)
            moved = takeMovement(timeGlides_[g]) || moved;
    }
    if (moved)
        retimeSingle();
    const float m = (sendL + sendR) * 0.5f;
    // The ducker follows the mono send and its gain is applied to the wet signal below, so the
    // echo gives way to the input.
    ducker_.step(m);
    float inL = sendL;
    float inR = sendR;
    // Ping-pong feeds the mono sum to one side and leaves the other at zero: a send of 0.8 and 0.4
    // enters as 0.6 on the starting side.
    if (routing_ == PingPongRight) {
        inL = 0.0f;
        inR = m;
    } else if (routing_ == PingPongLeft) {
        inL = m;
        inR = 0.0f;
    }
    float wL = 0.0f;
    float wR = 0.0f;
    runChain(0, inL, inR, H, rampBank_.current(45), wL, wR);
    const float g = ducker_.gain();
    const float wet = rampBank_.current(kWetGain);
    outL = wL * wet * rampBank_.current(9) * g;
    outR = wR * wet * rampBank_.current(10) * g;
    if (delayMode_ == Vintage)
        vintageFilter_.process(outL, outR);
    outL *= H;
    outR *= H;
    if (!effectOnDry_)
        runHook(outputHook_, outL, outR);
    width = rampBank_.current(48);
    dryL = rampBank_.current(7);
    dryR = rampBank_.current(8);
}

// The dual counterpart of singleFlow: chain 1 is A, chain 2 is B. It uses glides 6 to 15 and does
// not run the ducker.
void FXFDelay::dualFlow(float sendL, float sendR, float H, float& outL, float& outR, float& width, float& dryL,
                        float& dryR)
{
    // Each row pairs a glide with the lane it follows. Glides 9, 10, 14 and 15 are missing because
    // updatePitchCompensation sets them.
    static constexpr int32_t kTargets[6][2] = {{6, 18}, {7, 23}, {8, 22}, {11, 19}, {12, 25}, {13, 24}};
    for (const auto& row : kTargets)
        aim(timeGlides_[static_cast<std::size_t>(row[0])], rampBank_.current(static_cast<std::size_t>(row[1])));
    wow_[1].step();
    wow_[2].step();
    if ((effectType_ == Pitch || effectType_ == MicroPitch) && pitchCompensation_)
        updatePitchCompensation();
    bool movedA = false;
    bool movedB = false;
    for (std::size_t g = 6; g < 16; ++g) {
        timeGlides_[g].advance();
        if (glidingTimes_) {
            const bool moved = takeMovement(timeGlides_[g]);
            (g < 11 ? movedA : movedB) |= moved;
        }
    }
    if (movedA)
        retimeDualA();
    if (movedB)
        retimeDualB();
    float AL = 0.0f;
    float AR = 0.0f;
    runChain(1, sendL, sendR, H, rampBank_.current(46), AL, AR);
    float BL = 0.0f;
    float BR = 0.0f;
    // In series B is fed with A's echo, in parallel with the same send as A. Both chains reach the
    // output mix either way, so A has to run first.
    if (routing_ == DualSerial)
        runChain(2, AL, AR, H, rampBank_.current(47), BL, BR);
    else
        runChain(2, sendL, sendR, H, rampBank_.current(47), BL, BR);
    const float wet = rampBank_.current(kWetGain);
    const float a = rampBank_.current(52);
    const float b = rampBank_.current(53);
    outL = BL * wet * rampBank_.current(15) * b + AL * wet * rampBank_.current(13) * a;
    outR = AR * wet * rampBank_.current(14) * a + BR * wet * rampBank_.current(16) * b;
    if (delayMode_ == Vintage)
        vintageFilter_.process(outL, outR);
    if (!effectOnDry_)
        runHook(outputHook_, outL, outR);
    width = rampBank_.current(49);
    dryL = rampBank_.current(11);
    dryR = rampBank_.current(12);
}

void FXFDelay::runChain(int32_t chain, float inL, float inR, float H, float pathGain, float& outL, float& outR)
{
    const auto first = static_cast<std::size_t>(3 * chain);
    EchoLine& l1 = lines_[first];
    EchoLine& l2 = lines_[first + 1];
    EchoLine& l3 = lines_[first + 2];
    EchoUnit& u1 = units_[static_cast<std::size_t>(2 * chain)];
    EchoUnit& u2 = units_[static_cast<std::size_t>(2 * chain + 1)];
    float t1L = 0.0f;
    float t1R = 0.0f;
    l1.write(inL, inR);
    l1.read(t1L, t1R);
    float t3L = 0.0f;
    float t3R = 0.0f;
    l3.read(t3L, t3R);
    if (delayMode_ == Modern || delayMode_ == Diffusion) {
        float l = 0.5f * t3L;
        float r = 0.5f * t3R;
        // Holds the returning signal down inside the loop, again at half level. Limiter 0 belongs
        // to the output, so the chains use 1 to 3.
        runFrame(limiters_[static_cast<std::size_t>(chain + 1)], l, r);
        t3L = 2.0f * l;
        t3R = 2.0f * r;
    }
    float uL = (t3L + t1L) * H;
    float uR = (t3R + t1R) * H;
    u1.process(uL, uR);
    l2.write(uL, uR);
    float t2L = 0.0f;
    float t2R = 0.0f;
    l2.read(t2L, t2R);
    float vL = t2L * H;
    float vR = t2R * H;
    u2.process(vL, vR);
    l3.write(vL, vR);
    // The two units are the chain's two output taps; pathGain scales the first against the second.
    outL = uL * pathGain + vL;
    outR = uR * pathGain + vR;
}

// Lets a block-based core work on a single frame. Input goes in through local copies, so the core
// does not read and write the same memory. The input list repeats the pair to fill four channels.
void FXFDelay::runFrame(OV::FXPLUGIN::IDSPCore& core, float& left, float& right)
{
    float l = left;
    float r = right;
    const float* in[4] = {&l, &r, &l, &r};
    float outL = 0.0f;
    float outR = 0.0f;
    float* out[2] = {&outL, &outR};
    core.process(in, out, 1, nullptr, 0);
    left = outL;
    right = outR;
}

// Each core receives one channel on both of its inputs, and just its first output is kept, so left
// and right have separate cores.
void FXFDelay::runChorusPair(float& left, float& right)
{
    float scratchL = 0.0f;
    float scratchR = 0.0f;
    const float* inL[2] = {&left, &left};
    float* outL[2] = {&scratchL, &scratchR};
    chorus_[0].process(inL, outL, 1, nullptr, 0);
    // Saved before the second call writes into the same scratch.
    const float l = scratchL;
    const float* inR[2] = {&right, &right};
    chorus_[1].process(inR, outL, 1, nullptr, 0);
    left = l;
    right = scratchL;
}

void FXFDelay::runHook(Hook hook, float& left, float& right)
{
    if (hook == Hook::Selected)
        runSelectedEffect(left, right);
}

void FXFDelay::runSelectedEffect(float& left, float& right)
{
    switch (effectType_) {
    case Phaser: runFrame(phaser_, left, right); break;
    case Chorus:
    case Flanger: runChorusPair(left, right); break;
    case FrequencyShifter:
        // The blends are read from their lanes on each frame, which is why controlSample forwards
        // them to the units alone.
        freqShifter_.setParameter(0, std::clamp(rampBank_.current(30), 0.0f, 1.0f));
        freqShifter_.setParameter(1, std::clamp(rampBank_.current(31), 0.0f, 1.0f));
        runFrame(freqShifter_, left, right);
        break;
    case Filter: runFrame(filter_, left, right); break;
    case Pitch: runFrame(pitch_, left, right); break;
    case MicroPitch: runFrame(micro_, left, right); break;
    default: break;
    }
}

// Shortens the delay targets by the time the pitch shifter itself takes, so that the echo stays in
// time. In the loop, each of a chain's two glides subtracts its own unit's delay: 300 ms with a
// shifter delay of 20 ms aims at 280. Outside it, the first glide subtracts the stand-alone
// shifter's delay and the second aims at zero. max keeps a time shorter than the shifter's delay
// from going negative.
void FXFDelay::updatePitchCompensation()
{
    const bool inLoop = effectInLoop_[5] || effectInLoop_[6];
    struct Chain {
        std::size_t glide;
        std::size_t lane;
        std::size_t unit;
    };
    static constexpr Chain kChains[3] = {{4, 17, 0}, {9, 18, 2}, {14, 19, 4}};
    for (const Chain& c : kChains) {
        const double time = rampBank_.current(c.lane);
        if (inLoop) {
            aim(timeGlides_[c.glide], std::max(0.0, time - units_[c.unit].pitchDelayMs()));
            aim(timeGlides_[c.glide + 1], std::max(0.0, time - units_[c.unit + 1].pitchDelayMs()));
        } else {
            aim(timeGlides_[c.glide], std::max(0.0, time - topPitchDelayMs()));
            aim(timeGlides_[c.glide + 1], 0.0);
        }
    }
}

double FXFDelay::topPitchDelayMs() const
{
    // A read lag of -480 samples at 48000 Hz is 10 ms. A positive lag counts as no delay.
    return std::max(0.0, -pitch_.readLag() * 1000.0 / internalRate_);
}

// Runs once per internal sample before the audio. It advances the ramps, passes on the lanes that
// moved to the cores that keep their own copy, and then completes structural changes whose fade
// has closed.
void FXFDelay::controlSample()
{
    rampBank_.advance();
    diffuserSizeBank_.advance();
    slowBank_.advance();
    exciterGlide_.advance();
    for (OV::FXPLUGIN::RampBank& fade : changeFade_)
        fade.advance();
    if (rampBank_.isRamping()) {
        const auto moving = [this](std::size_t lane) { return rampBank_.delta(lane) != 0.0f; };
        const auto value = [this](std::size_t lane) { return rampBank_.current(lane); };
        if (moving(4))
            for (EchoUnit& unit : units_)
                unit.setLowCut(value(4));
        if (moving(5))
            for (EchoUnit& unit : units_)
                unit.setHighCut(value(5));
        if (moving(27))
            forwardFrequencyShifter(3, value(27));
        if (moving(28))
            forwardFrequencyShifter(2, value(28));
        if (moving(30))
            forwardUnitsFrequencyShifter(0, value(30));
        if (moving(31))
            forwardUnitsFrequencyShifter(1, value(31));
        // The rate lanes move in any mode but are passed on just in their own; applyDelayMode
        // loads the pending rate when the mode is entered.
        if (moving(36) && delayMode_ == Modern)
            sine_.setFrequency(value(36), internalRate_);
        if ((moving(37) && delayMode_ == Analogue) || (moving(42) && delayMode_ == Vintage))
            for (TriangleLfo& lfo : lfos_)
                lfo.setRate(value(delayMode_ == Analogue ? 37 : 42), internalRate_);
        if (moving(38))
            forEachLine([v = value(38)](EchoLine& line) { line.setAnalogueDepth(v); });
        if (moving(39))
            forEachLine([v = value(39)](EchoLine& line) { line.setTapeAge(v); });
        if (moving(40))
            forEachLine([v = value(40)](EchoLine& line) { line.setTapeDrive(v); });
        if (moving(41))
            forEachLine([v = value(41)](EchoLine& line) { line.setTapeDepth(v * v * v); });
        if (moving(43)) {
            forEachLine([v = value(43)](EchoLine& line) { line.setVintageDepth(v); });
            updateVintageOutputFilter();
        }
        if (moving(44))
            forwardDiffuser(2, value(44));
        static constexpr int32_t kFilterParameter[4] = {4, 1, 6, 0};
        for (std::size_t lane = 32; lane <= 35; ++lane)
            if (moving(lane))
                forwardFilter(kFilterParameter[lane - 32], value(lane));
        // Any of the three feedback lanes refreshes both routings, so the one not in use is up to
        // date when a change selects it.
        if (moving(6) || moving(50) || moving(51)) {
            setSingleFeedback();
            setDualFeedback();
        }
    }
    // While the size ramps, it is forwarded on every fifth call: the countdown starts at 5 and
    // reaches 0 on the fifth. updateParameters sends the landing value.
    if (diffuserSizeBank_.isRamping() && --diffuserCountdown_ < 1) {
        diffuserCountdown_ = 5;
        forwardDiffuser(0, diffuserSizeBank_.current(0));
    }
    if (slowBank_.isRamping()) {
        if (slowBank_.delta(0) != 0.0f)
            forwardDiffuser(1, slowBank_.current(0));
        if (slowBank_.delta(1) != 0.0f)
            forEachLine([v = slowBank_.current(1)](EchoLine& line) { line.setModernDepth(v); });
    }
    if (!anyPending_)
        return;
    bool still = false;
    for (int32_t k = 0; k < kChangeKinds; ++k) {
        const auto at = static_cast<std::size_t>(k);
        // The fade must have settled at exactly zero, not just be passing through low values,
        // before the change is applied. Clearing the mark first and then aiming at one reopens the
        // output with the new setting. Each kind has its own fade, so two changes can close and
        // reopen independently.
        if (pendingChange_[at] && changeFade_[at].state() == OV::FXPLUGIN::RampBank::Settled &&
            changeFade_[at].current(0) == 0.0f) {
            pendingChange_[at] = false;
            applyNow(static_cast<Change>(k), true);
            changeFade_[at].setTarget(0, 1.0f);
        }
        still = still || pendingChange_[at];
    }
    // Recomputed from the marks, so the early return above takes effect again once the last change
    // is done.
    anyPending_ = still;
}

// The slower control step: updates the effect cores, ticks the ramp banks and limiters, and lets
// the structural fades progress alongside the per-sample advance in controlSample.
void FXFDelay::updateParameters()
{
    for (EchoUnit& unit : units_)
        unit.updateControl();
    phaser_.updateParameters();
    for (ChorusFlangerTCSCF& core : chorus_)
        core.updateParameters();
    freqShifter_.updateParameters();
    filter_.updateParameters();
    pitch_.updateParameters();
    micro_.updateParameters();
    rampBank_.tick();
    slowBank_.tick();
    const bool sizeWasRamping = diffuserSizeBank_.state() == OV::FXPLUGIN::RampBank::Ramping;
    diffuserSizeBank_.tick();
    // The throttled forwarding can miss the end of the ramp, so the final size is sent when the
    // tick settles it. The countdown is reset for the next ramp.
    if (sizeWasRamping && diffuserSizeBank_.state() == OV::FXPLUGIN::RampBank::Settled) {
        diffuserCountdown_ = 5;
        forwardDiffuser(0, diffuserSizeBank_.current(0));
    }
    for (Limiter& limiter : limiters_)
        limiter.updateParameters();
    for (OV::FXPLUGIN::RampBank& fade : changeFade_)
        fade.tick();
}

// Retunes the output filter from the clock and delay times of the first line in each chain used.
// It has to be called again after changes to vintage quality or depth, as applyVintageQuality and
// controlSample do.
void FXFDelay::updateVintageOutputFilter()
{
    const bool dual = routing_ == DualSerial || routing_ == DualParallel;
    const EchoLine& clockLine = lines_[dual ? 3 : 0];
    double left = lines_[0].delayLeft();
    double right = lines_[0].delayRight();
    if (dual) {
        // One filter serves the mix of both chains, so the longer delay counts: 300 in one and 450
        // in the other gives 450. The clock is taken from chain 1.
        left = std::max(lines_[3].delayLeft(), lines_[6].delayLeft());
        right = std::max(lines_[3].delayRight(), lines_[6].delayRight());
    }
    vintageFilter_.retune(clockLine.clockTarget(), left, right);
}

} // namespace OV::DSP
