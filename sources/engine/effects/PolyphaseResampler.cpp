/*
 * Changes the sample rate of each channel by a whole factor, using a windowed sinc split into
 * phases. configure picks the mode and phase count, builds the taps and clears the histories;
 * until it succeeds, process returns without writing. process then hands each channel to a plain
 * copy, interpolate or decimate. The taps are shared by the channels and only read while
 * processing, whereas ring, phase and held output belong to one channel and carry its stream from
 * call to call.
 */
#include "engine/effects/PolyphaseResampler.h"

#include "ab/KaiserSinc.h"

#include <algorithm>
#include <iterator>

// Channel has no default member values, so its ring and position are indeterminate until cleared
// here.
PolyphaseResampler::PolyphaseResampler()
{
    for (Channel& channel : channels_)
        clearChannel(channel);
}

void PolyphaseResampler::configure(float rate, unsigned L, unsigned M, unsigned channels)
{
    channels = std::min(channels, kMaxChannels);
    // Mode None never counts as already configured, so a call after release or a refused setup
    // runs in full. The clamp comes first: asking twice for 20 channels compares 16 with 16 and
    // keeps the histories.
    if (mode != None && rate == inputRate && L == interpolation && M == decimation && channels == channelCapacity)
        return;
    mode = None;
    channelCapacity = channels;
    inputRate = rate;
    interpolation = L;
    decimation = M;
    latencySamples = 0;
    latencySeconds = 0.0f;
    phases = 0;
    gain = 1.0f;
    // The negated comparison refuses a NaN rate as well.
    if (L == 0 || M == 0 || !(rate > 0.0f))
    {
        ratio = 0.0f;
        outputRate = 0.0f;
        return;
    }
    ratio = static_cast<float>(L) / static_cast<float>(M);
    outputRate = ratio * rate;
    if (L == M)
        mode = Copy;
    else if (M < L)
    {
        phases = L;
        // The two-phase modes go by the quotient: L = 4 with M = 2 starts at 4 phases and ends at
        // 2.
        mode = L == 2 * M ? Interpolate2 : Interpolate;
        if (mode == Interpolate2)
            phases = 2;
    }
    else
    {
        phases = M;
        mode = M == 2 * L ? Decimate2 : Decimate;
        if (mode == Decimate2)
            phases = 2;
    }
    // design fills phases - 1 of the four rows and decimate reads 16 x phases samples of a kWindow
    // history; a sixth phase would overrun both.
    if (phases > kMaxPhases)
    {
        mode = None;
        phases = 0;
        return;
    }
    if (mode != Copy)
        design();
    for (Channel& channel : channels_)
        clearChannel(channel);
}

void PolyphaseResampler::design()
{
    const bool interpolating = mode == Interpolate || mode == Interpolate2;
    const unsigned P = phases;
    const float step = (interpolating ? 1.0f : -1.0f) / static_cast<float>(P);
    // Tap m samples the sinc at f + m - 8. With P = 4, the first row is built at f = 0.25 when
    // interpolating and 0.75 when decimating. Phase 0 has no row, as a sinc at whole offsets is 0
    // except for the 1 at its centre.
    float f = interpolating ? 0.0f : 1.0f;
    for (auto& row : rows_)
        std::fill(std::begin(row), std::end(row), 0.0f);
    std::fill(std::begin(kernel_), std::end(kernel_), 0.0f);
    for (unsigned k = 1; k < P; ++k)
    {
        f += step;
        for (unsigned m = 0; m < kTaps; ++m)
            rows_[k - 1][m] = OV::AB::kaiserSinc(f + static_cast<float>(static_cast<int>(m) - 8),
                                                 static_cast<float>(kTaps), 8.0f, OV::AB::KaiserTabulation::kOversampler);
    }
    if (!interpolating)
    {
        // Row k - 1 holds the fraction (P - k) / P: the phase b = P - k of the
        // input j = P a + b samples before the output, window index j - 1.
        for (unsigned k = 1; k < P; ++k)
            for (unsigned a = 0; a < kTaps; ++a)
            {
                // With P = 2, k = 1 and a = 8, j is 17: the sinc at 0.5 lands in kernel_[16], just
                // past the centre.
                const unsigned j = P * a + (P - k);
                if (j >= 1 && j <= kWindow)
                    kernel_[j - 1] = rows_[k - 1][a];
            }
        // The centre is j = 8 P; the other multiples of P keep the zero filled in above.
        kernel_[8 * P - 1] = 1.0f;
    }
    // The decimating taps add up to about P, so with L = 1 this factor returns a constant input at
    // its own level.
    gain = ratio;
    latencySamples = interpolating ? 8 : 8 * P;
    latencySeconds = static_cast<float>(latencySamples) / inputRate;
}

