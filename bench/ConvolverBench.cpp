// The sliced partitioned convolver against a direct FIR of the same response
// and against the FFTW convolver at block size 64, per sample, over the
// response length; the worst 64-frame block of a period shows how evenly each
// spreads its transforms.

#include "BaselineReporter.h"
#include "dsp/Convolver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int kConvBenchBlock = 64;

std::vector<float> decayingResponse(int length)
{
    std::vector<float> ir(static_cast<size_t>(length));
    for (int k = 0; k < length; ++k) ir[size_t(k)] = std::sin(0.37f * float(k)) * std::exp(-4.0f * float(k) / float(length));
    return ir;
}

void directFir(benchmark::State& state, int length)
{
    const std::vector<float> ir = decayingResponse(length);
    std::vector<float> history(static_cast<size_t>(2 * length), 0.0f);
    std::vector<float> in(kConvBenchBlock, 0.25f), out(kConvBenchBlock);
    size_t at = 0;
    for (auto _ : state) {
        for (int n = 0; n < kConvBenchBlock; ++n) {
            // Mirrored history keeps the inner loop free of wrap-around.
            history[at] = history[at + size_t(length)] = in[size_t(n)];
            float sum = 0.0f;
            const float* x = history.data() + at + size_t(length);
            for (int k = 0; k < length; ++k) sum += ir[size_t(k)] * x[-k];
            out[size_t(n)] = sum;
            at = (at + 1) % size_t(length);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kConvBenchBlock);
}

template <class Engine, int... Args>
void partitioned(benchmark::State& state, int length)
{
    const std::vector<float> ir = decayingResponse(length);
    const float* channels[1] = {ir.data()};
    Engine conv(Args...);
    conv.setImpulseResponse(channels, 1, length);
    std::vector<float> in(kConvBenchBlock, 0.25f), out(kConvBenchBlock);
    const float* inputs[2] = {in.data(), nullptr};
    float* outputs[2] = {out.data(), nullptr};
    // A stage's heaviest block recurs every period of the largest partition,
    // a preempted block does not: the worst block is the smallest of the
    // per-period maxima.
    int largest = 0;
    for (int j = 0; j < conv.scheme().stageCount; ++j) largest = std::max(largest, conv.scheme().partitionSize(j));
    const int period = std::max(1, largest / kConvBenchBlock);
    double worst = std::numeric_limits<double>::infinity(), periodWorst = 0.0;
    int blocks = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        conv.convolve(inputs, outputs, kConvBenchBlock);
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - begin;
        periodWorst = std::max(periodWorst, took.count());
        benchmark::DoNotOptimize(out.data());
        if (++blocks == period) {
            worst = std::min(worst, periodWorst);
            periodWorst = 0.0;
            blocks = 0;
        }
    }
    if (std::isinf(worst)) worst = periodWorst;  // a run shorter than one period
    state.SetItemsProcessed(int64_t(state.iterations()) * kConvBenchBlock);
    state.counters["worst_block_us"] = worst;
}

} // namespace

int main(int argc, char** argv)
{
    for (const int length : {1024, 16384, 131072, 1048576}) {
        const std::string name = "convolution " + std::to_string(length) + " frames";
        benchmark::RegisterBenchmark((name + "/baseline").c_str(), directFir, length);
        benchmark::RegisterBenchmark((name + "/ours").c_str(), partitioned<OV::DSP::Convolver>, length);
        const std::string fftw = name + ", sliced against FFTW";
        benchmark::RegisterBenchmark((fftw + "/baseline").c_str(), partitioned<OV::DSP::Convolver_FFTW, 64>, length);
        benchmark::RegisterBenchmark((fftw + "/ours").c_str(), partitioned<OV::DSP::Convolver>, length);
    }
    return bench::runWithRatios(argc, argv);
}
