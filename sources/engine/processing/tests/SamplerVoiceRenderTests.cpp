// The sampler playback without an engine: the rates and tuning it is handed
// decide the pitch, frame for frame.
#include "engine/renderdata/BSamplerVoice.h"

#include "engine/patch/BLoop.h"
#include "engine/patch/BSample.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/units/BRenderThreadArea.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(SamplerVoiceRender, TheContextsRateAndTuningSetTheStepThroughTheSample)
{
    // A ramp gains 1/4096 a frame: the output's slope is the playback step.
    constexpr int32_t kFrames = 8192;
    sample_signals::Signal ramp(1, std::vector<float>(kFrames));
    for (int32_t f = 0; f < kFrames; ++f)
        ramp[0][size_t(f)] = float(f) / 4096.0f - 1.0f;
    const struct {
        int32_t sampleRate;
        float engineRate;
        float masterTune;
        double step;
    } cases[] = {
        {44100, 44100.0f, 1.0f, 1.0}, {22050, 44100.0f, 1.0f, 0.5}, {48000, 96000.0f, 2.0f, 1.0},
        {44100, 0.0f, 1.0f, 1.0},     {44100, 44100.0f, 1.5f, 1.5},
    };
    for (const auto& c : cases) {
        BSample sample(BPath(), BSample::kFileWav);
        sample_signals::FillPlain(sample, ramp);
        sample.info.sampleRate = c.sampleRate;
        auto area = std::make_unique<BRenderThreadArea>();
        std::vector<float> cache[4];
        BLoop loops[8];
        BVoice voice;
        voice.Reset();
        voice.sample = &sample;
        voice.loops = loops;
        voice.blockCache.voice = &voice;
        for (int s = 0; s < 2; ++s)
            for (int ch = 0; ch < 2; ++ch) {
                cache[s * 2 + ch].assign(BSampleBlockCache::kBlockFrames, 0.0f);
                voice.blockCache.SetBuffer(s, ch, cache[s * 2 + ch].data());
            }
        const sampler_voice::RenderContext context{c.engineRate, c.masterTune};
        constexpr int32_t kBlock = 441;
        int32_t advanced = 0;
        ASSERT_TRUE(sampler_voice::Render(context, *area, voice, nullptr, nullptr, kBlock, &advanced))
            << c.sampleRate << " at " << c.engineRate;
        voice.started = true;
        const float* out = area->channels[0];
        for (int32_t f = 100; f < kBlock; f += 37)
            EXPECT_NEAR((out[f] - out[f - 100]) * 4096.0 / 100.0, c.step, 1e-3)
                << c.sampleRate << " at " << c.engineRate << " x" << c.masterTune << ", frame " << f;
        EXPECT_NEAR(advanced, c.step * kBlock, 1.0);
    }
}

} // namespace
