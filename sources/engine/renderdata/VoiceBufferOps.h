#pragma once
// The voice render's own helpers beside the buffer kernels: per-frame
// factors, gain ramps and the control-rate interpolation. No allocation, no
// state but the caller's.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

struct BVoiceModSmoother;

// buffer x= factors, frame by frame
void MultiplyBuffer(float* buffer, const float* factors, int32_t frames);

// Constant gains of the voice render's scale stages, held per channel and
// applied in one pass: each sample is multiplied by them in the order they
// came, as one ScaleBuffer each would, so the result is the same to the bit.
// A gain ScaleBuffer would skip (within 1e-5 of 1) is skipped here too, and
// so is an exact 1, which changes no sample.
// Channel c is the `frames` floats at channels + c x stride.
class PendingGains {
public:
    static constexpr int32_t kChannels = 16;
    static constexpr int32_t kGains = 4;

    PendingGains(float* channels, int32_t stride, int32_t frames) : channels_(channels), stride_(stride), frames_(frames)
    {
    }

    // The gain for the first `channels` channels; `exact` also takes a gain
    // within 1e-5 of 1 (where MultiplyBuffer by a row of it would stand).
    // Inline: the voice render adds several gains to every voice's block.
    void Add(int32_t channels, float gain, bool exact = false)
    {
        if (Skips(gain, exact))
            return;
        twin_ = twin_ && channels >= 2;
        for (int32_t c = 0; c < std::min(channels, kChannels); ++c)
            Push(c, gain);
    }
    void AddTo(int32_t channel, float gain, bool exact = false)
    {
        if (channel >= 0 && channel < kChannels && !Skips(gain, exact)) {
            twin_ = twin_ && channel > 1;
            Push(channel, gain);
        }
    }
    // Channel `to` becomes a copy of `from`: its samples and what it is still
    // to get. The samples are copied once a stage needs them in the buffer;
    // MixInto reads them from `from`.
    void CopyChannel(int32_t from, int32_t to)
    {
        if (from < 0 || from >= kChannels || to < 0 || to >= kChannels)
            return;
        if (copyTo_ >= 0)
            CopySamples();
        const int32_t count = counts_[from];
        counts_[to] = count;
        // Gain by gain: the row was just written so, and one wide read of it
        // would wait until those stores were through. Spelt out, for the
        // compiler makes a loop of it a call to memmove, which reads wide.
        static_assert(kGains == 4);
        if (count > 0)
            gains_[to][0] = gains_[from][0];
        if (count > 1)
            gains_[to][1] = gains_[from][1];
        if (count > 2)
            gains_[to][2] = gains_[from][2];
        if (count > 3)
            gains_[to][3] = gains_[from][3];
        if (to != from) {
            copyFrom_ = from;
            copyTo_ = to;
        }
        twin_ = (from == 0 && to == 1) || (from == 1 && to == 0) || (twin_ && to > 1);
    }
    // The held gains into the first `channels` channels; none is left held.
    void Apply(int32_t channels);
    // What routing the channel with its gains applied would write, without
    // writing the channel: destination = (copy) or += channel x gain (gain 1
    // not multiplied), as MixBufferCopyScaled and MixBufferAddScaled do.
    void MixInto(int32_t channel, float* destination, float gain, bool copy) const;
    // MixInto of channel 0 into `left` and of channel 1 into `right` in one
    // pass over the frames, to the same bits.
    void MixPairInto(float* left, float leftGain, float* right, float rightGain, bool copy) const;

private:
    // x 1 leaves every sample as it is, so an exact 1 is skipped too.
    static bool Skips(float gain, bool exact)
    {
        return exact ? gain == 1.0f : std::fabs(gain - 1.0f) < 1e-5f;
    }
    void Push(int32_t channel, float gain)
    {
        // A full list goes out first, so the order of the gains is kept.
        if (counts_[channel] == kGains)
            ApplyChannel(channel);
        // ScaleBuffer multiplies by gain + 0 x step: a gain of -0 scales by +0.
        gains_[channel][counts_[channel]++] = gain + 0.0f;
    }
    void ApplyChannel(int32_t channel);
    // MixPairInto of all but a twin with one routing gain, with or without
    // the wide kernels; out of line, so that the twin's way saves no register.
    [[gnu::noinline]] void MixPairFrames(float* left, float leftGain, float* right, float rightGain, bool copy) const;
    float* Channel(int32_t channel) const { return channels_ + size_t(channel) * size_t(stride_); }
    void CopySamples();

    float* channels_;
    int32_t stride_;
    int32_t frames_;
    float gains_[kChannels][kGains];
    int32_t counts_[kChannels] = {};
    // The copy CopyChannel still owes the buffer (-1: none).
    int32_t copyFrom_ = -1;
    int32_t copyTo_ = -1;
    // Channels 0 and 1 hold the same samples and gains since a copy of one
    // into the other (a mono voice on both sides): one source for the pair.
    bool twin_ = false;
};

// Whether two levels differ by more than 0.1 %: |a + 1e-12| / |b + 1e-12|
// outside 0.999..1.001, a ratio that is not a number counting as changed.
// It decides between a smoothed ramp and a plain multiplication.
bool LevelChanged(float a, float b);
// LevelChanged for a gain moving from `current` to `target`; a gain at
// rest, the usual case, is told inline, without the division.
inline bool GainNeedsRamp(float target, float current)
{
    return target != current && LevelChanged(target, current);
}
// The one-pole ramp from `start` toward `target`: out[i] = g, then
// g += (target - g) x coefficient. Returns the g after the last frame.
float WriteOnePoleRamp(float* out, float start, float target, float coefficient, int32_t frames);

// The control values of a voice render of `frames` frames that starts
// `phase` frames into a 32-frame control period: with a phase the first value
// is the tick in progress (rendered by the render before), then one for each
// period that starts inside the render. ceil((phase + frames) / 32).
inline int32_t ControlValueCount(int32_t phase, int32_t frames)
{
    return ((phase & 31) + std::max(frames, 0) + 31) / 32;
}

// One value per frame from control values one per 32 frames (laid out as
// ControlValueCount says), interpolated linearly and continuing the 32-frame
// periods across blocks from `phase` (the frames already played of the
// current period) with the smoother's memory, which already holds the tick in
// progress. With `write` false the output is multiplied instead of written.
void UpsampleControlBuffer(float* out, const float* control, int32_t frames, bool write, BVoiceModSmoother& smoother,
                           int32_t phase);
