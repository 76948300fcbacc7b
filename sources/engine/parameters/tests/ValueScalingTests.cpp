/*
 * Checks the mappings that turn a 0..1 or -1..1 position into a stored parameter value and back.
 * One test compares single mappings with fixed numbers, two walk the descriptor table by id and
 * call each entry's conversions, and the last feeds NaN to the clamps. The table walks pass over
 * descriptors without conversions and put the id in the failure text, so that a failing entry can
 * be found. The tests share no changing state and can run in any order.
 */
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parameters/ValueScaling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace ValueScaling;

const BParameterDescriptor& Descriptor(int32_t id) { return ParameterDescriptorTable::Get(id); }

// Values the ranges promise at their ends and in their middle.
TEST(ValueScaling, MappingsGiveTheirStatedValues)
{
    struct Case
    {
        const char* what;
        float actual;
        float expected;
        // Largest difference allowed; 0 demands the exact float.
        float tolerance;
    };
    // The cubic gain at 0.5 is 4 x 0.5^3 = 0.5, and the x16 position of 1 is the cube root of
    // 1/16, 0.39685. The unclamped frequency at 1.1 is 20 x 1000^1.1, about 39905. The six-step
    // map yields sixths: 0.6 gives 3/6 and the top gives 5/6, not 1.
    const Case cases[] = {
        {"decay 0..25000 at 0", LogOffset0To25000::FromNormalized(0.0f), 0.0f, 1e-4f},
        {"decay 0..25000 at 1", LogOffset0To25000::FromNormalized(1.0f), 25000.0f, 0.5f},
        {"decay 750 ms", LogOffset0To25000::ToNormalized(750.0f), 0.6286f, 1e-4f},
        {"decay below the range", LogOffset0To25000::FromNormalized(-0.5f), 0.0f, 1e-4f},
        {"fade-in top is 10002", LogOffset0To10002::FromNormalized(1.0f), 10002.0f, 1.0f},
        {"grain 0.3..100 bottom", LogOffset03To100::FromNormalized(0.0f), 0.3f, 1e-4f},
        {"gain x4 at 1", CubicGainMap4::FromNormalized(1.0f), 4.0f, 0.0f},
        {"gain x4 at 0.5", CubicGainMap4::FromNormalized(0.5f), 0.5f, 0.0f},
        {"gain x16 position of 1", CubicGainMap16::ToNormalized(1.0f), 0.39685f, 1e-4f},
        {"speed at 0 is exactly 1", SpeedMap::FromNormalized(0.0f), 1.0f, 0.0f},
        {"speed at -1", SpeedMap::FromNormalized(-1.0f), 0.0f, 0.0f},
        {"speed at 1", SpeedMap::FromNormalized(1.0f), 8.0f, 1e-5f},
        // The cube root magnifies the rounding of ln 7 x 0.5138983 next to 0.
        {"speed 1 in the middle", SpeedMap::ToNormalized(1.0f), 0.0f, 5e-3f},
        {"ratio at 0", RatioMap::FromNormalized(0.0f), 1.0f, 1e-6f},
        {"ratio at 1", RatioMap::FromNormalized(1.0f), 0.04f, 1e-6f},
        {"frequency 20 Hz", LogFrequencyMap::FromNormalized(0.0f), 20.0f, 1e-3f},
        {"frequency 20 kHz", LogFrequencyMap::FromNormalized(1.0f), 20000.0f, 1.0f},
        {"eq frequency beyond the top", LogFrequencyMapUnclamped::FromNormalized(1.1f), 39905.0f, 5.0f},
        {"pulse width bottom", PulseWidthMap::FromNormalized(-1.0f), 0.05f, 1e-6f},
        {"pulse width top", PulseWidthMap::FromNormalized(1.0f), 0.95f, 1e-6f},
        {"lfo rate bottom", FastLfoFrequencyMap::FromNormalized(0.0f), 0.0104f, 1e-4f},
        // The exponent-bit approximation of 2^7.73 (212.6) lands within half a percent.
        {"lfo rate top", FastLfoFrequencyMap::FromNormalized(1.0f), 212.6f, 1.0f},
        {"effect rate bottom", EffectRateMap::FromNormalized(0.0f), 0.05f, 1e-5f},
        {"effect rate top", EffectRateMap::FromNormalized(1.0f), 8.0f, 1e-4f},
        {"eq gain +-18 bottom", BipolarRange18::FromNormalized(-1.0f), -18.0f, 0.0f},
        {"threshold range", RangeMinus68ToMinus3::FromNormalized(1.0f), -3.0f, 1e-5f},
        {"delay time unclamped", Range0To2000::FromNormalized(1.5f), 3000.0f, 0.0f},
        {"switch below half", SwitchMap::FromNormalized(0.5f), 0.0f, 0.0f},
        {"switch above half", SwitchMap::FromNormalized(0.51f), 1.0f, 0.0f},
        {"six steps", SixStepMap::FromNormalized(0.6f), 0.5f, 0.0f},
        {"six steps top", SixStepMap::FromNormalized(1.0f), 0.8333333f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.actual, c.expected, c.tolerance) << c.what;
}

// Every descriptor's mapping pair is an inverse inside its range: position ->
// stored value -> position comes back (stepped maps quantise).
TEST(ValueScaling, EveryDescriptorMappingRoundTrips)
{
    int checked = 0;
    for (int32_t id = 0; id < ParameterDescriptorTable::kCount; ++id)
    {
        const BParameterDescriptor& d = Descriptor(id);
        // Ids 81 and 210 to 212 are left out of the round trip; the expected count below subtracts
        // these four.
        if (!d.HasConversions() || id == 81 || (id >= 210 && id <= 212))
            continue;
        const float tolerance = (id == 464 || id == 9) ? 5e-3f : 2e-4f;
        for (float n : {-1.0f, -0.5f, -0.1f, 0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 1.0f})
        {
            // Positions below 0 exist for bipolar parameters alone; a 0..1 mapping could not bring
            // them back.
            if (!d.bipolar && n < 0.0f)
                continue;
            const float v = d.FromNormalized(n);
            // Positions are compared, not stored values, so one tolerance serves ranges of very
            // different size.
            EXPECT_NEAR(d.ToNormalized(v), n, tolerance) << "id " << id << " n " << n << " v " << v;
        }
        ++checked;
    }
    // Shows that the loop did its work: a descriptor that gains or loses its conversions changes
    // this count, and the number here must follow.
    EXPECT_EQ(checked, 348 - 4);
}

// Zero and negative stored values, which typed text or old files can bring,
// give defined positions instead of NaN or infinity.
TEST(ValueScaling, NonPositiveValuesGiveFinitePositions)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int32_t id = 0; id < ParameterDescriptorTable::kCount; ++id)
    {
        const BParameterDescriptor& d = Descriptor(id);
        if (!d.HasConversions())
            continue;
        // -0.0 and -1e-30 probe the edge at zero, where a logarithm or a root leaves its domain.
        for (float v : {0.0f, -0.0f, -1e-30f, -1.0f, -3.0f, -1e6f})
        {
            const float n = d.ToNormalized(v);
            EXPECT_TRUE(std::isfinite(n)) << "id " << id << " v " << v << " gives " << n;
        }
        // A clamped position is a clamped position, even for NaN.
        if (d.ToNormalized == &LogOffset0To25000::ToNormalized)
        {
            // NaN equals nothing, itself included, so this fails if the NaN passes through.
            EXPECT_EQ(d.ToNormalized(nan), 0.0f);
        }
    }
    EXPECT_EQ(SquareMap::ToNormalized(-4.0f), 0.0f);
    EXPECT_EQ(CubeRootMap::ToNormalized(-0.5f), 0.0f);
    EXPECT_EQ(LogFrequencyMap::ToNormalized(0.0f), 0.0f);
    EXPECT_EQ(LogFrequencyMap::ToNormalized(-20.0f), 0.0f);
    // The order alone is required here, not a fixed bottom position; a NaN on either side would
    // fail the comparison too.
    EXPECT_LT(LogFrequencyMapUnclamped::ToNormalized(0.0f), LogFrequencyMapUnclamped::ToNormalized(1.0f));
    // The ratio falls from 1 to 0.04 as the position rises, so a stored 0 lies past the upper end
    // and gives position 1.
    EXPECT_EQ(RatioMap::ToNormalized(0.0f), 1.0f);
    EXPECT_EQ(FastLfoFrequencyMap::ToNormalized(0.0f), 0.0f);
    // The signed map keeps the sign, as the cube root of -0.125 is -0.5, whereas CubeRootMap above
    // sends a negative value to 0.
    EXPECT_EQ(SignedCubeMap::ToNormalized(-0.125f), -0.5f);
}

TEST(ValueScaling, ClampsTreatNanAsTheLowerBound)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Clamp01(nan), 0.0f);
    EXPECT_EQ(Clamp(nan, -1.0f, 1.0f), -1.0f);
    // The NaN position counts as 0, which gives the bottom of the range: 1/3 here, and 4 x 0^3 = 0
    // for the gain below.
    EXPECT_EQ(RangeThirdTo3::FromNormalized(nan), 0.33333334f);
    EXPECT_EQ(CubicGainMap4::FromNormalized(nan), 0.0f);
}
} // namespace
