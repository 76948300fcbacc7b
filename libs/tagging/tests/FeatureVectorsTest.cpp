#include "tagging/DrumFeatures.h"
#include "tagging/InstrumentFeatures.h"
#include "tagging/ScorableFeatures.h"
#include "tagging/TwoClassFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

using ov::dsp::aligned_vector;

namespace {

constexpr double kRate = 22050.0;

aligned_vector decayingTone(double frequency, double seconds, double decay)
{
    aligned_vector x(size_t(seconds * kRate));
    for (size_t n = 0; n < x.size(); ++n) {
        const double t = double(n) / kRate;
        double v = 0.0;
        for (int h = 1; h <= 5; ++h)
            v += std::sin(2.0 * std::numbers::pi * frequency * h * t) / h;
        x[n] = float(0.5 * v * std::exp(-decay * t));
    }
    return x;
}

aligned_vector noiseHit(double seconds, double decay, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, 0.3f);
    aligned_vector x(size_t(seconds * kRate));
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = normal(random) * float(std::exp(-decay * double(n) / kRate));
    return x;
}

} // namespace

TEST(FeatureVectors, LengthsForSoundsAndNoneForSilence)
{
    const aligned_vector sounds[] = {decayingTone(220.0, 1.0, 2.0), decayingTone(880.0, 3.0, 0.1),
                                     noiseHit(0.3, 20.0, 1), noiseHit(0.01, 400.0, 2)};
    for (const aligned_vector& sound : sounds) {
        SCOPED_TRACE(sound.size());
        const aligned_vector drum = ov::tagging::drumFeatures(sound);
        const aligned_vector instrument = ov::tagging::instrumentFeatures(sound);
        const aligned_vector twoClass = ov::tagging::twoClassFeatures(sound);
        EXPECT_EQ(drum.size(), ov::tagging::kDrumFeatureCount);
        EXPECT_EQ(instrument.size(), ov::tagging::kInstrumentFeatureCount);
        EXPECT_EQ(twoClass.size(), ov::tagging::kTwoClassFeatureCount);
        EXPECT_TRUE(ov::tagging::isScorable(drum));
        EXPECT_TRUE(ov::tagging::isScorable(instrument));
        EXPECT_TRUE(ov::tagging::isScorable(twoClass));
        const float root = instrument[12];
        EXPECT_EQ(root, std::floor(root));
        EXPECT_GE(root, 0.0f);
        EXPECT_LE(root, 53.0f);
    }
    const aligned_vector silent[] = {{}, aligned_vector(5000, 0.0f), aligned_vector(5000, 1e-8f)};
    for (const aligned_vector& quiet : silent) {
        EXPECT_TRUE(ov::tagging::drumFeatures(quiet).empty());
        EXPECT_TRUE(ov::tagging::instrumentFeatures(quiet).empty());
        EXPECT_TRUE(ov::tagging::twoClassFeatures(quiet).empty());
    }
    // The offset removal and the high-pass leave nothing of a constant.
    EXPECT_TRUE(ov::tagging::drumFeatures(aligned_vector(5000, 0.5f)).empty());
}

