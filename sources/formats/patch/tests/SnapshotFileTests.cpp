// Snapshot files end to end: an instrument of two groups on real WAV files,
// saved by the program's saver and played through the host's render entry,
// has its sound settings saved as a snapshot, changed and brought back by
// loading it; the file's layout, its meta data, and files that are not
// snapshots, are damaged or cannot be written.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSnapshot.h"
#include "engine/patch/BSnapshotMetaData.h"
#include "engine/patch/BZone.h"
#include "formats/files/BinPatchHeader.h"
#include "formats/serialization/BOVSRepository.h"
#include "formats/serialization/ContainerPatchData.h"
#include "engine/events/BEngineEvent.h"
#include "formats/patch/SnapshotFiles.h"
#include "script/BScriptParser.h"
#include "gp/FilePath.h"
#include "gp/MemoryStream.h"
#include "testing/FileAccessCounter.h"
#include "testing/TempFolder.h"

#include "formats/patch/tests/HostedPatchTest.h"
#include "formats/patch/tests/PatchFileTestSupport.h"
#include "usagedata/UsageTimeTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <thread>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace snapshot_file_tests {

using Bytes = std::vector<uint8_t>;

// Serves both the WAV files and the host, so file and playback share one sample rate.
constexpr uint32_t kRate = 44100;
// One second of tone. Play renders 9000 + 6000 = 15000 frames, about a third of that.
constexpr int32_t kToneFrames = 44100;
// Of the two load errors, this one answers chunk ids, lengths and counts that cannot be followed,
// while kNotLoaded answers a well-formed file holding a value that is refused, such as quality
// code 7 or path index 99. Tests compare the whole text, so rewording a message breaks them.
constexpr const char* kCouldNotRead = "Could not read snapshot";
constexpr const char* kNotLoaded = "This snapshot could not be loaded!";
constexpr const char* kCouldNotSave = "could not save snapshot";

