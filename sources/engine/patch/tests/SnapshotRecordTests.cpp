// The records of a snapshot: a group's record laid out field by field, the
// source-mode rule of its versions, the instrument's record across its
// versions and against counts it cannot hold, and the meta-data record.

#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BGroupSnapshot.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSnapshot.h"
#include "engine/patch/BSnapshotMetaData.h"
#include "engine/patch/tests/PatchTestPools.h"
#include "formats/files/ContentFolders.h"
#include "formats/files/LibraryFolders.h"
#include "formats/files/tests/FolderTestEnvironment.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace snapshot_record_tests {

using Bytes = std::vector<uint8_t>;

void PutU8(Bytes& b, uint8_t v) { b.push_back(v); }
void PutU16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void PutU32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void PutF32(Bytes& b, float v)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    PutU32(b, bits);
}
void PutBytes(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

Bytes Taken(OV::GP::MemoryStream& stream)
{
    const uint8_t* data = stream.memory().data();
    return Bytes(data, data + stream.memory().tell());
}

// The record (tag, version, body) as its own class writes it.
Bytes RecordOf(SER::BSerializable& object, PatchStreamContext* context = nullptr)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 4096, 1.0f));
    SER::WriteSerializable(stream, object, context);
    return Taken(stream);
}

void ReadRecord(const Bytes& bytes, SER::BSerializable& object, PatchStreamContext* context = nullptr)
{
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
    SER::ReadSerializable(stream, object, context);
}

// A group record of `version` built field by field: the nested records of
// the group's chains and of `sourceMode` as their classes write them.
Bytes GroupRecord(uint16_t version, BGroup& group, float volume, float pan, float octaves, BParSrcMode& sourceMode,
                  uint32_t quality, uint8_t purge)
{
    Bytes b;
    PutU8(b, 0);
    PutU16(b, version);
    PutF32(b, volume);
    PutF32(b, pan);
    PutF32(b, octaves);
    PutU8(b, group.keyTracking);
    PutU8(b, group.reverse);
    PutU8(b, group.releaseTrigger);
    PutU8(b, group.releaseTriggerNoteMonophonic);
    PutU32(b, uint32_t(group.rlsTrigCounter));
    PutU32(b, quality);
    PutBytes(b, RecordOf(group.insertEffects));
    PutBytes(b, RecordOf(sourceMode));
    PutU8(b, group.invertPhase);
    PutU8(b, group.swapChannels);
    PutBytes(b, RecordOf(group.internalModulators));
    PutBytes(b, RecordOf(group.externalModulators));
    if (version >= 2)
        PutU8(b, purge);
    return b;
}

TEST(GroupSnapshot, VersionThreeRecordIsLaidOutFieldByField)
{
    BGroup group;
    group.volume = 0.25f;
    group.pan = -0.5f;
    group.tune = 2.0f;
    group.keyTracking = 0;
    group.reverse = 1;
    group.releaseTrigger = 1;
    group.releaseTriggerNoteMonophonic = 0;
    group.rlsTrigCounter = 7;
    group.interpQuality = 2;
    group.invertPhase = 1;
    group.swapChannels = 1;
    group.groupPurged = 1;
    BParFX* effect = group.insertEffects.ResetSlot(0);
    ASSERT_NE(effect, nullptr);
    effect->effectType = BParFX::kDistortion;
    group.sourceMode.sourceMode = BParSrcMode::kToneMachine;

    BGroupSnapshot record(&group);
    const Bytes written = RecordOf(record);
    const Bytes expected = GroupRecord(3, group, 0.25f, -0.5f, 1.0f, group.sourceMode, 2, 1);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(record.GetChunkId(), 80);
}

