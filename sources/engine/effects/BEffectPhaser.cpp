/*
 * Sweeps a chain of all-pass stages per channel and feeds the last stage's previous output back
 * into the first. Parameter changes, resets and state copies all end by placing oscillator 1 at a
 * fixed offset from oscillator 0, and in between both run freely at the same frequency.
 * ProcessBlock works on copies of the oscillators, so channels of equal parity get the same sweep.
 * The stage states outlive the block and decide, together with the base, whether the effect still
 * sounds.
 */
#include "engine/effects/BEffectPhaser.h"

#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Input beyond this, and anything not finite, enters the stages as silence.
constexpr float kPhaserLargestInput = 1.0e6f;
// States this small are left as silence rather than decayed through denormals.
constexpr float kPhaserFlush = 1.0e-15f;

// The channel input of a channel the chain gives no buffer.
const float kPhaserSilentInput[BEffectBase::kProcessFrames] = {};

float PhaserInput(float sample)
{
    // A NaN fails both comparisons and so becomes 0, where a plain clamp would let it through into
    // the feedback loop.
    return sample >= -kPhaserLargestInput && sample <= kPhaserLargestInput ? sample : 0.0f;
}

} // namespace

float BEffectPhaser::Coefficient(float g)
{
    const float h = 3.0f * g;
    float e = 1.0f;
    // The sixth-order series of e^h.
    if (!(h > -0.00001f && h < 0.00001f))
        e = 1.0f + h * (1.0f + h * (0.5f + h * (0.16666667f + h * (0.041666668f + h * (0.008333334f + h * 0.0013888889f)))));
    // With k = 0.0191667 + w the result is (1 - k) / (1 + k). The series stays positive, so k does
    // too, and the coefficient remains between -1 and 1, which keeps the stages stable. At g = 0
    // it is about 0.962; at g = 1 the series gives 19.41, w is 0.314 and the result 0.5.
    const float w = (e - 1.0f) * 0.01706268f;
    return (0.98083335f - w) / (1.0191667f + w);
}

void BEffectPhaser::ApplyTransfer(const effect_transfer::LegacyPhaserValues& values)
{
    depth = std::clamp(effect_transfer::Finite(values.depth, 0.0f), 0.0f, 1.0f);
    // The stages pass every frequency at unity gain, so a feedback limit below 1 is what makes the
    // loop die away.
    feedback = std::clamp(effect_transfer::Finite(values.feedback, 0.0f), 0.0f, kMostFeedback);
    phaseOffset = std::clamp(effect_transfer::Finite(values.phase, 0.0f), 0.0f, 0.25f);
    speed = values.speed;
    for (BQuadratureLfo& oscillator : oscillators) {
        oscillator.SetRate(rate);
        oscillator.SetFrequency(values.speedHz);
    }
    AlignOscillators();
    parametersChanged = 1;
}

void BEffectPhaser::SetValue(float sampleRate)
{
    BEffectBase::SetValue(sampleRate);
    SetValueDirect(sampleRate);
    ClearStages();
}

void BEffectPhaser::SetValueDirect(float sampleRate)
{
    BEffectBase::SetValueDirect(sampleRate);
    for (BQuadratureLfo& oscillator : oscillators) {
        oscillator.SetRate(sampleRate);
        oscillator.UpdateStep();
    }
}

void BEffectPhaser::Reset()
{
    BEffectBase::Reset();
    for (BQuadratureLfo& oscillator : oscillators)
        oscillator.Reset();
    // Has to follow the oscillator resets, since it derives oscillator 1 from the phase oscillator
    // 0 has now.
    AlignOscillators();
    ClearStages();
    parametersChanged = 1;
}

