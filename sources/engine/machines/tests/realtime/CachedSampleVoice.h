#pragma once
// A stereo sample of two sines and a voice that plays it through a block
// cache of its own: what the machines' render entries read.

#include "engine/patch/BSample.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/renderdata/BVoice.h"

#include <cmath>
#include <vector>

struct CachedSampleVoice {
    explicit CachedSampleVoice(size_t frames) : sample(BPath(), BSample::kFileWav), cache(4 * 512)
    {
        sample_signals::Signal signal(2, std::vector<float>(frames));
        for (size_t f = 0; f < frames; ++f) {
            signal[0][f] = float(0.5 * std::sin(0.03 * double(f)));
            signal[1][f] = float(0.5 * std::sin(0.05 * double(f)));
        }
        sample_signals::FillPlain(sample, signal);
        voice.sample = &sample;
        voice.blockCache.voice = &voice;
        for (int s = 0; s < 2; ++s)
            for (int c = 0; c < 2; ++c)
                voice.blockCache.SetBuffer(s, c, cache.data() + (s * 2 + c) * 512);
    }
    CachedSampleVoice(const CachedSampleVoice&) = delete;
    CachedSampleVoice& operator=(const CachedSampleVoice&) = delete;

    BSample sample;
    std::vector<float> cache;
    BVoice voice;
};
