/*
 * Checks a snapshot record in memory: its empty state, its hold on identifier and name, and the
 * two ways a read ends before the body. Where an owner is set it is a made-up address, so the code
 * reached here may store and return it but must not follow it.
 */
#include "engine/patch/BSnapshot.h"
#include "formats/serialization/BSerError.h"
#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

namespace {

TEST(Snapshot, NewSnapshotIsEmptyAndCounted)
{
    // Other tests may have built snapshots already, so only the difference counts.
    const int64_t before = BSnapshot::GetConstructedCount();
    auto* owner = reinterpret_cast<BProgram*>(0x1000); // only its address is kept
    const BSnapshot bound(owner);
    const BSnapshot freeStanding(nullptr);
    EXPECT_EQ(BSnapshot::GetConstructedCount(), before + 2);

    EXPECT_EQ(bound.GetOwner(), owner);
    EXPECT_EQ(freeStanding.GetOwner(), nullptr);
    EXPECT_EQ(bound.soundInfo, OV::SOUND::SoundInfo());
    EXPECT_TRUE(bound.controllerPages.isEmpty());
    EXPECT_FALSE(bound.HasIdentifier());
    EXPECT_TRUE(bound.GetName().empty());
    EXPECT_TRUE(bound.path.IsEmpty());
    EXPECT_EQ(bound.hasSoundInfo, 0);
    EXPECT_EQ(bound.scriptSnapshotType, 0);
    EXPECT_EQ(bound.GetChunkId(), 79);
    EXPECT_EQ(bound.GetVersion(), 2);
    EXPECT_FALSE(bound.IsStructured());
}

TEST(Snapshot, IdentifierAndNameAreOwned)
{
    BSnapshot snapshot(nullptr);
    BSnapshot::Identifier id{};
    id[0] = 0xAB;
    id[15] = 0xCD;
    snapshot.SetIdentifier(id);
    // Changing the caller's array after the call shows that the snapshot kept a copy.
    id[0] = 0;
    ASSERT_TRUE(snapshot.HasIdentifier());
    EXPECT_EQ((*snapshot.GetIdentifier())[0], 0xAB);
    EXPECT_EQ((*snapshot.GetIdentifier())[15], 0xCD);
    snapshot.ClearIdentifier();
    EXPECT_FALSE(snapshot.HasIdentifier());
    snapshot.SetName("Bright");
    EXPECT_EQ(snapshot.GetName(), "Bright");
}

TEST(Snapshot, WithoutInstrumentNothingIsRead)
{
    const uint8_t body[4] = {1, 2, 3, 4};
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.openConstBuffer(body, sizeof(body)));
    BSnapshot freeStanding(nullptr);
    // Without an owner the read returns before consuming a byte, even at the current version 2.
    freeStanding.Read(stream, 2, nullptr);
    EXPECT_EQ(stream.memory().tell(), 0);

    BSnapshot bound(reinterpret_cast<BProgram*>(0x1000));
    // With an owner set, the version is checked before the owner is used.
    EXPECT_THROW(bound.Read(stream, 3, nullptr), SER::BUnknownVersion);
    EXPECT_THROW(bound.Read(stream, 0, nullptr), SER::BUnknownVersion);
}

} // namespace
