/*
 * Runs each channel through a delay line whose tap is swept by one of two oscillators. New values
 * arrive through ApplyTransfer or CopyState, and both finish by aligning the oscillators, as Reset
 * does, so that the second keeps its phase offset from the first.
 */
#include "engine/effects/BEffectFlanger.h"

#include <algorithm>

namespace {

// The flanger sweeps with oscillators 0 and 1 only.
constexpr int32_t kFlangerOscillators = 2;

} // namespace

void BEffectFlanger::ApplyTransfer(const effect_transfer::LegacyFlangerValues& values)
{
    delay = LineDelay(values.delayFrames);
    // The depth is fitted to the new delay, so the delay has to be set first.
    depth = SweepDepth(values.depthFrames, delay);
    feedback = std::clamp(effect_transfer::Finite(values.feedback, 0.0f), 0.0f, kMostFeedback);
    phaseOffset = std::clamp(effect_transfer::Finite(values.phase, 0.0f), 0.0f, 0.25f);
    SetSpeed(values.speed, values.speedHz, kFlangerOscillators);
    AlignOscillators();
    parametersChanged = 1;
}

void BEffectFlanger::Reset()
{
    BEffectMod::Reset();
    AlignOscillators();
    parametersChanged = 1;
}

void BEffectFlanger::CopyState(const BSoundObj& other)
{
    BEffectBase::CopyState(other);
    const auto& source = static_cast<const BEffectFlanger&>(other);
    delay = source.delay;
    depth = source.depth;
    feedback = source.feedback;
    phaseOffset = source.phaseOffset;
    SetSpeed(source.speed, source.oscillators[0].f, kFlangerOscillators);
    AlignOscillators();
}

void BEffectFlanger::AlignOscillators()
{
    // Only oscillator 1 is moved, so a new offset leaves the sweep of the even channels
    // undisturbed.
    oscillators[1].SetPhase(Wrapped(oscillators[0].Phase() + phaseOffset));
}

void BEffectFlanger::ProcessChannel(int32_t channel, const float* in, float* out, int32_t frames)
{
    float* line = memory.Channel(channel);
    BQuadratureLfo& sweep = oscillators[channel & 1];
    for (int32_t n = 0; n < frames; ++n) {
        const int32_t at = (memory.writeIndex + n) & kLineMask;
        // The input is stored before the tap is read, and the feedback is taken off afterwards. An
        // input of 0.5 with a tap of 0.2 and feedback 0.5 leaves 0.4 in the line.
        line[at] = Stored(in[n]);
        sweep.Step();
        const auto x = static_cast<float>(TapBase(delay, n) + depth * sweep.s);
        const float y = ReadLine(line, x);
        out[n] = y;
        line[at] -= y * feedback;
        TrackTail(channel, line, (memory.scanIndex + n) & kLineMask);
    }
}
