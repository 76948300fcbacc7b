#pragma once
// Runs one amp or pedal model alone over whole signals, in blocks of a given
// length, through its ProcessBlock with a real render context, and the
// measures the model tests take of what comes out.

#include "engine/units/BEffectBase.h"
#include "engine/units/BRenderThreadArea.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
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

inline bool AllZero(const Signal& s, size_t first = 0)
{
    for (const auto& channel : s)
        for (size_t i = first; i < channel.size(); ++i)
            if (channel[i] != 0.0f)
                return false;
    return true;
}

inline bool AllFinite(const Signal& s, size_t first = 0, size_t last = SIZE_MAX)
{
    for (const auto& channel : s)
        for (size_t i = first; i < std::min(last, channel.size()); ++i)
            if (!std::isfinite(channel[i]))
                return false;
    return true;
}

// Magnitudes of the real spectrum of x (length a whole number of periods).
inline std::vector<double> Spectrum(const std::vector<float>& x)
{
    const int n = int(x.size());
    std::vector<double> in(x.begin(), x.end());
    std::vector<std::complex<double>> out(size_t(n / 2 + 1));
    fftw_plan plan =
        fftw_plan_dft_r2c_1d(n, in.data(), reinterpret_cast<fftw_complex*>(out.data()), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    std::vector<double> magnitudes(out.size());
    for (size_t i = 0; i < out.size(); ++i)
        magnitudes[i] = std::abs(out[i]);
    return magnitudes;
}

// The strongest line of a 1 kHz tone's spectrum (1 Hz bins) that is not
// one of its harmonics, and its third harmonic, both in dB against the
// fundamental.
struct Lines {
    double aliasDb = 0.0;
    double thirdDb = 0.0;
};

inline Lines LinesOf(const std::vector<float>& oneSecond)
{
    const std::vector<double> bins = Spectrum(oneSecond);
    double strongestOther = 0.0;
    for (size_t k = 20; k < bins.size(); ++k)
        if (k % 1000 != 0)
            strongestOther = std::max(strongestOther, bins[k]);
    return {20.0 * std::log10(strongestOther / bins[1000]), 20.0 * std::log10(bins[3000] / bins[1000])};
}

// Control periods until a lane is within a thousandth of its ramp's span of
// its target (the summed steps round; a period moves it 1/28), and one more
// period, whose tick sets the exact value.
// The strongest line of a 1 kHz tone's spectrum (1 Hz bins) from 10 kHz up
// that is not a harmonic, in dB against the fundamental. An amp's supply
// ripple puts sidebands beside every harmonic where aliases fall too; up
// there the harmonics, and so their sidebands, are weak, while the aliases
// of the 23rd and 24th harmonics (21.1 and 20.1 kHz) are the strongest.
inline double HighAliasDb(const std::vector<float>& oneSecond)
{
    const std::vector<double> bins = Spectrum(oneSecond);
    double strongest = 0.0;
    for (size_t k = 10000; k < bins.size(); ++k)
        if (k % 1000 != 0)
            strongest = std::max(strongest, bins[k]);
    return 20.0 * std::log10(strongest / bins[1000]);
}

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

// The largest second difference of x over [first, last): how sharp the
// sharpest corner of the waveform is.
inline double SharpestCorner(const std::vector<float>& x, size_t first, size_t last)
{
    double sharpest = 0.0;
    for (size_t i = std::max<size_t>(first, 2); i < last; ++i)
        sharpest = std::max(sharpest, std::fabs(double(x[i]) - 2.0 * x[i - 1] + x[i - 2]));
    return sharpest;
}

} // namespace pedal_rig
