// The Kaiser-windowed sinc tables the high-quality sample readers take their
// taps from, against a reference built here from the library's Bessel function.

#include "engine/renderdata/BSincTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// h[0] = c; h[i] = sin(c x) / x x I0(beta sqrt(1 - (i/N)^2)) / I0(beta), x = pi i / 128.
double ReferenceKernel(int32_t i, int32_t perSide, double cutoff, double beta)
{
    if (i == 0)
        return cutoff;
    const double x = std::numbers::pi * i / 128.0;
    const double r = double(i) / perSide;
    return std::sin(cutoff * x) / x * std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1.0 - r * r))) /
           std::cyl_bessel_i(0.0, beta);
}

TEST(SincTable, EveryTableIsTheKaiserWindowedSincOfItsCutoff)
{
    struct Case {
        const char* what;
        int32_t quality;
        bool antiAlias;
        int32_t perSide;
        double cutoff;
        double beta;
    } cases[] = {
        {"short A", 1, false, 512, 1.03, 9.0},
        {"short B", 1, true, 512, 0.82, 6.6},
        {"long A", 2, false, 1536, 1.03, 9.0},
        {"long B", 2, true, 1536, 0.9, 5.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BSincTable* table = BSincTable::Get(c.quality, c.antiAlias);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->entriesPerSide, c.perSide);
        EXPECT_EQ(table->stepsPerFrame, 128);
        EXPECT_EQ(table->taps, 2 * (c.perSide / 128) + 1);
        const float* pairs = table->entries;
        // The window's last point is held as 0 rather than its tiny value,
        // so the comparison stops short of it.
        for (int32_t i = 0; i < c.perSide - 1; ++i) {
            const double h = ReferenceKernel(i, c.perSide, c.cutoff, c.beta);
            ASSERT_NEAR(pairs[2 * i], h, 1e-7) << i;
            ASSERT_NEAR(pairs[2 * i + 1], ReferenceKernel(i + 1, c.perSide, c.cutoff, c.beta) - h, 1e-7) << i;
        }
        // The first pair is (c, h[1] - c) exactly as stored.
        EXPECT_EQ(pairs[0], float(c.cutoff));
        EXPECT_EQ(pairs[1], float(ReferenceKernel(1, c.perSide, c.cutoff, c.beta) - c.cutoff));
        // The last pair (i = N) has slope 0.
        EXPECT_EQ(pairs[2 * c.perSide + 1], 0.0f);
    }
    EXPECT_EQ(BSincTable::Get(0, false), nullptr);
    EXPECT_EQ(BSincTable::Get(3, true), nullptr);
}

} // namespace
