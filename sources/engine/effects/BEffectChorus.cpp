/*
 * Renders a chorus by writing each channel into a delay line and reading it back at two swept,
 * smoothed positions. ApplyTransfer turns transferred values into delays, depth and oscillator
 * speed, and CopyState takes them over from another instance. Both, like Reset, call
 * AlignOscillators to derive the other oscillators' phases from the first.
 */
#include "engine/effects/BEffectChorus.h"

#include <algorithm>
#include <cmath>
#include <iterator>

void BEffectChorus::ApplyTransfer(const effect_transfer::LegacyChorusValues& values)
{
    // The order matters: tap B and the sweep depth both derive from tapADelay. A delay of 441
    // frames puts tap B at 220.
    tapADelay = LineDelay(values.delayFrames);
    tapBDelay = tapADelay >> 1;
    depth = SweepDepth(values.depthFrames, tapADelay);
    phaseOffset = std::clamp(effect_transfer::Finite(values.phase, 0.0f), 0.0f, 0.25f);
    SetSpeed(values.speed, values.speedHz, kOscillators);
    AlignOscillators();
    parametersChanged = 1;
}

void BEffectChorus::Reset()
{
    BEffectMod::Reset();
    std::fill(std::begin(stateA), std::end(stateA), 0.0f);
    std::fill(std::begin(stateB), std::end(stateB), 0.0f);
    AlignOscillators();
    parametersChanged = 1;
}

void BEffectChorus::CopyState(const BSoundObj& other)
{
    BEffectBase::CopyState(other);
    const auto& source = static_cast<const BEffectChorus&>(other);
    phaseOffset = source.phaseOffset;
    tapADelay = source.tapADelay;
    tapBDelay = source.tapBDelay;
    depth = source.depth;
    SetSpeed(source.speed, source.oscillators[0].f, kOscillators);
    AlignOscillators();
}

void BEffectChorus::AlignOscillators()
{
    const double p0 = oscillators[0].Phase();
    // Oscillator 0 is the reference and keeps its phase. At phase 0.9 and offset 0.25 the others
    // get 1.15, 0.915 and 1.165, hence Wrapped.
    oscillators[1].SetPhase(Wrapped(p0 + phaseOffset));
    oscillators[2].SetPhase(Wrapped(p0 + kTapBPhase));
    oscillators[3].SetPhase(Wrapped(p0 + kTapBPhase + phaseOffset));
}

void BEffectChorus::ProcessChannel(int32_t channel, const float* in, float* out, int32_t frames)
{
    float* line = memory.Channel(channel);
    const int32_t parity = channel & 1;
    BQuadratureLfo& sweepA = oscillators[parity];
    BQuadratureLfo& sweepB = oscillators[2 + parity];
    float a = stateA[channel];
    float b = stateB[channel];
    for (int32_t n = 0; n < frames; ++n) {
        // writeIndex is only read here, so each channel fills the same span of its own line.
        const int32_t at = (memory.writeIndex + n) & kLineMask;
        line[at] = Stored(in[n]);
        sweepA.Step();
        const auto xA = static_cast<float>(TapBase(tapADelay, n) + depth * sweepA.s);
        a += kSmoothing * (ReadLine(line, xA) - a);
        sweepB.Step();
        const auto xB = static_cast<float>(TapBase(tapBDelay, n) + depth * sweepB.s);
        b += kSmoothing * (ReadLine(line, xB) - b);
        out[n] = a + b;
        TrackTail(channel, line, (memory.scanIndex + n) & kLineMask);
    }
    stateA[channel] = a;
    stateB[channel] = b;
}