void PolyphaseResampler::clearChannel(Channel& channel) const
{
    std::fill(std::begin(channel.ring), std::end(channel.ring), 0.0f);
    channel.position = 0;
    channel.phase = 0;
    channel.pending = false;
    channel.pendingValue = 0.0f;
}

void PolyphaseResampler::reset()
{
    for (Channel& channel : channels_)
        clearChannel(channel);
}

void PolyphaseResampler::resetChannel(unsigned channel)
{
    if (channel < kMaxChannels)
        clearChannel(channels_[channel]);
}

void PolyphaseResampler::release()
{
    // This alone stops process and defeats the early return in configure; taps and histories stay
    // until the rebuild.
    mode = None;
    channelCapacity = 0;
    inputRate = 0.0f;
    outputRate = 0.0f;
}

void PolyphaseResampler::process(const float* const* inputs, unsigned inCount, float* const* outputs, unsigned outCount,
                                 unsigned n, unsigned first)
{
    // first has to be below the capacity before the subtraction that follows, or the unsigned
    // result would wrap.
    if (inCount + outCount == 0 || mode == None || first >= channelCapacity)
        return;
    n = std::min(n, channelCapacity - first);
    for (unsigned i = 0; i < n; ++i)
    {
        const float* input = inputs[i];
        float* output = outputs[i];
        if (output == nullptr)
            continue;
        // A null input counts as zero samples, so the channel's history does not advance.
        const unsigned available = input != nullptr ? inCount : 0;
        Channel& channel = channels_[first + i];
        switch (mode)
        {
        case Copy:
        {
            const unsigned copied = std::min(available, outCount);
            std::copy_n(input, copied, output);
            std::fill(output + copied, output + outCount, 0.0f);
            break;
        }
        case Interpolate:
        case Interpolate2:
            interpolate(channel, input, available, output, outCount);
            break;
        case Decimate:
        case Decimate2:
            decimate(channel, input, available, output, outCount);
            break;
        case None:
            break;
        }
    }
}

void PolyphaseResampler::interpolate(Channel& channel, const float* input, unsigned inCount, float* output,
                                     unsigned outCount) const
{
    unsigned in = 0;
    for (unsigned out = 0; out < outCount; ++out)
    {
        if (channel.phase == 0)
        {
            // phase is still 0 here, so the next call resumes by taking an input.
            if (in == inCount)
            {
                std::fill(output + out, output + outCount, 0.0f);
                return;
            }
            // Moving down keeps the newest sample first; with position 79 a full window runs on to
            // index 158 without wrapping.
            channel.position = channel.position == 0 ? kWindow - 1 : channel.position - 1;
            channel.ring[channel.position] = input[in];
            channel.ring[channel.position + kWindow] = input[in];
            ++in;
            // Phase 0 is the delayed input itself: its only non-zero tap is 1.
            output[out] = channel.ring[channel.position + 8];
        }
        else
        {
            const float* window = channel.ring + channel.position;
            const float* row = rows_[channel.phase - 1];
            float sum = 0.0f;
            for (unsigned m = 0; m < kTaps; ++m)
                sum += row[m] * window[m];
            output[out] = sum;
        }
        if (++channel.phase == phases)
            channel.phase = 0;
    }
}

void PolyphaseResampler::decimate(Channel& channel, const float* input, unsigned inCount, float* output,
                                  unsigned outCount) const
{
    unsigned out = 0;
    // A held value is older than anything this call makes, so it goes out first; with no room it
    // stays held.
    if (channel.pending && out < outCount)
    {
        output[out++] = channel.pendingValue;
        channel.pending = false;
    }
    const unsigned window = kTaps * phases;
    for (unsigned in = 0; in < inCount; ++in)
    {
        if (channel.phase == 0)
        {
            // The output at this input's position is made of the inputs before it.
            const float* history = channel.ring + channel.position;
            // The current input is stored only afterwards, so history[0] is one sample back,
            // matching kernel_[0] for j = 1.
            float sum = 0.0f;
            for (unsigned j = 0; j < window; ++j)
                sum += kernel_[j] * history[j];
            const float value = gain * sum;
            if (out < outCount)
                output[out++] = value;
            else
            {
                channel.pending = true;
                channel.pendingValue = value;
            }
        }
        channel.position = channel.position == 0 ? kWindow - 1 : channel.position - 1;
        channel.ring[channel.position] = input[in];
        channel.ring[channel.position + kWindow] = input[in];
        if (++channel.phase == phases)
            channel.phase = 0;
    }
    std::fill(output + out, output + outCount, 0.0f);
}
