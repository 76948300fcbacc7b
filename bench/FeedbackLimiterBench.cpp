// The feedback compressor and the transparent limiter as the engine renders
// them (1024-frame blocks), steady and with a gliding parameter, at 2 and 16
// channels, against a plain copy of the same buffers: the ratio is the cost
// per channel-second in units of a copy.

#include "EffectBlockBench.h"
#include "engine/effects/BEffectFBComp.h"
#include "engine/effects/BEffectHilbertLimiter.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr float kFeedbackLimiterBenchRate = 48000.0f;

// The input of every block: a sine that steps between two levels every 256
// frames, refilled from one prepared block so that the fill costs a copy.
bench::EffectFill steppedSineFill(int32_t channels)
{
    bench::EffectRows source = bench::makeEffectRows(channels);
    for (size_t c = 0; c < source.size(); ++c)
        for (int32_t i = 0; i < bench::kEffectBlockFrames; ++i)
            source[c][size_t(i)] = 0.9f * std::sin(0.02f * float(i) + float(c)) * ((i / 256) % 2 ? 1.0f : 0.1f);
    return [source](bench::EffectRows& rows, int64_t) {
        for (size_t c = 0; c < rows.size(); ++c)
            std::memcpy(rows[c].data(), source[c].data(), bench::kEffectBlockFrames * sizeof(float));
    };
}

// The first core parameter moves every block when gliding.
template <class Effect>
void renderFeedbackLimiter(benchmark::State& state, int32_t channels, bool gliding)
{
    auto effect = std::make_unique<Effect>();
    bench::EffectGlide glide;
    if (gliding)
        glide = [&effect](int64_t block) { effect->SetCoreParameter(0, block % 2 == 0 ? 0.3f : 0.7f); };
    bench::renderEffectBlocks(state, *effect, channels, kFeedbackLimiterBenchRate, steppedSineFill(channels), {},
                              glide);
}

template <class Effect>
void registerFeedbackLimiter(const char* kind)
{
    bench::registerEffectPairs(kind, " channels", "steady", kFeedbackLimiterBenchRate, steppedSineFill(16), &renderFeedbackLimiter<Effect>);
}

} // namespace

int main(int argc, char** argv)
{
    registerFeedbackLimiter<BEffectFBComp>("feedback compressor");
    registerFeedbackLimiter<BEffectHilbertLimiter>("transparent limiter");
    return bench::runEffectPairs(argc, argv);
}
