/*
 * Each channel has its own ring line, but all share one write index and one read index, and the
 * gap between them is the delay. Changing the delay moves only the write index. A block runs the
 * dry stage, renders the echoes into the context's scratch buffers, advances both indices once and
 * hands over to the output stage. Each channel's damping state is both its output and its feedback
 * source. Tail markers on the ring tell when a channel has gone quiet, and IsSounding rests on
 * their count.
 */
#include "engine/effects/delays/BEffectDelay.h"

#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// The input of a channel the chain gives no buffer.
const float kDelayNoInput[BEffectBase::kProcessFrames] = {};

} // namespace

BEffectDelay::BEffectDelay()
{
    // Line positions are masked to 0 and up, so -1 matches none of them and marks a channel with
    // no tail.
    std::fill(std::begin(tailMarkers), std::end(tailMarkers), -1);
}

void BEffectDelay::ApplyTransfer(const effect_transfer::LegacyDelayValues& values)
{
    SetDistance(values.delayFrames);
    time = values.time;
    damping = std::clamp(effect_transfer::Finite(values.damping, 1.0f), 0.0f, 1.0f);
    // The cap below 1 makes echoes die away: the damping filter adds no gain, so each pass returns
    // at most 0.98 of the last.
    feedback = std::clamp(effect_transfer::Finite(values.feedback, 0.0f), 0.0f, 0.98f);
    pan = std::clamp(effect_transfer::Finite(values.pan, 0.0f), 0.0f, 1.0f);
    parametersChanged = 1;
}

void BEffectDelay::SetDistance(double frames)
{
    // A distance of a whole line would put the write index on the read index.
    const auto distance = static_cast<int32_t>(std::clamp(std::trunc(frames), 0.0, double(kLineMask)));
    // The read index stays put and the sum wraps: reading at 262000 with a distance of 500 puts
    // the write index at 262500 - 262144 = 356.
    memory.writeIndex = (memory.scanIndex + distance) & kLineMask;
}

void BEffectDelay::SetValue(float sampleRate)
{
    BEffectBase::SetValue(sampleRate);
    memory.Allocate(kMaxChannels, kLineLength);
    memory.Clear();
    SetChannelCount(inputChannelCount);
}

void BEffectDelay::SetValueDirect(float sampleRate)
{
    // Taken before the base call, as the scaling needs the rate the present distance was set for:
    // 22050 frames at 44.1 kHz become 24000 at 48 kHz.
    const float oldRate = rate;
    BEffectBase::SetValueDirect(sampleRate);
    if (oldRate > 0.0f && sampleRate > 0.0f && std::isfinite(sampleRate))
        SetDistance(double(Distance()) * double(sampleRate) / double(oldRate));
    memory.Clear();
    std::fill(std::begin(states), std::end(states), 0.0f);
}

void BEffectDelay::CopyState(const BSoundObj& other)
{
    BEffectBase::CopyState(other);
    // Unchecked cast: other must be a BEffectDelay.
    const auto& source = static_cast<const BEffectDelay&>(other);
    damping = source.damping;
    pan = source.pan;
    feedback = source.feedback;
    time = source.time;
    // Takes over the distance, not the indices, so this instance goes on reading its own line
    // where it was.
    SetDistance(source.Distance());
}

void BEffectDelay::FollowHostTempo(float bpm)
{
    // Milliseconds to frames: 500 ms at 48 kHz gives 24000.
    if (float ms = 0.0f; time.Follow(bpm, ms))
        SetDistance(double(ms) * double(rate) * 0.001);
}

void BEffectDelay::Reset()
{
    BEffectBase::Reset();
    memory.Clear();
    soundingChannels = 0;
    std::fill(std::begin(states), std::end(states), 0.0f);
    std::fill(std::begin(tailMarkers), std::end(tailMarkers), -1);
    parametersChanged = 1;
}

void BEffectDelay::SetChannelCount(int32_t count)
{
    BEffectBase::SetChannelCount(count);
    DropTailsFrom(inputChannelCount);
}

void BEffectDelay::SetInputChannelCount(int32_t count)
{
    BEffectBase::SetInputChannelCount(count);
    DropTailsFrom(inputChannelCount);
}

// A channel no longer processed never meets its marker again, so it would keep the effect sounding
// for good. Going from 6 sounding channels to 2 clears the markers from 2 up and lowers the count
// to 2.
void BEffectDelay::DropTailsFrom(int32_t channel)
{
    for (int32_t c = std::max(channel, 0); c < kMaxChannels; ++c)
        tailMarkers[c] = -1;
    soundingChannels = std::min(soundingChannels, std::max(channel, 0));
}

