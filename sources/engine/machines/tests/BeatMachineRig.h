#pragma once
// A beat machine playing a real in-memory sample through a voice: the slices
// come from the zone's own slicing, the output from the machine's render
// entries in blocks of any length.

#include "engine/machines/BSlice.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace beat_rig {

using sample_signals::Signal;

enum class Variant { Direct, Resampled, Modulated };

struct Rig {
    Rig(const Signal& signal, int32_t rate)
    {
        sample_signals::FillPlain(sample, signal);
        sample.info.sampleRate = rate;
        sample.info.valid = 1;
        zone.SetSample(&sample);
        voice.Reset();
        voice.sample = &sample;
        voice.loops = zone.loops.GetLoop(0);
        voice.blockCache.voice = &voice;
        for (int32_t s = 0; s < 2; ++s)
            for (int32_t c = 0; c < 2; ++c) {
                cache[s * 2 + c].assign(BSampleBlockCache::kBlockFrames, 0.0f);
                voice.blockCache.SetBuffer(s, c, cache[s * 2 + c].data());
            }
        machine.SetValue(float(rate));
        machine.SetSpeed(1.0);
    }
    ~Rig() { zone.SetSample(nullptr); }

    // The voice start: the zone's slices and loops, then the note.
    void Start()
    {
        machine.BindSlices(&zone.slices, zone.loops.GetLoop(0));
        machine.StartNote(0.0);
    }

    // `total` frames in blocks of `block`; every output frame is written
    // (a sentinel shows one that is not) and each call hands back 0.
    Signal Render(int32_t total, int32_t block, Variant variant = Variant::Direct, float ratio = 1.0f,
                  float pitchValue = 1.0f)
    {
        const int32_t channels = int32_t(sample.info.channelCount);
        Signal out(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(total)));
        std::vector<float> pitch(BRenderThreadArea::kFrames, pitchValue);
        float* outputs[BRenderThreadArea::kChannels];
        for (int32_t c = 0; c < BRenderThreadArea::kChannels; ++c)
            outputs[c] = area->channels[c];
        for (int32_t done = 0; done < total;) {
            const int32_t n = std::min(block, total - done);
            for (int32_t c = 0; c < channels; ++c)
                std::fill(area->channels[c], area->channels[c] + n, 7.0f);
            int32_t frames = n;
            switch (variant) {
            case Variant::Direct: machine.RenderDirect(*area, voice, outputs, frames); break;
            case Variant::Resampled: machine.RenderResampled(*area, voice, outputs, ratio, frames); break;
            case Variant::Modulated:
                machine.RenderModulated(*area, voice, outputs, pitch.data(), ratio, frames);
                break;
            }
            EXPECT_EQ(frames, 0);
            for (int32_t c = 0; c < channels; ++c)
                std::copy(area->channels[c], area->channels[c] + n, out[size_t(c)].begin() + done);
            done += n;
        }
        return out;
    }

    BSamplePoolItem sample{BPath(), 0};
    BZone zone;
    std::unique_ptr<BRenderThreadArea> area = std::make_unique<BRenderThreadArea>();
    std::vector<float> cache[4];
    BVoice voice;
    BSlice machine;
};

} // namespace beat_rig
