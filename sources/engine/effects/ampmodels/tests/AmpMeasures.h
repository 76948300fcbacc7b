#pragma once
// What the amp and pedal model tests measure of a rendered signal: its
// spectrum, the lines of a driven 1 kHz tone, how sharp its corners are,
// and whether it is all zeros or all finite.

#include "engine/effects/ampmodels/tests/PedalRig.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace amp_measures {

using pedal_rig::Signal;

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

// The largest second difference of x over [first, last): how sharp the
// sharpest corner of the waveform is.
inline double SharpestCorner(const std::vector<float>& x, size_t first, size_t last)
{
    double sharpest = 0.0;
    for (size_t i = std::max<size_t>(first, 2); i < std::min(last, x.size()); ++i)
        sharpest = std::max(sharpest, std::fabs(double(x[i]) - 2.0 * x[i - 1] + x[i - 2]));
    return sharpest;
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

} // namespace amp_measures
