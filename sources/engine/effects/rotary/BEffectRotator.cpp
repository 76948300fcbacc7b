/*
 * Imitates a rotating speaker: the summed input is split into a high and a low band, each band is
 * given a resonance and written to its own ring, and four moving taps per ring are mixed to left
 * and right. ProcessBlock calls ControlStep at each control period and RenderFrames for the frames
 * between. ControlStep starts the glides of mix and tap weights and now and then calls RotorTick,
 * which moves the rotors; RenderFrames applies the resulting increments frame by frame. Parameter
 * setters store targets and flags, which the next control step picks up.
 */
#include "engine/effects/rotary/BEffectRotator.h"

#include "dsp/Exp2Table.h"
#include "engine/effects/rotary/RotorCurve.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kOmegaScale = 6.283f;
constexpr float kTapCoefficientCap = 1.1629f;
// At 0.5 the left and right direct taps get equal weight, since b and 1 - b are then the same.
constexpr float kMicSpread = 0.5f;
constexpr float kTrebleGainScale = 1.26532f;
constexpr float kBassGainScale = 0.58492f;
constexpr float kCrossTalk = 0.4f;
// One revolution is 128 phase units; 110.145 ticks a second times this step
// makes the speed revolutions per second.
constexpr float kPhasePerTick = 1.1621045f;
// Damping of the low-pass behind each treble tap; lower values would make it ring more.
constexpr float kTapDamping = 0.56f;
// The longest tap read behind the write index, with room for interpolation.
constexpr float kLongestTap = static_cast<float>(BEffectRotator::kRingFrames - 2);

float UnitKnob(float value)
{
    // NaN fails the comparison and becomes 0, while plus infinity becomes 1.
    return value >= 0.0f ? std::min(value, 1.0f) : 0.0f;
}

// The ring read `delay` frames behind `writeIndex`, interpolated linearly.
float ReadBehind(const std::array<float, BEffectRotator::kRingFrames>& ring, int32_t writeIndex, float delay)
{
    // At the upper limit the older neighbour is kRingFrames - 1 frames back, the oldest one the
    // ring still holds.
    const float d = std::clamp(delay, 0.0f, kLongestTap);
    const int32_t whole = static_cast<int32_t>(d);
    const float fraction = d - static_cast<float>(whole);
    constexpr int32_t mask = BEffectRotator::kRingFrames - 1;
    const float newer = ring[static_cast<size_t>((writeIndex - whole) & mask)];
    const float older = ring[static_cast<size_t>((writeIndex - whole - 1) & mask)];
    // A delay of 2.25 frames gives three quarters of the sample 2 back and one quarter of the one
    // 3 back.
    return newer + (older - newer) * fraction;
}

} // namespace

BEffectRotator::BEffectRotator()
{
    UpdateRateCoefficients(44100.0f);
    ApplyParameters(0.0f, 0.5f, 0.3f, 0.2f, 0.3f, 1.0f);
    // Starts at the target, so a new effect doesn't glide in from another mix.
    mix = mixTarget;
}

void BEffectRotator::ApplyTransfer(const effect_transfer::PlainValues<BParFXRotator>& values)
{
    using R = BParFXRotator;
    const float* v = values.values;
    ApplyParameters(v[R::Speed], v[R::Balance], v[R::AccelTreble], v[R::AccelBass], v[R::Distance], v[R::Wet]);
}

void BEffectRotator::ApplyParameters(float speed, float balanceValue, float accelHi, float accelLo, float distance,
                                     float mixValue)
{
    parametersChanged = 1;
    // Speed is a switch, not a range: exactly 0.5 still means slow.
    const bool f = UnitKnob(speed) > 0.5f;
    // Only a change of state retargets, so a repeated value keeps the glide going.
    if (f != fast) {
        fast = f;
        trebleTargetSpeed = f ? kFastTrebleSpeed : kSlowTrebleSpeed;
        bassTargetSpeed = f ? kFastBassSpeed : kSlowBassSpeed;
    }
    // The share of the remaining speed difference that RotorTick closes per tick. For equal knobs
    // the bass argument is 155 lower than the treble one.
    trebleAcceleration = OV::DSP::Pow2Lookup(UnitKnob(accelHi) * 450.0f + 931.8816f) * 0.05704299f;
    bassAcceleration = OV::DSP::Pow2Lookup(UnitKnob(accelLo) * 450.0f + 776.8816f) * 0.05704299f;
    balance = UnitKnob(balanceValue);
    closeness = 1.0f - UnitKnob(distance);
    mixTarget = UnitKnob(mixValue);
    newParameters = true;
    // Makes the next control step aim the tap weights at once instead of waiting for the running
    // ramp to end.
    weightCountdown = 0;
}