// Reads the raw file, container included, unlike ChunksOf. A file that cannot be opened gives an
// empty vector, not an error.
Bytes FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian read without a bounds check: at + 3 must lie inside b. Each byte is widened to
// uint32_t before its shift, because a plain uint8_t would be promoted to a signed int and a top
// byte of 0x80 or more would overflow it. Bytes 10 02 00 00 (hex) give 0x210 = 528.
uint32_t U32At(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The inverse of U32At: overwrites four bytes in place and never grows b. The value 99 is stored
// as 63 00 00 00 in hex.
void SetU32At(Bytes& b, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// The settings a snapshot carries, as the test sets and compares them.
struct Settings {
    float volume[2];
    float pan[2];
    float tune[2];
    int32_t insertEffect;
    float sendLevel;
};

// Every field differs between kFirst and kSecond, so a setting the load skipped would keep its
// kSecond value and fail ExpectSettings(kFirst). The two groups differ as well, which exposes
// swapped groups.
const Settings kFirst = {{0.4f, 0.7f}, {-0.3f, 0.6f}, {1.5f, 0.75f}, BParFX::kDistortion, 0.5f};
const Settings kSecond = {{0.9f, 0.2f}, {0.0f, -0.8f}, {1.0f, 1.25f}, BParFX::kLoFi, 0.05f};

// After the amplifier, so that what is sent is what the group plays.
constexpr int32_t kSendSlot = 7;

// SetUp builds the instrument and leaves it on disk as two.qzi; nothing is playing until a test
// calls Open. From there Apply changes the playing program, SaveSnapshot and LoadSnapshot carry it
// to and from a file, and ExpectSettings or Play looks at the result. Errors the user would be
// shown collect in messages_, which tests clear themselves whenever they expect a fresh list.
class SnapshotFiles : public hosted_patch_test::HostedPatchTest<> {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        // One sample beside the instrument (stored relative), one elsewhere (absolute).
        folder_.write("low.wav", Pcm16WavBytes(kToneFrames, 1, kRate, [](int i, int) {
                          // The two tones differ in pitch and level (220 Hz at 9000, 660 Hz at
                          // 7000), so each group adds something recognisable to the mix. Both
                          // peaks stay inside the 16-bit range.
                          return int(9000.0 * std::sin(2.0 * std::numbers::pi * 220.0 * i / kRate));
                      }));
        elsewhere_.write("high.wav", Pcm16WavBytes(kToneFrames, 1, kRate, [](int i, int) {
                             return int(7000.0 * std::sin(2.0 * std::numbers::pi * 660.0 * i / kRate));
                         }));
        // This instrument has no host and lives only until the end of SetUp. The tests see it
        // solely through the file saved from it.
        BInstrument scratch(nullptr);
        BProgram* program = AddOneZoneInstrument(scratch, 0, "low.wav");
        ASSERT_NE(program, nullptr);
        engine_test::MakeUnityPath(scratch, *program);
        // AddGroup returns the new group's index: 0 is the group that came with the one-zone
        // instrument, so this must be 1.
        ASSERT_EQ(program->AddGroup(), 1);
        BZone* zone = program->GetZone(program->AddZone(1));
        ASSERT_NE(zone, nullptr);
        // The whole key range and every note-on velocity, so that key 64 at velocity 100 from Play
        // falls inside this zone too.
        zone->lowKey = 0;
        zone->highKey = 127;
        zone->lowVelocity = 1;
        zone->highVelocity = 127;
        zone->rootKey = 60;
        ASSERT_EQ(LoadZoneSample(nullptr, nullptr, *zone, BPath::FromFileSystemPath(elsewhere_.path() / "high.wav"),
                                 false, true, nullptr, nullptr, true),
                  0);
        engine_test::MakeUnityPath(scratch, *program, 1);
        // Not among the settings Apply changes. ExpectSettings checks it every time, so a snapshot
        // load that altered the program's own volume would be noticed.
        program->volume = 0.6f;
        // The send slot stays empty: a send effect's running state (an LFO's
        // phase, a gain glide) goes on through a snapshot load, so the sound
        // after it could not be compared bit for bit.
        BParFX* send = program->sendEffects.ResetSlot(0);
        ASSERT_NE(send, nullptr);
        send->effectType = BParFX::kNone;
        scratch.FinishLoad(-1, false, -1, false);
        Save(scratch, "two.qzi", 0, 0);
    }

    // A fatal assertion only returns from the function it stands in, so callers have to wrap Open
    // in ASSERT_NO_FATAL_FAILURE once more to stop as well. It may be called repeatedly in one
    // test; each call opens two.qzi again with its saved settings.
    void Open() { ASSERT_NO_FATAL_FAILURE(OpenWithPatch("two.qzi", float(kRate))); }
    BProgram& Program() const { return *rack_->GetProgram(0); }
    BPath SnapshotPath(const char* name = "Bright.qzsn") const { return PathOf(name); }

    // The settings put into the playing instrument, its effects brought in line.
    void Apply(const Settings& s)
    {
        BProgram& program = Program();
        for (int g = 0; g < 2; ++g) {
            BGroup& group = *program.GetGroup(g);
            group.volume = s.volume[g];
            group.pan = s.pan[g];
            group.tune = s.tune[g];
        }
        BGroup& first = *program.GetGroup(0);
        first.insertEffects.ResetSlot(0)->effectType = s.insertEffect;
        // Only send 0 gets a level and all the others are cleared, so s.sendLevel is the one
        // amount that can differ between two calls.
        BParFX* levels = first.insertEffects.ResetSlot(kSendSlot);
        levels->effectType = BParFX::kSendLevels;
        std::fill(std::begin(levels->sendLevels.values), std::end(levels->sendLevels.values), 0.0f);
        levels->sendLevels.values[0] = s.sendLevel;
        // The fields above were written directly; without this step the playing group's effects
        // would not follow the new types and levels.
        first.RebuildModulation(true, false, false, true);
        // Marks the program as edited, so that the later checks for modified == 0 show that saving
        // and loading cleared the flag.
        program.modified = 1;
    }

    void ExpectSettings(const Settings& s)
    {
        BProgram& program = Program();
        for (int g = 0; g < 2; ++g) {
            const BGroup& group = *program.GetGroup(g);
            EXPECT_EQ(group.volume, s.volume[g]) << g;
            EXPECT_EQ(group.pan, s.pan[g]) << g;
            // Tune may differ by a few units in the last place, whereas volume, pan and the send
            // level must come back exactly.
            EXPECT_FLOAT_EQ(group.tune, s.tune[g]) << g;
        }
        const BGroup& first = *program.GetGroup(0);
        EXPECT_EQ(first.insertEffects.Get(0)->effectType, s.insertEffect);
        EXPECT_EQ(first.insertEffects.Get(kSendSlot)->sendLevels.values[0], s.sendLevel);
        EXPECT_EQ(program.volume, 0.6f);
    }

    // Key 64: note-on, then the note-off inside a later buffer, and the release.
    std::vector<float> Play(uint32_t block)
    {
        const uint32_t held = 9000;
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 64, 100));
        std::vector<float> out = RenderLeft(block, held);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(block / 2, 0, 0x80, 64, 0));
        const std::vector<float> tail = RenderLeft(block, 6000);
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    }

    // The chunks of a snapshot file's patch item.
    static Bytes ChunksOf(const BPath& path)
    {
        BOVSRepository repository;
        EXPECT_TRUE(repository.Read(OV::GP::FilePath(path.ToString())));
        const OV::SOUND::PresetChunk* chunk = repository.getPresetChunkData();
        if (chunk == nullptr || chunk->data() == nullptr)
            return {};
        return Bytes(chunk->data(), chunk->data() + chunk->length());
    }

    // A snapshot container as the saver lays it out, holding `chunks`.
    static void WriteContainer(const BPath& path, const Bytes& chunks, uint16_t kind = kHeaderKindSnapshot)
    {
        BOVSRepository repository;
        ASSERT_NE(repository.CreateItem(nullptr, BOVSoundPreset::kType, kAppItemDomain), nullptr);
        OV::SOUND::PresetChunk* chunk = repository.getPresetChunkData();
        ASSERT_NE(chunk, nullptr);
        OV::GP::MemoryStream& stream = chunk->getWriteStream(false);
        if (!chunks.empty())
            stream.writeBytes(chunks.data(), chunks.size());
        ASSERT_TRUE(chunk->updateLength());
        BinPatchHeader header;
        header.InitSnapshot();
        // Overwrites just the kind that InitSnapshot set, so a file written as another kind is
        // otherwise built like a snapshot.
        header.SetU16(BinPatchHeader::kOffsetKind, kind);
        ASSERT_TRUE(SER::CompleteContainerHeader(nullptr, repository, header, nullptr));
        ASSERT_TRUE(repository.Write(OV::GP::FilePath(path.ToString())));
    }

    // Opens the instrument again, so edits made before the call are gone and the saved file holds
    // kFirst. It ends with kFirst still applied and messages_ empty, which lets callers expect
    // exact message lists without clearing first.
    void SaveFirstSnapshot()
    {
        ASSERT_NO_FATAL_FAILURE(Open());
        Apply(kFirst);
        ASSERT_EQ(SaveSnapshot(*rack_, SnapshotPath(), 0), 0);
        // The streamed front() is evaluated only when the assertion fails, that is, when there is
        // a message to show.
        ASSERT_TRUE(messages_.empty()) << messages_.front();
        EXPECT_EQ(Program().modified, 0);
        EXPECT_EQ(Program().GetSnapshot().path, SnapshotPath());
        EXPECT_EQ(Program().GetSnapshot().GetName(), "Bright");
    }

    testing_support::TempFolder elsewhere_;
};

