#pragma once
// Windowed-sinc interpolation for reading a signal at a fractional position
// and any speed: a Kaiser-windowed sinc oversampled per input sample, and a
// read that builds one kernel from it, widened when the signal is read faster
// than its own rate so that what would fold back is removed.

#include <cstdint>
#include <vector>

namespace OV::DSP {

struct SincTable {
    int32_t taps = 0;         // N, the kernel length in samples
    int32_t oversampling = 0; // L, entries per sample
    int32_t halfLength = 0;   // L x ((N - 1) / 2) steps from the centre to the end
    // h[0 .. halfLength] and the slopes d[j] = h[j + 1] - h[j], each with
    // zeros behind; for four-wide reads, the interleaved quadruples h[k],
    // d[k], h[k + half / 2], d[k + half / 2].
    std::vector<float> values;
    std::vector<float> slopes;
    std::vector<float> interleaved;
};

// Computes in double, stores as float. Allocates: not for the audio thread.
void makeSincTable(SincTable& table, int32_t taps, int32_t oversampling, double cutoff, double beta);

// The two program-wide tables, built before main: 9 and 18 taps, 256 steps
// per sample, cut-off 0.4, beta 9.6.
extern const SincTable kShortSincTable;
extern const SincTable kLongSincTable;

// The work area of sincRead, one per reader: the kernel around its centre and
// the samples it weighs.
struct alignas(64) SincKernelBuffer {
    static constexpr int32_t kKernelSize = 8192;
    static constexpr int32_t kCentre = 4096;
    float kernel[kKernelSize];
    float input[kKernelSize];
};

// The fastest read speed whose kernel fits the work area.
float sincMaxRatio(const SincTable& table);

// The value of `samples` at index + fraction (fraction in 0 .. 1) for a read
// that advances `ratio` samples per output sample. A ratio above
// sincMaxRatio counts as that, one that is not a number as 1. Reads
// samples[index - m] and samples[index + 1 + m] for m below about
// halfLength x max(1, ratio) / L. Audio thread safe.
float sincRead(SincKernelBuffer& buffer, const SincTable& table, float ratio, int64_t index, float fraction,
               const float* samples);

} // namespace OV::DSP
