// The Mako62's cost per channel-second at 44.1 and 96 kHz, for 1 and 2
// channels, at rest and crossfading (Bass, Lead and Reso get new values
// every four blocks, so its three networks are redesigned and run twice
// while they crossfade: its worst case), against a plain copy of the same
// buffers in the same run.

#include "EffectBlockBench.h"
#include "engine/effects/ampmodels/BEffectMako62.h"

#include <memory>
#include <string>

namespace {

void fillMako62Input(bench::EffectRows& rows, int64_t block)
{
    for (size_t c = 0; c < rows.size(); ++c)
        for (int32_t i = 0; i < bench::kEffectBlockFrames; ++i)
            rows[c][size_t(i)] = 0.4f * float(((i + block * 7 + int64_t(c) * 13) % 101) - 50) / 50.0f;
}

void renderMako62(benchmark::State& state, float rate, int32_t channels, bool crossfading)
{
    auto amp = std::make_unique<BEffectMako62>();
    amp->SetParameters({true}, {}, false);
    bench::EffectGlide glide;
    if (crossfading)
        glide = [&](int64_t block) {
            const float k = (block / 4) % 2 == 0 ? 0.2f : 0.8f;
            amp->SetParameters({true}, {0.5f, k, k, 0.5f, 0.5f, 0.5f, k, 0.5f}, false);
        };
    bench::renderEffectBlocks(state, *amp, channels, rate, fillMako62Input, {}, glide);
}

} // namespace

int main(int argc, char** argv)
{
    for (const float rate : {44100.0f, 96000.0f}) {
        const std::string at = " " + std::to_string(int(rate / 1000)) + " kHz";
        bench::registerEffectPairs(
            "Mako62" + at, " channels", "at rest", rate, fillMako62Input,
            [=](benchmark::State& state, int32_t channels, bool gliding) { renderMako62(state, rate, channels, gliding); },
            true, {1, 2});
    }
    return bench::runEffectPairs(argc, argv);
}
