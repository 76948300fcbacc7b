// The four-lane sine and cosine against the library's, and the sine-series
// soft clipper they serve: its curve meets the clipped parts with zero slope
// and its antiderivative is 0 at 0 and continuous at +-1.

#include "dsp/FourLaneTrig.h"
#include "dsp/SoftClipSeries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using OV::DSP::Lanes4;

TEST(FourLaneTrig, SineAndCosineMatchTheLibrarysWithinAFewUnitsOfTheLastPlace)
{
    constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;
    const Lanes4 at = {0.0f, kHalfPi, std::numbers::pi_v<float>, -kHalfPi};
    const Lanes4 s = OV::DSP::sin4(at);
    const Lanes4 c = OV::DSP::cos4(at);
    const float sines[] = {0.0f, 1.0f, 0.0f, -1.0f};
    const float cosines[] = {1.0f, 0.0f, -1.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(s[i], sines[i], 1e-6f) << i;
        EXPECT_NEAR(c[i], cosines[i], 1e-6f) << i;
    }
    for (float x = -100.0f; x <= 100.0f; x += 0.0137f) {
        const Lanes4 lanes = {x, -x, 0.5f * x, 0.01f * x};
        const Lanes4 sin = OV::DSP::sin4(lanes);
        const Lanes4 cos = OV::DSP::cos4(lanes);
        for (int i = 0; i < 4; ++i) {
            ASSERT_NEAR(sin[i], std::sin(double(lanes[i])), 2e-6) << lanes[i];
            ASSERT_NEAR(cos[i], std::cos(double(lanes[i])), 2e-6) << lanes[i];
            ASSERT_EQ(sin[i], OV::DSP::sinLane(lanes[i]));
        }
    }
}

TEST(SoftClipSeries, TheCurveMeetsTheClippedPartsFlatAndItsAntiderivativeIsContinuous)
{
    OV::DSP::SoftClipSeries series;
    OV::DSP::setUpSoftClipSeries(series);
    EXPECT_EQ(series.antiderivative(0.0f), 0.0f);
    EXPECT_NEAR(series.antiderivative(1.0f), series.antiderivative(1.0f + 1e-6f), 1e-5f);
    EXPECT_NEAR(series.antiderivative(-1.0f), series.antiderivative(-1.0f - 1e-6f), 1e-5f);
    EXPECT_NEAR(series.curve(1.0f - 1e-7f), 1.0f, 1e-5f);
    EXPECT_EQ(series.curve(0.0f), 0.0f);
    // The slope falls to 0 at the edges and is 1 / normaliser at 0.
    const float h = 1e-3f;
    EXPECT_NEAR((series.curve(1.0f) - series.curve(1.0f - h)) / h, 0.0f, 1e-3f);
    EXPECT_NEAR((series.curve(h) - series.curve(-h)) / (2.0f * h), 1.0f / series.normaliser, 1e-3f);
    // Rising throughout, as a clipper must.
    for (float x = -1.0f; x < 1.0f; x += 0.01f)
        EXPECT_GE(series.curve(x + 0.01f), series.curve(x) - 1e-6f) << x;
}

} // namespace
