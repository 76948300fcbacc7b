// The recorded split-radix transform run in slices of a few operations, as the
// convolvers interleave it with audio samples, against running the same lists
// at once: the ratio is what resuming costs.

#include "BaselineReporter.h"
#include "dsp/SplitRadixFft.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Runs the same transform on equal input in two ways: transformAtOnce makes a single transform
// call, while transformInSlices calls start and then advance until finished reports the end. Each
// owns an FftBenchBuffers, whose refill restores the work arrays from re and im inside the timed
// loop, so both sides carry the same copying cost.
struct FftBenchBuffers {
    std::vector<float> re, im, workRe, workIm, outRe, outIm;

    explicit FftBenchBuffers(int n)
        : re(size_t(n)), im(size_t(n)), workRe(size_t(n)), workIm(size_t(n)), outRe(size_t(n)), outIm(size_t(n))
    {
        // im stays zero, so the input is a purely real sine.
        for (int i = 0; i < n; ++i) re[size_t(i)] = std::sin(0.01f * float(i));
    }

    void refill()
    {
        // The sizes already match, so these assignments reuse the storage and do not allocate in
        // the timed loop.
        workRe = re;
        workIm = im;
    }
};

void transformAtOnce(benchmark::State& state, int n)
{
    const OV::DSP::SplitRadixFft fft(n);
    FftBenchBuffers buffers(n);
    for (auto _ : state) {
        buffers.refill();
        fft.transform(buffers.workRe.data(), buffers.workIm.data(), buffers.outRe.data(), buffers.outIm.data());
        benchmark::ClobberMemory();
    }
}

void transformInSlices(benchmark::State& state, int n)
{
    const OV::DSP::SplitRadixFft fft(n);
    FftBenchBuffers buffers(n);
    OV::DSP::FftProgress progress;
    for (auto _ : state) {
        buffers.refill();
        // progress outlives the iteration, so it must be rewound here; otherwise finished would
        // still be true and the loop below would do no work.
        fft.start(progress);
        while (!fft.finished(progress))
            fft.advance(progress, buffers.workRe.data(), buffers.workIm.data(), buffers.outRe.data(),
                        buffers.outIm.data(), 3);
        benchmark::ClobberMemory();
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (const int n : {128, 4096, 131072}) {
        const std::string name = "fft " + std::to_string(n) + " in slices of 3";
        benchmark::RegisterBenchmark((name + "/baseline").c_str(), transformAtOnce, n);
        benchmark::RegisterBenchmark((name + "/ours").c_str(), transformInSlices, n);
    }
    return bench::runWithRatios(argc, argv);
}
