// A tempo-synced pre-listen renders through its stretch kit without reaching
// the heap: the kit's lead-in, blocks of odd lengths, the drain at the
// sample's end and a second start of the same kit.

#include "AllocationCounter.h"
#include "CachedSampleVoice.h"
#include "EngineTestSupport.h"
#include "engine/machines/BPreviewStretch.h"
#include "engine/patch/BSample.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/units/BRenderThreadArea.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using PreviewStretchRealTimeTest = EngineTest;

TEST_F(PreviewStretchRealTimeTest, PlayingAFileThroughTheKitNeedsNoHeap)
{
    std::unique_ptr<BRenderThreadArea> area(new BRenderThreadArea());
    CachedSampleVoice played(20000);
    BVoice& voice = played.voice;
    float* outputs[2] = {area->channels[0], area->channels[1]};

    std::unique_ptr<BPreviewStretch> stretch = BPreviewStretch::Create(2, 44100.0f);
    ASSERT_NE(stretch, nullptr);
    EXPECT_TRUE(stretch->Fits(2, 44100.0f));
    EXPECT_FALSE(stretch->Fits(1, 44100.0f));
    EXPECT_FALSE(stretch->Prepare(0.0, 1.0));
    EXPECT_FALSE(stretch->Prepare(1.0, std::nan("")));

    int64_t heard[2] = {};
    testing_support::AllocationScope scope;
    // Half speed at the file's rate, then three quarters heard at 48 kHz.
    for (const auto& [speed, pitch] : {std::pair{0.5, 1.0}, std::pair{0.75, 44100.0 / 48000.0}}) {
        ASSERT_TRUE(stretch->Prepare(speed, pitch));
        voice.position = 0;
        voice.state = BVoice::kPlaying;
        const int32_t lengths[] = {1, 17, 33, 441, 1024};
        int64_t& frames = heard[speed == 0.5 ? 0 : 1];
        for (int32_t i = 0; voice.state != BVoice::kStopped && i < 4000; ++i)
            frames += stretch->Render(*area, voice, outputs, lengths[i % 5]);
        EXPECT_EQ(voice.state, BVoice::kStopped);
    }
    EXPECT_EQ(scope.count(), 0u);
    // Twice the file at half speed; 20000 / 0.75 file frames at 48 kHz: to
    // the frame the kit's ratio gives.
    EXPECT_NEAR(double(heard[0]), 40000.0, 1.0);
    EXPECT_NEAR(double(heard[1]), 20000.0 / 0.75 * 48000.0 / 44100.0, 1.0);
}

} // namespace
