/*
 * Runs the block loop for effects built on a swept delay line, leaving the work on each channel to
 * the derived ProcessChannel. SetValue allocates the lines beforehand, and a channel without one
 * is rendered as silence. All channels share one write index and one scan index, which move only
 * after the last channel is done. The tail is tracked by a marker per channel: a channel stops
 * counting as sounding once a stored index comes round to its marker again.
 */
#include "engine/effects/BEffectMod.h"

#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// The input of a channel the chain gives no buffer.
const float kSilentInput[BEffectBase::kProcessFrames] = {};

} // namespace

BEffectMod::BEffectMod()
{
    // The member initializer leaves 0, which is a real line index; -1 matches none, so an unset
    // marker can't end a tail.
    std::fill(std::begin(tailMarkers), std::end(tailMarkers), -1);
}

void BEffectMod::SetValue(float sampleRate)
{
    BEffectBase::SetValue(sampleRate);
    for (BQuadratureLfo& oscillator : oscillators) {
        oscillator.SetRate(sampleRate);
        oscillator.UpdateStep();
    }
    memory.Allocate(kMaxChannels, kLineLength);
    SetChannelCount(inputChannelCount);
}

void BEffectMod::SetValueDirect(float sampleRate)
{
    BEffectBase::SetValueDirect(sampleRate);
    for (BQuadratureLfo& oscillator : oscillators) {
        oscillator.SetRate(sampleRate);
        oscillator.UpdateStep();
    }
}

void BEffectMod::Reset()
{
    BEffectBase::Reset();
    memory.Clear();
    soundingChannels = 0;
    std::fill(std::begin(tailMarkers), std::end(tailMarkers), -1);
    for (BQuadratureLfo& oscillator : oscillators)
        oscillator.Reset();
}

void BEffectMod::SetChannelCount(int32_t count)
{
    BEffectBase::SetChannelCount(count);
    // Uses the member rather than count, so the tail follows the number the base settled on.
    DropTailsFrom(inputChannelCount);
}

void BEffectMod::SetInputChannelCount(int32_t count)
{
    BEffectBase::SetInputChannelCount(count);
    DropTailsFrom(inputChannelCount);
}

void BEffectMod::DropTailsFrom(int32_t channel)
{
    for (int32_t c = std::max(channel, 0); c < kMaxChannels; ++c)
        tailMarkers[c] = -1;
    // Only lowers the number: with channel 2, 6 sounding channels become 2, while 1 stays 1.
    soundingChannels = std::min(soundingChannels, std::max(channel, 0));
}

void BEffectMod::SetInputActive(bool active)
{
    BEffectBase::SetInputActive(active);
    // Going inactive leaves the markers alone, so the stored signal can ring out.
    if (!active || !memory.IsAllocated())
        return;
    soundingChannels = std::min(inputChannelCount, memory.ChannelCount());
    // The marker sits one behind the scan index, wrapped (0 gives 4095), so a full pass of 4096
    // samples is needed to reach it.
    for (int32_t c = 0; c < soundingChannels; ++c)
        tailMarkers[c] = (memory.scanIndex - 1) & kLineMask;
}

void BEffectMod::TrackTail(int32_t channel, const float* line, int32_t index)
{
    // Tested before the new sample is judged, because a loud sample moves the marker to this same
    // index.
    if (index == tailMarkers[channel]) {
        soundingChannels = std::max(soundingChannels - 1, 0);
        tailMarkers[channel] = -1;
    }
    if (std::fabs(line[index]) > kSilence)
        tailMarkers[channel] = index;
}

float BEffectMod::ReadLine(const float* line, float x)
{
    const auto i = static_cast<int32_t>(x);
    const float t = x - static_cast<float>(i);
    // For x = 5000.25, i wraps to 904 and the four points are 902 to 905. Their weights, about
    // -0.055, 0.820, 0.273 and -0.039, sum to 1 and place the read at 903.25.
    const float ym = line[(i - 2) & kLineMask];
    const float y0 = line[(i - 1) & kLineMask];
    const float y1 = line[i & kLineMask];
    const float y2 = line[(i + 1) & kLineMask];
    const float tp = t + 1.0f, tm = t - 1.0f, tmm = t - 2.0f;
    return -t * tm * tmm * (1.0f / 6.0f) * ym + tp * tm * tmm * 0.5f * y0 - tp * t * tmm * 0.5f * y1 +
           tp * t * tm * (1.0f / 6.0f) * y2;
}

int32_t BEffectMod::LineDelay(int32_t frames)
{
    return std::clamp(frames, 0, kLineLength);
}

double BEffectMod::SweepDepth(double depth, int32_t delay)
{
    // The negated test also turns a NaN depth into 0.
    if (!(depth > 0.0))
        return 0.0;
    // A sweep reaching the write index would read what is not stored yet.
    if (!(std::trunc(depth) < delay))
        return std::max(delay - 1, 0);
    // With a delay of 10, a depth of 9.9 passes because its whole part is 9, while 10.7 is cut to
    // 9.
    return depth;
}

double BEffectMod::Wrapped(double phase)
{
    while (phase >= 1.0)
        phase -= 1.0;
    return phase;
}

void BEffectMod::SetSpeed(const BSyncedSpeed& synced, float hz, int32_t oscillatorCount)
{
    speed = synced;
    SetSpeed(hz, oscillatorCount);
}

void BEffectMod::FollowHostTempo(float bpm)
{
    if (float hz = 0.0f; speed.Follow(bpm, hz))
        SetSpeed(hz, speedOscillators);
}

void BEffectMod::SetSpeed(float hz, int32_t oscillatorCount)
{
    // Kept so that FollowHostTempo retunes the same oscillators; those beyond the number keep
    // their frequency.
    speedOscillators = oscillatorCount;
    for (int32_t o = 0; o < std::min(oscillatorCount, kOscillators); ++o) {
        oscillators[o].SetRate(rate);
        oscillators[o].SetFrequency(hz);
    }
}

void BEffectMod::ProcessBlock(BRenderThreadArea& context, bool overwrite)
{
    const int32_t frames = std::clamp(blockLength, 0, kProcessFrames);
    const int32_t channels = std::clamp(inputChannelCount, 0, kMaxChannels);
    DryStage(context, frames, overwrite, false);
    BQuadratureLfo saved[kOscillators];
    std::copy(std::begin(oscillators), std::end(oscillators), std::begin(saved));
    for (int32_t ch = 0; ch < channels; ++ch) {
        float* out = context.scratch[ch];
        if (memory.Channel(ch) == nullptr) {
            std::fill(out, out + frames, 0.0f);
            continue;
        }
        // Every channel starts from its parity's block-start oscillators.
        const int32_t parity = ch & 1;
        // Without this, channel 2 would start where channel 0 ended, a block ahead in its
        // modulation.
        oscillators[parity] = saved[parity];
        oscillators[2 + parity] = saved[2 + parity];
        ProcessChannel(ch, inputs[ch] != nullptr ? inputs[ch] : kSilentInput, out, frames);
    }
    for (int32_t ch = channels; ch < std::clamp(outputChannelCount, 0, kMaxChannels); ++ch)
        std::fill(context.scratch[ch], context.scratch[ch] + frames, 0.0f);
    // Every channel must see the same starting index, so the move waits until here; 4090 plus 32
    // frames wraps to 26.
    memory.writeIndex = (memory.writeIndex + frames) & kLineMask;
    memory.scanIndex = (memory.scanIndex + frames) & kLineMask;
    OutputStage(context, frames, overwrite, false);
}