int32_t BEffectRotator::UpdateRateCoefficients(float sampleRate)
{
    // A refused rate, NaN included, keeps all coefficients and returns the ramp length in use.
    if (!(sampleRate >= kLowestRate) || !std::isfinite(sampleRate))
        return coefficients.rampTicks;
    RateCoefficients& c = coefficients;
    c.samplesPerMs = sampleRate * 0.001f;
    c.radiansPerHz = kOmegaScale / sampleRate;
    const float w = c.radiansPerHz;
    const float c1 = std::min(2800.0f * w, kTapCoefficientCap);
    const float c2 = std::min(2350.0f * w, kTapCoefficientCap);
    // Centre plus modulation never exceeds the cap, so for rotor values within ±1 the filter
    // coefficient stays under it. At 44.1 kHz they are 0.399 and 0.120; below about 19.7 kHz the
    // modulation is cut back to fit.
    const float m1 = std::min(kTapCoefficientCap - c1, 840.00006f * w);
    const float m2 = std::min(kTapCoefficientCap - c2, 705.0f * w);
    c.tapCoefficient = {c1, c2, c1, c2};
    c.tapModulation = {m1, m2, m1, m2};
    // 3524.64 is 32 × 110.145, so the tick rate holds for control periods of 32 frames. At 44.1
    // kHz the step is 0.0799, which makes a tick about every 12.5 control steps.
    c.rotorTickStep = 3524.64f / sampleRate;
    // The length of one tick, 1 / 110.145 s or 9.079 ms, in frames: 400 at 44.1 kHz. The rotor
    // values thus glide from one tick to the next.
    c.tickInterpolationFrames = std::max(static_cast<int32_t>(c.samplesPerMs * 9.078941f + 0.5f), 1);
    c.tickInterpolationStep = 1.001f / static_cast<float>(c.tickInterpolationFrames);
    // The stored frames were spaced for the old rate and would play at the wrong delay.
    trebleRing.fill(0.0f);
    bassRing.fill(0.0f);
    tapFilters = {};
    const float twoOverRate = 2.0f / sampleRate;
    c.crossover = OV::DSP::designFromTable(79.0f, 0.5f, twoOverRate);
    c.bassResonance = OV::DSP::designFromTable(59.2f, 0.69f, twoOverRate);
    c.trebleResonance = OV::DSP::designFromTable(95.0f, 0.7f, twoOverRate);
    // 20 ms counted in control periods of 32 frames: 28 at 44.1 kHz.
    c.rampTicks = std::max(static_cast<int32_t>(sampleRate * 0.000625f + 0.5f), 1);
    // One over the ramp's frames, again with 32 per period: 28 periods are 896 frames, so an
    // increment is 1/896 of the distance.
    c.stepFactor = 0.03125f / static_cast<float>(c.rampTicks);
    return c.rampTicks;
}

void BEffectRotator::SetValue(float sampleRate)
{
    // Tested here as well, so that a bad rate doesn't reach the base class either.
    if (!(sampleRate >= kLowestRate) || !std::isfinite(sampleRate))
        return;
    BEffectBase::SetValue(sampleRate);
    UpdateRateCoefficients(sampleRate);
}

void BEffectRotator::SetValueDirect(float sampleRate)
{
    if (!(sampleRate >= kLowestRate) || !std::isfinite(sampleRate))
        return;
    rate = sampleRate;
    UpdateRateCoefficients(sampleRate);
}

