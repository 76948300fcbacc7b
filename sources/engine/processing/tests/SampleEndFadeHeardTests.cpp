// A one-shot whose sample runs out while its release fade is under way:
// the fade shapes every frame up to the end in whatever block the end falls,
// so every host buffer length renders the same bits and the last frames
// sound at the fade's level, not at the level the block began with.

#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sample_end_fade_heard {

using sample_signals::PeakDb;
using sample_signals::Signal;

constexpr float kRate = 48000.0f;
constexpr int32_t kSampleFrames = 3000;
constexpr int32_t kOn = 9;
// The default release fade is 10 ms; the sample ends 200 frames into it.
constexpr auto kFade = int32_t(kRate * 0.010f);
constexpr int32_t kEnd = kOn + kSampleFrames;
constexpr int32_t kOff = kEnd - 200;
constexpr int32_t kFrames = 4000;

class SampleEndFadeHeard : public engine_test::HostedGroupTest {
protected:
    Signal Play(int32_t length)
    {
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(kRate, Open::kAtHostRate);
        // At the host's rate and its root key: one output per stored frame.
        BSamplePoolItem& sample = NewSample(sample_signals::Sine(kSampleFrames, kRate, 750.0, 0.5));
        sample.info.sampleRate = int32_t(kRate);
        EXPECT_NE(engine_test::AddSampleZone(*program_, sample), nullptr);
        return HostedGroupTest::Play({{kOn, 0x90, 60, 100}, {kOff, 0x80, 60, 0}}, kFrames, length);
    }
};

TEST_F(SampleEndFadeHeard, TheFadeShapesTheFramesUpToTheSampleEndAtEveryBufferLength)
{
    const Signal reference = Play(1);
    const auto last = std::find_if(reference[0].rbegin(), reference[0].rend(), [](float v) { return v != 0.0f; });
    EXPECT_EQ(int32_t(reference[0].rend() - last) - 1, kEnd - 1);
    // Over the last period (64 frames) the fade's gain runs from about 0.71
    // to 0.58: the peak there lies between the two, below the held level.
    const auto gainAt = [](int32_t frame) { return 1.0 - double(frame - kOff) / double(kFade - 1); };
    const double held = PeakDb(reference[0], kOff - 128, kOff);
    const double tail = PeakDb(reference[0], kEnd - 64, kEnd);
    EXPECT_LT(tail, held + 20.0 * std::log10(gainAt(kEnd - 64)) + 0.05);
    EXPECT_GT(tail, held + 20.0 * std::log10(gainAt(kEnd)) - 0.05);
    for (const int32_t length : {17, 33, 100, 441, 512}) {
        SCOPED_TRACE(length);
        const Signal heard = Play(length);
        for (size_t c = 0; c < 2; ++c)
            for (size_t f = 0; f < size_t(kFrames); ++f)
                ASSERT_EQ(heard[c][f], reference[c][f]) << "channel " << c << " frame " << f;
    }
}

} // namespace sample_end_fade_heard
