// The sound database's reads and rewrites of saved instruments: a plain file
// and a monolith, each read without loading and rewritten so that it still
// loads as it was saved; files that lack what is needed, and damaged ones,
// answer false and stay as they were.

#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/files/BPathFileTypes.h"
#include "formats/files/PatchFileInfo.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/tests/PatchFileTestSupport.h"
#include "formats/serialization/BOVSRepository.h"
#include "formats/serialization/SoundInfoForDatabase.h"
#include "gp/FilePath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sound_info_database_test {

namespace fs = std::filesystem;

// Each test puts its files into the fixture's folder, calls the database's read or write on the
// path, and then judges the result by the returned record, the raw bytes and the folder listing.
// Where a rewrite succeeds, the file is also loaded into `engine_`, which shows that the part the
// rewrite did not touch still fits the new sound information. SaveInstrument and
// ExpectLoadsAsSaved belong together: the frame counts 300 and 200 and the volume 0.3 are set in
// the first and expected in the second, so a change in one needs the same change in the other.
class SoundInfoForDatabaseTest : public PatchFileTest {
protected:
    // An instrument of two zones, one sample named by a relative path and one
    // by an absolute one, at a volume other than the default, with its sound
    // information; saved as `file` in `sampleMode`, or with `multi` the
    // rack holding it, with the same sound information.
    void SaveInstrument(const std::string& file, int32_t sampleMode, bool multi = false)
    {
        // The two samples differ in length and channel count, so a load that swapped or mixed them
        // up shows in the frame counts. The ramps stay within 16 bits: 40 * 299 is 11960.
        folder_.write("low.wav", Pcm16WavBytes(300, 1, 44100, [](int i, int) { return 40 * i; }));
        fs::create_directories(folder_.path() / "far");
        folder_.write("far/high.wav", Pcm16WavBytes(200, 2, 44100, [](int i, int c) { return c == 0 ? -30 * i : 25 * i; }));
        // The instrument is built apart from `engine_`, so what a later load finds there came from
        // the file and not from this setup.
        BInstrument scratch(nullptr);
        BProgram* program = AddOneZoneInstrument(scratch, 0, "low.wav");
        ASSERT_NE(program, nullptr);
        BZone* high = program->GetZone(program->AddZone(0));
        ASSERT_NE(high, nullptr);
        ASSERT_EQ(LoadZoneSample(nullptr, nullptr, *high,
                                 BPath::FromFileSystemPath(folder_.path() / "far" / "high.wav"), false, true, nullptr,
                                 nullptr, true),
                  0);
        // The keys are split between 59 and 60, so the two zones do not overlap.
        program->GetZone(0)->highKey = 59;
        high->lowKey = 60;
        program->name = "Glass";
        // `info` is a reference: the author and attributes set through it land in the program
        // itself.
        OV::SOUND::SoundInfo& info = program->GetSoundInfo();
        info.author = "Ann";
        info.attributes = {"Bass"};
        // A multi's information is looked for on the rack, not on the program, so the rack gets
        // the same values.
        if (multi)
            scratch.GetRack()->GetSoundInfo() = info;
        engine_test::MakeUnityPath(scratch, *program);
        scratch.FinishLoad(-1, false, -1, false);
        // The volume is set after MakeUnityPath and FinishLoad, so neither can replace it before
        // the save.
        program->volume = 0.3f;

        PatchSaverSettings s;
        s.engine = &scratch;
        // Index -1 stands for the whole rack and 0 for the first program; ExpectLoadsAsSaved makes
        // the same choice when loading.
        s.containerIndex = multi ? -1 : 0;
        s.programIndex = multi ? -1 : 0;
        s.target = PathOf(file);
        s.sampleMode = sampleMode;
        s.absoluteSamplePaths = false;
        // A constant time keeps this header field the same from run to run.
        s.headerTime = 0x60000000;
        std::string error;
        ASSERT_EQ(SavePatch(s, &error), PatchSaver::kSaved) << error;
    }

    // The loaded instrument is the one saved: both zones with their samples'
    // frames, and its volume.
    void ExpectLoadsAsSaved(const std::string& file, bool multi = false)
    {
        // Must be an ASSERT: after a failed load the program and zones read below may not exist.
        ASSERT_EQ(LoadPatch(engine_.get(), multi ? -1 : 0, -1, PathOf(file), true, false, false, false, false, nullptr),
                  kLoadOk)
            << file;
        BProgram* program = engine_->GetProgram(0);
        ASSERT_NE(program, nullptr);
        EXPECT_NEAR(program->volume, 0.3f, 1e-6f);
        // The count is asserted before zones 0 and 1 are dereferenced.
        ASSERT_EQ(program->GetZoneCount(), 2);
        EXPECT_EQ(program->GetZone(0)->GetSample()->info.frameCount, 300);
        EXPECT_EQ(program->GetZone(1)->GetSample()->info.frameCount, 200);
    }

