// The sampler voice's render reaches no heap: every reader, loops of each
// kind, crossfades, per-frame pitch and the read-ahead copy of a streamed
// sample.

#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BSample.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/units/BRenderThreadArea.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using SamplerVoiceRealTimeTest = EngineTest;

// Calls the sampler voice renderer directly, without the pipeline, for a table of voices that
// differ in sample, quality, pitch ratio, pitch buffer and direction. Each entry gets a fresh
// voice that shares the loops and cache memory, and runs for up to 60 blocks or until it stops.
// Setup comes before each entry's allocation scope, so a failure names the quality and ratio that
// caused it.
TEST_F(SamplerVoiceRealTimeTest, RenderingEveryKindOfSamplerVoiceNeedsNoHeap)
{
    auto engine = std::make_unique<BInstrument>(nullptr);
    engine->SetSampleRate(48000.0f);
    std::unique_ptr<BRenderThreadArea> area(new BRenderThreadArea());
    sample_signals::Signal signal(2, std::vector<float>(20000));
    for (size_t f = 0; f < signal[0].size(); ++f) {
        signal[0][f] = float(0.5 * std::sin(0.03 * double(f)));
        signal[1][f] = float(0.5 * std::sin(0.05 * double(f)));
    }
    BSample memory(BPath(), BSample::kFileWav);
    sample_signals::FillPlain(memory, signal);
    BSample streamed(BPath(), BSample::kFileWav);
    sample_signals::FillPlain(streamed, signal);
    // Streamed, its whole data the preload: the read-ahead copy runs.
    streamed.info.readAheadSize = int64_t(signal[0].size()) * 4;
    // Rounded up to whole blocks of 512: 20000 frames need 40, because 39 would cover only 19968.
    streamed.residentBlocks = int32_t((signal[0].size() + 511) / 512);

    BLoop loops[8];
    // The first loop spans frames 3000 to 5500 with a crossfade and a count of 3; the second, from
    // 9000 to 9777, alternates and has no crossfade.
    loops[0].liveStart = 3000;
    loops[0].liveLength = 2500;
    loops[0].liveXfadeLength = 400;
    loops[0].mode = BLoop::kModeUntilEnd;
    loops[0].count = 3;
    loops[1].liveStart = 9000;
    loops[1].liveLength = 777;
    loops[1].alternating = 1;
    loops[1].mode = BLoop::kModeUntilEnd;

    std::vector<float> cache(4 * 512);
    struct Kind {
        BSample* sample;
        int8_t quality;
        float ratio;
        bool pitchBuffer;
        int32_t direction;
    };
    const Kind kinds[] = {{&memory, 0, 1.0f, false, 1},   {&memory, 0, 1.37f, true, 1}, {&memory, 1, 0.71f, false, -1},
                          {&memory, 2, 2.9f, false, 1},   {&memory, 2, 1.0f, true, -1}, {&streamed, 0, 1.2f, false, 1},
                          {&streamed, 2, 0.8f, false, -1}};
    for (const Kind& kind : kinds) {
        BVoice voice;
        voice.sample = kind.sample;
        voice.quality = kind.quality;
        voice.keyTrackingRatio = kind.ratio;
        voice.direction = kind.direction;
        voice.loops = loops;
        voice.blockCache.voice = &voice;
        for (int s = 0; s < 2; ++s)
            for (int c = 0; c < 2; ++c)
                voice.blockCache.SetBuffer(s, c, cache.data() + (s * 2 + c) * 512);
        // Must follow the assignment of loops, which the selection depends on.
        voice.SelectLoop(0, false);

        testing_support::AllocationScope scope;
        for (int32_t block = 0; block < 60 && voice.state != BVoice::kStopped; ++block) {
            // Set anew for every block, together with a refilled modulation buffer of values
            // within 0.1 of zero when the entry uses per-frame pitch.
            area->pitchBufferReady = kind.pitchBuffer;
            for (int32_t i = 0; i < 512 && kind.pitchBuffer; ++i)
                area->modBuffer[i] = 0.1f * float(std::sin(0.01 * i));
            ASSERT_TRUE(engine->GetVoiceRenderer().RenderSamplerVoice(*area, voice, nullptr, nullptr, 512));
            // The test keeps the voice's state itself here: it is marked started after its first
            // block and released after block 30, so held and released playback are both rendered.
            voice.started = true;
            if (block == 30)
                voice.released = true;
        }
        EXPECT_EQ(scope.count(), 0u) << "quality " << int(kind.quality) << " ratio " << kind.ratio;
    }
}

} // namespace
