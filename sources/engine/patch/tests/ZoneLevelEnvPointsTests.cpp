// A zone envelope's point store and its level along the sample: the spacing
// the store keeps, its limit, what a full pool leaves, and the curve the
// level follows between two points.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BZoneLevelEnv.h"
#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using ZoneLevelEnvPoints = EngineTest;

std::vector<int32_t> Positions(const BZoneLevelEnv& envelope)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < envelope.pointCount; ++i)
        out.push_back(envelope.points[i].position);
    return out;
}

// Gives each point its index as level and a curve of 0, so a test can tell which point ended up
// where: {0, 100, 200} gets levels 0, 1 and 2.
std::vector<BZoneEnvPoint> At(std::vector<int32_t> positions)
{
    std::vector<BZoneEnvPoint> out;
    for (int32_t p : positions)
        out.push_back({p, float(out.size()), 0.0f});
    return out;
}

// Each position is raised to at least 32 past the one stored before it, and nothing is sorted. In
// the run 100, 101, 102, 140, 500 the 140 becomes 196 because its neighbour has already moved to
// 164, while 500 is far enough away to stay. The first point is kept as given, even when negative,
// and the sum stops at INT32_MAX instead of overflowing.
TEST_F(ZoneLevelEnvPoints, PointsKeepThirtyTwoFramesApartAndTheFirst32000Count)
{
    struct Case {
        const char* what;
        std::vector<int32_t> given;
        std::vector<int32_t> stored;
    } cases[] = {
        {"0, 10, 20", {0, 10, 20}, {0, 32, 64}},
        {"far enough apart", {0, 32, 100}, {0, 32, 100}},
        {"a run spreads from the moved point", {100, 101, 102, 140, 500}, {100, 132, 164, 196, 500}},
        {"out of order", {1000, 10}, {1000, 1032}},
        {"never past the largest position", {INT32_MAX - 10, 0}, {INT32_MAX - 10, INT32_MAX}},
        {"one point", {-5}, {-5}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BZoneLevelEnv envelope;
        const std::vector<BZoneEnvPoint> given = At(c.given);
        ASSERT_TRUE(envelope.SetPoints(given.data(), int32_t(given.size())));
        EXPECT_EQ(Positions(envelope), c.stored);
        // Levels and curves are taken as given.
        for (size_t i = 0; i < given.size(); ++i)
            EXPECT_EQ(envelope.points[i].value, given[i].value);
    }

    // A spacing of 40 is above the minimum, so no point moves and only the limit on their number
    // shows.
    std::vector<BZoneEnvPoint> many(40000);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = {int32_t(i) * 40, float(i), 0.0f};
    BZoneLevelEnv envelope;
    ASSERT_TRUE(envelope.SetPoints(many.data(), 40000));
    ASSERT_EQ(envelope.pointCount, 32000);
    EXPECT_EQ(envelope.points[31999].position, 31999 * 40);
    EXPECT_EQ(envelope.points[31999].value, 31999.0f);

    // A stored envelope's points go through the same store.
    {
        BZoneLevelEnv stored;
        const std::vector<BZoneEnvPoint> three = At({0, 100, 200});
        ASSERT_TRUE(stored.SetPoints(three.data(), 3));
        // Written directly into the block, past SetPoints, so the stream carries a spacing the
        // store would not have kept. Reading it back has to spread the points again.
        stored.points[1].position = 10;
        stored.points[2].position = 20;
        stored.target = 0;
        OV::GP::MemoryStream out;
        ASSERT_TRUE(out.open(OV::GP::kModeUpdate, 256, 1.5f));
        stored.Write(out, nullptr);
        OV::GP::MemoryStream in;
        ASSERT_TRUE(in.openConstBuffer(out.memory().data(), size_t(out.memory().position())));
        BZoneLevelEnv back;
        back.Read(in, BZoneLevelEnv::kVersion, nullptr);
        EXPECT_EQ(Positions(back), (std::vector<int32_t>{0, 32, 64}));
    }

    BZoneLevelEnv refused;
    // A negative count and a null array with a positive count are refused, whereas a count of 0
    // succeeds in the table above.
    EXPECT_FALSE(refused.SetPoints(many.data(), -1));
    EXPECT_FALSE(refused.SetPoints(nullptr, 3));
    EXPECT_EQ(refused.pointCount, 0);
}

// A pool with no room: the same number of points still fits the block the
// envelope has, another number leaves the old points and says so.
TEST_F(ZoneLevelEnvPoints, AFullPoolLeavesTheOldPoints)
{
    BZoneLevelEnv envelope;
    const std::vector<BZoneEnvPoint> old = At({0, 100, 200});
    ASSERT_TRUE(envelope.SetPoints(old.data(), 3));
    const BZoneEnvPoint* block = envelope.points;

    BPoolMem* pool = GetGlobalEnginePool();
    // The filling loop below ends only when Allocate returns null, so the pool must be fixed
    // first.
    pool->SetFixed(true);
    std::vector<void*> filler;
    // Halving the size from 65536 down to 16 also uses up the gaps that are too small for the
    // larger blocks.
    for (size_t size = 64 * 1024; size >= 16; size /= 2)
        while (void* taken = pool->Allocate(size))
            filler.push_back(taken);

    const std::vector<BZoneEnvPoint> three = At({0, 50, 400});
    EXPECT_TRUE(envelope.SetPoints(three.data(), 3));
    EXPECT_EQ(envelope.points, block);
    EXPECT_EQ(Positions(envelope), (std::vector<int32_t>{0, 50, 400}));

    const std::vector<BZoneEnvPoint> five = At({0, 40, 80, 120, 160});
    // Five points need another block. It has to be obtained before the old one is given up, or the
    // three points would be lost here.
    EXPECT_FALSE(envelope.SetPoints(five.data(), 5));
    EXPECT_EQ(Positions(envelope), (std::vector<int32_t>{0, 50, 400}));

    // The filler goes back and the pool is released from its fixed state, so the same five points
    // now fit.
    for (void* taken : filler)
        pool->Free(taken);
    pool->SetFixed(false);
    EXPECT_TRUE(envelope.SetPoints(five.data(), 5));
    EXPECT_EQ(envelope.pointCount, 5);
}

// The level between two points by the curve formula, worked out here
// independently of the envelope.
double Curved(double from, double to, double curve, double t)
{
    const double d = to - from;
    // The sign turns with the direction of the segment, so a positive curve sags below the
    // straight line whether the level rises or falls, and a negative one bulges above it.
    const double c = d < 0.0 ? -16.0 * curve : 16.0 * curve;
    const double e = std::exp(std::fabs(16.0 * curve));
    // Near curve 0 the divisor e - 1 goes to 0, so anything within 0.01 of zero is left to the
    // straight line at the end.
    if (c > 0.01)
        return from + d * (std::exp(t * c) - 1.0) / (e - 1.0);
    // The same exponential run from the far end: t = 0 still gives the start level and t = 1 the
    // end level.
    if (c < -0.01)
        return from + d * (1.0 - (std::exp((t - 1.0) * c) - 1.0) / (e - 1.0));
    return from + t * d;
}

// A segment takes the curve of the point it starts from. Position 1350 lies a quarter of the way
// from 1100 to 2100 and so uses the 0.25 stored at 1100. Before the first point the level is 0,
// and after the last it holds that point's level.
TEST_F(ZoneLevelEnvPoints, TheLevelFollowsTheSegmentsCurve)
{
    BZoneLevelEnv envelope;
    EXPECT_EQ(envelope.GetValue(10.0), 0.0f);
    const BZoneEnvPoint points[] = {
        {100, 0.2f, 0.0f}, {1100, 1.0f, 0.25f}, {2100, 0.4f, 0.25f}, {3100, 0.9f, -0.1f}, {4100, 0.3f, 0.0f}};
    ASSERT_TRUE(envelope.SetPoints(points, 5));
    struct Case {
        const char* what;
        double position;
        double level;
    } cases[] = {
        {"before the first point", 99.5, 0.0},
        {"on the first point", 100.0, 0.2},
        {"curve 0 is straight", 350.0, 0.2 + 0.25 * 0.8},
        {"on an inner point", 2100.0, 0.4},
        {"a falling segment", 1350.0, Curved(1.0, 0.4, 0.25, 0.25)},
        {"further down it", 1700.0, Curved(1.0, 0.4, 0.25, 0.6)},
        {"the same curve rising", 2850.0, Curved(0.4, 0.9, 0.25, 0.75)},
        {"a negative curve falling", 3600.0, Curved(0.9, 0.3, -0.1, 0.5)},
        {"on the last point", 4100.0, 0.3},
        {"past the end", 1.0e9, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(envelope.GetValue(c.position), c.level, 1e-6);
    }
    // Curved, not straight.
    EXPECT_LT(envelope.GetValue(1350.0), 1.0 - 0.25 * 0.6 - 0.05);

    // A caller's cache keeps the segment's exponential: once stored it is
    // the one used, until the curve changes.
    float cache[2] = {0.0f, -1.0f};
    const float first = envelope.GetValue(1350.0, cache);
    EXPECT_EQ(first, envelope.GetValue(1350.0));
    // The first entry is the key, the size of 16 x curve: 16 x 0.25 = 4. The second is its
    // exponential.
    EXPECT_EQ(cache[0], 4.0f);
    EXPECT_EQ(cache[1], float(std::exp(4.0)));
    // A deliberately wrong exponential under an unchanged key: a different level proves that the
    // cached number was used.
    cache[1] = 2.0f * float(std::exp(4.0));
    EXPECT_NE(envelope.GetValue(1350.0, cache), first);
    // This segment's curve is -0.1, so the key no longer matches and the wrong exponential is
    // replaced. The key has no sign: 16 x 0.1 = 1.6.
    EXPECT_EQ(envelope.GetValue(3600.0, cache), envelope.GetValue(3600.0));
    EXPECT_EQ(cache[0], 1.6f);
}

TEST_F(ZoneLevelEnvPoints, SwapTradesPointsAndSettings)
{
    const uint64_t before = EngineUsed();
    {
        BZoneLevelEnv a;
        BZoneLevelEnv b;
        const std::vector<BZoneEnvPoint> points = At({0, 100});
        ASSERT_TRUE(a.SetPoints(points.data(), 2));
        a.target = 3;
        a.releasePoint = 1;
        const BZoneEnvPoint* block = a.points;
        a.Swap(b);
        EXPECT_EQ(a.points, nullptr);
        EXPECT_EQ(a.pointCount, 0);
        EXPECT_EQ(a.target, -1);
        // The same address as before: the block changes hands and no points are copied.
        EXPECT_EQ(b.points, block);
        EXPECT_EQ(b.pointCount, 2);
        EXPECT_EQ(b.target, 3);
        EXPECT_EQ(b.releasePoint, 1);
    }
    // After the swap b owns the block, so its destructor has to give it back.
    EXPECT_EQ(EngineUsed(), before);
}

} // namespace