void BEffectPhaser::CopyState(const BSoundObj& other)
{
    BEffectBase::CopyState(other);
    // The cast is unchecked: the caller must pass another phaser.
    const auto& source = static_cast<const BEffectPhaser&>(other);
    feedback = source.feedback;
    depth = source.depth;
    phaseOffset = source.phaseOffset;
    speed = source.speed;
    for (BQuadratureLfo& oscillator : oscillators) {
        oscillator.SetRate(rate);
        // Only the frequency is taken over, at this instance's own rate. Oscillator 0 keeps its
        // running phase, so a parameter change doesn't restart the sweep.
        oscillator.SetFrequency(source.oscillators[0].f);
    }
    AlignOscillators();
}

void BEffectPhaser::FollowHostTempo(float bpm)
{
    // Both oscillators take the new frequency; their phases, and so their
    // offset, stay.
    if (float hz = 0.0f; speed.Follow(bpm, hz))
        for (BQuadratureLfo& oscillator : oscillators)
            oscillator.SetFrequency(hz);
}

bool BEffectPhaser::IsSounding() const
{
    if (BEffectBase::IsSounding())
        return true;
    // Comparing with exactly 0 works because ProcessBlock flushes tiny states to 0; without that,
    // a decaying tail could hold the effect awake far longer.
    for (int32_t ch = 0; ch < kMaxChannels; ++ch)
        for (int32_t j = 0; j < kStages; ++j)
            if (stageInputs[ch][j] != 0.0f || stageOutputs[ch][j] != 0.0f)
                return true;
    return false;
}

void BEffectPhaser::AlignOscillators()
{
    double phase = oscillators[0].Phase() + phaseOffset;
    // A phase of 0.9 with an offset of 0.25 gives 1.15, which wraps to 0.15.
    while (phase >= 1.0)
        phase -= 1.0;
    oscillators[1].SetPhase(phase);
}

void BEffectPhaser::ClearStages()
{
    for (int32_t ch = 0; ch < kMaxChannels; ++ch) {
        std::fill(std::begin(stageInputs[ch]), std::end(stageInputs[ch]), 0.0f);
        std::fill(std::begin(stageOutputs[ch]), std::end(stageOutputs[ch]), 0.0f);
    }
}

void BEffectPhaser::ProcessBlock(BRenderThreadArea& context, bool overwrite)
{
    const int32_t frames = std::clamp(blockLength, 0, kProcessFrames);
    const int32_t channels = std::clamp(inputChannelCount, 0, kMaxChannels);
    DryStage(context, frames, overwrite, false);
    const BQuadratureLfo saved[2] = {oscillators[0], oscillators[1]};
    for (int32_t ch = 0; ch < channels; ++ch) {
        const float* in = inputs[ch] != nullptr ? inputs[ch] : kPhaserSilentInput;
        float* out = context.scratch[ch];
        // Every channel starts from its parity's block-start oscillator.
        BQuadratureLfo sweep = saved[ch & 1];
        float* x = stageInputs[ch];
        float* y = stageOutputs[ch];
        for (int32_t n = 0; n < frames; ++n) {
            sweep.Step();
            const float a = Coefficient(sweep.s * depth);
            // The last stage's output is still that of the previous frame here, so the feedback
            // path is one sample long.
            float v = y[kStages - 1] * feedback + PhaserInput(in[n]);
            v = std::fabs(v) < kPhaserFlush ? 0.0f : v;
            for (int32_t j = 0; j < kStages; ++j) {
                // Needs the stage's previous input and output, so both are overwritten only
                // afterwards. From cleared states, an input of 1 with a = 0.5 leaves the four
                // stages as 0.5, 0.25, 0.125 and 0.0625.
                float next = a * (v + y[j]) - x[j];
                next = std::fabs(next) < kPhaserFlush ? 0.0f : next;
                x[j] = v;
                y[j] = next;
                v = next;
            }
            out[n] = v;
        }
        // Channels of one parity all end in the same state, so it doesn't matter which of them
        // writes last.
        oscillators[ch & 1] = sweep;
    }
    for (int32_t ch = channels; ch < std::clamp(outputChannelCount, 0, kMaxChannels); ++ch)
        std::fill(context.scratch[ch], context.scratch[ch] + frames, 0.0f);
    OutputStage(context, frames, overwrite, false);
}
