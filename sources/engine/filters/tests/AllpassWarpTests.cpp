// The all-pass warp against its definition: the warped section at z' answers
// what the original answers at the z that the substitution maps z' to.

#include "engine/filters/AllpassWarp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace {

using Complex = std::complex<double>;

// y = b0 x + b1 x[n-1] + b2 x[n-2] + a1 y[n-1] + a2 y[n-2] at z^-1 = u.
Complex Response(double b0, double b1, double b2, double a1, double a2, Complex u)
{
    return (b0 + b1 * u + b2 * u * u) / (1.0 - a1 * u - a2 * u * u);
}

} // namespace

TEST(AllpassWarp, TheWarpedSectionAnswersAtTheSubstitutedFrequency)
{
    struct Case {
        double b0, b1, b2, a1, a2, alpha;
    };
    // A resonant low-pass, a high-pass and a peak, moved up and down.
    const Case cases[] = {
        {0.02, 0.04, 0.02, 1.6, -0.7, 0.3},
        {0.8, -1.6, 0.8, 1.5, -0.62, -0.45},
        {1.1, -1.7, 0.75, 1.7, -0.76, 0.62},
    };
    for (const Case& c : cases) {
        float single[5];
        double wide[5];
        AllpassWarpBiquad(c.b0, c.b1, c.b2, c.a1, c.a2, single, c.alpha);
        AllpassWarpBiquadDouble(c.b0, c.b1, c.b2, c.a1, c.a2, wide, c.alpha);
        for (double w = 0.05; w < std::numbers::pi; w += 0.3) {
            const Complex u = std::polar(1.0, -w);
            const Complex substituted = (u - c.alpha) / (1.0 - c.alpha * u);
            const Complex want = Response(c.b0, c.b1, c.b2, c.a1, c.a2, substituted);
            const Complex got = Response(wide[4], wide[0], wide[1], wide[2], wide[3], u);
            EXPECT_NEAR(std::abs(got - want), 0.0, 1e-9 * std::abs(want) + 1e-12) << c.alpha << " at " << w;
            const Complex rounded = Response(single[4], single[0], single[1], single[2], single[3], u);
            EXPECT_NEAR(std::abs(rounded - want), 0.0, 1e-3 * std::abs(want) + 1e-6) << c.alpha << " at " << w;
        }
    }
}

TEST(AllpassWarp, NoWarpKeepsTheSectionInItsStoredOrder)
{
    float single[5];
    double wide[5];
    AllpassWarpBiquad(0.25, 0.5, 0.125, 1.25, -0.5, single, 0.0);
    AllpassWarpBiquadDouble(0.25, 0.5, 0.125, 1.25, -0.5, wide, 0.0);
    const float expectedSingle[5] = {0.5f, 0.125f, 1.25f, -0.5f, 0.25f};
    const double expectedWide[5] = {0.5, 0.125, 1.25, -0.5, 0.25};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(single[i], expectedSingle[i]) << i;
        EXPECT_EQ(wide[i], expectedWide[i]) << i;
    }
}
