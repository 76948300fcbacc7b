/*
 * Writes morph groups and morph maps as chunks, reads them back and compares the fields. Maps are
 * also read from records that MapChunk assembles by hand, which can carry kinds, counts and
 * versions that the map's own writer would not produce. Refused input must raise the expected
 * error and leave the target's name as it was.
 */
#include "engine/parblocks/tests/ChunkTestStream.h"
#include "engine/patch/BDyxMorphGroup.h"
#include "engine/patch/BDyxMorphMap.h"

#include "formats/serialization/BSerError.h"

#include <gtest/gtest.h>

namespace {

using chunk_test::Bytes;

TEST(MorphChunkTest, GroupRoundTripsWithStableBytes)
{
    BDyxMorphGroup group;
    group.id = 7;
    // The two escaped bytes are one non-ASCII character in UTF-8, so the name check covers more
    // than plain ASCII.
    group.name = "Layer \xC3\xA9";
    group.smoothing = 0.25f;
    group.left = 0.125f;
    group.right = 0.75f;
    group.tonal = false;
    group.rootKeyShift = -12;
    const Bytes bytes = chunk_test::WriteAsChunk(group);
    EXPECT_EQ(bytes, chunk_test::WriteAsChunk(group));

    BDyxMorphGroup read;
    chunk_test::ReadAsChunk(bytes, read);
    EXPECT_EQ(read.id, 7);
    EXPECT_EQ(read.name, group.name);
    EXPECT_EQ(read.smoothing, 0.25f);
    EXPECT_EQ(read.left, 0.125f);
    EXPECT_EQ(read.right, 0.75f);
    EXPECT_FALSE(read.tonal);
    EXPECT_EQ(read.rootKeyShift, -12);
}

TEST(MorphChunkTest, MapRoundTripsAllSixtyFourPlaces)
{
    BDyxMorphMap map;
    map.mapType = BDyxMorphMap::kArticulationMap;
    map.id = 3;
    map.name = "Legato";
    map.layerIds[0] = 4;
    map.layerIds[1] = 9;
    map.layerIds[63] = 2;
    const Bytes bytes = chunk_test::WriteAsChunk(map);
    // head 6, record head 3, kind, id, empty-name count plus 6 units, count, 64 ids
    EXPECT_EQ(bytes.size(), 6u + 3u + 4u + 4u + 4u + 12u + 4u + 64u * 4u);

    BDyxMorphMap read;
    chunk_test::ReadAsChunk(bytes, read);
    EXPECT_EQ(read.mapType, BDyxMorphMap::kArticulationMap);
    EXPECT_EQ(read.id, 3);
    EXPECT_EQ(read.name, "Legato");
    EXPECT_EQ(read.layerIds, map.layerIds);
}

// The ids written are 0 to count - 1, so after a read each kept place holds its own index.
Bytes MapChunk(int32_t type, uint32_t count, uint16_t version = BDyxMorphMap::kVersion)
{
    return chunk_test::PlainChunk(BDyxMorphMap::kChunkId, version, [&](OV::GP::Stream& s) {
        s.writeInt32(type);
        s.writeInt32(5);
        s.writeWString("m");
        s.writeUInt32(count);
        for (uint32_t i = 0; i < count; ++i)
            s.writeInt32(static_cast<int32_t>(i));
    });
}

TEST(MorphChunkTest, MapKeepsAtMostSixtyFourIdsAndEmptiesTheRest)
{
    BDyxMorphMap longMap;
    // Of the 70 ids, 0 to 63 fill the map and 64 to 69 are dropped.
    chunk_test::ReadAsChunk(MapChunk(BDyxMorphMap::kVelocityMap, 70), longMap);
    EXPECT_EQ(longMap.layerIds[63], 63);

    BDyxMorphMap shortMap;
    // Filled with 8 first, so places 2 to 63 pass only if the read resets them.
    shortMap.layerIds.fill(8);
    chunk_test::ReadAsChunk(MapChunk(BDyxMorphMap::kVelocityMap, 2), shortMap);
    EXPECT_EQ(shortMap.layerIds[1], 1);
    EXPECT_EQ(shortMap.layerIds[2], BDyxMorphMap::kNoLayer);
    EXPECT_EQ(shortMap.layerIds[63], BDyxMorphMap::kNoLayer);
}

TEST(MorphChunkTest, BadKindsVersionsAndIdsAreRefused)
{
    BDyxMorphMap map;
    map.name = "kept";
    EXPECT_THROW(chunk_test::ReadAsChunk(MapChunk(3, 0), map), SER::BWrongValue);
    EXPECT_THROW(chunk_test::ReadAsChunk(MapChunk(0, 0), map), SER::BWrongValue);
    EXPECT_THROW(chunk_test::ReadAsChunk(MapChunk(1, 0, 79), map), SER::BUnknownVersion);
    // The refused records carry the name "m", so finding "kept" shows that none of them reached
    // the map's name.
    EXPECT_EQ(map.name, "kept");
    // A map of no kind cannot be stored.
    EXPECT_THROW(chunk_test::WriteAsChunk(map), SER::BWrongValue);

    BDyxMorphGroup group;
    // The map needs a valid kind here, or writing it would throw before the group's reader saw the
    // foreign chunk.
    map.mapType = BDyxMorphMap::kVelocityMap;
    EXPECT_THROW(chunk_test::ReadAsChunk(chunk_test::WriteAsChunk(map), group), SER::BWrongChunk);
    // A record cut short leaves the group as it was.
    group.name = "old";
    Bytes cut = chunk_test::WriteAsChunk(group);
    cut.resize(cut.size() - 2);
    EXPECT_ANY_THROW(chunk_test::ReadAsChunk(cut, group));
    EXPECT_EQ(group.name, "old");
}

} // namespace
