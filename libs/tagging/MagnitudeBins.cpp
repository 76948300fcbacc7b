/*
 * Multiplies a frame by its window, transforms it and writes the magnitudes of one contiguous run
 * of bins. The same helper sizes the output and picks the run, so the two cannot disagree.
 */
#include "tagging/MagnitudeBins.h"

#include "tagging/VectorOps.h"

namespace ov::dsp {

namespace {

struct KeptBins {
    uint64_t first = 0;
    uint64_t count = 0;
};

KeptBins keptBins(uint64_t fftSize, bin_range range)
{
    // For size 8, half is 4 and the bins are 0 to 4: no_dc keeps 1 to 4, no_dc_no_nyquist 1 to 3.
    const uint64_t half = fftSize / 2;
    switch (range) {
    case bin_range::all:
        return {0, half + 1};
    case bin_range::no_nyquist:
        return {0, half};
    case bin_range::no_dc:
        return {1, half};
    case bin_range::no_dc_no_nyquist:
        return {1, half == 0 ? 0 : half - 1};
    }
    return {};
}

} // namespace

magnitude_spectrum::magnitude_spectrum(uint64_t frameSize, uint64_t fftSize, aligned_vector window, bin_range range)
    : frameSize_(frameSize)
    , fftSize_(fftSize)
    , range_(range)
    , window_(std::move(window))
    , input_(fftSize, 0.0f)
    , magnitudes_(keptBins(fftSize, range).count, 0.0f)
    , re_(fftSize / 2 + 1, 0.0f)
    , im_(fftSize / 2 + 1, 0.0f)
    , fft_(uint32_t(fftSize))
{
}

void magnitude_spectrum::process(const float* frame)
{
    // Only the first frameSize_ entries are rewritten; the zeros left behind them by the
    // constructor are the padding, so a frame must not exceed the FFT size.
    vec::mul(frame, window_.data(), input_.data(), frameSize_);
    fft_.forward(input_.data(), re_.data(), im_.data());
    const KeptBins kept = keptBins(fftSize_, range_);
    vec::magnitude(re_.data() + kept.first, im_.data() + kept.first, magnitudes_.data(), kept.count);
}

} // namespace ov::dsp
