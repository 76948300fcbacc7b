// The bus compressor effect per channel-second as the engine renders it
// (1024-frame blocks cut into 32-frame control blocks by the core wrapper),
// on 2 and 16 channels, with its settings at rest and with the threshold
// gliding every block, against a plain copy of the same buffers: the ratio
// is the compressor's cost in copies.

#include "EffectBlockBench.h"
#include "dsp/G_BusComp.h"
#include "engine/effects/BEffectSSLGBusComp.h"

#include <memory>

namespace {

constexpr float kBusCompBenchRate = 48000.0f;

// A compressing square on every channel, a little different on each.
void fillBusCompInput(bench::EffectRows& rows, int64_t)
{
    for (size_t c = 0; c < rows.size(); ++c)
        for (int32_t i = 0; i < bench::kEffectBlockFrames; ++i)
            rows[c][size_t(i)] = ((i + int32_t(c) * 7) / 48) % 2 == 0 ? 0.7f : -0.6f;
}

void compressBlocks(benchmark::State& state, int32_t channels, bool gliding)
{
    using OV::DSP::CSL::G_BusComp;
    auto effect = std::make_unique<BEffectSSLGBusComp>();
    const auto prepare = [&effect] {
        effect->SetParameter(G_BusComp::kThreshold, 0.3f);
        effect->SetParameter(G_BusComp::kRatio, 0.5f);
    };
    bench::EffectGlide glide;
    if (gliding)
        glide = [&effect](int64_t block) { effect->SetParameter(G_BusComp::kThreshold, float(block % 64) / 64.0f); };
    bench::renderEffectBlocks(state, *effect, channels, kBusCompBenchRate, fillBusCompInput, prepare, glide);
}

} // namespace

int main(int argc, char** argv)
{
    bench::registerEffectPairs("bus comp", " channels", "static", kBusCompBenchRate, fillBusCompInput, compressBlocks);
    return bench::runEffectPairs(argc, argv);
}
