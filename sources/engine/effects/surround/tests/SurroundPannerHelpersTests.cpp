// The panner's small routines: the offset store, the table sine, the carving
// of the delay lines and the "Speed" value conversion of the modulation
// effects.

#include "engine/effects/surround/BEffectSurroundPanner.h"
#include "engine/effects/surround/SurroundDelayLines.h"
#include "engine/effects/surround/tests/SurroundPannerRig.h"
#include "engine/parameters/ValueScaling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace surround_helpers_test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kPi = std::numbers::pi_v<float>;

TEST(SurroundPannerHelpers, OffsetsAreStoredAsReceivedAndHeldToTheirRanges)
{
    struct Case {
        float in[4];
        float held[4];
    } cases[] = {
        {{2.0f, -3.0f, -0.5f, 0.25f}, {1.0f, -1.0f, 0.0f, 0.25f}},
        {{-0.5f, 0.75f, 1.5f, -2.0f}, {-0.5f, 0.75f, 1.0f, -1.0f}},
        {{kNaN, kNaN, kNaN, kNaN}, {-1.0f, -1.0f, 0.0f, -1.0f}},
    };
    for (const Case& c : cases) {
        BEffectSurroundPanner panner;
        panner.SetOffsets(c.in[0], c.in[1], c.in[2], c.in[3]);
        const float held[4] = {panner.OffsetX(), panner.OffsetY(), panner.OffsetDistance(), panner.OffsetAzimuth()};
        for (int32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(held[k], c.held[k]) << k;
            if (std::isnan(c.in[k]))
                EXPECT_TRUE(std::isnan(panner.RawOffset(k)));
            else
                EXPECT_EQ(panner.RawOffset(k), c.in[k]) << k;
        }
    }
}

// The table sine folds any angle onto its quarter wave; an angle that is not
// finite gives 0 rather than an endless reduction or a read outside.
TEST(SurroundPannerHelpers, FastSineFoldsEveryAngleAndGivesZeroForNonFinite)
{
    struct Case {
        float radians;
        float sine;
    } cases[] = {{0.0f, 0.0f}, {kPi / 2, 1.0f}, {-kPi / 2, -1.0f}, {7 * kPi / 2, -1.0f}, {1e-8f, 0.0f},
                 {kNaN, 0.0f}, {kInf, 0.0f}, {-kInf, 0.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(BEffectSurroundPanner::FastSine(c.radians), c.sine) << c.radians;
    for (float big : {1e30f, -1e30f, 3e38f}) {
        const float s = BEffectSurroundPanner::FastSine(big);
        EXPECT_NEAR(s, std::sin(std::fmod(double(big), 2.0 * std::numbers::pi)), 1e-3) << big;
    }
    // Within half a table step everywhere.
    for (double x = -20.0; x < 20.0; x += 0.001)
        ASSERT_NEAR(BEffectSurroundPanner::FastSine(float(x)), std::sin(double(float(x))), 8e-4) << x;
}

// Two sources on six speakers with both kinds of line: 12 pair lines, then
// three Doppler lines (one spare), 1500 floats of 100.
TEST(SurroundPannerHelpers, DelayLinesAreCarvedSourceBySourceThenTheDopplerLines)
{
    SurroundDelayLines lines;
    ASSERT_TRUE(lines.Allocate(2, 6, true, true, 100));
    EXPECT_EQ(lines.FloatCount(), 1500);
    for (int32_t s = 0; s < 2; ++s)
        for (int32_t k = 0; k < 6; ++k)
            EXPECT_EQ(lines.SpeakerRow(s, k), lines.SpeakerRow(0, 0) + (s * 6 + k) * 100);
    for (int32_t s = 0; s <= 2; ++s)
        EXPECT_EQ(lines.DopplerRow(s), lines.SpeakerRow(0, 0) + (12 + s) * 100);
    EXPECT_EQ(lines.DopplerRow(3), nullptr);
    EXPECT_EQ(lines.SpeakerRow(2, 0), nullptr);

    ASSERT_TRUE(lines.Allocate(40, 40, true, false, 10));
    EXPECT_EQ(lines.FloatCount(), 16 * 16 * 10);
    EXPECT_NE(lines.SpeakerRow(15, 15), nullptr);
}

// Carving nothing frees the old block and leaves no row pointing into it.
TEST(SurroundPannerHelpers, CarvingNothingClearsTheRows)
{
    struct Case {
        int32_t sources, speakers;
        bool delays, doppler;
        int32_t length;
    } cases[] = {{0, 6, true, false, 100}, {2, 6, false, false, 100}, {2, 6, true, true, 0}};
    for (const Case& c : cases) {
        SurroundDelayLines lines;
        ASSERT_TRUE(lines.Allocate(2, 6, true, true, 100));
        EXPECT_FALSE(lines.Allocate(c.sources, c.speakers, c.delays, c.doppler, c.length));
        EXPECT_EQ(lines.FloatCount(), 0);
        for (int32_t s = 0; s < 16; ++s) {
            EXPECT_EQ(lines.DopplerRow(s), nullptr);
            for (int32_t k = 0; k < 16; ++k)
                ASSERT_EQ(lines.SpeakerRow(s, k), nullptr) << s << " " << k;
        }
    }
    // The panner with its delays switched off renders without the freed lines.
    surround_panner_test::SurroundPannerRig rig(16);
    rig.block.option598 = true;
    rig.PlaceSources({{0.0f, 0.0f}});
    rig.Start();
    rig.Run({surround_panner_test::Constant(100, 0.5f)}, 100, 100, 6);
    rig.block.option598 = false;
    rig.Start();
    EXPECT_EQ(rig.panner->DelayLines().SpeakerRow(0, 0), nullptr);
    const auto out = rig.Run({surround_panner_test::Constant(100, 0.5f)}, 100, 100, 6);
    EXPECT_GT(out[0][99], 0.0f);
}

// The modulation effects' "Speed": 0.05 Hz times 160 to the value, the value
// held to 0..1.
TEST(SurroundPannerHelpers, SpeedFromNormalizedRunsFromAHundredthToEightHertz)
{
    struct Case {
        float normalized;
        float hz;
    } cases[] = {{0.0f, 0.05f}, {0.5f, 0.63245553f}, {0.75f, 2.2493653f}, {1.0f, 8.0f}, {1.5f, 8.0f},
                 {-1.0f, 0.05f}, {kNaN, 0.05f}};
    for (const Case& c : cases)
        EXPECT_NEAR(ValueScaling::EffectRateMap::FromNormalized(c.normalized), c.hz, c.hz * 1e-5f) << c.normalized;
    EXPECT_NEAR(ValueScaling::EffectRateMap::ToNormalized(8.0f), 1.0f, 1e-5f);
    EXPECT_NEAR(ValueScaling::EffectRateMap::ToNormalized(0.05f), 0.0f, 1e-5f);
}

} // namespace
} // namespace surround_helpers_test
