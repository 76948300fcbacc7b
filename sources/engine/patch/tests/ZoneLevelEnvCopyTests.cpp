/*
 * Checks that assigning one zone envelope to another gives the target its own points and the same
 * settings, also for self-assignment and an empty source. The envelopes live in an inner block, so
 * that the engine memory in use can be compared before they exist and after they are gone.
 */
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BZoneLevelEnv.h"

#include <gtest/gtest.h>

namespace {

using ZoneLevelEnvCopyTest = EngineTest;

TEST_F(ZoneLevelEnvCopyTest, CopiesPointsAndSettingsIntoItsOwnBlock)
{
    const uint64_t before = EngineUsed();
    {
        BZoneLevelEnv source;
        const BZoneEnvPoint shape[3] = {{0, 0.0f, 0.5f}, {100, 1.0f, -0.5f}, {441, 0.25f, 0.0f}};
        ASSERT_TRUE(source.SetPoints(shape, 3));
        // Every setting gets a different number, so a field copied into the wrong place shows up.
        source.target = 4;
        source.parameterId = 77;
        source.loopOn = 1;
        source.loopStart = 17;
        source.loopLength = 33;
        source.releasePoint = 2;
        source.envelopeByte = 9;

        BZoneLevelEnv copy;
        // Assigned after construction, so this runs the assignment operator and not the copy
        // constructor.
        copy = source;
        ASSERT_EQ(copy.pointCount, 3);
        ASSERT_NE(copy.points, source.points);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(copy.points[i].position, shape[i].position);
            EXPECT_EQ(copy.points[i].value, shape[i].value);
            EXPECT_EQ(copy.points[i].curve, shape[i].curve);
        }
        EXPECT_EQ(copy.target, 4);
        EXPECT_EQ(copy.parameterId, 77);
        EXPECT_EQ(copy.loopOn, 1);
        EXPECT_EQ(copy.loopStart, 17);
        EXPECT_EQ(copy.loopLength, 33);
        EXPECT_EQ(copy.releasePoint, 2);
        EXPECT_EQ(copy.envelopeByte, 9);

        // On itself nothing is freed: the points read back unchanged.
        BZoneLevelEnv& alias = copy;
        copy = alias;
        ASSERT_EQ(copy.pointCount, 3);
        EXPECT_EQ(copy.points[2].position, 441);
        EXPECT_EQ(copy.points[1].value, 1.0f);

        // An empty source leaves the copy without points.
        BZoneLevelEnv empty;
        // The copy still holds three points here; the memory check at the end also covers the
        // block it gives up.
        copy = empty;
        EXPECT_EQ(copy.points, nullptr);
        EXPECT_EQ(copy.pointCount, 0);
        EXPECT_EQ(copy.target, -1);
    }
    // Must stay outside the inner block, since the envelopes release their memory in their
    // destructors.
    EXPECT_EQ(EngineUsed(), before);
}

} // namespace
