// The Crateon and Chimer amplifiers' cost per channel-second at 44.1 and 96 kHz, for 1
// and 2 channels, at rest and with every knob gliding (a new target every
// four blocks), against a plain copy of the same buffers in the same run.

#include "EffectBlockBench.h"
#include "engine/effects/ampmodels/BEffectChimer.h"
#include "engine/effects/ampmodels/BEffectCrateon.h"

#include <memory>
#include <string>

namespace {

// A ramp of 101 steps from -0.6 to 0.6, moved on by 7 steps per block and 13 per channel, so the
// channels differ and blocks do not simply repeat. Frame 0 of block 0 gives -0.6 in channel 0 and,
// with 13 - 50 = -37, about -0.444 in channel 1.
void fillAmpInput(bench::EffectRows& rows, int64_t block)
{
    for (size_t c = 0; c < rows.size(); ++c)
        for (int32_t i = 0; i < bench::kEffectBlockFrames; ++i)
            rows[c][size_t(i)] = 0.6f * float(((i + block * 7 + int64_t(c) * 13) % 101) - 50) / 50.0f;
}

void renderCrateon(benchmark::State& state, float rate, int32_t channels, bool gliding)
{
    auto crateon = std::make_unique<BEffectCrateon>();
    bench::EffectGlide glide;
    if (gliding)
        glide = [&](int64_t block) {
            // Blocks 0 to 3 give 0.2, blocks 4 to 7 give 0.8, and block 8 is back at 0.2.
            const float k = (block / 4) % 2 == 0 ? 0.2f : 0.8f;
            crateon->SetParameters({k, k, k, k, k, k, k}, false);
        };
    // The glide refers to the effect by reference, so it may only be called while this function
    // runs. At rest it is handed over empty.
    bench::renderEffectBlocks(state, *crateon, channels, rate, fillAmpInput, {}, glide);
}

void renderChimer(benchmark::State& state, float rate, int32_t channels, bool gliding)
{
    auto chimer = std::make_unique<BEffectChimer>();
    bench::EffectGlide glide;
    if (gliding)
        glide = [&](int64_t block) {
            const float k = (block / 4) % 2 == 0 ? 0.2f : 0.8f;
            chimer->ApplyParameters({k, k, k, k}, true, false);
        };
    bench::renderEffectBlocks(state, *chimer, channels, rate, fillAmpInput, {}, glide);
}

} // namespace

int main(int argc, char** argv)
{
    for (const float rate : {44100.0f, 96000.0f}) {
        // The cast drops the fraction, so 44100 is named "44 kHz".
        const std::string at = " " + std::to_string(int(rate / 1000)) + " kHz";
        // The rate is captured by value because the loop variable is gone when runEffectPairs is
        // called.
        bench::registerEffectPairs(
            "Crateon" + at, " channels", "at rest", rate, fillAmpInput,
            [=](benchmark::State& state, int32_t channels, bool gliding) { renderCrateon(state, rate, channels, gliding); },
            true, {1, 2});
        bench::registerEffectPairs(
            "Chimer" + at, " channels", "at rest", rate, fillAmpInput,
            [=](benchmark::State& state, int32_t channels, bool gliding) { renderChimer(state, rate, channels, gliding); },
            true, {1, 2});
    }
    return bench::runEffectPairs(argc, argv);
}
