// Breakpoint curves read at a position: segment search, linear and bent
// segments against the fast exponential worked out here in double, and curves
// with too few points, steps and damaged curvature.

#include "engine/parblocks/BModCurveEvaluate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace {

BModCurve MakeCurve(std::initializer_list<BModCurve::Point> points)
{
    BModCurve curve;
    curve.pointCount = 0;
    for (const BModCurve::Point& p : points)
        curve.points[curve.pointCount++] = p;
    return curve;
}

// The approximation of e^y, step by step from its definition.
double ApproxExp(double y)
{
    const double z = y * 1.442695;
    const double g = z - std::floor(z);
    const double scaled = std::floor((z + 127.0 - 0.33971 * (g - g * g)) * 8388608.0);
    const auto bits = static_cast<uint32_t>(static_cast<int32_t>(scaled));
    float out = 0.0f;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

// One segment from y by dy with curvature c, at fraction f.
double Bent(double y, double dy, double c, double f)
{
    double k = c * 16.0;
    if (dy < 0.0)
        k = -k;
    const double m = ApproxExp(std::fabs(k));
    if (k > 0.01)
        return y + dy * (ApproxExp(k * f) - 1.0) / (m - 1.0);
    if (k < -0.01)
        return y + dy * (1.0 - (ApproxExp((f - 1.0) * k) - 1.0) / (m - 1.0));
    return y + dy * f;
}

TEST(BModCurveEvaluate, SegmentSearch)
{
    const BModCurve curve = MakeCurve({{0.0f, 0, 0}, {0.25f, 0, 0}, {0.5f, 0, 0}, {1.0f, 0, 0}});
    const struct {
        float x;
        int32_t want;
    } cases[] = {
        {-0.1f, -1}, {0.0f, 0}, {0.2f, 0}, {0.25f, 1}, {0.3f, 1}, {0.5f, 2},
        {0.99f, 2}, {1.0f, 2}, {7.0f, 2}, {std::numeric_limits<float>::quiet_NaN(), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindEnvelopeSegment(curve, c.x), c.want) << c.x;
}

TEST(BModCurveEvaluate, ValuesAlongSegments)
{
    const struct {
        BModCurve curve;
        float x;
        double want;
    } cases[] = {
        // Straight, and a curvature too small to bend (k = 0.008).
        {MakeCurve({{0, 0, 0}, {1, 1, 0}}), 0.25f, 0.25},
        {MakeCurve({{0, 0, 0.0005f}, {1, 1, 0}}), 0.25f, 0.25},
        {MakeCurve({{0, 0, 0}, {0.5f, 1, 0}, {1, 0, 0}}), 0.75f, 0.5},
        {MakeCurve({{0, 0, 0}, {0.5f, 1, 0}, {1, 0, 0}}), 0.5f, 1.0},
        // Bent up, bent down, and a falling segment mirroring the rising one.
        {MakeCurve({{0, 0, 0.5f}, {1, 1, 0}}), 0.5f, Bent(0, 1, 0.5, 0.5)},
        {MakeCurve({{0, 0, 0.5f}, {1, 1, 0}}), 0.1f, Bent(0, 1, 0.5, 0.1)},
        {MakeCurve({{0, 0, -0.5f}, {1, 1, 0}}), 0.5f, Bent(0, 1, -0.5, 0.5)},
        {MakeCurve({{0, 1, 0.5f}, {1, 0, 0}}), 0.5f, Bent(1, -1, 0.5, 0.5)},
        {MakeCurve({{0.2f, 0.1f, 0.25f}, {0.6f, 0.9f, 0}}), 0.3f, Bent(0.1, 0.8, 0.25, 0.25)},
        // Ends of a bent segment land on its points.
        {MakeCurve({{0, 0.2f, 0.7f}, {1, 0.6f, 0}}), 0.0f, 0.2},
        {MakeCurve({{0, 0.2f, 0.7f}, {1, 0.6f, 0}}), 1.0f, 0.6},
        // Before the first point 0, whatever its value; past the last point
        // the last segment goes on.
        {MakeCurve({{0.2f, 0.7f, 0}, {1, 1, 0}}), 0.1f, 0.0},
        {MakeCurve({{0, 0, 0}, {1, 1, 0}}), 1.5f, 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(EvaluateEnvelopeCurve(c.curve, c.x), c.want, 2e-6);
    }
    // The bend is e's: within 1 % of the true exponential shape.
    const double exact = (std::exp(4.0) - 1.0) / (std::exp(8.0) - 1.0);
    EXPECT_NEAR(EvaluateEnvelopeCurve(MakeCurve({{0, 0, 0.5f}, {1, 1, 0}}), 0.5f), exact, exact * 0.01);
}

TEST(BModCurveEvaluate, CacheGivesTheSameValues)
{
    const BModCurve curve = MakeCurve({{0, 0, 0.3f}, {0.3f, 1, -0.6f}, {0.7f, 0.2f, 0.3f}, {1, 0.8f, 0}});
    BModCurveCache cache;
    for (int32_t i = 0; i < 128; ++i) {
        const float x = float(i) / 127.0f;
        EXPECT_EQ(EvaluateEnvelopeCurve(curve, x, &cache), EvaluateEnvelopeCurve(curve, x)) << i;
    }
}

TEST(BModCurveEvaluate, DamagedCurvesStayFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        BModCurve curve;
        float x;
        float want;
    } cases[] = {
        // Too few points: nothing, or the one point's value from its position on.
        {MakeCurve({}), 0.5f, 0.0f},
        {MakeCurve({{0.2f, 0.7f, 0.5f}}), 0.5f, 0.7f},
        {MakeCurve({{0.2f, 0.7f, 0.5f}}), 0.1f, 0.0f},
        // Two points at one position are a step.
        {MakeCurve({{0.5f, 0.2f, 0}, {0.5f, 0.8f, 0}}), 0.5f, 0.8f},
        {MakeCurve({{0.5f, 0.2f, 0}, {0.5f, 0.8f, 0}}), 0.7f, 0.8f},
        {MakeCurve({{0, 0, 0}, {0.5f, 0.2f, 0}, {0.5f, 0.8f, 0}}), 0.6f, 0.8f},
        // Curvature that is not a number counts as none.
        {MakeCurve({{0, 0, nan}, {1, 1, 0}}), 0.25f, 0.25f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EvaluateEnvelopeCurve(c.curve, c.x), c.want) << c.x;

    BModCurve negative = MakeCurve({{0, 0.5f, 0}, {1, 1, 0}});
    negative.pointCount = -3;
    EXPECT_EQ(EvaluateEnvelopeCurve(negative, 0.5f), 0.0f);
    EXPECT_EQ(FindEnvelopeSegment(negative, 0.5f), -1);
    // A count beyond the table reads only the 32 points there are.
    BModCurve full;
    for (int32_t i = 0; i < BModCurve::kMaxPoints; ++i)
        full.points[i] = {float(i), float(i), 0.0f};
    full.pointCount = 1000;
    EXPECT_EQ(FindEnvelopeSegment(full, 100.0f), BModCurve::kMaxPoints - 2);
    EXPECT_FLOAT_EQ(EvaluateEnvelopeCurve(full, 40.0f), 40.0f);

    // Huge curvature, inside the segment and far past its end.
    for (float c : {1e30f, -1e30f, 40.0f}) {
        const BModCurve steep = MakeCurve({{0, 0, c}, {1, 1, 0}});
        for (float x : {0.0f, 0.5f, 1.0f, 3.0f, 1000.0f})
            EXPECT_TRUE(std::isfinite(EvaluateEnvelopeCurve(steep, x))) << c << " " << x;
    }
}

TEST(BModCurveEvaluate, FastExpMatchesItsDefinition)
{
    // Worked in float the exponent near 128 keeps about 16 bits of fraction.
    for (float y : {-20.0f, -1.0f, -0.3f, 0.0f, 0.008f, 0.5f, 1.0f, 8.0f, 60.0f}) {
        const double want = ApproxExp(y);
        EXPECT_NEAR(ModCurveFastExp(y), want, want * 3e-5) << y;
    }
    EXPECT_EQ(ModCurveFastExp(0.0f), 1.0f);
    // Outside the exponent's reach the bit pattern does not fit: -0.
    const float out = ModCurveFastExp(1e10f);
    EXPECT_EQ(out, 0.0f);
    EXPECT_TRUE(std::signbit(out));
}

// A curve sampled into a table: the values are the curve's at j / 128.
TEST(ModCurveTable, ACurveSampledIntoATableHoldsItsValuesAtEachStep)
{
    BModCurve line;
    BModTable table;
    BuildModTable(line, table);
    for (int32_t j = 0; j < BModTable::kSize; ++j)
        ASSERT_FLOAT_EQ(table.values[j], float(j) / 128.0f) << j;

    BModCurve bent;
    bent.pointCount = 3;
    bent.points[0] = {0.0f, 0.0f, 0.0f};
    bent.points[1] = {0.5f, 1.0f, 2.0f};
    bent.points[2] = {1.0f, 0.0f, 0.0f};
    BuildModTable(bent, table);
    for (const int32_t j : {0, 10, 64, 100, 127})
        EXPECT_FLOAT_EQ(table.values[j], EvaluateEnvelopeCurve(bent, float(j) / 128.0f)) << j;
}

} // namespace