void BEffectRotator::CopyState(const BSoundObj& other)
{
    const auto& source = static_cast<const BEffectRotator&>(other);
    // Both flags are read before the base class copies, so they reflect the state before that
    // copy.
    const bool changed = source.parametersChanged != 0;
    const bool atOnce = TakesCopyAtOnce(source);
    BEffectBase::CopyState(other);
    // Only targets and settings are taken over here. Rotor speeds, phases, filters and rings stay
    // the copy's own, so its rotors glide from where they are.
    fast = source.fast;
    trebleTargetSpeed = source.trebleTargetSpeed;
    bassTargetSpeed = source.bassTargetSpeed;
    trebleAcceleration = source.trebleAcceleration;
    bassAcceleration = source.bassAcceleration;
    balance = source.balance;
    closeness = source.closeness;
    mixTarget = source.mixTarget;
    if (changed) {
        newParameters = true;
        weightCountdown = 0;
    }
    if (atOnce) {
        mix = mixTarget;
        mixIncrement = 0.0f;
        mixCountdown = 0;
    }
}

// Empties what holds sound, but leaves rotor speeds, phases, tap weights and mix, so the rotors go
// on from the same position.
void BEffectRotator::ClearState()
{
    crossoverState = {};
    trebleTone = {};
    bassTone = {};
    trebleRing.fill(0.0f);
    bassRing.fill(0.0f);
    tapFilters = {};
    tailFrames = 0;
}

bool BEffectRotator::IsSounding() const
{
    return BEffectBase::IsSounding() || tailFrames > 0;
}

void BEffectRotator::OnSilent()
{
    ClearState();
}

void BEffectRotator::Reset()
{
    BEffectBase::Reset();
    mix = mixTarget;
    mixIncrement = 0.0f;
    mixCountdown = 0;
    ClearState();
    // The next block then begins with a control step, and with tickCounter at 0 that step also
    // ticks the rotor at once.
    controlFrames = 0;
    weightCountdown = 0;
    tickCounter = 0.0f;
}

// Lanes 0 and 2 are the direct taps for left and right, lanes 1 and 3 the cross-talk heard on both
// sides. Cross-talk aims at 0.4 of the opposite direct lane's present gain, not its target, so it
// trails behind; ControlStep repeats the call after every ramp to let it catch up. With balance
// 0.5 the treble direct lanes settle at 0.25 × 1.26532 = 0.316 and the cross lanes at 0.127.
void BEffectRotator::RetargetTapWeights()
{
    const float c = balance;
    const float b = kMicSpread;
    const float k = closeness;
    const float factor = coefficients.stepFactor;
    auto aim = [&](Lanes& gain, Lanes& depth, const std::array<float, 4>& target) {
        for (size_t lane = 0; lane < 4; ++lane) {
            // Direct and cross lanes get opposite depths, so one grows louder while the other
            // grows softer as the rotor turns.
            const float sign = (lane & 1) == 0 ? 1.0f : -1.0f;
            gain.increment[lane] = (target[lane] - gain.current[lane]) * factor;
            depth.increment[lane] = (sign * k * target[lane] - depth.current[lane]) * factor;
        }
    };
    const float d = (1.0f - c) * kBassGainScale;
    aim(trebleGain, trebleDepth,
        {(1.0f - b) * c * kTrebleGainScale, kCrossTalk * trebleGain.current[2], c * kTrebleGainScale * b,
         kCrossTalk * trebleGain.current[0]});
    aim(bassGain, bassDepth, {d * b, kCrossTalk * bassGain.current[2], d * (1.0f - b), kCrossTalk * bassGain.current[0]});
}

void BEffectRotator::RotorTick()
{
    ++rotorTicks;
    // The tiny offset keeps the speed from sinking into denormals.
    trebleSpeed += (trebleTargetSpeed - trebleSpeed) * trebleAcceleration + 1e-12f;
    bassSpeed += (bassTargetSpeed - bassSpeed) * bassAcceleration + 1e-12f;
    auto advance = [](float phase, float speed) {
        phase += speed * kPhasePerTick;
        // Subtracting once is enough as long as a tick advances less than a full turn of 128.
        return phase >= 128.0f ? phase - 128.0f : phase;
    };
    treblePhase = advance(treblePhase, trebleSpeed);
    bassPhase = advance(bassPhase, bassSpeed);
    // The second treble value is a quarter turn ahead and the second bass value three quarters,
    // which is a quarter behind, as if horn and drum turned in opposite directions. The arguments
    // can approach 224, so RotorCurveAt has to accept phases beyond one turn.
    const std::array<float, 4> target = {RotorCurveAt(treblePhase), RotorCurveAt(treblePhase + 32.0f),
                                         RotorCurveAt(bassPhase), RotorCurveAt(bassPhase + 96.0f)};
    for (size_t lane = 0; lane < 4; ++lane)
        rotorValues.increment[lane] = (target[lane] - rotorValues.current[lane]) * coefficients.tickInterpolationStep;
    rotorRampFrames = coefficients.tickInterpolationFrames;
}