void BEffectDelay::SetInputActive(bool active)
{
    BEffectBase::SetInputActive(active);
    if (!active || !memory.IsAllocated())
        return;
    soundingChannels = std::clamp(inputChannelCount, 0, memory.ChannelCount());
    // One position behind the read index, which gets there only with the last read of a full turn.
    // Ending the input returns earlier and leaves the running tail alone.
    for (int32_t c = 0; c < soundingChannels; ++c)
        tailMarkers[c] = (memory.scanIndex - 1) & kLineMask;
}

// The marker is the position of the last read above silence. Meeting it again means the read index
// went once round the line.
void BEffectDelay::TrackTail(int32_t channel, float read, int32_t index)
{
    if (index == tailMarkers[channel]) {
        soundingChannels = std::max(soundingChannels - 1, 0);
        tailMarkers[channel] = -1;
    }
    if (std::fabs(read) > kSilence)
        tailMarkers[channel] = index;
}

void BEffectDelay::ProcessStereo(const float* inL, const float* inR, float* outL, float* outR, int32_t frames)
{
    float* lineL = memory.Channel(0);
    float* lineR = memory.Channel(1);
    float stateL = states[0];
    float stateR = states[1];
    // The two gains add up to the feedback: pan 0.25 and feedback 0.8 give 0.6 straight and 0.2
    // crossed.
    const float straight = (1.0f - pan) * feedback;
    const float crossed = pan * feedback;
    int32_t w = memory.writeIndex;
    int32_t r = memory.scanIndex;
    for (int32_t n = 0; n < frames; ++n) {
        outL[n] = stateL;
        outR[n] = stateR;
        // At full pan the right input stays out: its echoes come from the left.
        lineL[w] = Stored(inL[n]) * feedback + straight * stateL + crossed * stateR;
        lineR[w] = Stored(inR[n]) * straight + straight * stateR + crossed * stateL;
        // Reading after writing lets a distance of 0 work: the sample just stored is read, and
        // leaves one frame later through the state.
        const float readL = lineL[r];
        const float readR = lineR[r];
        stateL += (readL - stateL) * damping;
        stateR += (readR - stateR) * damping;
        TrackTail(0, readL, r);
        TrackTail(1, readR, r);
        w = (w + 1) & kLineMask;
        r = (r + 1) & kLineMask;
    }
    states[0] = stateL;
    states[1] = stateR;
}

void BEffectDelay::ProcessChannel(int32_t channel, const float* in, float* out, int32_t frames)
{
    float* line = memory.Channel(channel);
    float state = states[channel];
    // Local copies: every channel of the block must start from the same indices, so ProcessBlock
    // alone advances the shared ones.
    int32_t w = memory.writeIndex;
    int32_t r = memory.scanIndex;
    for (int32_t n = 0; n < frames; ++n) {
        out[n] = state;
        // With feedback 0.5, damping 1 and distance D, an impulse of 1 is stored as 0.5 and heard
        // at frame D + 1, then as 0.25 at 2D + 2.
        line[w] = (Stored(in[n]) + state) * feedback;
        const float read = line[r];
        state += (read - state) * damping;
        TrackTail(channel, read, r);
        w = (w + 1) & kLineMask;
        r = (r + 1) & kLineMask;
    }
    states[channel] = state;
}

void BEffectDelay::ProcessBlock(BRenderThreadArea& context, bool overwrite)
{
    const int32_t frames = std::clamp(blockLength, 0, kProcessFrames);
    const int32_t channels = std::clamp(inputChannelCount, 0, kMaxChannels);
    DryStage(context, frames, overwrite, false);
    // A missing input reads as zeros, so the echoes already in the line play on.
    const auto input = [&](int32_t ch) { return inputs[ch] != nullptr ? inputs[ch] : kDelayNoInput; };
    if (channels == 2 && memory.Channel(1) != nullptr) {
        ProcessStereo(input(0), input(1), context.scratch[0], context.scratch[1], frames);
    } else {
        for (int32_t ch = 0; ch < channels; ++ch) {
            if (memory.Channel(ch) == nullptr)
                std::fill(context.scratch[ch], context.scratch[ch] + frames, 0.0f);
            else
                ProcessChannel(ch, input(ch), context.scratch[ch], frames);
        }
    }
    // Outputs without an input channel get silence instead of whatever the scratch buffers held.
    for (int32_t ch = channels; ch < std::clamp(outputChannelCount, 0, kMaxChannels); ++ch)
        std::fill(context.scratch[ch], context.scratch[ch] + frames, 0.0f);
    memory.writeIndex = (memory.writeIndex + frames) & kLineMask;
    memory.scanIndex = (memory.scanIndex + frames) & kLineMask;
    OutputStage(context, frames, overwrite, false);
}