TEST_F(SnapshotFiles, ALoadedSnapshotBringsBackTheSettingsAndTheSound)
{
    // An ordinary block and a very short odd one: sound and settings must come back whatever the
    // buffer size.
    for (uint32_t block : {441u, 17u}) {
        SCOPED_TRACE(block);
        // Both passes run in the same fixture, so messages of the first must not count in the
        // second.
        messages_.clear();
        ASSERT_NO_FATAL_FAILURE(Open());
        Apply(kFirst);
        const std::vector<float> before = Play(block);

        // Opening anew here also puts the second rendering on a freshly opened instrument, as the
        // first was. Playing on in the old session would compare different starting states.
        ASSERT_NO_FATAL_FAILURE(SaveFirstSnapshot());
        Apply(kSecond);
        // Proves that the change took hold; otherwise the check for kFirst below could pass
        // without the load doing anything.
        ExpectSettings(kSecond);
        ASSERT_EQ(LoadSnapshot(*rack_, SnapshotPath(), 0), 0);
        EXPECT_TRUE(messages_.empty());
        ExpectSettings(kFirst);
        EXPECT_EQ(Program().GetSnapshot().GetName(), "Bright");
        EXPECT_EQ(Program().currentSnapshotName, "Bright");
        EXPECT_EQ(Program().GetSnapshot().hasSoundInfo, 1);
        EXPECT_EQ(Program().GetSnapshot().soundInfo.soundName, "Bright");
        EXPECT_EQ(Program().modified, 0);

        const std::vector<float> after = Play(block);
        ASSERT_EQ(after.size(), before.size());
        // Two silent renderings would also be identical, so the first must contain an audible peak
        // before the comparison means anything.
        EXPECT_GT(*std::max_element(before.begin(), before.end()), 0.01f);
        EXPECT_EQ(std::memcmp(after.data(), before.data(), before.size() * sizeof(float)), 0);
    }
}

