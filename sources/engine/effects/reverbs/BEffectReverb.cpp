/*
 * Sends each channel through a pre-delay, eight summed combs and four chained all-passes, all held
 * in rings of one power-of-two length. One read index serves every ring, and a line's delay is how
 * far its write index lies ahead of it, modulo the ring. The rate setters size the rings, Reset
 * clears them and places the write indices, and ProcessBlock moves the indices on. Tail markers in
 * the same ring positions tell when a channel has rung out, and soundingChannels counts those
 * still ringing.
 */
#include "engine/effects/reverbs/BEffectReverb.h"

#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

// The order matters: ProcessBlock takes the first four as all-passes and the rest as combs, and
// AllocateLines relies on the last entry being the longest. At 44100 Hz, 10 ms is 441 frames.
const double BEffectReverb::kLineMs[kLines] = {
    12.607709750566894, 10.0, 7.732426303854876, 5.1020408163265305,
    25.306122448979593, 26.93877551020408, 28.95691609977324, 30.74829931972789,
    32.244897959183675, 33.80952380952381, 35.30612244897959, 36.666666666666664};

namespace {

constexpr int32_t kShortestReverbRing = 8192;
// Rings beyond this would take rates far above any the engine takes.
constexpr int32_t kLongestReverbRing = 1 << 17;

float reverbInput(float sample)
{
    // A NaN fails both comparisons and becomes 0, which a plain clamp would not ensure. Once
    // inside a comb it would circulate until the lines are cleared.
    return sample >= -BEffectReverb::kLargestInput && sample <= BEffectReverb::kLargestInput ? sample : 0.0f;
}

} // namespace

void BEffectReverb::ApplyTransfer(const effect_transfer::LegacyReverbValues& values)
{
    using effect_transfer::Finite;
    // The cap at 0.95 keeps each comb's loop gain below one, so the tail decays.
    feedback = std::clamp(Finite(values.feedback, 0.875f), 0.0f, 0.95f);
    combDamping = std::clamp(Finite(values.colour, 0.825f), 0.0f, 1.0f);
    width = std::clamp(Finite(values.stereo, 0.9f), 0.0f, 1.0f);
    // The milliseconds are kept for SetValueDirect, which works out the frames anew; the
    // transfer's own frame count applies now.
    predelayMs = std::max(Finite(values.predelayMs, 0.0f), 0.0f);
    SetPredelay(values.predelayFrames);
    dampingCutoff = std::clamp(Finite(values.dampingCutoff, 1.0f), 0.0f, 1.0f);
    ApplyDampingCutoff();
    parametersChanged = 1;
}

void BEffectReverb::SetPredelay(int32_t frames)
{
    // The limit of 8191 fits even the shortest ring; 8192 would wrap to no delay there. Reading at
    // 8000 with 500 frames of delay, the write index is 8500 & 8191 = 308.
    predelayWrite = (readIndex + std::clamp(frames, 0, kShortestReverbRing - 1)) & mask;
}

void BEffectReverb::ApplyDampingCutoff()
{
    inputLowPass.cutoffTarget = dampingCutoff;
    inputLowPass.resonanceTarget = 0.0f;
    inputLowPass.SnapParameters();
    inputLowPass.UpdateCoefficients(dampingCutoff, 0.0f);
}

void BEffectReverb::AllocateLines()
{
    const double longest = (15.0 * kChannelSpreadMs + kLineMs[kLines - 1]) * double(rate) * 0.001;
    // The extra frame keeps the longest delay below the ring length, as a delay equal to it would
    // mask to 0. At 192000 Hz the longest line takes 8542 frames, so 8543 rounds up to 16384. A
    // rate that is not finite gets the shortest ring.
    const double frames = std::isfinite(longest) ? std::clamp(std::trunc(longest) + 1.0, 1.0, double(kLongestReverbRing)) : 1.0;
    const auto length = std::max(kShortestReverbRing, int32_t(std::bit_ceil(uint32_t(frames))));
    bool held = true;
    // Allocate stands before the && so that each line is still resized after an earlier one has
    // failed.
    for (BDelayMemory& line : lines)
        held = line.Allocate(kMaxChannels, length) && held;
    held = predelayLine.Allocate(kMaxChannels, length) && held;
    mask = length - 1;
    // Without every line nothing may be read: the render stays silent.
    if (!held) {
        for (BDelayMemory& line : lines)
            line.Allocate(0, length);
        predelayLine.Allocate(0, length);
    }
}

void BEffectReverb::SetValue(float sampleRate)
{
    // Stored ahead of the base call because AllocateLines reads it.
    rate = sampleRate;
    AllocateLines();
    inputLowPass.SetValue(sampleRate);
    BEffectBase::SetValue(sampleRate);
    SetChannelCount(inputChannelCount);
}

