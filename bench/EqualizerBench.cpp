// The equalisers over 16 channels of 1024 frames: with every band idle,
// against copying the channels; with three active bands, against a plain
// loop of three biquads in series with the same coefficients.

#include "BaselineReporter.h"
#include "engine/filters/BEQBands.h"
#include "engine/units/BRenderThreadArea.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

// Compares a three-band equaliser with a plain loop doing the least equivalent work, once with
// zero gains and once with gains of 9. Two static setups hold the equaliser, its buffers and the
// plain loop's filter history, and each setup serves both sides of its pair. Both sides therefore
// read the same input and write the same output buffers.
constexpr int32_t kChannels = 16;
constexpr int32_t kFrames = 1024;

// The equaliser is given the addresses of this object's own arrays, so a setup must stay where it
// was constructed.
struct EqSetup {
    explicit EqSetup(float gain)
    {
        eq.SetValue(48000.0f);
        // A gain of 9 gives the bands 9, -9 and 9; a gain of 0 leaves all three idle.
        eq.SetBand(0, 120.0f, 1.0f, gain);
        eq.SetBand(1, 1500.0f, 2.0f, -gain);
        eq.SetBand(2, 8000.0f, 0.5f, gain);
        eq.SetChannelCount(kChannels);
        for (int32_t ch = 0; ch < kChannels; ++ch)
        {
            for (int32_t i = 0; i < kFrames; ++i)
                input[ch][i] = static_cast<float>((i * 7919 + ch * 104729) % 2001 - 1000) / 1000.0f;
            eq.SetInputBuffer(input[ch], ch);
            eq.SetOutputBuffer(output[ch], ch);
        }
        eq.SetBlockSize(kFrames);
        eq.ProcessBlock(*context, true); // takes the reset
    }

    BEQ3Band eq;
    std::unique_ptr<BRenderThreadArea> context{new BRenderThreadArea()};
    alignas(16) float input[kChannels][kFrames] = {};
    alignas(16) float output[kChannels][kFrames] = {};
    // For each channel and band, the last two inputs and then the last two outputs, used by
    // plainBiquads and kept between iterations.
    float state[kChannels][3][4] = {};
};

EqSetup& Idle()
{
    // Built on first use, before the caller's timed loop begins.
    static EqSetup setup(0.0f);
    return setup;
}

EqSetup& Active()
{
    static EqSetup setup(9.0f);
    return setup;
}

void copyChannels(benchmark::State& state)
{
    EqSetup& s = Idle();
    for (auto _ : state)
    {
        for (int32_t ch = 0; ch < kChannels; ++ch)
            std::memcpy(s.output[ch], s.input[ch], sizeof(s.input[ch]));
        benchmark::ClobberMemory();
    }
}

void idleEqualizer(benchmark::State& state)
{
    EqSetup& s = Idle();
    for (auto _ : state)
    {
        s.eq.ProcessBlock(*s.context, true);
        benchmark::ClobberMemory();
    }
}

void plainBiquads(benchmark::State& state)
{
    EqSetup& s = Active();
    for (auto _ : state)
    {
        for (int32_t ch = 0; ch < kChannels; ++ch)
            for (int32_t i = 0; i < kFrames; ++i)
            {
                float x = s.input[ch][i];
                for (int32_t b = 0; b < 3; ++b)
                {
                    // Reads the equaliser's own coefficients, so both sides compute the same
                    // curve. The feedback terms f1 and f2 are added, their signs being part of the
                    // values.
                    const BEQBand& q = s.eq.bands[b];
                    float* z = s.state[ch][b];
                    const float y = q.b0 * x + q.b1 * z[0] + q.b2 * z[1] + q.f1 * z[2] + q.f2 * z[3];
                    // Older values move along before the new ones overwrite them.
                    z[1] = z[0];
                    z[0] = x;
                    z[3] = z[2];
                    z[2] = y;
                    // Each band's output is the next band's input, which puts the three in series.
                    x = y;
                }
                s.output[ch][i] = x;
            }
        benchmark::ClobberMemory();
    }
}

void activeEqualizer(benchmark::State& state)
{
    EqSetup& s = Active();
    for (auto _ : state)
    {
        s.eq.ProcessBlock(*s.context, true);
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(copyChannels)->Name("idle 3-band EQ, 16 x 1024/baseline");
BENCHMARK(idleEqualizer)->Name("idle 3-band EQ, 16 x 1024/ours");
BENCHMARK(plainBiquads)->Name("3-band EQ, 16 x 1024/baseline");
BENCHMARK(activeEqualizer)->Name("3-band EQ, 16 x 1024/ours");

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv); }
