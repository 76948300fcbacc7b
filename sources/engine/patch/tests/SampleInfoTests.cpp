/*
 * Checks the sample record and the zone level envelope as owners of pooled memory. The tests read
 * EngineUsed() before and after a step, so a table that is not returned shows up as a changed byte
 * count. Records are built in inner scopes where the destructor itself is under test. The
 * remaining cases pin default values, refused input and what a copy takes along.
 */
#include "engine/patch/BSampleInfo.h"
#include "engine/patch/BZoneLevelEnv.h"
#include "PatchTestPools.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using SampleInfo = WithSamplePools;

TEST_F(SampleInfo, ResetKeepsOnlyTheReadAhead)
{
    // A new record already holds the values Reset gives back: -1 for the format, 60 for the root
    // key and 1.0 for the tuning, not plain zeros.
    BSampleInfo info;
    EXPECT_EQ(info.formatCode, -1);
    EXPECT_EQ(info.rootKey, 60);
    EXPECT_EQ(info.tuneFactor, 1.0f);
    EXPECT_EQ(info.readAheadSize, 0);

    info.valid = 1;
    info.formatCode = 2;
    info.sampleRate = 48000;
    info.channelCount = 2;
    info.frameCount = int64_t{3} << 32; // longer than 32 bits can count
    info.dataOffset = 44;
    info.headerOffset = 12;
    info.rootKey = 48;
    info.tuneFactor = 2.0f;
    info.bigEndian = 1;
    info.dataLength = int64_t{5} << 32;
    info.blockDataOffset = 9;
    info.readAheadSize = 65536;
    info.readAheadStartFrame = 100;
    // Each field was given a value unlike its default above, so a field that Reset forgets fails
    // below.
    info.Reset();

    EXPECT_EQ(info.valid, 0);
    EXPECT_EQ(info.formatCode, -1);
    EXPECT_EQ(info.sampleRate, 0);
    EXPECT_EQ(info.channelCount, 0);
    EXPECT_EQ(info.frameCount, 0);
    EXPECT_EQ(info.dataOffset, 0);
    EXPECT_EQ(info.headerOffset, 0);
    EXPECT_EQ(info.rootKey, 60);
    EXPECT_EQ(info.tuneFactor, 1.0f);
    EXPECT_EQ(info.bigEndian, 0);
    EXPECT_EQ(info.dataLength, 0);
    EXPECT_EQ(info.blockDataOffset, 0);
    EXPECT_EQ(info.readAheadSize, 65536);
    EXPECT_EQ(info.readAheadStartFrame, 100);

    // Clear goes further than Reset and drops the two read-ahead fields as well.
    info.Clear();
    EXPECT_EQ(info.readAheadSize, 0);
    EXPECT_EQ(info.readAheadStartFrame, 0);
}

TEST_F(SampleInfo, BlockOffsetsGoBackToThePool)
{
    const uint64_t usedBefore = EngineUsed();
    std::vector<int32_t> offsets(1000);
    for (size_t i = 0; i < offsets.size(); ++i)
        offsets[i] = int32_t(i * 3);
    {
        BSampleInfo info;
        const int32_t* table = info.InstallBlockOffsets(offsets.data(), 1000);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(info.GetBlockOffsets(), table);
        EXPECT_EQ(info.GetBlockOffsetCount(), 1000);
        EXPECT_EQ(table[999], 2997);
        EXPECT_GT(EngineUsed(), usedBefore);
        // Reset must return the table while the record is still alive, so usage is compared here,
        // inside the scope.
        info.Reset();
        EXPECT_EQ(info.GetBlockOffsets(), nullptr);
        EXPECT_EQ(info.GetBlockOffsetCount(), 0);
        EXPECT_EQ(EngineUsed(), usedBefore);

        // A zero or negative count or a null source installs nothing, which leaves the record free
        // to take the table of ten below.
        EXPECT_EQ(info.InstallBlockOffsets(offsets.data(), 0), nullptr);
        EXPECT_EQ(info.InstallBlockOffsets(offsets.data(), -5), nullptr);
        EXPECT_EQ(info.InstallBlockOffsets(nullptr, 5), nullptr);
        const int32_t* first = info.InstallBlockOffsets(offsets.data(), 10);
        ASSERT_NE(first, nullptr);
        // The first table stays; the second copy goes straight back.
        const uint64_t usedWithOne = EngineUsed();
        // Had the second call replaced the table, the count would be 20 and first[1] would be
        // offsets[6], which is 18.
        EXPECT_EQ(info.InstallBlockOffsets(offsets.data() + 5, 20), first);
        EXPECT_EQ(info.GetBlockOffsetCount(), 10);
        EXPECT_EQ(first[1], 3);
        EXPECT_EQ(EngineUsed(), usedWithOne);
    }
    // The table of ten was never reset, so the destructor has to return it.
    EXPECT_EQ(EngineUsed(), usedBefore);
}

TEST_F(SampleInfo, CopyLeavesTheTableWithItsRecord)
{
    BSampleInfo source;
    source.sampleRate = 96000;
    source.frameCount = 12345;
    const int32_t offsets[] = {0, 10, 20, 30};
    ASSERT_NE(source.InstallBlockOffsets(offsets, 4), nullptr);
    BSampleInfo copy;
    copy.CopyValuesFrom(source);
    EXPECT_EQ(copy.sampleRate, 96000);
    EXPECT_EQ(copy.frameCount, 12345);
    // The table belongs to one record, which returns it to the pool; a copy sharing the pointer
    // would return it twice.
    EXPECT_EQ(copy.GetBlockOffsets(), nullptr);
}

using ZoneLevelEnv = WithSamplePools;

TEST_F(ZoneLevelEnv, NewEnvelopeHasNoTargetAndNoPoints)
{
    const BZoneLevelEnv env;
    EXPECT_EQ(env.points, nullptr);
    EXPECT_EQ(env.pointCount, 0);
    EXPECT_EQ(env.target, -1);
    // A target of -1 means none.
    EXPECT_FALSE(env.HasTarget());
    EXPECT_EQ(env.parameterId, 0);
    EXPECT_EQ(env.releasePoint, -1);
    EXPECT_EQ(env.envelopeByte, 255);
    EXPECT_EQ(env.GetChunkId(), 45);
    EXPECT_EQ(env.GetVersion(), 1);
}

TEST_F(ZoneLevelEnv, PointsAreBoundedAndPooled)
{
    const uint64_t usedBefore = EngineUsed();
    {
        BZoneLevelEnv env;
        const BZoneEnvPoint points[3] = {{0, 0.0f, 0.0f}, {100, 1.0f, 0.5f}, {200, 0.25f, -0.5f}};
        ASSERT_TRUE(env.SetPoints(points, 3));
        EXPECT_EQ(env.pointCount, 3);
        EXPECT_EQ(env.points[1].position, 100);
        EXPECT_EQ(env.points[2].curve, -0.5f);

        // Refused input must leave the three points in place, not clear them first.
        EXPECT_FALSE(env.SetPoints(points, -1));
        EXPECT_FALSE(env.SetPoints(nullptr, 2));
        EXPECT_EQ(env.pointCount, 3); // kept

        env.Reset();
        EXPECT_EQ(env.points, nullptr);
        EXPECT_EQ(env.pointCount, 0);
        EXPECT_EQ(EngineUsed(), usedBefore);
        // Points are set again after Reset so that the destructor has an array to return.
        ASSERT_TRUE(env.SetPoints(points, 2));
    }
    EXPECT_EQ(EngineUsed(), usedBefore);
}

} // namespace