void BEffectReverb::SetValueDirect(float sampleRate)
{
    BEffectBase::SetValueDirect(sampleRate);
    AllocateLines();
    inputLowPass.SetValueDirect(sampleRate);
    readIndex = 0;
    // Comes after the allocation so that the new rings are cleared and the write indices use the
    // new mask. Reset keeps the pre-delay in frames, so the next step sets it again from
    // milliseconds: 25 ms at 48000 Hz is 1200 frames.
    Reset();
    SetPredelay(int32_t(std::min(std::trunc(double(predelayMs) * sampleRate * 0.001), double(kShortestReverbRing - 1))));
    ApplyDampingCutoff();
}

void BEffectReverb::CopyState(const BSoundObj& other)
{
    BEffectBase::CopyState(other);
    // The cast is unchecked: other must be a BEffectReverb.
    const auto& source = static_cast<const BEffectReverb&>(other);
    feedback = source.feedback;
    combDamping = source.combDamping;
    width = source.width;
    predelayMs = source.predelayMs;
    // Copies the delay, not the index. With the source writing at 1300 and reading at 100, and
    // this one reading at 8000 in a ring of 8192, the result is 1008, again 1200 frames ahead.
    // Lines, comb states and tail markers stay, so a sounding instance rings on.
    predelayWrite = (source.predelayWrite + readIndex - source.readIndex) & mask;
    dampingCutoff = source.dampingCutoff;
    inputLowPass.CopyState(source.inputLowPass);
}

void BEffectReverb::PlaceLines()
{
    for (int32_t k = 0; k < kMaxChannels; ++k) {
        const double offset = k * kChannelSpreadMs;
        // What is written now is read once the read index has covered this distance. Each further
        // channel adds about 23 frames at 44100 Hz, so the channels do not share the same delays.
        for (int32_t l = 0; l < kLines; ++l)
            writeIndices[l][k] = (int32_t(std::trunc((offset + kLineMs[l]) * double(rate) * 0.001)) + readIndex) & mask;
    }
}

void BEffectReverb::Reset()
{
    BEffectBase::Reset();
    inputLowPass.Reset();
    soundingChannels = 0;
    // Measured before the read index moves, since the pre-delay exists just as a distance from it.
    const int32_t predelay = PredelayFrames();
    readIndex = 0;
    SetPredelay(predelay);
    for (BDelayMemory& line : lines)
        line.Clear();
    predelayLine.Clear();
    PlaceLines();
    for (auto& states : combStates)
        std::fill(std::begin(states), std::end(states), 0.0f);
    // -1 is no ring position, so the read index can never meet it.
    std::fill(std::begin(tailMarkers), std::end(tailMarkers), -1);
    parametersChanged = 1;
}

int32_t BEffectReverb::LineFrames(int32_t line, int32_t channel) const
{
    // The mask also resolves a wrapped write index: writing at 10 and reading at 8190 in a ring of
    // 8192 gives 12.
    return (writeIndices[std::clamp(line, 0, kLines - 1)][std::clamp(channel, 0, kMaxChannels - 1)] - readIndex) & mask;
}

void BEffectReverb::SetChannelCount(int32_t count)
{
    BEffectBase::SetChannelCount(count);
    DropTailsFrom(inputChannelCount);
}

void BEffectReverb::SetInputChannelCount(int32_t count)
{
    BEffectBase::SetInputChannelCount(count);
    DropTailsFrom(inputChannelCount);
}

void BEffectReverb::DropTailsFrom(int32_t channel)
{
    for (int32_t c = std::max(channel, 0); c < kMaxChannels; ++c)
        tailMarkers[c] = -1;
    // Dropped channels must leave the count too, because their markers can no longer be met to
    // lower it.
    soundingChannels = std::min(soundingChannels, std::max(channel, 0));
}

void BEffectReverb::SetInputActive(bool active)
{
    BEffectBase::SetInputActive(active);
    if (!active || !predelayLine.IsAllocated())
        return;
    soundingChannels = std::clamp(inputChannelCount, 0, kMaxChannels);
    // One position behind the read index is the farthest away, so the channel counts as sounding
    // for about one whole ring even if the input is silent.
    for (int32_t c = 0; c < soundingChannels; ++c)
        tailMarkers[c] = (readIndex - 1) & mask;
}