// Silent but for the very last sample: the envelope reaches -40 dB at one index
// and the audible segment is empty.
TEST(FeatureVectors, SegmentOfNothing)
{
    aligned_vector lastOnly(3000, 0.0f);
    lastOnly.back() = 0.8f;
    const float shortest = std::log10(2000.0f / 22050.0f);

    const aligned_vector instrument = ov::tagging::instrumentFeatures(lastOnly);
    ASSERT_EQ(instrument.size(), 30u);
    EXPECT_FLOAT_EQ(instrument[0], shortest);
    EXPECT_EQ(instrument[12], 0.0f);
    for (size_t i = 15; i < 19; ++i)
        EXPECT_EQ(instrument[i], -1.0f) << i;
    EXPECT_EQ(instrument[19], ov::dsp::kFeatureEpsilon);
    EXPECT_EQ(instrument[14], -std::numeric_limits<float>::infinity());
    EXPECT_EQ(instrument[25], -std::numeric_limits<float>::infinity());
    EXPECT_FALSE(ov::tagging::isScorable(instrument));

    const aligned_vector twoClass = ov::tagging::twoClassFeatures(lastOnly);
    ASSERT_EQ(twoClass.size(), 16u);
    EXPECT_FLOAT_EQ(twoClass[0], shortest);
    EXPECT_EQ(twoClass[1], 0.0f);
    EXPECT_NEAR(twoClass[2], 0.0f, 1e-4f);
    for (size_t i = 3; i < 16; ++i)
        EXPECT_NEAR(twoClass[i], 0.0f, 1e-5f) << i;
    EXPECT_TRUE(ov::tagging::isScorable(twoClass));

    // Every mel band of the floored empty frame reads 10 dB.
    ov::tagging::TwoClassFeatureContext context;
    const ov::dsp::frame_list mel = ov::tagging::melDbFrames(context, ov::tagging::twoClassSpectra(context, {}));
    ASSERT_EQ(mel.size(), 1u);
    for (size_t b = 0; b < mel[0].size(); ++b)
        EXPECT_NEAR(mel[0][b], 10.0f, 1e-4f) << b;
}

// A segment of one sample has an envelope of one value, whose temporal centroid
// is not a number: the vector keeps its length but gives no class.
TEST(FeatureVectors, OneSampleSegmentIsNotScorable)
{
    aligned_vector twoAtTheEnd(3000, 0.0f);
    twoAtTheEnd[2998] = 0.8f;
    twoAtTheEnd[2999] = 0.8f;
    const aligned_vector twoClass = ov::tagging::twoClassFeatures(twoAtTheEnd);
    ASSERT_EQ(twoClass.size(), 16u);
    EXPECT_TRUE(std::isnan(twoClass[1]));
    EXPECT_FALSE(ov::tagging::isScorable(twoClass));
    EXPECT_FALSE(ov::tagging::isScorable({}));
    EXPECT_FALSE(ov::tagging::isScorable({1.0f, std::numeric_limits<float>::infinity()}));
    EXPECT_TRUE(ov::tagging::isScorable({1.0f, -2.0f}));
}

// Both vectors analyse at most 2 s of the audible part: a long tone and its first
// part that still holds those 2 s give the same features.
TEST(FeatureVectors, AudiblePartIsBoundedToTwoSeconds)
{
    const aligned_vector longTone = decayingTone(330.0, 5.0, 0.05);
    const aligned_vector head(longTone.begin(), longTone.begin() + 44100 + 2000);
    EXPECT_EQ(ov::tagging::twoClassFeatures(longTone), ov::tagging::twoClassFeatures(head));
    EXPECT_EQ(ov::tagging::instrumentFeatures(longTone), ov::tagging::instrumentFeatures(head));
    ov::tagging::TwoClassFeatureContext context;
    EXPECT_EQ(ov::tagging::twoClassSpectra(context, aligned_vector(44100, 0.1f)).size(), 44100u / 256 + 1);
}

TEST(FeatureVectors, DrumRegionStartsBeforeTheOnset)
{
    // A click of a few samples at the very start: the region gets 256 zeros in
    // front and is padded to three frames at least.
    aligned_vector click(100, 0.0f);
    click[0] = 1.0f;
    click[1] = -0.7f;
    click[2] = 0.4f;
    const aligned_vector features = ov::tagging::drumFeatures(click);
    ASSERT_EQ(features.size(), 72u);
    EXPECT_TRUE(ov::tagging::isScorable(features));
    // With at most eight frames the early and the overall means agree.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(features[23 + i], features[30 + i]) << i;
    for (size_t i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(features[4 + i], features[10 + i]) << i;
    EXPECT_FLOAT_EQ(features[53], features[55]);
    EXPECT_FLOAT_EQ(features[54], features[56]);
}
