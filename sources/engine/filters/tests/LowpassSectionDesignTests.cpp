// The pole filters' section design against its closed form, the Chebyshev
// ripple it promises, and the agreement of both precisions.

#include "engine/filters/LowpassSectionDesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

constexpr double kT = 1.0926049796875809; // 2 tan(1/2)

// |H| of a cascade of sections y = X0 x + X1 x1 + X2 x2 + Y1 y1 + Y2 y2 at w.
double CascadeMagnitude(const std::vector<BBiquadPrototype<double>>& sections, double w)
{
    const std::complex<double> z1 = std::polar(1.0, -w);
    std::complex<double> h = 1.0;
    for (const auto& s : sections)
        h *= (s.X0 + s.X1 * z1 + s.X2 * z1 * z1) / (1.0 - s.Y1 * z1 - s.Y2 * z1 * z1);
    return std::abs(h);
}

TEST(LowpassSectionDesign, TwoPoleButterworthIsTheClosedForm)
{
    BBiquadPrototype<double> s;
    DesignLowpassSectionDouble(0, 2, 0.0, s);
    const double r = std::sqrt(0.5);
    const double d = 4.0 + 4.0 * kT * r + kT * kT;
    EXPECT_NEAR(s.X1, 2.0 * kT * kT / d, 1e-15);
    EXPECT_NEAR(s.X0, kT * kT / d, 1e-15);
    EXPECT_NEAR(s.X2, kT * kT / d, 1e-15);
    EXPECT_NEAR(s.Y1, (8.0 - 2.0 * kT * kT) / d, 1e-15);
    EXPECT_NEAR(s.Y2, (-4.0 + 4.0 * kT * r - kT * kT) / d, 1e-15);
    // The prototype's cutoff is 1 radian per sample: -3 dB there, 1 at DC.
    EXPECT_NEAR(CascadeMagnitude({s}, 0.0), 1.0, 1e-12);
    EXPECT_NEAR(20.0 * std::log10(CascadeMagnitude({s}, 1.0)), -3.0103, 1e-3);
}

// Butterworth up to a ripple of 0.0001 %; above it the passband ripples by
// exactly the asked percentage, its dips at the DC gain of an even order.
TEST(LowpassSectionDesign, RippleAboveTheThresholdGivesAChebyshevPassband)
{
    const struct {
        int32_t poles;
        double ripple;
        bool chebyshev;
    } cases[] = {{2, 0.0001, false}, {4, 0.0001, false}, {6, 0.0, false}, {2, 0.5, true}, {4, 0.5, true}, {6, 5.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.poles << " poles, ripple " << c.ripple);
        std::vector<BBiquadPrototype<double>> sections(size_t(c.poles / 2));
        for (int32_t p = 0; p < c.poles / 2; ++p) {
            DesignLowpassSectionDouble(p, c.poles, c.ripple, sections[size_t(p)]);
            BBiquadPrototype<double> butterworth;
            DesignLowpassSectionDouble(p, c.poles, 0.0, butterworth);
            EXPECT_EQ(sections[size_t(p)].Y2 == butterworth.Y2, !c.chebyshev);
        }
        double peak = 0.0;
        for (int32_t k = 0; k <= 1000; ++k)
            peak = std::max(peak, CascadeMagnitude(sections, k * 0.001));
        const double dc = CascadeMagnitude(sections, 0.0);
        if (c.chebyshev)
            EXPECT_NEAR(dc / peak, (100.0 - c.ripple) / 100.0, 1e-6);
        else
            EXPECT_NEAR(peak, dc, 1e-12);
    }
}

TEST(LowpassSectionDesign, FloatAndDoubleAgreeWithinFloatRounding)
{
    for (int32_t poles : {2, 4, 6, 8})
        for (double ripple : {0.0, 0.5, 3.0})
            for (int32_t p = 0; p < poles / 2; ++p) {
                BBiquadPrototype<float> f;
                BBiquadPrototype<double> d;
                DesignLowpassSection(p, poles, ripple, f);
                DesignLowpassSection(p, poles, ripple, d);
                for (auto [single, precise] : {std::pair{f.X0, d.X0}, {f.X1, d.X1}, {f.X2, d.X2}, {f.Y1, d.Y1}, {f.Y2, d.Y2}})
                    EXPECT_EQ(single, static_cast<float>(precise)) << poles << " " << ripple << " " << p;
            }
}

} // namespace