void BEffectRotator::ControlStep()
{
    // Handled before new parameters, so a glide started in this step gets its full number of
    // periods. Setting the target exactly removes the rounding of the summed increments.
    if (mixCountdown > 0 && --mixCountdown == 0) {
        mix = mixTarget;
        mixIncrement = 0.0f;
    }
    if (newParameters) {
        newParameters = false;
        mixIncrement = (mixTarget - mix) * coefficients.stepFactor;
        // Increments below about 3.2e-8 are too small to add up reliably, so the mix jumps; with a
        // 896-frame ramp that is a difference of under 0.00003.
        if (mixIncrement * mixIncrement < 1e-15f) {
            mixIncrement = 0.0f;
            mix = mixTarget;
            mixCountdown = 0;
        } else {
            mixCountdown = coefficients.rampTicks;
        }
    }
    if (weightCountdown <= 0) {
        RetargetTapWeights();
        weightCountdown = coefficients.rampTicks;
    }
    --weightCountdown;
    tickCounter -= coefficients.rotorTickStep;
    if (tickCounter < 0.0f) {
        // The remainder is carried over, so the ticks keep their average rate although they fall
        // only on control steps.
        tickCounter += 1.0f;
        RotorTick();
    }
}

void BEffectRotator::RenderFrames(const float* const* in, int32_t channels, float* const* out, int32_t outChannels,
                                  int32_t first, int32_t frames)
{
    const RateCoefficients& c = coefficients;
    const float* in0 = channels > 0 ? in[0] : nullptr;
    // A single input serves as the dry signal of both sides.
    const float* in1 = channels > 1 ? in[1] : in0;
    for (int32_t i = first; i < first + frames; ++i) {
        float x = 0.0f;
        // The channels are summed without scaling, so the same signal on two channels enters twice
        // as loud.
        for (int32_t ch = 0; ch < channels; ++ch)
            x += in[ch] != nullptr ? in[ch][i] : 0.0f;
        // A non-finite input would stay in the filters and rings for good.
        if (!std::isfinite(x))
            x = 0.0f;

        TwoPole& xo = crossoverState;
        // A state-variable filter: crossover.second damps the band state and crossover.first moves
        // both states. What is left over is the treble feed, and the low state is the bass feed.
        const float high = x - (xo.band * c.crossover.second + xo.low);
        xo.band += c.crossover.first * high;
        xo.low = xo.band * c.crossover.first + 1e-12f + xo.low;
        const float low = xo.low;

        const float th = high - (trebleTone.band * c.trebleResonance.second + trebleTone.low);
        trebleTone.band += c.trebleResonance.first * th;
        trebleTone.low += trebleTone.band * c.trebleResonance.first;
        const float bh = low - (bassTone.band * c.bassResonance.second + bassTone.low);
        bassTone.band += c.bassResonance.first * bh;
        bassTone.low += bassTone.band * c.bassResonance.first;
        // The resonance is added to its band rather than replacing it.
        trebleRing[static_cast<size_t>(writeIndex)] = trebleTone.band * 3.467f + high;
        bassRing[static_cast<size_t>(writeIndex)] = bassTone.band * 6.08f + low;

        for (size_t lane = 0; lane < 4; ++lane) {
            trebleGain.current[lane] += trebleGain.increment[lane];
            trebleDepth.current[lane] += trebleDepth.increment[lane];
            bassGain.current[lane] += bassGain.increment[lane];
            bassDepth.current[lane] += bassDepth.increment[lane];
        }
        // The values hold once the glide has run out, should the next tick come a little later.
        if (rotorRampFrames > 0) {
            --rotorRampFrames;
            for (size_t lane = 0; lane < 4; ++lane)
                rotorValues.current[lane] += rotorValues.increment[lane];
        }
        mix += mixIncrement;

        const float hr0 = rotorValues.current[0], hr1 = rotorValues.current[1];
        const float br0 = rotorValues.current[2], br1 = rotorValues.current[3];
        const std::array<float, 4> hornR = {hr0, hr0, hr1, hr1};
        const std::array<float, 4> drumR = {br0, br0, br1, br1};
        // The taps of a pair move in opposite directions, so one is pitched up while the other is
        // pitched down. For a rotor value going from 0 to 1 the first horn pair goes from 0.44 and
        // 1.54 ms to 0.88 and 1.10 ms.
        const std::array<float, 4> hornMs = {0.44f + 0.44f * hr0, 1.54f - 0.44f * hr0, 0.44f + 0.4f * hr1,
                                             1.54f - 0.4f * hr1};
        const std::array<float, 4> drumMs = {0.4f + 0.4f * br0, 1.62f - 0.4f * br0, 0.4f + 0.4f * br1,
                                             1.62f - 0.4f * br1};
        std::array<float, 4> horn{}, drum{};
        for (size_t lane = 0; lane < 4; ++lane) {
            const float r = hornR[lane];
            const float tap = ReadBehind(trebleRing, writeIndex, hornMs[lane] * c.samplesPerMs) *
                              (trebleGain.current[lane] - r * trebleDepth.current[lane]);
            // The low-pass closes as the rotor value rises, at the moment the direct taps also get
            // softer.
            const float f = c.tapCoefficient[lane] - c.tapModulation[lane] * r;
            TwoPole& s = tapFilters[lane];
            const float h = tap - (s.band * kTapDamping + s.low);
            s.band += f * h;
            s.low += f * s.band;
            horn[lane] = s.low;
            drum[lane] = ReadBehind(bassRing, writeIndex, drumMs[lane] * c.samplesPerMs) *
                         (bassGain.current[lane] - drumR[lane] * bassDepth.current[lane]);
        }
        const float shared = horn[1] + horn[3] + drum[1] + drum[3];
        const float left = drum[0] + horn[0] + shared;
        const float right = drum[2] + horn[2] + shared;
        const float dry0 = in0 != nullptr ? in0[i] : 0.0f;
        const float dry1 = in1 != nullptr ? in1[i] : 0.0f;
        if (outChannels > 0)
            out[0][i] = (left - dry0) * mix + dry0;
        if (outChannels > 1)
            out[1][i] = (right - dry1) * mix + dry1;
        // Moved on only after the taps are read, so a delay of 0 means the frame just written.
        writeIndex = (writeIndex + 1) & (kRingFrames - 1);
    }
}

