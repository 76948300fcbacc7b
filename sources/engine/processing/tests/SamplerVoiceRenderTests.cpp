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

// A voice on `signal` at `sampleRate`, with its own area and cache buffers.
struct PlainVoice {
    PlainVoice(const sample_signals::Signal& signal, int32_t sampleRate)
    {
        sample_signals::FillPlain(sample, signal);
        sample.info.sampleRate = sampleRate;
        voice.Reset();
        voice.sample = &sample;
        voice.loops = loops;
        voice.blockCache.voice = &voice;
        for (int s = 0; s < 2; ++s)
            for (int ch = 0; ch < 2; ++ch) {
                cache[s * 2 + ch].assign(BSampleBlockCache::kBlockFrames, 0.0f);
                voice.blockCache.SetBuffer(s, ch, cache[s * 2 + ch].data());
            }
    }

    BSample sample{BPath(), BSample::kFileWav};
    std::unique_ptr<BRenderThreadArea> area = std::make_unique<BRenderThreadArea>();
    std::vector<float> cache[4];
    BLoop loops[8];
    BVoice voice;
};

TEST(SamplerVoiceRender, TheReadRatioIsTheProductOfTheRatesAndTunesInItsOrderBitForBit)
{
    // Factors of 1 leave the product's chain short; any other factor runs
    // it whole. Either way the ratio has the bits of the whole chain (the
    // rates and key factors are ones whose products round apart when
    // taken in another order).
    sample_signals::Signal tone(1, std::vector<float>(4096, 0.25f));
    const struct {
        int32_t sampleRate;
        float engineRate;
        float tuneFactor;
        float masterTune;
        float eventTune;
        float keyTracking;
    } cases[] = {
        {48000, 48000.0f, 1.0f, 1.0f, 1.0f, 1.0f},         {48000, 48000.0f, 1.0f, 1.0f, 1.3f, 1.122462f},
        {44100, 48000.0f, 1.0f, 1.0f, 1.05f, 0.8908987f},  {96000, 44100.0f, 1.0f, 1.0f, 0.7f, 1.059463f},
        {22050, 44100.0f, 1.0f, 1.0f, 1.0f, 0.890899f},
        {48000, 48000.0f, 1.0001f, 1.0f, 1.3f, 1.122462f}, {44100, 48000.0f, 1.0f, 0.9999f, 0.7f, 1.059463f},
        {44100, 0.0f, 1.0f, 1.0f, 1.1f, 1.2f},             {96000, 44100.0f, 0.98f, 1.02f, 1.1f, 0.943874f},
    };
    for (const auto& c : cases) {
        PlainVoice plain(tone, c.sampleRate);
        plain.sample.info.tuneFactor = c.tuneFactor;
        plain.voice.eventTune = c.eventTune;
        plain.voice.keyTrackingRatio = c.keyTracking;
        ASSERT_TRUE(sampler_voice::Render({c.engineRate, c.masterTune}, *plain.area, plain.voice, nullptr, nullptr, 64));
        const float rate = c.engineRate > 0.0f ? float(c.sampleRate) / c.engineRate : 1.0f;
        float product = rate * c.tuneFactor;
        product *= c.eventTune * c.keyTracking;
        product *= c.masterTune;
        EXPECT_EQ(plain.voice.pitchRatio, product)
            << c.sampleRate << " at " << c.engineRate << ", tune " << c.tuneFactor << " x" << c.masterTune;
    }
}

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
        PlainVoice plain(ramp, c.sampleRate);
        BVoice& voice = plain.voice;
        const sampler_voice::RenderContext context{c.engineRate, c.masterTune};
        constexpr int32_t kBlock = 441;
        int32_t advanced = 0;
        ASSERT_TRUE(sampler_voice::Render(context, *plain.area, voice, nullptr, nullptr, kBlock, &advanced))
            << c.sampleRate << " at " << c.engineRate;
        voice.started = true;
        const float* out = plain.area->channels[0];
        for (int32_t f = 100; f < kBlock; f += 37)
            EXPECT_NEAR((out[f] - out[f - 100]) * 4096.0 / 100.0, c.step, 1e-3)
                << c.sampleRate << " at " << c.engineRate << " x" << c.masterTune << ", frame " << f;
        EXPECT_NEAR(advanced, c.step * kBlock, 1.0);
    }
}

} // namespace
