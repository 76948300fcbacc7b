// Envelope values per second: an AHDSR rendering 32-tick blocks through its
// stages, against the least a geometric curve can cost, one multiply-add
// and one multiply per tick.

#include "BaselineReporter.h"
#include "engine/modulation/BEnvelopeAHDSR.h"
#include "engine/modulation/BEnvelopeCreation.h"
#include "engine/parblocks/BParEnv.h"
#include "engine/patch/BModuleSlot.h"
#include "memory/SampleMemory.h"

#include <benchmark/benchmark.h>

namespace {

// Times envelope blocks of 32 ticks against a bare decay loop of the same length, both counted in
// ticks. The envelope is driven through whole notes, started, released and started again when
// finished, so its stages all enter the average.
constexpr int32_t kTicks = 32;

void plainCurve(benchmark::State& state)
{
    float out[kTicks];
    // The output starts at (1.075 - 0.075) * 0.6 + 0.4 = 1.0 and falls towards 0.4.
    float x = 1.075f;
    const float factor = 0.9995f;
    for (auto _ : state) {
        for (int32_t i = 0; i < kTicks; ++i) {
            out[i] = (x - 0.075f) * 0.6f + 0.4f;
            x *= factor;
        }
        // Reached after about 163 blocks; restarting keeps x from decaying towards zero.
        if (x < 0.08f)
            x = 1.075f;
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTicks);
}

void renderEnvelope(benchmark::State& state)
{
    InitSampleMemory();
    {
        // The inner scope ends the slot's life before ReleaseSampleMemory runs.
        BModuleSlot slot;
        CreateEnvelopeModulator(slot, BParEnv::kAHDSR, 4);
        auto& envelope = *static_cast<BEnvelopeAHDSR*>(slot.object);
        // One 32nd of 44100, which is 1378.125.
        envelope.SetValue(44100.0f * 0.03125f);
        envelope.SetParameters(-0.3f, 300.0f, 50.0f, 2000.0f, 0.4f, 1500.0f);
        envelope.ClearRetrigger(0);
        float out[kTicks];
        int32_t block = 0;
        for (auto _ : state) {
            // The count restarts with the note; otherwise it would never equal 100 again and later
            // notes would not be released.
            if (envelope.IsFinished()) {
                envelope.ClearRetrigger(0);
                block = 0;
            }
            // A note held for 100 blocks, then released.
            if (++block == 100)
                envelope.NoteOff(5);
            envelope.Render(out, kTicks);
            benchmark::DoNotOptimize(out);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * kTicks);
    }
    ReleaseSampleMemory();
}

} // namespace

BENCHMARK(plainCurve)->Name("envelope block/baseline");
BENCHMARK(renderEnvelope)->Name("envelope block/ours");

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv); }