TEST_F(SnapshotFiles, TheFileHoldsThePatchItemBelowTheRootAndItsChunksInOrder)
{
    ASSERT_NO_FATAL_FAILURE(SaveFirstSnapshot());
    BOVSRepository repository;
    ASSERT_TRUE(repository.Read(OV::GP::FilePath(SnapshotPath().ToString())));
    const BOVSoundPreset* preset = repository.GetPatchItem();
    ASSERT_NE(preset, nullptr);
    // The preset's parent has to be the root itself: it exists and has no parent of its own.
    ASSERT_NE(preset->getParent(), nullptr);
    EXPECT_EQ(preset->getParent()->getTypeId(), 118u);
    EXPECT_EQ(preset->getParent()->getDomain(), OV::SOUND::kDomain);
    EXPECT_EQ(preset->getParent()->getParent(), nullptr);
    ASSERT_NE(repository.GetHeaderItem(), nullptr);
    EXPECT_EQ(repository.GetHeaderItem()->header[BinPatchHeader::kOffsetKind], 7);
    EXPECT_EQ(SER::ValidatePatchRepository(repository), OV::SOUND::kStatusOk);

    const Bytes chunks = ChunksOf(SnapshotPath());
    std::vector<uint16_t> ids;
    size_t at = 0;
    // Each chunk is a 2-byte id, a 4-byte length and that many bytes of payload, so a length of 10
    // moves on by 16. The loop needs a whole 6-byte header to go on.
    while (at + 6 <= chunks.size()) {
        ids.push_back(uint16_t(chunks[at] | chunks[at + 1] << 8));
        at += 6 + U32At(chunks, at + 2);
    }
    // Ending exactly at the size rules out both a last length that runs past the end and stray
    // bytes too few to form a header.
    EXPECT_EQ(at, chunks.size());
    EXPECT_EQ(ids, (std::vector<uint16_t>{81, 79, 75}));
}

