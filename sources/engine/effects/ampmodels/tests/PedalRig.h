#pragma once
// Runs one amp or pedal model alone over whole signals, in blocks of a given
// length, through its ProcessBlock with a real render context: what the
// model tests measure.

#include "engine/units/BEffectBase.h"
#include "engine/units/BRenderThreadArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace pedal_rig {

using Signal = std::vector<std::vector<float>>;

inline Signal Sine(double hertz, double amplitude, int32_t frames, double rate, int32_t channels = 2)
{
    Signal signal(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    for (int32_t f = 0; f < frames; ++f)
        for (auto& channel : signal)
            channel[size_t(f)] = float(amplitude * std::sin(2.0 * std::numbers::pi * hertz * f / rate));
    return signal;
}

inline Signal Silence(int32_t frames, int32_t channels = 2)
{
    return Signal(size_t(channels), std::vector<float>(size_t(frames)));
}

class PedalRig {
public:
    PedalRig() : context_(new BRenderThreadArea()) {}

    // `input` in blocks of `block` frames (the last may be shorter); the
    // effect's outputs are written in place into the returned copy.
    Signal Run(BEffectBase& effect, const Signal& input, int32_t block)
    {
        Signal out = input;
        const int32_t channels = int32_t(out.size());
        const int32_t frames = channels > 0 ? int32_t(out[0].size()) : 0;
        for (int32_t done = 0; done < frames; done += block) {
            const int32_t n = std::min(block, frames - done);
            effect.SetChannelCount(channels);
            for (int32_t ch = 0; ch < channels; ++ch)
                effect.SetInputBuffer(out[size_t(ch)].data() + done, ch);
            effect.SetBlockSize(n);
            effect.PassThrough();
            effect.ProcessBlock(*context_, true);
        }
        return out;
    }

private:
    std::unique_ptr<BRenderThreadArea> context_;
};

inline double PeakOf(const std::vector<float>& x, size_t first = 0, size_t last = SIZE_MAX)
{
    double peak = 0.0;
    for (size_t i = first; i < std::min(last, x.size()); ++i)
        peak = std::max(peak, std::fabs(double(x[i])));
    return peak;
}

// Control periods until a lane is within a thousandth of its ramp's span of
// its target (the summed steps round; a period moves it 1/28), and one more
// period, whose tick sets the exact value.
template <class Model>
int32_t PeriodsToReach(PedalRig& rig, Model& model, const Signal& period, size_t lane)
{
    const float target = model.Ramp().target[lane];
    const double span = std::fabs(double(target) - model.Ramp().current[lane]);
    int32_t periods = 0;
    for (; periods < 100 && std::fabs(double(target) - model.Ramp().current[lane]) > 1e-3 * span; ++periods)
        rig.Run(model, period, 32);
    rig.Run(model, period, 32);
    return periods;
}

// Mono mode feeds (L + R) / 2 through one channel and writes it to both:
// `mono` on a stereo tone (196 Hz left, a slow sine right) sounds on both
// channels as `single`, in stereo mode, does on the tone's mid.
inline void ExpectMonoSoundsAsTheMid(PedalRig& rig, BEffectBase& mono, BEffectBase& single, double rate,
                                     double leftAmplitude, float rightAmplitude, double leastPeak)
{
    Signal stereo = Sine(196.0, leftAmplitude, 4410, rate);
    for (size_t i = 0; i < stereo[1].size(); ++i)
        stereo[1][i] = rightAmplitude * std::sin(0.05f * float(i));
    Signal mid(1, std::vector<float>(stereo[0].size()));
    for (size_t i = 0; i < mid[0].size(); ++i)
        mid[0][i] = stereo[0][i] * 0.5f + stereo[1][i] * 0.5f;
    const Signal both = rig.Run(mono, stereo, 33);
    const Signal one = rig.Run(single, mid, 33);
    EXPECT_EQ(both[0], both[1]);
    ASSERT_GT(PeakOf(both[0]), leastPeak);
    for (size_t i = 0; i < one[0].size(); ++i)
        ASSERT_NEAR(both[0][i], one[0][i], 1e-6f) << i;
}

// Frames rendered in blocks of 17 once the input stops until `effect` no
// longer sounds, at most 10000.
inline int32_t TailFrames(PedalRig& rig, BEffectBase& effect)
{
    effect.SetInputActive(false);
    int32_t frames = 0;
    for (; frames < 10000 && effect.IsSounding(); frames += 17)
        rig.Run(effect, Silence(17), 17);
    return frames;
}

} // namespace pedal_rig
