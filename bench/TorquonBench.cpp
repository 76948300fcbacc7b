// The Torquon GT compressor per frame as the engine renders it (1024-frame
// blocks, 32-frame control blocks), with its knobs at rest and while the
// compressor macro glides, on 2 and 16 channels, against a plain copy of the
// same channels: the ratio is the compressor's cost per channel-second over
// the copy's. The core works on two channels; the rest pass.

#include "EffectBlockBench.h"
#include "engine/effects/BEffectTorquon.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr float kTorquonBenchRate = 44100.0f;

// Every block starts from the same tone, copied in.
bench::EffectFill torquonToneFill(int32_t channels)
{
    bench::EffectRows tone = bench::makeEffectRows(channels);
    for (auto& row : tone)
        for (int32_t i = 0; i < bench::kEffectBlockFrames; ++i)
            row[size_t(i)] = 0.7f * std::sin(0.0313f * float(i));
    return [tone](bench::EffectRows& rows, int64_t) {
        for (size_t ch = 0; ch < rows.size(); ++ch)
            std::memcpy(rows[ch].data(), tone[ch].data(), bench::kEffectBlockFrames * sizeof(float));
    };
}

// gliding: every fourth block the compressor and saturation knobs move, so
// the macros and the smoothed values are always on their way.
void renderTorquon(benchmark::State& state, int32_t channels, bool gliding)
{
    auto effect = std::make_unique<BEffectTorquon>();
    bench::EffectGlide glide;
    if (gliding)
        glide = [&effect](int64_t block) {
            if (block % 4 != 0)
                return;
            const bool up = (block / 4) % 2 == 0;
            effect->SetCoreParameter(5, up ? 0.9f : 0.3f);
            effect->SetCoreParameter(1, up ? 0.7f : 0.2f);
        };
    bench::renderEffectBlocks(state, *effect, channels, kTorquonBenchRate, torquonToneFill(channels),
                              [&effect] { effect->SetCoreParameter(5, 0.8f); }, glide);
}

} // namespace

int main(int argc, char** argv)
{
    // The baseline copies the channels once and refills nothing.
    bench::registerEffectPairs("torquon", " channels", "static", kTorquonBenchRate, {}, renderTorquon);
    return bench::runEffectPairs(argc, argv);
}