TEST_F(SnapshotFiles, MetaDataNameTheInstrumentAndItsLibrary)
{
    struct Case {
        const char* bank;
        const char* stored;
    };
    // The factory library's name is shortened only when it matches as a whole; the third case
    // merely begins with it and is kept. No bank at all gives the short name too.
    const Case cases[] = {
        {"", "Tessaro"},
        {"Tessaro Factory Library", "Tessaro"},
        {"Tessaro Factory Library Extended", "Tessaro Factory Library Extended"},
    };
    ASSERT_NO_FATAL_FAILURE(Open());
    // Stored as UTF-16: names beyond the ANSI range come back whole.
    Program().name = "Гусли 琴";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bank);
        // Each case starts from an empty bank path, as the entry of the previous one would
        // otherwise remain. Every save overwrites the same file.
        Program().GetSoundInfo().bankPath.clear();
        if (*c.bank != '\0')
            Program().GetSoundInfo().bankPath.push_back(c.bank);
        ASSERT_EQ(SaveSnapshot(*rack_, SnapshotPath(), 0), 0);
        BSnapshotMetaData meta;
        ASSERT_TRUE(ReadSnapshotMetaData(*rack_, SnapshotPath(), meta));
        EXPECT_EQ(meta.libraryName, c.stored);
        EXPECT_EQ(meta.instrumentName, "Гусли 琴");
        EXPECT_EQ(meta.instrumentPath.ToFileSystemPath(), (folder_.path() / "two.qzi"));
    }
    EXPECT_TRUE(messages_.empty());
}

TEST_F(SnapshotFiles, FilesThatAreNoSnapshotsAreRefusedWithoutAWord)
{
    ASSERT_NO_FATAL_FAILURE(SaveFirstSnapshot());
    const Bytes chunks = ChunksOf(SnapshotPath());
    // The chunks are those of a good snapshot, so only the kind in the header can be the reason
    // for refusing the file.
    WriteContainer(PathOf("preset.qzsn"), chunks, kHeaderKindPreset);

    BSnapshotMetaData meta;
    meta.instrumentName = "untouched";
    EXPECT_EQ(LoadSnapshot(*rack_, PathOf("preset.qzsn"), 0), -1);
    EXPECT_FALSE(ReadSnapshotMetaData(*rack_, PathOf("preset.qzsn"), meta));
    // A file of another class: nothing read, and the caller is told so.
    EXPECT_EQ(LoadSnapshot(*rack_, PathOf("low.wav"), 0), -1);
    EXPECT_FALSE(ReadSnapshotMetaData(*rack_, PathOf("low.wav"), meta));
    EXPECT_FALSE(ReadSnapshotMetaData(*rack_, PathOf("absent.qzsn"), meta));
    EXPECT_EQ(LoadSnapshot(*rack_, PathOf("absent.qzsn"), 0), -1);
    // The file is good this time, but no instrument was opened at this index.
    EXPECT_EQ(LoadSnapshot(*rack_, SnapshotPath(), 8192), -1);
    // Every failed read above was handed the same object, so none of them may write to it, not
    // even in part.
    EXPECT_EQ(meta.instrumentName, "untouched");
    EXPECT_TRUE(messages_.empty());
}

