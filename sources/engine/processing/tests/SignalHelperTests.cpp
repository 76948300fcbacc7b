// The voice render's control ramps and the pole filters' all-pass warp at
// the cases their users rely on.

#include "engine/filters/BFilterChebychev.h"
#include "engine/modulation/BVoiceModSmoother.h"
#include "engine/renderdata/VoiceBufferOps.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A smoother holding 0 that takes 1 ramps over one period: 0, 1/32 ...
// 31/32; a call that starts 10 frames into the period goes on at 10/32
// without taking a new value.
TEST(ControlRamps, OnePeriodRampsAndAResumedCallContinuesIt)
{
    const float zero[] = {0.0f};
    const float one[] = {1.0f};
    const float unused[] = {5.0f};
    std::vector<float> held(32, -1.0f);
    BVoiceModSmoother smoother;
    UpsampleControlBuffer(held.data(), zero, 32, true, smoother, 0);
    std::vector<float> ramp(32, -1.0f);
    UpsampleControlBuffer(ramp.data(), one, 32, true, smoother, 0);
    for (int32_t k = 0; k < 32; ++k) {
        EXPECT_EQ(held[size_t(k)], 0.0f) << k;
        EXPECT_EQ(ramp[size_t(k)], float(k) / 32.0f) << k;
    }

    BVoiceModSmoother resumed;
    UpsampleControlBuffer(held.data(), zero, 32, true, resumed, 0);
    std::vector<float> split(32, -1.0f);
    UpsampleControlBuffer(split.data(), one, 10, true, resumed, 0);
    UpsampleControlBuffer(split.data() + 10, unused, 22, true, resumed, 10);
    EXPECT_EQ(split, ramp);

    // Without the write flag the ramp scales what is there.
    BVoiceModSmoother scaling;
    UpsampleControlBuffer(held.data(), zero, 32, true, scaling, 0);
    std::vector<float> scaled(32, 2.0f);
    UpsampleControlBuffer(scaled.data(), one, 32, false, scaling, 0);
    EXPECT_EQ(scaled[16], 1.0f);
}

// z^-1 -> (z^-1 - alpha) / (1 - alpha z^-1): alpha 0 returns the section as
// given, in the order b1, b2, a1, a2, b0.
TEST(AllpassWarp, AlphaZeroReturnsTheCoefficients)
{
    BBiquadCoefficients<double> d;
    BFilterChebychev<double, 2>::FrequencyTransformBiquad(0.25, 0.5, 0.125, 0.75, -0.375, d, 0.0);
    EXPECT_EQ(d.b0, 0.25);
    EXPECT_EQ(d.b1, 0.5);
    EXPECT_EQ(d.b2, 0.125);
    EXPECT_EQ(d.a1, 0.75);
    EXPECT_EQ(d.a2, -0.375);

    BBiquadCoefficients<float> f;
    BFilterChebychev<float, 1>::FrequencyTransformBiquad(0.25f, 0.5f, 0.125f, 0.75f, -0.375f, f, 0.3);
    BFilterChebychev<double, 2>::FrequencyTransformBiquad(0.25, 0.5, 0.125, 0.75, -0.375, d, 0.3);
    // The closed form of the warp with n = 1 + a1 alpha - a2 alpha^2.
    const double a = 0.3;
    const double n = 1.0 + 0.75 * a + 0.375 * a * a;
    EXPECT_NEAR(d.b0, (0.25 - 0.5 * a + 0.125 * a * a) / n, 1e-15);
    EXPECT_NEAR(d.a2, (-0.375 - 0.75 * a - a * a) / n, 1e-15);
    EXPECT_NEAR(f.b1, d.b1, 1e-7);
    EXPECT_NEAR(f.a1, d.a1, 1e-7);
}

} // namespace
