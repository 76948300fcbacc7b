// The Echora delay's cost per channel-second at 44.1 and 96 kHz: each delay
// mode on the single chain, and the worst case, both dual chains with every
// segment's effect in the loop (the pitch shifter), against a plain copy of
// the same buffers in the same run; and each mode's silence after two
// seconds of loud input against going on with the input.

#include "EffectBlockBench.h"
#include "engine/effects/delays/BEffectEchoraDelay.h"

#include <memory>
#include <string>

namespace {

void fillEchoraInput(bench::EffectRows& rows, int64_t block)
{
    for (size_t c = 0; c < rows.size(); ++c)
        for (int32_t i = 0; i < bench::kEffectBlockFrames; ++i)
            rows[c][size_t(i)] = 0.5f * float(((i + block * 5 + int64_t(c) * 11) % 97) - 48) / 48.0f;
}

constexpr const char* kModes[] = {"Modern", "Analogue", "Tape", "Vintage", "Diffusion"};

// mode 0..4, or -1 for the worst case; fill feeds the timed blocks after
// leadInSeconds of the input.
void renderEchora(benchmark::State& state, float rate, int32_t mode, bool gliding,
                  const bench::EffectFill& fill = fillEchoraInput, float leadInSeconds = 0.0f)
{
    auto delay = std::make_unique<BEffectEchoraDelay>();
    bench::EffectGlide glide;
    if (gliding)
        glide = [&](int64_t block) { delay->SetParameter(10, (block / 8) % 2 == 0 ? 0.2f : 0.25f); };
    bench::renderEffectBlocks(
        state, *delay, 2, rate, fill,
        [&] {
            delay->SetParameter(10, 0.2f);
            delay->SetParameter(5, 0.6f);
            delay->SetParameter(89, mode < 0 ? 0.0f : 0.2f * float(mode) + 0.1f);
            if (mode < 0) {
                delay->SetParameter(9, 1.0f);
                delay->SetParameter(6, 1.0f);
                for (const int32_t spread : {16, 26, 29})
                    delay->SetParameter(spread, 0.5f);
                delay->SetParameter(85, 1.0f);
                delay->SetParameter(46, 0.8f);
                delay->SetParameter(81, 1.0f);
            }
        },
        glide, fillEchoraInput, leadInSeconds);
}

} // namespace

int main(int argc, char** argv)
{
    for (const float rate : {44100.0f, 96000.0f}) {
        const std::string khz = std::to_string(int(rate / 1000)) + " kHz";
        for (int32_t mode = -1; mode < 5; ++mode) {
            const std::string kind =
                std::string("echora ") + (mode < 0 ? "dual, pitch in every segment" : kModes[mode]) + " " + khz;
            bench::registerEffectPairs(kind, " channels", "at rest", rate, fillEchoraInput,
                                       [=](benchmark::State& state, int32_t, bool gliding) {
                                           renderEchora(state, rate, mode, gliding);
                                       },
                                       true, {2});
        }
    }
    for (int32_t mode = 0; mode < 5; ++mode)
        bench::registerSilencePair(std::string("echora ") + kModes[mode] + " 44 kHz", fillEchoraInput,
                                   [mode](benchmark::State& state, const bench::EffectFill& fill) {
                                       renderEchora(state, 44100.0f, mode, false, fill, 2.0f);
                                   });
    return bench::runEffectPairs(argc, argv);
}