void BEffectRotator::ProcessBlock(BRenderThreadArea& context, bool overwrite)
{
    const int32_t frames = std::clamp(blockLength, 0, kProcessFrames);
    const int32_t channels = std::clamp(inputChannelCount, 0, kMaxChannels);
    const int32_t outChannels = std::clamp(outputChannelCount, 0, kMaxChannels);
    // Refilled while input is active, then counted down by each block, so the effect keeps
    // sounding until the last input has left the rings.
    tailFrames = inputActive != 0 ? kRingFrames : std::max(tailFrames - frames, 0);
    float* out[kMaxChannels] = {};
    for (int32_t ch = 0; ch < outChannels; ++ch)
        out[ch] = context.scratch[ch];
    int32_t done = 0;
    while (done < frames) {
        if (controlFrames == 0) {
            ControlStep();
            controlFrames = kControlBlock;
        }
        // controlFrames carries over between blocks, so control steps stay the same distance apart
        // at any block length.
        const int32_t n = std::min(controlFrames, frames - done);
        RenderFrames(inputs, channels, out, outChannels, done, n);
        controlFrames -= n;
        done += n;
    }
    // RenderFrames writes two outputs at most; the others would keep old scratch contents.
    for (int32_t ch = 2; ch < outChannels; ++ch)
        std::fill(out[ch], out[ch] + frames, 0.0f);
    OutputStage(context, frames, overwrite, false);
}