TEST_F(SnapshotFiles, DamagedFilesFailWithTheirMessage)
{
    ASSERT_NO_FATAL_FAILURE(SaveFirstSnapshot());
    const Bytes good = ChunksOf(SnapshotPath());
    // These offsets follow the saved layout by hand. With a meta length of 100, the snapshot chunk
    // starts at 106, its group count lies at 106 + 15 = 121 and the first quality code at 121 + 27
    // = 148. The assertions below check that the offsets hit id 79, two groups and quality 0; a
    // change of layout has to be carried into the sums here.
    const size_t metaLength = U32At(good, 2);
    const size_t snapshotChunk = 6 + metaLength;
    const size_t groupCount = snapshotChunk + 6 + 3 + 6;
    const size_t firstQuality = groupCount + 4 + 3 + 12 + 4 + 4;
    ASSERT_EQ(good[snapshotChunk], 79);
    ASSERT_EQ(U32At(good, groupCount), 2u);
    ASSERT_EQ(U32At(good, firstQuality), 0u);

    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        const char* message;
    };
    // The counts are negative when taken as signed 32-bit numbers. The lengths can wrap a 32-bit
    // position: for a chunk at 106, 106 + 6 + 0xFFFFFFF0 comes out as 96, back inside the data, so
    // a plain end-of-data comparison in 32 bits would accept it.
    const Case cases[] = {
        {"quality code", firstQuality, 7, kNotLoaded},
        {"group count", groupCount, 0x80000000u, kCouldNotRead},
        {"group count", groupCount, 0xFFFFFFFFu, kCouldNotRead},
        {"snapshot chunk length", snapshotChunk + 2, 0xFFFFFFF0u, kCouldNotRead},
        {"meta chunk length", 2, 0xFFFFFFF0u, kCouldNotRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        SetU32At(bad, c.at, c.value);
        WriteContainer(PathOf("bad.qzsn"), bad);
        messages_.clear();
        EXPECT_EQ(LoadSnapshot(*rack_, PathOf("bad.qzsn"), 0), -1);
        EXPECT_EQ(messages_, std::vector<std::string>{c.message});
    }

    // Cut anywhere: an error, never a crash, a hang or a giant allocation.
    for (size_t cut = 1; cut < good.size(); cut += std::max<size_t>(1, good.size() / 97)) {
        SCOPED_TRACE(cut);
        WriteContainer(PathOf("cut.qzsn"), Bytes(good.begin(), good.begin() + std::ptrdiff_t(cut)));
        messages_.clear();
        EXPECT_EQ(LoadSnapshot(*rack_, PathOf("cut.qzsn"), 0), -1);
        BSnapshotMetaData meta;
        meta.instrumentName = "untouched";
        EXPECT_FALSE(ReadSnapshotMetaData(*rack_, PathOf("cut.qzsn"), meta));
        EXPECT_EQ(meta.instrumentName, "untouched");
        // One message from the load and one from the meta data read. The latter fails even where
        // the cut lies behind a complete meta chunk, so it depends on the later chunks as well.
        ASSERT_EQ(messages_.size(), 2u);
        for (const std::string& message : messages_)
            EXPECT_TRUE(message == kCouldNotRead || message == kNotLoaded) << message;
    }
}

TEST_F(SnapshotFiles, AFileThatFailsBeforeTheSnapshotChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(SaveFirstSnapshot());
    Bytes bad = ChunksOf(SnapshotPath());
    // Turns the first chunk's id from 81 into 82, so the meta data are not found and the load ends
    // before reaching the snapshot chunk.
    bad[0] = 82;
    WriteContainer(PathOf("bad.qzsn"), bad);
    Apply(kSecond);
    EXPECT_EQ(LoadSnapshot(*rack_, PathOf("bad.qzsn"), 0), -1);
    EXPECT_EQ(messages_, std::vector<std::string>{kCouldNotRead});
    ExpectSettings(kSecond);
    BSnapshotMetaData meta;
    messages_.clear();
    EXPECT_FALSE(ReadSnapshotMetaData(*rack_, PathOf("bad.qzsn"), meta));
    EXPECT_EQ(messages_, std::vector<std::string>{kCouldNotRead});

    // An instrument path the file's path table does not hold.
    bad = ChunksOf(SnapshotPath());
    // Offset 9 is the 6-byte chunk header plus 3 bytes into the meta data, where the instrument's
    // path index is stored. The assertion confirms that the index is there before it is replaced.
    ASSERT_EQ(U32At(bad, 9), 0u);
    SetU32At(bad, 9, 99);
    WriteContainer(PathOf("bad.qzsn"), bad);
    messages_.clear();
    EXPECT_FALSE(ReadSnapshotMetaData(*rack_, PathOf("bad.qzsn"), meta));
    EXPECT_EQ(messages_, std::vector<std::string>{kNotLoaded});
}

