#pragma once
// What a test of a machine's render entries needs around the machine: a
// render area, samples that went through a real WAV file into memory, and a
// voice reading one of them through its own block cache.

#include "TempFolder.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BSampleBlockCache.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/units/BRenderThreadArea.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class MachineRenderTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        area.reset(new BRenderThreadArea());
        for (auto& b : cacheBuffers)
            b.assign(BSampleBlockCache::kBlockFrames, 0.0f);
    }

    void TearDown() override
    {
        samples.clear();
        EngineTest::TearDown();
    }

    // The signal written as a WAV file at `rate` and read back into a
    // sample held in memory.
    BSample& LoadWav(const sample_signals::Signal& signal, int32_t rate)
    {
        const std::filesystem::path path = folder.path() / ("machine" + std::to_string(samples.size()) + ".wav");
        sample_signals::WriteWav(path, signal, rate);
        sample_signals::Signal read;
        int32_t readRate = 0;
        sample_signals::ReadWav(path, read, readRate);
        samples.push_back(std::make_unique<BSample>(BPath(), BSample::kFileWav));
        BSample& sample = *samples.back();
        sample_signals::FillPlain(sample, read);
        sample.info.sampleRate = float(readRate);
        return sample;
    }

    // A fresh voice on the sample, as the voice start leaves it.
    void BindVoice(BSample& sample)
    {
        voice.Reset();
        voice.sample = &sample;
        voice.blockCache.voice = &voice;
        for (int s = 0; s < 2; ++s)
            for (int c = 0; c < 2; ++c)
                voice.blockCache.SetBuffer(s, c, cacheBuffers[s * 2 + c].data());
    }

    testing_support::TempFolder folder;
    std::unique_ptr<BRenderThreadArea> area;
    std::vector<std::unique_ptr<BSample>> samples;
    std::vector<float> cacheBuffers[4];
    BVoice voice;
};
