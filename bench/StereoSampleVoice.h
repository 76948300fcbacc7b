#pragma once
// One stereo 16-bit sampler voice a semitone above its root key, on an engine
// of its own: the voice the benchmarks render and weigh other work against.

#include "engine/core/BInstrument.h"
#include "engine/patch/BSample.h"
#include "engine/renderdata/BVoice.h"
#include "engine/units/BRenderThreadArea.h"
#include "memory/SampleMemory.h"

#include <cmath>
#include <memory>
#include <vector>

namespace bench {

// The process-wide pools, set up once for every engine of the run.
inline void EnsureSampleMemory()
{
    static const bool ready = (InitSampleMemory(), true);
    (void)ready;
}

struct StereoSampleVoice {
    explicit StereoSampleVoice(int64_t frames)
    {
        EnsureSampleMemory();
        engine = std::make_unique<BInstrument>(nullptr);
        area.reset(new BRenderThreadArea());
        sample = std::make_unique<BSample>(BPath(), BSample::kFileWav);
        sample->info.formatCode = 2;
        sample->info.channelCount = 2;
        sample->info.frameCount = frames;
        sample->audioMemory.Allocate(uint32_t(frames * 4));
        auto* data = static_cast<int16_t*>(sample->audioMemory.GetData());
        for (int64_t f = 0; f < frames * 2; ++f)
            data[f] = int16_t(12000.0 * std::sin(0.01 * double(f)));
        sample->flags |= BSample::kFlagDataResident;
        for (auto& b : cache)
            b.assign(512, 0.0f);
        for (auto& d : destination)
            d.assign(1024, 0.0f);
        Restart();
    }

    void Restart()
    {
        voice.Reset();
        voice.sample = sample.get();
        voice.blockCache.voice = &voice;
        for (int s = 0; s < 2; ++s)
            for (int c = 0; c < 2; ++c)
                voice.blockCache.SetBuffer(s, c, cache[s * 2 + c].data());
        voice.keyTrackingRatio = 1.0594631f;
        voice.destinationChannels = 2;
    }

    // One block through the whole voice render; a voice that ended starts again.
    void RenderBlock(int32_t frames)
    {
        if (voice.state == BVoice::kStopped)
            Restart();
        float* pointers[2] = {destination[0].data(), destination[1].data()};
        engine->GetVoiceRenderer().RenderLoneVoice(*area, 1, 1, pointers, voice, frames, BVoiceWrite::kReplace);
    }

    std::unique_ptr<BInstrument> engine;
    std::unique_ptr<BRenderThreadArea> area;
    std::unique_ptr<BSample> sample;
    std::vector<float> cache[4];
    std::vector<float> destination[2];
    BVoice voice;
};

} // namespace bench
