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

#include <filesystem>
#include <fstream>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace snapshot_record_tests {

using Bytes = std::vector<uint8_t>;

void PutU8(Bytes& b, uint8_t v) { b.push_back(v); }
// Low byte first, the order of all the multi-byte fields these tests build by hand.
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
// Stores the bit pattern, so that NaN and infinity can be put into a record as well.
void PutF32(Bytes& b, float v)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    PutU32(b, bits);
}
void PutBytes(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
// The counterpart of PutU32, without a bounds check: four bytes must exist from `at` on.
uint32_t U32At(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Copies up to the current position, so it has to be called right after writing, before anything
// seeks.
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

// Returns void because the ASSERT macros need that. An exception from the read passes through to
// the caller, which is what the EXPECT_THROW checks rely on; bytes left over after the record are
// not reported here.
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
    // Volume, pan, octaves, quality and purge are parameters, not taken from the group, so a test
    // can store values that differ from the group's or that are not allowed. The one-byte tag and
    // two-byte version come first, which puts the version's low byte at offset 1, where other
    // tests change it.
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
    // The purge byte ends the record and exists from version 2 on; a version 1 record stops after
    // the modulators.
    if (version >= 2)
        PutU8(b, purge);
    return b;
}

TEST(GroupSnapshot, VersionThreeRecordIsLaidOutFieldByField)
{
    // The fields get values that differ from one another where they can, so that two swapped
    // fields would show up in the comparison.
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
    // A filled slot makes the nested effects record more than a default chain.
    BParFX* effect = group.insertEffects.ResetSlot(0);
    ASSERT_NE(effect, nullptr);
    effect->effectType = BParFX::kDistortion;
    group.sourceMode.sourceMode = BParSrcMode::kToneMachine;

    BGroupSnapshot record(&group);
    const Bytes written = RecordOf(record);
    // The tune is a ratio in the group but octaves in the record: 2.0 is stored as log2(2.0) =
    // 1.0.
    const Bytes expected = GroupRecord(3, group, 0.25f, -0.5f, 1.0f, group.sourceMode, 2, 1);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(record.GetChunkId(), 80);
}

TEST(GroupSnapshot, OnlyVersionsBeforeThreeChangeTheGroupsSourceMode)
{
    // Version 1 has no purge byte, so the group stays purged and no load is asked for. From
    // version 2 on the stored 0 replaces the group's 1, and lifting the purge sets `loadGroup`.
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
        // The group's mode differs from the stored one, so the result tells which of the two won.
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
        // The speed arrives in all three versions: version 3 protects only the mode, not the rest
        // of the source-mode record.
        EXPECT_EQ(group.sourceMode.speed, 0.125f);
        EXPECT_EQ(group.volume, 0.75f);
        EXPECT_EQ(group.pan, 0.25f);
        // The stored -1 octave comes back as the ratio 2^-1 = 0.5.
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
    // The quality has to be checked before the first byte goes out, so a refused write leaves no
    // partial record in the stream.
    EXPECT_EQ(out.memory().tell(), 0);

    // Back to a valid quality, so the reads below fail for the value in the bytes and not for the
    // group's own setting.
    group.interpQuality = 0;
    BParSrcMode stored;
    stored.SetDefaults();
    EXPECT_THROW(ReadRecord(GroupRecord(3, group, 0.5f, 0.0f, 0.0f, stored, 3, 0), record), SER::BWrongValue);
    EXPECT_THROW(ReadRecord(GroupRecord(3, group, NAN, 0.0f, 0.0f, stored, 0, 0), record), SER::BWrongValue);
    EXPECT_THROW(ReadRecord(GroupRecord(3, group, 0.5f, 0.0f, INFINITY, stored, 0, 0), record), SER::BWrongValue);

    const Bytes bytes = GroupRecord(3, group, 0.5f, 0.0f, 0.0f, stored, 0, 0);
    OV::GP::MemoryStream in;
    // Skips the tag and version, 3 bytes, because Read is called directly and gets the version as
    // an argument; this is how version 0 is passed in.
    ASSERT_TRUE(in.openConstBuffer(bytes.data() + 3, bytes.size() - 3));
    EXPECT_THROW(record.Read(in, 0, nullptr), SER::BUnknownVersion);
    Bytes future = bytes;
    // Low byte of the version: 4 is one beyond the newest that is read, and gives a different
    // error from the unknown version 0.
    future[1] = 4;
    EXPECT_THROW(ReadRecord(future, record), SER::BFutureVersion);

    // A record without a group must refuse both directions instead of following the null pointer.
    BGroupSnapshot unbound(nullptr);
    EXPECT_THROW(ReadRecord(bytes, unbound), SER::BWrongValue);
    EXPECT_THROW(RecordOf(unbound), SER::BWrongValue);
}

// Gives each test an instrument with two empty groups. The tests take a snapshot as bytes, change
// the instrument, and read the bytes back into the same snapshot object.
class SnapshotRecord : public WithInstrument {
protected:
    void SetUp() override
    {
        WithInstrument::SetUp();
        program_ = engine_->GetRack()->CreateProgram(0);
        ASSERT_NE(program_, nullptr);
        // AddGroup returns the index of the new group, so the loop also confirms that the groups
        // are numbered from 0.
        for (int g = 0; g < 2; ++g)
            ASSERT_EQ(program_->AddGroup(), g);
    }

    Bytes SnapshotBytes()
    {
        return RecordOf(program_->GetSnapshot());
    }
    // Resets the slot before setting the type, so nothing of an earlier effect stays. A failed
    // ASSERT leaves only this helper, not the test that called it.
    void SetMasterEffect(int32_t type)
    {
        BParFX* block = program_->auxBus.effects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = type;
    }

    // Obtained from the rack in SetUp and not deleted by the fixture.
    BProgram* program_ = nullptr;
};

TEST_F(SnapshotRecord, VersionOneLeavesTheMasterChainAndVersionTwoSetsIt)
{
    program_->GetGroup(0)->volume = 0.125f;
    SetMasterEffect(BParFX::kDistortion);
    const Bytes saved = SnapshotBytes();

    for (uint16_t version : {1, 2}) {
        SCOPED_TRACE(version);
        // Volume and effect are changed in each round, or the second round would pass on what the
        // first one restored.
        program_->GetGroup(0)->volume = 1.0f;
        SetMasterEffect(BParFX::kLoFi);
        Bytes bytes = saved;
        // The same body is read under both versions; only the low version byte differs. With 1 the
        // master chain stays at kLoFi although the bytes come from a snapshot with kDistortion.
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
    // Resets what the read should bring back. The master effect is the telling one: its data
    // follows the group records, so it only arrives if the third record was passed over by its
    // exact length.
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
    // The count sits at offset 9, after 3 bytes of record head and 6 of chunk head, and ends at
    // 13.
    const Bytes bytes = SnapshotBytes();
    // Record head (3), chunk head 51 (6), then the count.
    ASSERT_EQ(bytes[3] | (bytes[4] << 8), 51);
    // Copies the first `keep` bytes and overwrites the count at 9 to 12, so `keep` must be at
    // least 13.
    auto withCount = [&](uint32_t count, size_t keep) {
        Bytes flipped(bytes.begin(), bytes.begin() + std::ptrdiff_t(keep));
        for (int i = 0; i < 4; ++i)
            flipped[9 + size_t(i)] = uint8_t(count >> (8 * i));
        return flipped;
    };
    // Both counts are negative when taken as signed 32-bit numbers, 0xFFFFFFFF being -1. They must
    // not pass for "no groups", which would end the loop without an error.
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
    // Takes the base by value, so appending does not change the caller's path.
    const auto under = [](BPath base, std::initializer_list<const char*> folders) {
        for (const char* folder : folders)
            EXPECT_TRUE(base.Append(BPath(folder, true)));
        return base;
    };

    // Before a library ID is set the name falls back to the product's own, and there is no factory
    // folder.
    EXPECT_EQ(snapshot.GetLibraryName(), "Tessaro");
    EXPECT_TRUE(snapshot.GetFactoryFolder().IsEmpty());
    EXPECT_EQ(snapshot.GetUserFolder(), under(GetUserContentFolder(), {"Tessaro", "Cello"}));

    program_->libraryID = 0x0104;
    EXPECT_EQ(snapshot.GetLibraryName(), "Strings");
    EXPECT_TRUE(snapshot.GetFactoryFolder().IsEmpty()) << "the library's folder is not there";
    // The folder is created only now, between two calls on the same snapshot: the factory folder
    // is looked up on disk at each call, not remembered from the registration.
    std::filesystem::create_directories(env.Root() / "Strings Library");
    EXPECT_EQ(snapshot.GetFactoryFolder(), under(content, {"Snapshots", "Cello"}));
    program_->snapshotFolderName = "Solo Cello";
    EXPECT_EQ(snapshot.GetFactoryFolder(), under(content, {"Snapshots", "Solo Cello"}));
    // A backslash in the setting separates folders, so this gives two levels. The setting affects
    // the factory folder only; the user folder goes on using the instrument's name.
    program_->snapshotFolderName = "Solo\\Cello";
    EXPECT_EQ(snapshot.GetFactoryFolder(), under(content, {"Snapshots", "Solo", "Cello"}));
    EXPECT_EQ(snapshot.GetUserFolder(), under(GetUserContentFolder(), {"Strings", "Cello"}));
    // An installed library keeps the instrument's snapshots in the user folder.
    BPath folder;
    EXPECT_TRUE(snapshot.GetSnapshotFolder(folder));
    EXPECT_EQ(folder, snapshot.GetUserFolder());

    // Never saved: the library's own file of the instrument, once it is there.
    EXPECT_TRUE(program_->GetDefaultSavePath().IsEmpty());
    // The default path depends on the file being there, so it is empty above and set after this,
    // with no save in between.
    std::filesystem::create_directories(env.Root() / "Strings Library" / "Instruments");
    std::ofstream(env.Root() / "Strings Library" / "Instruments" / "Cello.qzi") << "x";
    EXPECT_EQ(program_->GetDefaultSavePath(),
              BPath::FromFileSystemPath(env.Root() / "Strings Library" / "Instruments" / "Cello.qzi"));
    // The registry is reached through free functions and not held by a local object, so the added
    // library has to be removed by hand or later tests would find it.
    ClearLibraryRegistry();
}

TEST(SnapshotMetaData, RecordLayoutAndItsRefusals)
{
    auto writing = PatchStreamContext::ForWriting(nullptr, BPath(), 0, 0, PatchStreamContext::kPathUnchanged);
    BSnapshotMetaData meta;
    meta.instrumentPath = BPath::FromFileSystemPath("/tmp/Piano.qzi");
    meta.libraryName = "Bösendörfer";
    meta.instrumentName = "Grand ♪";
    // The context gathers the path table while the record is written; the record itself holds only
    // an index into it.
    const Bytes written = RecordOf(meta, writing.get());

    Bytes expected;
    PutU8(expected, 0);
    PutU16(expected, 1);
    PutU32(expected, 0);  // the first entry of the path table
    const std::u16string library = u"Bösendörfer";
    const std::u16string name = u"Grand ♪";
    for (const std::u16string* text : {&library, &name}) {
        // Counts are UTF-16 code units, not UTF-8 bytes: "Bösendörfer" is 11 units but 13 bytes,
        // and "Grand ♪" is 7 units but 9 bytes.
        PutU32(expected, uint32_t(text->size()));
        for (char16_t unit : *text)
            PutU16(expected, uint16_t(unit));
    }
    EXPECT_EQ(written, expected);

    BSnapshotMetaData empty;
    Bytes emptyBytes = RecordOf(empty);
    // Offset 3 follows the tag and version. An empty path needs no table entry, so it can be
    // written without a context.
    EXPECT_EQ(Bytes(emptyBytes.begin() + 3, emptyBytes.begin() + 7), Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
    BSnapshotMetaData back;
    // Set beforehand, so the read has to clear the path and not just leave it alone.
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
    // The written index is 0, which is already out of range when the table has no entries.
    EXPECT_THROW(ReadRecord(written, back, &reading), SER::BWrongValue);

    // Only the exact factory name is replaced. The longer name that begins the same way must pass
    // unchanged, so matching by prefix would be wrong.
    for (const char* stored : {"Tessaro Factory Library", "Tessaro Factory Library Extended", "Strings"})
        EXPECT_EQ(BSnapshotMetaData::StoredLibraryName(stored),
                  std::strcmp(stored, "Tessaro Factory Library") == 0 ? "Tessaro" : stored);
}

// The meta-data chunk as the snapshot saver writes it, with its path table
// after it as in the file.
struct MetaChunk {
    Bytes bytes;
    // Length of the chunk with its 6-byte head, and so also the offset at which the path table
    // starts in `bytes`.
    size_t chunkSize = 0;
};

MetaChunk MetaChunkOf(BSnapshotMetaData& meta)
{
    auto writing = PatchStreamContext::ForWriting(nullptr, BPath(), 0, 0, PatchStreamContext::kPathUnchanged);
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 4096, 1.0f));
    // The chunk must be written before the table: the context learns of the path only from this
    // call, so a table written first would lack it. The size is taken between the two.
    SER::WriteChunk(stream, meta, writing.get());
    const size_t chunkSize = size_t(stream.memory().tell());
    writing->WriteFileReferences(stream);
    return {Taken(stream), chunkSize};
}

// The path table written after a chunk.
Bytes TableOf(const MetaChunk& chunk)
{
    return Bytes(chunk.bytes.begin() + std::ptrdiff_t(chunk.chunkSize), chunk.bytes.end());
}

// Reads the chunk at the start of `bytes` as the meta-data reader does: with
// the path table (read from `table`, so that damage to the chunk does not
// reach it), the chunk held to its own length.
void ReadMetaChunk(const Bytes& bytes, const Bytes& table, BSnapshotMetaData& meta)
{
    PatchStreamContext reading;
    OV::GP::MemoryStream tableStream;
    ASSERT_TRUE(tableStream.openConstBuffer(table.data(), table.size()));
    // The table is loaded before the chunk is read, since the stored index is looked up in it.
    ASSERT_TRUE(reading.ReadFileReferences(tableStream));
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
    SER::ReadChunkWithin(stream, meta, &reading);
}

// Takes code units as numbers, so the expectation does not go through the same text conversion
// that the test is checking.
void PutUnits(Bytes& b, std::initializer_list<uint16_t> units)
{
    PutU32(b, uint32_t(units.size()));
    for (uint16_t unit : units)
        PutU16(b, unit);
}

TEST(SnapshotMetaData, TheChunkByteForByteAndWrittenAgainAfterReading)
{
    BSnapshotMetaData meta;
    meta.instrumentPath = BPath::FromFileSystemPath("/tmp/Гусли.qzi");
    meta.libraryName = BSnapshotMetaData::StoredLibraryName("Tessaro Factory Library");
    // Cyrillic, CJK and a character beyond the basic plane (two code units).
    meta.instrumentName = "Гу琴\xF0\x9D\x84\x9E";
    const MetaChunk written = MetaChunkOf(meta);

    Bytes expected;
    PutU16(expected, 81);
    // The length leaves out the 6-byte chunk head: 3 for tag and version, 4 for the path index, 18
    // for "Tessaro" and 14 for the name make 39, so the whole chunk is 45 bytes.
    PutU32(expected, 3 + 4 + (4 + 2 * 7) + (4 + 2 * 5));
    PutU8(expected, 0);
    PutU16(expected, 1);
    PutU32(expected, 0);
    PutUnits(expected, {'T', 'e', 's', 's', 'a', 'r', 'o'});
    // The four characters take five units, as U+1D11E becomes the surrogate pair D834 DD1E.
    PutUnits(expected, {0x0413, 0x0443, 0x7434, 0xD834, 0xDD1E});
    ASSERT_EQ(written.chunkSize, expected.size());
    EXPECT_EQ(Bytes(written.bytes.begin(), written.bytes.begin() + std::ptrdiff_t(written.chunkSize)), expected);

    BSnapshotMetaData back;
    ASSERT_NO_FATAL_FAILURE(ReadMetaChunk(written.bytes, TableOf(written), back));
    EXPECT_EQ(back.instrumentPath, meta.instrumentPath);
    EXPECT_EQ(back.libraryName, "Tessaro");
    EXPECT_EQ(back.instrumentName, meta.instrumentName);
    // Writing the loaded object again must give the same bytes, path table included, so loading
    // loses nothing that is stored.
    EXPECT_EQ(MetaChunkOf(back).bytes, written.bytes);

    // An empty path is index -1, with and without a table, and reads back empty.
    BSnapshotMetaData empty;
    const MetaChunk emptyChunk = MetaChunkOf(empty);
    // The index is at offset 9 here, 6 bytes further than in a bare record, because of the chunk
    // head.
    EXPECT_EQ(Bytes(emptyChunk.bytes.begin() + 9, emptyChunk.bytes.begin() + 13), Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
    back.instrumentPath = meta.instrumentPath;
    ASSERT_NO_FATAL_FAILURE(ReadMetaChunk(emptyChunk.bytes, TableOf(emptyChunk), back));
    EXPECT_TRUE(back.instrumentPath.IsEmpty());
    EXPECT_EQ(MetaChunkOf(back).bytes, emptyChunk.bytes);
}

TEST(SnapshotMetaData, DamagedChunksAreRefusedWithTheirErrors)
{
    BSnapshotMetaData meta;
    meta.instrumentPath = BPath::FromFileSystemPath("/tmp/Piano.qzi");
    meta.libraryName = "Strings";
    meta.instrumentName = "Cello";
    const MetaChunk good = MetaChunkOf(meta);
    const Bytes table = TableOf(good);
    // 6 bytes of chunk head, 3 of tag and version and 4 of path index come before the first count.
    // The second follows that count and the 7 units of "Strings", at 13 + 4 + 14 = 31; finding 5
    // there, the length of "Cello", confirms the offsets.
    const size_t libraryCount = 13;
    const size_t nameCount = libraryCount + 4 + 2 * 7;
    ASSERT_EQ(U32At(good.bytes, nameCount), 5u);

    enum Error { kWrongChunk, kWrongValue, kBadRead };
    // Overwrites `width` bytes at `at` with `value`, low byte first. A length of 2 cannot hold
    // even the 3 bytes of tag and version. A count of 9 needs 18 bytes from offset 35, up to 53,
    // while the chunk ends at 45, so the limit has to be the chunk's end and not the stream's.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int width;
        Error error;
    };
    const Case cases[] = {
        {"chunk id", 0, 82, 2, kWrongChunk},
        {"chunk length below a record", 2, 2, 4, kWrongChunk},
        {"chunk length beyond the data", 2, 0xFFFFFFF0u, 4, kBadRead},
        {"structured tag", 6, 1, 1, kWrongChunk},
        {"path index beyond the table", 9, 1, 4, kWrongValue},
        {"library count 0x7FFFFFFF", libraryCount, 0x7FFFFFFF, 4, kBadRead},
        // Within the item (the path table follows), beyond the chunk.
        {"name count past the chunk", nameCount, 9, 4, kBadRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good.bytes;
        for (int i = 0; i < c.width; ++i)
            bad[c.at + size_t(i)] = uint8_t(c.value >> (8 * i));
        BSnapshotMetaData target;
        // EXPECT_THROW needs the exception type at compile time, so the enum is turned into one
        // here.
        switch (c.error) {
        case kWrongChunk: EXPECT_THROW(ReadMetaChunk(bad, table, target), SER::BWrongChunk); break;
        case kWrongValue: EXPECT_THROW(ReadMetaChunk(bad, table, target), SER::BWrongValue); break;
        case kBadRead: EXPECT_THROW(ReadMetaChunk(bad, table, target), SER::BStreamBadRead); break;
        }
    }

    // Every cut inside the chunk, its length left as written.
    for (size_t cut = 0; cut < good.chunkSize; ++cut) {
        SCOPED_TRACE(cut);
        BSnapshotMetaData target;
        EXPECT_THROW(ReadMetaChunk(Bytes(good.bytes.begin(), good.bytes.begin() + std::ptrdiff_t(cut)), table, target),
                     SER::BSerError);
    }

    // Without a table the path cannot be written; it is not dropped silently.
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 4096, 1.0f));
    EXPECT_THROW(SER::WriteChunk(stream, meta, nullptr), SER::BWrongValue);
}

} // namespace snapshot_record_tests
