// Building the table sets of a 256-cycle wavetable against the plain FFTW
// forward transforms of its cycles: the ratio is what the 58 band-limited
// inverse transforms per cycle and the guarded copies cost on top.

#include "BaselineReporter.h"
#include "dsp/WavetableMipBuilder.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kMipBenchCycles = 256;
constexpr int kMipBenchCycle = 2048;

std::vector<float> mipBenchFrames()
{
    std::vector<float> x(size_t(kMipBenchCycles) * kMipBenchCycle);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(0.0123f * float(i)) + 0.3f * std::sin(0.77f * float(i));
    return x;
}

void forwardTransforms(benchmark::State& state)
{
    const std::vector<float> frames = mipBenchFrames();
    float* in = fftwf_alloc_real(kMipBenchCycle);
    float* out = fftwf_alloc_real(kMipBenchCycle);
    const fftwf_plan plan = fftwf_plan_r2r_1d(kMipBenchCycle, in, out, FFTW_R2HC, FFTW_ESTIMATE);
    for (auto _ : state) {
        for (int k = 0; k < kMipBenchCycles; ++k) {
            std::copy(frames.begin() + k * kMipBenchCycle, frames.begin() + (k + 1) * kMipBenchCycle, in);
            fftwf_execute(plan);
            benchmark::DoNotOptimize(out);
        }
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}

void mipBuild(benchmark::State& state)
{
    const std::vector<float> frames = mipBenchFrames();
    WavetableMips mips;
    for (auto _ : state) {
        OV::DSP::buildWavetableMips(mips, frames.data(), int64_t(frames.size()));
        benchmark::DoNotOptimize(mips.frames.data());
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("wavetable mip build of 256 cycles/baseline", forwardTransforms);
    benchmark::RegisterBenchmark("wavetable mip build of 256 cycles/ours", mipBuild);
    return bench::runWithRatios(argc, argv);
}
