// The tape saturator's cost per channel-second at 44.1 and 96 kHz, in both
// qualities, at rest and with its roll-off gliding (the roll-off corners are
// designed anew at every oversampled sample of a glide), against a plain copy
// of the same buffers in the same run.

#include "EffectBlockBench.h"
#include "engine/effects/BEffectTape.h"

#include <memory>
#include <string>

namespace {

void fillTapeInput(bench::EffectRows& rows, int64_t block)
{
    for (size_t c = 0; c < rows.size(); ++c)
        for (int32_t i = 0; i < bench::kEffectBlockFrames; ++i)
            rows[c][size_t(i)] = 0.6f * float(((i + block * 7 + int64_t(c) * 13) % 101) - 50) / 50.0f;
}

void renderTape(benchmark::State& state, float rate, bool highQuality, int32_t channels, bool gliding)
{
    auto tape = std::make_unique<BEffectTape>();
    bench::EffectGlide glide;
    if (gliding)
        glide = [&](int64_t block) { tape->SetParameter(2, (block / 4) % 2 == 0 ? 0.0f : 1.0f); };
    bench::renderEffectBlocks(
        state, *tape, channels, rate, fillTapeInput,
        [&] {
            tape->SetParameter(0, 0.5f);
            tape->SetParameter(3, highQuality ? 1.0f : 0.0f);
        },
        glide);
}

} // namespace

int main(int argc, char** argv)
{
    for (const float rate : {44100.0f, 96000.0f})
        for (const bool highQuality : {false, true}) {
            const std::string kind = std::string("tape ") + (highQuality ? "high quality " : "") +
                                     std::to_string(int(rate / 1000)) + " kHz";
            bench::registerEffectPairs(kind, " channels", "at rest", rate, fillTapeInput,
                                       [=](benchmark::State& state, int32_t channels, bool gliding) {
                                           renderTape(state, rate, highQuality, channels, gliding);
                                       });
        }
    return bench::runEffectPairs(argc, argv);
}
