// The buffer kernels' vector forms against their scalar forms on 16-byte
// aligned blocks: the vector flags off is the baseline, on is ours. The
// accurate 2^x of pitch also runs against the library's std::exp2, and the
// 4-point reader's runs against its one-frame form.

#include "BaselineReporter.h"

#include "dsp/BufferKernels.h"
#include "engine/renderdata/BSampleReaders.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

// Times the buffer kernels in pairs, a baseline and ours, at 64 and 1024 frames. main registers
// the pairs, and their lambdas later call RunKernel, which sets the vector flags, loops over one
// kernel and puts the earlier flags back. The runs share one static block: a takes the output and
// keeps what earlier runs left in it, while b and factors are filled once, when the block is made.
constexpr int32_t kMaxFrames = 1024;

struct alignas(16) KernelBlock {
    float a[kMaxFrames];
    float b[kMaxFrames];
    float factors[kMaxFrames];
};

KernelBlock& Block()
{
    static KernelBlock block = [] {
        KernelBlock fresh;
        for (int32_t k = 0; k < kMaxFrames; ++k) {
            fresh.a[k] = float(k % 97) * 0.01f - 0.4f;
            fresh.b[k] = float(k % 31) * 0.02f - 0.3f;
            fresh.factors[k] = 1.0f + 0.01f * std::sin(0.01f * float(k));
        }
        return fresh;
    }();
    return block;
}

enum class Kernel {
    AddScaledRamp,
    CopyScaled,
    Scale,
    Clamp,
    Exp2,
    LibraryExp2,
    ResampleSteps,
    ResampleRun,
    ResampleVarSteps,
    ResampleVarRun
};

// Below 1, so that every block's reads stay inside the source.
constexpr float kReadRate = 0.83f;

void RunKernel(benchmark::State& state, Kernel kernel, int32_t frames, bool vector)
{
    const VectorFlags saved = GetVectorFlags();
    // The vector side runs the forms the engine picks on this processor,
    // eight frames a step where it has them.
    InitVectorFlags();
    // The braces are evaluated before the call, so wide is still what InitVectorFlags found. The
    // scalar side gets all three flags off.
    SetVectorFlags({vector, vector, vector && GetVectorFlags().wide});
    KernelBlock& block = Block();
    const float step = 1e-4f;
    for (auto _ : state) {
        switch (kernel) {
        case Kernel::AddScaledRamp: MixBufferAddScaled(block.a, block.b, 0.5f, &step, frames); break;
        case Kernel::CopyScaled: MixBufferCopyScaled(block.a, block.b, 0.7f, nullptr, frames); break;
        case Kernel::Scale: ScaleBuffer(block.a, 0.999f, nullptr, frames); break;
        case Kernel::Clamp: ClampNegativeToZero(block.a, frames); break;
        case Kernel::Exp2:
            // Keep the input in a sounding range: copy a pitch curve in, then convert.
            MixBufferCopyScaled(block.a, block.b, 1.0f, nullptr, frames);
            AccurateExp2InPlace(block.a, frames);
            break;
        case Kernel::ResampleSteps:
        case Kernel::ResampleVarSteps: {
            // The position is made anew in each pass, so every pass reads the same frames.
            // Starting at 1 leaves a frame before the first read point. After 1024 frames at 0.83
            // it stands near 1.25 + 849.9 = 851, and below 860 with the factors, inside the 1024
            // frames of b.
            BResamplePosition p = BResamplePosition::At(1, 0.25);
            for (int32_t k = 0; k < frames; ++k)
                block.a[k] = kernel == Kernel::ResampleSteps
                                 ? ResampleMonoStep(block.b, p, kReadRate)
                                 : ResampleMonoVarRateStep(block.b, p, kReadRate, block.factors[k]);
            break;
        }
        case Kernel::ResampleRun:
        case Kernel::ResampleVarRun: {
            BResamplePosition p = BResamplePosition::At(1, 0.25);
            if (kernel == Kernel::ResampleRun)
                ResampleMono(block.b, p, kReadRate, block.a, frames, kMaxFrames - 3);
            else
                ResampleMonoVarRate(block.b, p, kReadRate, block.factors, block.a, frames, kMaxFrames - 3);
            break;
        }
        case Kernel::LibraryExp2:
            // The same copy as in the Exp2 case, so both sides of that pair pay for it. Without it
            // each pass would raise its own output: 0.3 gives 1.23, then 2.35, then 5.1.
            MixBufferCopyScaled(block.a, block.b, 1.0f, nullptr, frames);
            for (int32_t k = 0; k < frames; ++k)
                block.a[k] = std::exp2(block.a[k]);
            break;
        }
        // Makes the compiler treat the buffer as read and memory as changed, so it can't drop a
        // pass's stores.
        benchmark::DoNotOptimize(block.a);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
    SetVectorFlags(saved);
}

// Ours runs with the vector flags on; baselineVector decides for the baseline. The lambdas capture
// by value because they run after this function has returned.
void RegisterPair(const std::string& name, Kernel baseline, bool baselineVector, Kernel ours)
{
    for (const int32_t frames : {64, 1024}) {
        const std::string prefix = name + " " + std::to_string(frames);
        benchmark::RegisterBenchmark((prefix + "/baseline").c_str(), [=](benchmark::State& state) {
            RunKernel(state, baseline, frames, baselineVector);
        });
        benchmark::RegisterBenchmark((prefix + "/ours").c_str(),
                                     [=](benchmark::State& state) { RunKernel(state, ours, frames, true); });
    }
}

void Register(const char* name, Kernel kernel) { RegisterPair(name, kernel, false, kernel); }

} // namespace

int main(int argc, char** argv)
{
    Register("MixBufferAddScaled ramped", Kernel::AddScaledRamp);
    Register("MixBufferCopyScaled", Kernel::CopyScaled);
    Register("ScaleBuffer", Kernel::Scale);
    Register("ClampNegativeToZero", Kernel::Clamp);
    Register("AccurateExp2InPlace", Kernel::Exp2);
    // The baseline keeps its vector flags on here, so its copy of the pitch curve takes the same
    // form as ours and the pair differs in the exponential alone.
    RegisterPair("AccurateExp2InPlace against std::exp2", Kernel::LibraryExp2, true, Kernel::Exp2);
    RegisterPair("4-point read, fixed rate, against one frame a call", Kernel::ResampleSteps, false,
                 Kernel::ResampleRun);
    RegisterPair("4-point read, moving rate, against one frame a call", Kernel::ResampleVarSteps, false,
                 Kernel::ResampleVarRun);
    return bench::runWithRatios(argc, argv);
}
