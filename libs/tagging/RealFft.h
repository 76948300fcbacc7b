#pragma once
// A real-input DFT of one length N (any N): X[k] = sum x[n] exp(-2 pi i k n / N)
// for k = 0..N/2, unscaled forward, inverse scaled by 1/N. The transform plans
// are made once per length for the process and shared; each object keeps its
// own work memory, so objects may run on different threads at once.

#include "tagging/AlignedVector.h"

#include <cstdint>

namespace ov::dsp {

class real_fft {
public:
    explicit real_fft(uint32_t length);

    uint32_t size() const { return length_; }
    // `input` holds N floats; `re` and `im` receive N/2 + 1 values each.
    void forward(const float* input, float* re, float* im);
    // The inverse of a Hermitian spectrum of N/2 + 1 bins into N floats.
    void inverse(const float* re, const float* im, float* output);

private:
    struct Plans;
    static const Plans* plansFor(uint32_t length);

    uint32_t length_;
    const Plans* plans_;
    aligned_vector samples_;
    // N/2 + 1 complex values, interleaved: N + 2 floats.
    aligned_vector spectrum_;
};

} // namespace ov::dsp