TEST_F(SnapshotFiles, AFailedSaveLeavesTheEarlierFileAndNothingBesideIt)
{
    ASSERT_NO_FATAL_FAILURE(SaveFirstSnapshot());
    const Bytes earlier = FileBytes(SnapshotPath().ToFileSystemPath());
    // Sorted because a directory iterator gives no fixed order. Comparing whole listings also
    // reveals a temporary file left behind by a failed save.
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> filesBefore = listing();

    // A value the format cannot hold fails the build of the container.
    Program().GetGroup(1)->interpQuality = 9;
    // The counter belongs to a shared instance that other saves also count up, so only the
    // difference is compared.
    const uint64_t savesBefore = UsageTimeTracker::instance().getSnapshotSaveCount();
    // The return value is 0 even though nothing was written; the failure shows only in the
    // message.
    EXPECT_EQ(SaveSnapshot(*rack_, SnapshotPath(), 0), 0);
    // Counted whether it was written or not.
    EXPECT_EQ(UsageTimeTracker::instance().getSnapshotSaveCount(), savesBefore + 1);
    EXPECT_EQ(messages_, std::vector<std::string>{kCouldNotSave});
    EXPECT_EQ(FileBytes(SnapshotPath().ToFileSystemPath()), earlier);
    EXPECT_EQ(listing(), filesBefore);
    Program().GetGroup(1)->interpQuality = 0;

    // An instrument never saved to a file has nothing a snapshot could name.
    messages_.clear();
    BProgram* unsaved = rack_->GetRack()->CreateProgram(1);
    ASSERT_NE(unsaved, nullptr);
    // With a group in place the program is not empty, which leaves the missing file path as the
    // reason for the failure.
    ASSERT_EQ(unsaved->AddGroup(), 0);
    EXPECT_EQ(SaveSnapshot(*rack_, PathOf("Unsaved.qzsn"), 1), 0);
    EXPECT_EQ(messages_, std::vector<std::string>{kCouldNotSave});
    EXPECT_EQ(listing(), filesBefore);
}

// Each note counts both variables up; only the one of every instrument
// persistence kind but 1 is part of a snapshot.
constexpr const char* kCountingScript =
    "on init\n"
    "declare $kept := 1\n"
    "declare $instr := 1\n"
    "make_persistent($kept)\n"
    "make_instr_persistent($instr)\n"
    "end on\n"
    "on note\n"
    "$kept := $kept + 1\n"
    "$instr := $instr + 1\n"
    "end on\n";

TEST_F(SnapshotFiles, ScriptValuesOfASnapshotReachTheScriptsAsTheirTypeSays)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // This reference is used across both loads below, so a snapshot load must change the program
    // in place and not replace it.
    BProgram& program = Program();
    program.GetScriptSlot(0)->text = kCountingScript;
    program.GetScriptSlot(0)->applyPending = true;
    rack_->RecompileScripts(0, false);
    ASSERT_NE(program.GetScriptEngine(0), nullptr);
    ASSERT_EQ(program.GetScriptSlot(0)->compileError, "");
    // Runs the note callback directly, without rendering. The engine is looked up on every call
    // because a load may have replaced it.
    auto note = [&] {
        BEngineEvent event;
        event.data1 = 60;
        event.data2 = 100;
        program.GetScriptEngine(0)->RunCallback(BScriptParser::kNoteCallback, &event);
    };
    auto value = [&](const char* name) {
        int32_t v = 0;
        EXPECT_TRUE(program.GetScriptEngine(0)->ReadIntByName(name, 0, v)) << name;
        return v;
    };
    note();
    ASSERT_EQ(SaveSnapshot(*rack_, SnapshotPath(), 0), 0);
    std::vector<std::string> saved;
    for (const BPoolString& line : program.GetScriptSlot(0)->textList)
        saved.emplace_back(line.c_str());
    // Both variables went from 1 to 2 with the first note, yet only $kept is written. The next
    // note takes both to 3, so a restored 2 can be told from a value left alone.
    EXPECT_EQ(saved, std::vector<std::string>{"$kept 2"});

    // Type 1: the running script takes the value and keeps its others.
    note();
    // The type is read from the program in memory: the same file is loaded twice and this field
    // alone decides how the scripts take it.
    program.GetSnapshot().scriptSnapshotType = 1;
    const BScriptParser* running = program.GetScriptEngine(0);
    ASSERT_EQ(LoadSnapshot(*rack_, SnapshotPath(), 0), 0);
    // The same engine object must go on running; $instr still being 3 confirms that init did not
    // run again.
    EXPECT_EQ(program.GetScriptEngine(0), running);
    EXPECT_EQ(value("$kept"), 2);
    EXPECT_EQ(value("$instr"), 3);

    // Type 0: the script starts again and its init restores the value.
    program.GetSnapshot().scriptSnapshotType = 0;
    ASSERT_EQ(LoadSnapshot(*rack_, SnapshotPath(), 0), 0);
    ASSERT_NE(program.GetScriptEngine(0), nullptr);
    // Init sets both variables to 1, then the stored 2 replaces $kept. No pointer comparison here,
    // since a new engine could be given the old one's address.
    EXPECT_EQ(value("$kept"), 2);
    EXPECT_EQ(value("$instr"), 1);
    EXPECT_TRUE(messages_.empty());
}