TEST(GroupSnapshot, OnlyVersionsBeforeThreeChangeTheGroupsSourceMode)
{
    struct Case {
        uint16_t version;
        int32_t modeAfter;
        uint8_t purgedAfter;
        uint8_t loadRequested;
    };
    const Case cases[] = {
        {1, BParSrcMode::kWavetable, 1, 0},
        {2, BParSrcMode::kWavetable, 0, 1},
        {3, BParSrcMode::kSampler, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        BGroup group;
        group.sourceMode.sourceMode = BParSrcMode::kSampler;
        group.groupPurged = 1;
        group.loadGroup = 0;
        BParSrcMode stored;
        stored.SetDefaults();
        stored.sourceMode = BParSrcMode::kWavetable;
        stored.speed = 0.125f;
        const Bytes bytes = GroupRecord(c.version, group, 0.75f, 0.25f, -1.0f, stored, 1, 0);

        BGroupSnapshot record(&group);
        ASSERT_NO_THROW(ReadRecord(bytes, record));
        EXPECT_EQ(group.sourceMode.sourceMode, c.modeAfter);
        EXPECT_EQ(group.sourceMode.speed, 0.125f);
        EXPECT_EQ(group.volume, 0.75f);
        EXPECT_EQ(group.pan, 0.25f);
        EXPECT_EQ(group.tune, 0.5f);
        EXPECT_EQ(group.interpQuality, 1);
        EXPECT_EQ(group.groupPurged, c.purgedAfter);
        EXPECT_EQ(group.loadGroup, c.loadRequested);
    }
}

TEST(GroupSnapshot, RefusesUnknownQualityVersionsValuesAndAMissingGroup)
{
    BGroup group;
    group.interpQuality = 3;
    BGroupSnapshot record(&group);
    OV::GP::MemoryStream out;
    ASSERT_TRUE(out.open(OV::GP::kModeUpdate, 256, 1.0f));
    EXPECT_THROW(record.Write(out, nullptr), SER::BWrongValue);
    EXPECT_EQ(out.memory().tell(), 0);

    group.interpQuality = 0;
    BParSrcMode stored;
    stored.SetDefaults();
    EXPECT_THROW(ReadRecord(GroupRecord(3, group, 0.5f, 0.0f, 0.0f, stored, 3, 0), record), SER::BWrongValue);
    EXPECT_THROW(ReadRecord(GroupRecord(3, group, NAN, 0.0f, 0.0f, stored, 0, 0), record), SER::BWrongValue);
    EXPECT_THROW(ReadRecord(GroupRecord(3, group, 0.5f, 0.0f, INFINITY, stored, 0, 0), record), SER::BWrongValue);

    const Bytes bytes = GroupRecord(3, group, 0.5f, 0.0f, 0.0f, stored, 0, 0);
    OV::GP::MemoryStream in;
    ASSERT_TRUE(in.openConstBuffer(bytes.data() + 3, bytes.size() - 3));
    EXPECT_THROW(record.Read(in, 0, nullptr), SER::BUnknownVersion);
    Bytes future = bytes;
    future[1] = 4;
    EXPECT_THROW(ReadRecord(future, record), SER::BFutureVersion);

    BGroupSnapshot unbound(nullptr);
    EXPECT_THROW(ReadRecord(bytes, unbound), SER::BWrongValue);
    EXPECT_THROW(RecordOf(unbound), SER::BWrongValue);
}

class SnapshotRecord : public WithInstrument {
protected:
    void SetUp() override
    {
        WithInstrument::SetUp();
        program_ = engine_->GetRack()->CreateProgram(0);
        ASSERT_NE(program_, nullptr);
        for (int g = 0; g < 2; ++g)
            ASSERT_EQ(program_->AddGroup(), g);
    }

    Bytes SnapshotBytes()
    {
        return RecordOf(program_->GetSnapshot());
    }
    void SetMasterEffect(int32_t type)
    {
        BParFX* block = program_->auxBus.effects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = type;
    }

    BProgram* program_ = nullptr;
};

TEST_F(SnapshotRecord, VersionOneLeavesTheMasterChainAndVersionTwoSetsIt)
{
    program_->GetGroup(0)->volume = 0.125f;
    SetMasterEffect(BParFX::kDistortion);
    const Bytes saved = SnapshotBytes();

    for (uint16_t version : {1, 2}) {
        SCOPED_TRACE(version);
        program_->GetGroup(0)->volume = 1.0f;
        SetMasterEffect(BParFX::kLoFi);
        Bytes bytes = saved;
        bytes[1] = uint8_t(version);
        ASSERT_NO_THROW(ReadRecord(bytes, program_->GetSnapshot()));
        EXPECT_EQ(program_->GetGroup(0)->volume, 0.125f);
        EXPECT_EQ(program_->auxBus.effects.Get(0)->effectType, version == 1 ? BParFX::kLoFi : BParFX::kDistortion);
    }
}

TEST_F(SnapshotRecord, StoredGroupsBeyondTheInstrumentAreSkippedAndItsOwnBeyondTheStoredKept)
{
    ASSERT_EQ(program_->AddGroup(), 2);
    for (int g = 0; g < 3; ++g)
        program_->GetGroup(g)->pan = 0.5f;
    SetMasterEffect(BParFX::kDistortion);
    const Bytes threeGroups = SnapshotBytes();

    // Fewer groups now: the third record is read past, the chains after it still arrive.
    ASSERT_TRUE(program_->DeleteGroup(2));
    SetMasterEffect(BParFX::kNone);
    for (int g = 0; g < 2; ++g)
        program_->GetGroup(g)->pan = 0.0f;
    ASSERT_NO_THROW(ReadRecord(threeGroups, program_->GetSnapshot()));
    EXPECT_EQ(program_->GetGroup(0)->pan, 0.5f);
    EXPECT_EQ(program_->GetGroup(1)->pan, 0.5f);
    EXPECT_EQ(program_->auxBus.effects.Get(0)->effectType, BParFX::kDistortion);

    // More groups now: the added one keeps its settings.
    const Bytes twoGroups = SnapshotBytes();
    ASSERT_EQ(program_->AddGroup(), 2);
    program_->GetGroup(2)->pan = -0.75f;
    ASSERT_NO_THROW(ReadRecord(twoGroups, program_->GetSnapshot()));
    EXPECT_EQ(program_->GetGroup(2)->pan, -0.75f);
}

TEST_F(SnapshotRecord, GroupCountsTheStreamCannotHoldEndInAnError)
{
    const Bytes bytes = SnapshotBytes();
    // Record head (3), chunk head 51 (6), then the count.
    ASSERT_EQ(bytes[3] | (bytes[4] << 8), 51);
    auto withCount = [&](uint32_t count, size_t keep) {
        Bytes flipped(bytes.begin(), bytes.begin() + std::ptrdiff_t(keep));
        for (int i = 0; i < 4; ++i)
            flipped[9 + size_t(i)] = uint8_t(count >> (8 * i));
        return flipped;
    };
    for (uint32_t count : {0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(count);
        // The bytes after the stored records are no group records.
        EXPECT_THROW(ReadRecord(withCount(count, bytes.size()), program_->GetSnapshot()), SER::BSerError);
        // Nothing after the count: the first record finds the end.
        EXPECT_THROW(ReadRecord(withCount(count, 13), program_->GetSnapshot()), SER::BStreamBadRead);
    }
    Bytes wrongId = bytes;
    wrongId[3] = 52;
    EXPECT_THROW(ReadRecord(wrongId, program_->GetSnapshot()), SER::BWrongChunk);
}

TEST_F(SnapshotRecord, FoldersFollowTheLibraryTheSnapshotFolderSettingAndTheName)
{
    FolderTestEnvironment env;
    RefreshLibraryRegistry(true);
    const BPath content = BPath::FromFileSystemPath(env.Root() / "Strings Library", true);
    ASSERT_TRUE(AddUserLibrary(0x0104, "", "Strings", content));
    program_->name = "Cello";
    const BSnapshot& snapshot = program_->GetSnapshot();
    const auto under = [](BPath base, std::initializer_list<const char*> folders) {
        for (const char* folder : folders)
            EXPECT_TRUE(base.Append(BPath(folder, true)));
        return base;
    };

    EXPECT_EQ(snapshot.GetLibraryName(), "Tessaro");
    EXPECT_TRUE(snapshot.GetFactoryFolder().IsEmpty());
    EXPECT_EQ(snapshot.GetUserFolder(), under(GetUserContentFolder(), {"Tessaro", "Cello"}));

    program_->libraryID = 0x0104;
    EXPECT_EQ(snapshot.GetLibraryName(), "Strings");
    EXPECT_EQ(snapshot.GetFactoryFolder(), under(content, {"Snapshots", "Cello"}));
    program_->snapshotFolderName = "Solo Cello";
    EXPECT_EQ(snapshot.GetFactoryFolder(), under(content, {"Snapshots", "Solo Cello"}));
    EXPECT_EQ(snapshot.GetUserFolder(), under(GetUserContentFolder(), {"Strings", "Cello"}));
    ClearLibraryRegistry();
}

TEST(SnapshotMetaData, RecordLayoutAndItsRefusals)
{
    auto writing = PatchStreamContext::ForWriting(nullptr, BPath(), 0, 0, PatchStreamContext::kPathUnchanged);
    BSnapshotMetaData meta;
    meta.instrumentPath = BPath::FromFileSystemPath("/tmp/Piano.qzi");
    meta.libraryName = "Bösendörfer";
    meta.instrumentName = "Grand ♪";
    const Bytes written = RecordOf(meta, writing.get());

    Bytes expected;
    PutU8(expected, 0);
    PutU16(expected, 1);
    PutU32(expected, 0);  // the first entry of the path table
    const std::u16string library = u"Bösendörfer";
    const std::u16string name = u"Grand ♪";
    for (const std::u16string* text : {&library, &name}) {
        PutU32(expected, uint32_t(text->size()));
        for (char16_t unit : *text)
            PutU16(expected, uint16_t(unit));
    }
    EXPECT_EQ(written, expected);

    BSnapshotMetaData empty;
    Bytes emptyBytes = RecordOf(empty);
    EXPECT_EQ(Bytes(emptyBytes.begin() + 3, emptyBytes.begin() + 7), Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
    BSnapshotMetaData back;
    back.instrumentPath = BPath::FromFileSystemPath("/tmp/x.qzi");
    ASSERT_NO_THROW(ReadRecord(emptyBytes, back));
    EXPECT_TRUE(back.instrumentPath.IsEmpty());

    Bytes future = emptyBytes;
    future[1] = 2;
    EXPECT_THROW(ReadRecord(future, back), SER::BFutureVersion);
    Bytes zero = emptyBytes;
    zero[1] = 0;
    EXPECT_THROW(ReadRecord(zero, back), SER::BUnknownVersion);
    // An index the (empty) table does not have.
    PatchStreamContext reading;
    EXPECT_THROW(ReadRecord(written, back, &reading), SER::BWrongValue);

    for (const char* stored : {"Tessaro Factory Library", "Tessaro Factory Library Extended", "Strings"})
        EXPECT_EQ(BSnapshotMetaData::StoredLibraryName(stored),
                  std::strcmp(stored, "Tessaro Factory Library") == 0 ? "Tessaro" : stored);
}

} // namespace snapshot_record_tests