    // Name, author and attributes all differ from what SaveInstrument stores, so a read after a
    // write tells new values from old ones.
    static SoundInfoRecord Attributes(const std::string& name, const std::string& author)
    {
        SoundInfoRecord record;
        record.name = name;
        record.author = author;
        record.attributes = {"Instrument", "Organ"};
        return record;
    }

    std::string Bytes(const std::string& file) { return folder_.read(file); }

    // Directory iteration has no fixed order, so the names are sorted to make two listings
    // comparable. Subfolders such as "far" appear by name, but their contents are not listed.
    std::vector<std::string> FilesInFolder() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(SoundInfoForDatabaseTest, APlainInstrumentIsReadAndRewrittenAndStillLoads)
{
    // A failed ASSERT inside a helper returns from the helper alone; this wrapper ends the test as
    // well, so it does not go on with a half-made file.
    ASSERT_NO_FATAL_FAILURE(SaveInstrument("glass.qzi", 0));
    SoundInfoRecord record;
    ASSERT_TRUE(ReadSoundInfoForDatabase(PathOf("glass.qzi"), record));
    // The saver names the sound after its file.
    EXPECT_EQ(record.name, "glass");
    EXPECT_EQ(record.author, "Ann");
    EXPECT_EQ(record.attributes.count("Bass"), 1u);

    // Listed after the save and before the rewrite, so any difference comes from the rewrite.
    const auto files = FilesInFolder();
    ASSERT_TRUE(WriteSoundInfoForDatabase(PathOf("glass.qzi"), Attributes("Frost", "Bo")));
    EXPECT_EQ(FilesInFolder(), files) << "a temporary was left beside the file";
    SoundInfoRecord back;
    ASSERT_TRUE(ReadSoundInfoForDatabase(PathOf("glass.qzi"), back));
    EXPECT_EQ(back.name, "Frost");
    EXPECT_EQ(back.author, "Bo");
    EXPECT_EQ(back.attributes.count("Organ"), 1u);
    // The new attributes replace the stored set instead of being merged into it: "Bass" must be
    // gone.
    EXPECT_EQ(back.attributes.count("Bass"), 0u);
    ExpectLoadsAsSaved("glass.qzi");
    // Relies on the load in the line before, which puts the rewritten file's program into
    // `engine_`.
    EXPECT_EQ(engine_->GetProgram(0)->GetSoundInfo().author, "Bo");
}

// A multi keeps its objects below the application's item: they stay unread
// and are written back as they were.
TEST_F(SoundInfoForDatabaseTest, AMultiIsReadAndRewrittenAndStillLoads)
{
    ASSERT_NO_FATAL_FAILURE(SaveInstrument("set.qzm", 0, true));
    SoundInfoRecord record;
    ASSERT_TRUE(ReadSoundInfoForDatabase(PathOf("set.qzm"), record));
    EXPECT_EQ(record.author, "Ann");
    ASSERT_TRUE(WriteSoundInfoForDatabase(PathOf("set.qzm"), Attributes("Frost", "Bo")));
    SoundInfoRecord back;
    ASSERT_TRUE(ReadSoundInfoForDatabase(PathOf("set.qzm"), back));
    EXPECT_EQ(back.name, "Frost");
    EXPECT_EQ(back.author, "Bo");
    ExpectLoadsAsSaved("set.qzm", true);
    // For a multi the rewritten author arrives at the rack, where SaveInstrument had put "Ann".
    EXPECT_EQ(engine_->GetRack()->GetSoundInfo().author, "Bo");
}

// The header of a saved instrument, plain or packed with its samples, and of
// a multi, read without loading: counts and the samples' total size.
TEST_F(SoundInfoForDatabaseTest, TheSavedHeaderGivesCountsAndSampleSize)
{
    // All three saves share one folder and write identical WAV files again, so the sizes measured
    // below hold for each of them.
    ASSERT_NO_FATAL_FAILURE(SaveInstrument("plain.qzi", 0));
    ASSERT_NO_FATAL_FAILURE(SaveInstrument("glass.qzi", 2));
    ASSERT_NO_FATAL_FAILURE(SaveInstrument("set.qzm", 0, true));
    ASSERT_TRUE(IsFileContainer(PathOf("glass.qzi")));
    // The expected total is the size of the whole WAV files, headers included. The sample data
    // alone would be 300 * 2 + 200 * 2 * 2 = 1400 bytes, which is less.
    const double samples = double(fs::file_size(folder_.path() / "low.wav") +
                                  fs::file_size(folder_.path() / "far" / "high.wav"));
    const struct {
        const char* file;
        const char* kind;
    } cases[] = {{"plain.qzi", "Instrument"}, {"glass.qzi", "Instrument"}, {"set.qzm", "Multi"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        BPatchFileInfo info;
        ASSERT_TRUE(ReadPatchFileInfo(info, PathOf(c.file)));
        EXPECT_EQ(info.headerVersionClass, 4u);
        EXPECT_EQ(info.kindText, c.kind);
        EXPECT_EQ(info.groupCount, 1);
        EXPECT_EQ(info.zoneCount, 2);
        EXPECT_DOUBLE_EQ(info.totalSampleSize, samples);
        EXPECT_EQ(info.fileName, c.file);
    }
}

TEST_F(SoundInfoForDatabaseTest, AMonolithGetsANewTableOfContentsAndKeepsItsSamplesBytes)
{
    ASSERT_NO_FATAL_FAILURE(SaveInstrument("glass.qzi", 2));
    ASSERT_TRUE(IsFileContainer(PathOf("glass.qzi")));
    const std::vector<std::string> samples = {"low.wav", "high.wav"};
    // The newest element of the name: where it starts, and its bytes.
    const auto element = [this](const std::string& name) {
        // The container is opened anew on each call, so a lookup after the rewrite goes by the
        // table of contents then in the file.
        OV::GP::FileContainerStorage container;
        OV::GP::FileContainerContentInfo info;
        if (!container.open(OV::GP::utf8ToWide((folder_.path() / "glass.qzi").string()), std::string(),
                            OV::GP::kModeRead, 0, OV::GP::FileContainerStorage::kUnlimited) ||
            !container.findContentByName(name, OV::GP::FileContainerParser::kAnyRevision, info))
            return std::pair<size_t, std::string>{};
        // The position is an offset into the whole file, which is what lets it be compared with
        // the old file's size further down.
        return std::pair{size_t(info.dataPosition), Bytes("glass.qzi").substr(size_t(info.dataPosition), size_t(info.size))};
    };
    const auto itemBytes = [&element](const std::string& name) { return element(name).second; };
    // Taken before the rewrite, because afterwards the same name leads to the newer element and
    // the old position could no longer be looked up.
    const auto oldPatch = element("patch.qzi");
    ASSERT_FALSE(oldPatch.second.empty());
    std::vector<std::string> before;
    for (const std::string& name : samples) {
        before.push_back(itemBytes(name));
        // A failed lookup gives an empty string. Without this check, two failed lookups would
        // compare equal later and pass for unchanged samples.
        ASSERT_FALSE(before.back().empty()) << name;
    }

    SoundInfoRecord record;
    ASSERT_TRUE(ReadSoundInfoForDatabase(PathOf("glass.qzi"), record));
    EXPECT_EQ(record.name, "glass");
    EXPECT_EQ(record.author, "Ann");

    const std::string old = Bytes("glass.qzi");
    const auto files = FilesInFolder();
    ASSERT_TRUE(WriteSoundInfoForDatabase(PathOf("glass.qzi"), Attributes("Frost", "Bo")));
    EXPECT_EQ(FilesInFolder(), files) << "a temporary was left beside the container";
    const std::string now = Bytes("glass.qzi");
    // The new patch is appended, so the file has to grow.
    ASSERT_GT(now.size(), old.size());
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_TRUE(itemBytes(samples[i]) == before[i]) << samples[i];
    // The old patch stays where it was, superseded by the appended one.
    EXPECT_TRUE(now.substr(oldPatch.first, oldPatch.second.size()) == oldPatch.second);
    // The new element starts at or after the old end: with an old file of 5000 bytes, at offset
    // 5000 or later. A failed lookup gives position 0 and fails here too.
    EXPECT_GE(element("patch.qzi").first, old.size());

    SoundInfoRecord back;
    ASSERT_TRUE(ReadSoundInfoForDatabase(PathOf("glass.qzi"), back));
    EXPECT_EQ(back.name, "Frost");
    EXPECT_EQ(back.author, "Bo");
    ExpectLoadsAsSaved("glass.qzi");
    EXPECT_EQ(engine_->GetProgram(0)->GetSoundInfo().author, "Bo");
}

TEST_F(SoundInfoForDatabaseTest, AMonolithWithoutItsPatchElementIsNeitherReadNorWritten)
{
    ASSERT_NO_FATAL_FAILURE(SaveInstrument("glass.qzi", 2));
    // The same container under another extension asks for "patch.qzm".
    fs::rename(folder_.path() / "glass.qzi", folder_.path() / "glass.qzm");
    const std::string old = Bytes("glass.qzm");
    // The record is filled beforehand, so a read that fails after storing some of its fields is
    // noticed.
    SoundInfoRecord record = Attributes("kept", "kept");
    const SoundInfoRecord untouched = record;
    EXPECT_FALSE(ReadSoundInfoForDatabase(PathOf("glass.qzm"), record));
    EXPECT_EQ(record, untouched);
    const auto files = FilesInFolder();
    EXPECT_FALSE(WriteSoundInfoForDatabase(PathOf("glass.qzm"), Attributes("Frost", "Bo")));
    // Compared inside EXPECT_TRUE, so a failure does not print the binary contents.
    EXPECT_TRUE(Bytes("glass.qzm") == old);
    EXPECT_EQ(FilesInFolder(), files);
}

TEST_F(SoundInfoForDatabaseTest, AContainerWithoutSoundInformationAnswersFalseUntouched)
{
    {
        // The inner scope ends the repository's life before the file it wrote is read back.
        BOVSRepository repository;
        // The header item is the one thing created here, so the file is a well-formed container in
        // which no sound information can be found.
        ASSERT_NE(repository.CreateItem(nullptr, BOVSoundHeader::kType, kAppItemDomain), nullptr);
        ASSERT_TRUE(repository.Write(OV::GP::FilePath((folder_.path() / "bare.qzi").string())));
    }
    const std::string old = Bytes("bare.qzi");
    SoundInfoRecord record = Attributes("kept", "kept");
    const SoundInfoRecord untouched = record;
    EXPECT_FALSE(ReadSoundInfoForDatabase(PathOf("bare.qzi"), record));
    EXPECT_EQ(record, untouched);
    EXPECT_FALSE(WriteSoundInfoForDatabase(PathOf("bare.qzi"), Attributes("Frost", "Bo")));
    EXPECT_TRUE(Bytes("bare.qzi") == old);
}

TEST_F(SoundInfoForDatabaseTest, DamagedFilesAnswerFalseAndStayAsTheyWere)
{
    ASSERT_NO_FATAL_FAILURE(SaveInstrument("glass.qzi", 0));
    const std::string whole = Bytes("glass.qzi");
    const SoundInfoRecord untouched = Attributes("kept", "kept");
    SoundInfoRecord missing = untouched;
    EXPECT_FALSE(ReadSoundInfoForDatabase(PathOf("none.qzi"), missing));
    EXPECT_EQ(missing, untouched);
    // Writing needs an existing file to rewrite; it must not create one under the missing name.
    EXPECT_FALSE(WriteSoundInfoForDatabase(PathOf("none.qzi"), Attributes("Frost", "Bo")));
    EXPECT_FALSE(fs::exists(folder_.path() / "none.qzi"));
    // The lengths run from an empty file to one that lacks just its last byte, so even the
    // smallest loss at the end has to be noticed.
    for (const size_t length : {size_t(0), size_t(7), size_t(24), size_t(100), whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(length);
        folder_.write("cut.qzi", whole.substr(0, length));
        SoundInfoRecord record = untouched;
        EXPECT_FALSE(ReadSoundInfoForDatabase(PathOf("cut.qzi"), record));
        EXPECT_EQ(record, untouched);
        EXPECT_FALSE(WriteSoundInfoForDatabase(PathOf("cut.qzi"), Attributes("Frost", "Bo")));
        // The refused write must leave the cut file as it is, neither completed nor emptied.
        EXPECT_TRUE(Bytes("cut.qzi") == whole.substr(0, length));
    }
    // The root record's size and its tag made wrong.
    for (const size_t at : {size_t(0), size_t(5), size_t(12)}) {
        SCOPED_TRACE(at);
        std::string flipped = whole;
        // XOR with a nonzero mask changes the byte whatever it was: 0x00 becomes 0x5A and 0x5A
        // becomes 0x00. The length stays the same, so this damage cannot be told by the file's
        // size.
        flipped[at] = char(flipped[at] ^ 0x5A);
        folder_.write("flip.qzi", flipped);
        SoundInfoRecord record = untouched;
        EXPECT_FALSE(ReadSoundInfoForDatabase(PathOf("flip.qzi"), record));
        EXPECT_EQ(record, untouched);
        EXPECT_FALSE(WriteSoundInfoForDatabase(PathOf("flip.qzi"), Attributes("Frost", "Bo")));
        // The comparison is with the damaged bytes, not with `whole`: a refused write does not
        // repair the file either.
        EXPECT_TRUE(Bytes("flip.qzi") == flipped);
    }
}

} // namespace sound_info_database_test