// The load holds the instrument's slot while the audio thread goes on with
// the rest and with the tasks the effect recreations hand it.
TEST_F(SnapshotFiles, ASnapshotLoadsWhileTheAudioThreadRenders)
{
    ASSERT_NO_FATAL_FAILURE(SaveFirstSnapshot());
    Apply(kSecond);
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 64, 100));
    std::atomic<bool> stop{false};
    std::atomic<int32_t> buffers{0};
    std::thread audio([&] {
        while (!stop.load()) {
            host_->renderBuffer(100);
            buffers.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // Makes sure that rendering is under way before the load begins, so the two really overlap.
    while (buffers.load() < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int32_t result = LoadSnapshot(*rack_, SnapshotPath(), 0);
    const int32_t loadedAt = buffers.load();
    // Three more buffers after the load show that the audio thread still gets through.
    while (buffers.load() < loadedAt + 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    audio.join();
    // Checked only after the join: leaving the test early with the thread still joinable would
    // terminate the process, and ExpectSettings may read the program once nothing renders it any
    // more.
    EXPECT_EQ(result, 0);
    ExpectSettings(kFirst);
    EXPECT_TRUE(messages_.empty());
}

// The file is classified once and read from the bytes read then.
TEST_F(SnapshotFiles, ALoadAndAMetaDataReadOpenTheFileOnce)
{
    ASSERT_NO_FATAL_FAILURE(SaveFirstSnapshot());
    Apply(kSecond);
    const uint64_t size = std::filesystem::file_size(SnapshotPath().ToFileSystemPath());
    {
        testing_support::FileAccessScope access(SnapshotPath().ToFileSystemPath());
        ASSERT_EQ(LoadSnapshot(*rack_, SnapshotPath(), 0), 0);
        // One open and exactly the file's size in bytes: the file is read whole, once, with no
        // second pass after it has been classified.
        EXPECT_EQ(access.opens(), 1u);
        EXPECT_EQ(access.bytesRead(), size);
    }
    ExpectSettings(kFirst);
    {
        // A counter of its own in a separate scope, so the load's accesses are not added to those
        // of the meta data read.
        testing_support::FileAccessScope access(SnapshotPath().ToFileSystemPath());
        BSnapshotMetaData meta;
        ASSERT_TRUE(ReadSnapshotMetaData(*rack_, SnapshotPath(), meta));
        EXPECT_EQ(access.opens(), 1u);
        EXPECT_EQ(access.bytesRead(), size);
    }
    EXPECT_TRUE(messages_.empty());
}

} // namespace snapshot_file_tests
