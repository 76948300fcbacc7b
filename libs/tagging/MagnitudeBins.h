#pragma once
// The unscaled magnitude spectrum of one windowed frame, zero-padded to the FFT
// size, keeping the bins that the bin range names. Every buffer is made at
// construction; `process` allocates nothing.

#include "tagging/AlignedVector.h"
#include "tagging/RealFft.h"
#include "tagging/Window.h"

#include <cstdint>

namespace ov::dsp {

enum class bin_range : int32_t {
    all = 0,
    no_nyquist = 1,
    no_dc = 2,
    no_dc_no_nyquist = 3,
};

class magnitude_spectrum {
public:
    template <class Generator>
    magnitude_spectrum(uint64_t frameSize, uint64_t fftSize, Generator generator, bin_range range)
        : magnitude_spectrum(frameSize, fftSize, window::fill(generator, frameSize), range)
    {
    }

    // `frame` supplies at least the frame size of samples; only those are read.
    void process(const float* frame);
    aligned_vector spectrum() const { return magnitudes_; }
    const aligned_vector& magnitudes() const { return magnitudes_; }
    const aligned_vector& fftInput() const { return input_; }

private:
    magnitude_spectrum(uint64_t frameSize, uint64_t fftSize, aligned_vector window, bin_range range);

    uint64_t frameSize_;
    uint64_t fftSize_;
    bin_range range_;
    aligned_vector window_;
    aligned_vector input_;
    aligned_vector magnitudes_;
    aligned_vector re_;
    aligned_vector im_;
    real_fft fft_;
};

} // namespace ov::dsp
