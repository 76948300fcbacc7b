/*
 * Builds tones of known frequency and checks that the estimator gives back their note numbers,
 * where 440 Hz is 69 and an octave spans 12. Whole signals go through the full estimate; the frame
 * count, the loudness gate and the harmonic weights are also tested alone. The tests share no
 * state.
 */
#include "tagging/HarmonicTemplate.h"
#include "tagging/PitchEstimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Harmonic h at amplitude `first`/h, at 22050 Hz.
std::vector<float> harmonicTone(double frequency, int harmonics, double seconds, double first)
{
    // Rounding keeps a product that floating point leaves just under a whole number from losing a
    // sample; 0.6 s gives 13230.
    std::vector<float> x(size_t(std::lround(seconds * 22050.0)), 0.0f);
    for (size_t n = 0; n < x.size(); ++n) {
        double v = 0.0;
        for (int h = 1; h <= harmonics; ++h)
            v += first / h * std::sin(2.0 * std::numbers::pi * frequency * h * double(n) / 22050.0);
        x[n] = float(v);
    }
    return x;
}

} // namespace

TEST(PitchEstimate, NotesOfTonesAndSilence)
{
    struct Case {
        const char* name;
        std::vector<float> signal;
        float note;
        float tolerance;
    };
    // Expected notes follow 69 + 12 log2(f / 440): 3000 Hz gives 69 + 33.23 = 102.23. Its 0.3 s
    // are 6615 samples, less than one frame of 11025.
    const Case cases[] = {
        {"empty", {}, 0.0f, 0.0f},
        {"zeros", std::vector<float>(22050, 0.0f), 0.0f, 0.0f},
        {"440 Hz sine, 0.6 s", harmonicTone(440.0, 1, 0.6, 1.0), 69.0f, 0.01f},
        {"six harmonics at 261.63 Hz", harmonicTone(261.63, 6, 1.0, 0.5), 60.0f, 0.01f},
        {"eight harmonics at 110 Hz", harmonicTone(110.0, 8, 1.0, 0.5), 45.0f, 0.01f},
        {"3000 Hz sine, 0.3 s, one frame", harmonicTone(3000.0, 1, 0.3, 1.0), 102.23f, 0.01f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ov::tagging::estimatePitch(c.signal), c.note, c.tolerance) << c.name;
}

TEST(PitchEstimate, FramesAreCountedInIntegers)
{
    struct Case {
        int64_t samples;
        int64_t frames;
    };
    // 2^24 + 1 is the first whole number a float cannot hold. From 11025 samples on, the expected
    // count is samples / 5513 rounded up, so 22050 gives 4; shorter signals give 1.
    const int64_t huge = (int64_t(1) << 24) + 1;
    for (const Case& c : {Case{1, 1}, Case{11024, 1}, Case{11025, 2}, Case{22050, 4}, Case{5513 * 3000, 3000},
                          Case{huge, (huge + 5512) / 5513}})
        EXPECT_EQ(ov::tagging::pitchFrameCount(c.samples), c.frames) << c.samples;
}

TEST(PitchEstimate, FramesWithinFortyDecibelsOfTheLoudestTakePart)
{
    // The limit is inclusive and relative to the second argument: 10 against 50 passes just as -40
    // against 0 does.
    EXPECT_TRUE(ov::tagging::isLoudPitchFrame(-20.0f, -20.0f));
    EXPECT_TRUE(ov::tagging::isLoudPitchFrame(-40.0f, 0.0f));
    EXPECT_FALSE(ov::tagging::isLoudPitchFrame(-40.01f, 0.0f));
    EXPECT_TRUE(ov::tagging::isLoudPitchFrame(10.0f, 50.0f));
    EXPECT_FALSE(ov::tagging::isLoudPitchFrame(9.99f, 50.0f));
}

// A quiet tail more than 40 dB down leaves the loud note alone; the same tail
// louder pulls the estimate between the two.
TEST(PitchEstimate, QuietFramesDoNotMoveTheNote)
{
    std::vector<float> loud = harmonicTone(440.0, 1, 0.5, 1.0);
    const std::vector<float> other = harmonicTone(466.16, 1, 2.0, 1.0);
    std::vector<float> quiet = loud;
    std::vector<float> audible = loud;
    // 0.001 is -60 dB and falls under the limit; 0.5 is about -6 dB, so those frames count. 466.16
    // Hz is note 70.
    for (float v : other) {
        quiet.push_back(v * 0.001f);
        audible.push_back(v * 0.5f);
    }
    EXPECT_NEAR(ov::tagging::estimatePitch(quiet), 69.0f, 0.05f);
    EXPECT_GT(ov::tagging::estimatePitch(audible), 69.3f);
}

TEST(HarmonicTemplate, CentredWeightsOfTenHarmonics)
{
    // The raw weights add up to 10.55 over 106 entries, and taking the mean off each makes the sum
    // zero. Entries without a harmonic, such as 0 and 105, hold just -mean.
    const float mean = 10.55f / 106.0f;
    ASSERT_EQ(ov::tagging::harmonicTemplate().size(), 106u);
    EXPECT_NEAR(ov::tagging::harmonicTemplate()[0], -mean, 1e-6f);
    EXPECT_NEAR(ov::tagging::harmonicTemplate()[40], 1.0f - mean, 1e-6f);
    EXPECT_NEAR(ov::tagging::harmonicTemplate()[75], 0.15f - mean, 1e-6f); // a weaker neighbour overwrote 0.175
    EXPECT_NEAR(ov::tagging::harmonicTemplate()[77], 0.1f - mean, 1e-6f);
    EXPECT_LT(ov::tagging::harmonicTemplate()[79], 0.0f);
    EXPECT_LT(ov::tagging::harmonicTemplate()[81], 0.0f);
    float sum = 0.0f;
    for (float v : ov::tagging::harmonicTemplate())
        sum += v;
    EXPECT_NEAR(sum, 0.0f, 1e-5f);
    EXPECT_EQ(ov::tagging::frameHop, 5513) << "5512.5, the half away from zero";
    EXPECT_EQ(ov::tagging::frameLength, 11025);
    EXPECT_NEAR(ov::tagging::harmonicTemplate()[105], -0.0995283f, 1e-6f);
}
