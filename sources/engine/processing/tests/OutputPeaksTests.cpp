#include "engine/processing/BOutputPeaks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

TEST(OutputPeaks, HoldsEachChannelsLoudestFrameUntilTakenAndThenStartsFromZero)
{
    BOutputPeaks peaks;
    std::vector<float> left = {0.1f, -0.6f, 0.2f};
    std::vector<float> right = {0.3f, std::numeric_limits<float>::quiet_NaN(), -0.25f};
    float* outputs[128] = {left.data(), right.data()};
    peaks.Feed(outputs, 3);
    // A quieter block lowers nothing.
    left = {0.05f, 0.05f, 0.05f};
    peaks.Feed(outputs, 3);
    EXPECT_FLOAT_EQ(peaks.Take(0), 0.6f);
    EXPECT_FLOAT_EQ(peaks.Take(1), 0.3f) << "a NaN frame is no peak";
    EXPECT_EQ(peaks.Take(0), 0.0f);
    EXPECT_EQ(peaks.Take(BOutputPeaks::kChannels), 0.0f);
    EXPECT_EQ(peaks.Take(-1), 0.0f);

    // An absent channel and a null table leave the peaks as they are.
    float* onlyRight[128] = {nullptr, right.data()};
    peaks.Feed(onlyRight, 3);
    peaks.Feed(nullptr, 3);
    EXPECT_EQ(peaks.Take(0), 0.0f);
    EXPECT_FLOAT_EQ(peaks.Take(1), 0.3f);
}

// The audio thread feeds while the UI takes: every take is a peak that was
// fed (never a torn or lost maximum), and the loudest block is seen.
TEST(OutputPeaks, TakesWhileTheAudioThreadFeedsSeeOnlyFedPeaksAndTheLoudest)
{
    BOutputPeaks peaks;
    std::atomic<bool> loudFed{false};
    std::thread audio([&] {
        std::vector<float> quiet(64, 0.5f);
        std::vector<float> loud(64, -0.75f);
        float* q[128] = {quiet.data(), quiet.data()};
        float* l[128] = {loud.data(), loud.data()};
        for (int i = 0; i < 20000; ++i)
            peaks.Feed(q, 64);
        peaks.Feed(l, 64);
        loudFed.store(true);
    });
    bool sawLoud = false;
    for (;;) {
        const bool done = loudFed.load();
        const float taken = peaks.Take(0);
        EXPECT_TRUE(taken == 0.0f || taken == 0.5f || taken == 0.75f) << taken;
        sawLoud = sawLoud || taken == 0.75f;
        if (done && peaks.Take(0) == 0.0f)
            break;
    }
    audio.join();
    EXPECT_TRUE(sawLoud);
}

} // namespace