void BEffectReverb::PrepareInputs(int32_t channels, int32_t frames)
{
    for (int32_t ch = 0; ch < channels; ++ch) {
        const float* in = inputs[ch];
        for (int32_t n = 0; n < frames; ++n)
            prepared[ch][n] = in != nullptr ? reverbInput(in[n]) : 0.0f;
    }
    // Each channel keeps the share width of itself and the others split the rest. For two channels
    // at width 0.9, e is 0.2, and inputs 1 and 0 become 0.9 and 0.1.
    if (channels > 1) {
        // Narrowing mixes each channel towards the channels' mean.
        const float e = (1.0f - width) / (float(channels - 1) * (1.0f / float(channels)));
        if (e > 1e-12f) {
            for (int32_t n = 0; n < frames; ++n) {
                float mean = 0.0f;
                for (int32_t ch = 0; ch < channels; ++ch)
                    mean += prepared[ch][n];
                mean /= float(channels);
                for (int32_t ch = 0; ch < channels; ++ch)
                    prepared[ch][n] = e * mean + (1.0f - e) * prepared[ch][n];
            }
        }
    }
    // A pass of its own, so that a single channel, which skips the width stage, gets the gain as
    // well.
    for (int32_t ch = 0; ch < channels; ++ch)
        for (int32_t n = 0; n < frames; ++n)
            prepared[ch][n] *= kInputGain;
}

void BEffectReverb::ProcessBlock(BRenderThreadArea& context, bool overwrite)
{
    const int32_t frames = std::clamp(blockLength, 0, kProcessFrames);
    const int32_t channels = std::clamp(inputChannelCount, 0, kMaxChannels);
    DryStage(context, frames, overwrite, false);
    const bool held = predelayLine.IsAllocated();
    if (held && channels > 0 && frames > 0) {
        PrepareInputs(channels, frames);
        for (int32_t ch = 0; ch < channels; ++ch) {
            inputLowPass.SetInputBuffer(prepared[ch], ch);
            inputLowPass.SetOutputBuffer(prepared[ch], ch);
        }
        inputLowPass.SetChannelCount(channels);
        inputLowPass.SetBlockSize(frames);
        inputLowPass.ProcessBlock(context, true);
    }
    const float fb = feedback;
    const float a = combDamping;
    const float g = kAllPassGain;
    for (int32_t k = 0; k < channels; ++k) {
        float* wet = context.scratch[k];
        if (!held) {
            std::fill(wet, wet + frames, 0.0f);
            continue;
        }
        float* pre = predelayLine.Channel(k);
        float* combs[kCombs];
        float* allPasses[kAllPasses];
        for (int32_t j = 0; j < kCombs; ++j)
            combs[j] = lines[kAllPasses + j].Channel(k);
        for (int32_t i = 0; i < kAllPasses; ++i)
            allPasses[i] = lines[i].Channel(k);
        // A flat view of the comb rows: entry j * kMaxChannels + k is the write index of comb j
        // for channel k.
        int32_t* combWrites = &writeIndices[kAllPasses][0];
        float* states = combStates[k];
        // Every channel starts from the same positions, so the members move on after the channel
        // loop.
        int32_t r = readIndex;
        int32_t p = predelayWrite;
        float sum = 0.0f;
        for (int32_t n = 0; n < frames; ++n) {
            // Written before it is read, so a pre-delay of 0 passes the sample straight through.
            pre[p] = prepared[k][n];
            const float x = pre[r];
            p = (p + 1) & mask;
            // A one-pole low-pass inside the loop: a damping value of 0.825 takes 82.5% of the
            // delayed sample and the rest from the previous state, so lower values darken the tail
            // faster.
            for (int32_t j = 0; j < kCombs; ++j)
                states[j] = combs[j][r] * a + (1.0f - a) * states[j];
            for (int32_t j = 0; j < kCombs; ++j) {
                int32_t& w = combWrites[j * kMaxChannels + k];
                combs[j][w] = states[j] * fb + x;
                w = (w + 1) & mask;
            }
            float out = 0.0f;
            sum += std::fabs(x);
            for (int32_t j = 0; j < kCombs; ++j) {
                sum += std::fabs(combs[j][r]);
                out += combs[j][r];
            }
            for (int32_t i = 0; i < kAllPasses; ++i) {
                const float stored = allPasses[i][r];
                sum += std::fabs(stored);
                // A Schroeder all-pass. An input of 1 into an empty line gives -0.5 and stores
                // 0.75, which comes out one delay later and leaves 0.375 behind.
                const float v = stored - g * out;
                int32_t& w = writeIndices[i][k];
                allPasses[i][w] = out + g * v;
                w = (w + 1) & mask;
                out = v;
            }
            wet[n] = out;
            // The marker follows the read index while the channel is loud, so meeting it means a
            // full ring has passed without the sum crossing the threshold. The sum builds up over
            // the block, so faint but steady sound still counts.
            if (r == tailMarkers[k]) {
                soundingChannels = std::max(soundingChannels - 1, 0);
                tailMarkers[k] = -1;
            }
            if (sum > kSilence)
                tailMarkers[k] = r;
            r = (r + 1) & mask;
        }
    }
    for (int32_t ch = channels; ch < std::clamp(outputChannelCount, 0, kMaxChannels); ++ch)
        std::fill(context.scratch[ch], context.scratch[ch] + frames, 0.0f);
    readIndex = (readIndex + frames) & mask;
    predelayWrite = (predelayWrite + frames) & mask;
    OutputStage(context, frames, overwrite, false);
}
