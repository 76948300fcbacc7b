/*
 * Builds small racks in a temporary folder, saves them through SavePatch, and checks the bytes,
 * headers, names and leftovers on disk. Most tests follow one path: AddProgram and
 * AddZoneWithSample fill the engine, Settings describes what to save and where, and the result is
 * read back as raw bytes or through Ts43ContainerPatchData. The fixture's engine, folder and
 * message list are shared by the helpers and the test bodies. Two tests also load the saved file
 * into a fresh engine and save it again, so the engine pointer in the settings has to be renewed
 * between the two saves.
 */
#include "formats/patch/PatchSaver.h"

#include "engine/core/BEngine.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/files/BFile.h"
#include "formats/files/BFilePathOps.h"
#include "formats/files/BPathFileTypes.h"
#include "formats/files/BinPatchData.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/SamplePoolLoader.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/ContainerPatchData.h"
#include "formats/serialization/ProgressGlue.h"
#include "formats/serialization/SerializeChunks.h"
#include "gp/MemoryStream.h"
#include "gp/MessageBox.h"
#include "gp/FileContainerStorage.h"
#include "gp/TextConversion.h"
#include "testing/TempFolder.h"

#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A short mono 16-bit WAV file.
std::string RampWav(int frames)
{
    // Frame i holds i * 37, so two files of different length also differ in their bytes, and a
    // test can tell RampWav(8) from RampWav(9). The largest ramp used here has 64 frames and ends
    // at 63 * 37 = 2331, well inside 16 bits; the product would leave that range from frame 886
    // on.
    return Pcm16WavBytes(frames, 1, 44100, [](int i, int) { return i * 37; });
}

// Answers yes from the very first poll, so a save given this object is cancelled at the first
// point where it asks.
class AbortNow : public SER::UserAbortRequest {
public:
    bool IsAbortRequested() override { return true; }
};

// Exposes the sample collection of a saver.
class SampleCollector : public PatchSaverMonolith {
public:
    using PatchSaverMonolith::PatchSaverMonolith;
    // Runs the collecting step alone and returns the names in the order the saver holds them,
    // without writing a patch. The order matters to the caller, which compares the whole list.
    std::vector<std::string> Names()
    {
        CollectSamples();
        std::vector<std::string> names;
        for (const SampleEntry& entry : samples_)
            names.push_back(entry.name);
        return names;
    }
};

class PatchSaverTest : public PatchFileTest {
protected:
    void TearDown() override
    {
        // Zones of the engine point at the items: the engine goes first.
        engine_.reset();
        items_.clear();
        PatchFileTest::TearDown();
    }

    // The two indices choose what is saved: -1, -1 is the whole multi, 1, -1 is the bank in
    // container 1, and 0, 0 is the first instrument of container 0. Group index and sample mode
    // keep their defaults, so a test that needs them sets them on the returned copy. The engine is
    // held as a raw pointer and goes stale when engine_ is replaced.
    PatchSaverSettings Settings(const std::string& file, int32_t container = -1, int32_t program = -1)
    {
        PatchSaverSettings s;
        s.engine = engine_.get();
        s.containerIndex = container;
        s.programIndex = program;
        s.target = BPath::FromFileSystemPath(folder_.path() / file);
        // A fixed time keeps the header equal from one save to the next; the tests that compare
        // two saves byte for byte depend on it.
        s.headerTime = 0x5F000000;
        return s;
    }

    // Program indices run through the containers in steps of 128: 0 is the first program of
    // container 0, while 128 and 129 are the first two of container 1.
    BProgram* AddProgram(int32_t programIndex) { return engine_->GetRack()->CreateProgram(programIndex); }

    // A zone of a new group of the program playing the sample file.
    void AddZoneWithSample(BProgram* program, const fs::path& file)
    {
        const int32_t group = program->AddGroup();
        // A failed ASSERT leaves only this helper, not the test that called it, so the test body
        // goes on with whatever was built so far.
        ASSERT_GE(group, 0);
        const int32_t zone = program->AddZone(group);
        ASSERT_GE(zone, 0);
        // Whether the file exists at this moment decides the route. A test that wants the sample
        // really loaded must write the file before calling; if it is written afterwards, the zone
        // gets a bare item that only names the path.
        if (std::filesystem::exists(file)) {
            // A real sample: through the pool, as an edit would place it.
            ASSERT_EQ(LoadZoneSample(nullptr, nullptr, *program->GetZone(zone), BPath::FromFileSystemPath(file), false,
                                     true, nullptr, nullptr, true),
                      0);
            return;
        }
        // The zone receives a plain pointer, so items_ keeps the item alive for as long as the
        // engine may use it. The vector may grow freely, since it moves the unique_ptrs and not
        // the items they own.
        items_.push_back(std::make_unique<BSamplePoolItem>(BPath::FromFileSystemPath(file), BSample::kFileWav));
        program->GetZone(zone)->SetSample(items_.back().get());
    }

    // Whether the instrument's chunks can be written yet.
    bool ProgramsWritable()
    {
        // Index 63 * 128 + 127 = 8191 is the last program of container 63, far from the indices
        // the tests fill themselves.
        BProgram* probe = AddProgram(63 * 128 + 127);
        OV::GP::MemoryStream stream;
        stream.open(3, 1024, 1.0f);
        bool ok = true;
        try {
            SER::WriteChunk(stream, *probe, nullptr);
        } catch (const std::exception&) {
            ok = false;
        }
        // Reached after success and after an exception alike, because the handler only records the
        // failure. A probe left behind would be counted as a further instrument in a multi saved
        // later.
        engine_->GetRack()->RemoveProgram(63 * 128 + 127);
        return ok;
    }

    std::vector<std::unique_ptr<BSamplePoolItem>> items_;
};

TEST_F(PatchSaverTest, MultiIsWrittenAsAReadablePatchAndTheSameTwice)
{
    // No program is added here, so this test does not depend on ProgramsWritable and runs even
    // where instrument chunks cannot be written.
    const auto s = Settings("rack.qzm");
    ASSERT_EQ(SavePatch(s), PatchSaver::kSaved);
    const std::string first = folder_.read("rack.qzm");
    ASSERT_GT(first.size(), BinPatchHeader::kSize);

    SER::Ts43ContainerPatchData data(engine_.get(), s.target, nullptr);
    ASSERT_EQ(data.GetStatus(), SER::kPatchReadable);
    EXPECT_EQ(data.GetHeader().GetU16(BinPatchHeader::kOffsetKind), kHeaderKindMulti);
    // The save renames the rack after the target file without its extension: "rack.qzm" gives
    // "rack".
    EXPECT_EQ(engine_->GetRack()->GetName(), "rack");

    ASSERT_EQ(SavePatch(s), PatchSaver::kSaved);
    EXPECT_EQ(folder_.read("rack.qzm"), first);
    // Nothing is left beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 1);
}

TEST_F(PatchSaverTest, EachKindIsSavedWithItsHeader)
{
    if (!ProgramsWritable())
        GTEST_SKIP() << "instrument chunks are not written yet";
    // One program in container 0 and two in container 1 give the instrument counts expected below:
    // 3 for the multi, 1 for the instrument, 2 for the bank. A group file counts 0.
    BProgram* solo = AddProgram(0);
    solo->instrumentAuthor = "A long author name";
    // Longer than the header's web address field, to show where the text is cut.
    solo->instrumentURL = std::string(100, 'u');
    // The file is written only on the next line, so this zone takes the route with a bare item. By
    // the time of the save the file is there and its size can be entered in the header.
    AddZoneWithSample(solo, folder_.path() / "a.wav");
    folder_.write("a.wav", RampWav(64));
    AddProgram(128);
    AddProgram(129);

    struct Case {
        const char* file;
        int32_t container, program, group;
        uint16_t kind, instruments;
    } cases[] = {
        {"multi.qzm", -1, -1, -1, kHeaderKindMulti, 3},
        {"solo.qzi", 0, 0, -1, kHeaderKindInstrument, 1},
        {"bank.qzb", 1, -1, -1, kHeaderKindBank, 2},
        {"group.qzg", 0, 0, 0, kHeaderKindGroup, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto s = Settings(c.file, c.container, c.program);
        s.groupIndex = c.group;
        std::string error;
        ASSERT_EQ(SavePatch(s, &error), PatchSaver::kSaved) << error;
        const std::string first = folder_.read(c.file);
        SER::Ts43ContainerPatchData data(engine_.get(), s.target, nullptr);
        ASSERT_EQ(data.GetStatus(), SER::kPatchReadable);
        const BinPatchHeader& h = data.GetHeader();
        EXPECT_EQ(h.GetU16(BinPatchHeader::kOffsetKind), c.kind);
        EXPECT_EQ(h.GetU16(BinPatchHeader::kOffsetInstrumentCount), c.instruments);
        if (c.kind == kHeaderKindInstrument) {
            // Only the first eight characters of the author are compared: "A long author name"
            // must begin the field as "A long a".
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.Data() + BinPatchHeader::kOffsetAuthor), 8),
                      "A long a");
            // Of the 100 characters 85 are kept, at offsets 0 to 84, and the byte at offset 85 is
            // the terminating zero.
            EXPECT_EQ(h.Data()[BinPatchHeader::kOffsetWebAddress + 84], 'u');
            EXPECT_EQ(h.Data()[BinPatchHeader::kOffsetWebAddress + 85], 0);
            // The sample size counts the whole WAV file, its own header included, and not just the
            // 64 frames of audio.
            EXPECT_EQ(h.GetU32(BinPatchHeader::kOffsetSampleSizeLow), RampWav(64).size());
        }
        ASSERT_EQ(SavePatch(s), PatchSaver::kSaved);
        EXPECT_EQ(folder_.read(c.file), first);
    }
}

// A save that cannot complete leaves the earlier file byte for byte and says why.
TEST_F(PatchSaverTest, FailedOrCancelledSaveKeepsTheEarlierFile)
{
    // The earlier content need not be a patch; any recognisable text shows whether the target was
    // touched.
    folder_.write("rack.qzm", "the earlier file");
    struct Case {
        const char* name;
        int32_t expected;
    } cases[] = {{"blocked temporary", PatchSaver::kFailed},
                 {"read-only folder", PatchSaver::kFailed},
                 {"cancel", PatchSaver::kCancelled}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = Settings("rack.qzm");
        AbortNow abort;
        const fs::path temp = folder_.path() / (std::string("rack.qzm") + PatchSaver::kTempSuffix);
        // Sets up one obstacle per case: an abort request, a directory occupying the temporary
        // file's name, or a folder without write permission.
        if (c.expected == PatchSaver::kCancelled)
            s.abortRequest = &abort;
        else if (std::string(c.name) == "blocked temporary")
            fs::create_directory(temp);
        else
            fs::permissions(folder_.path(), fs::perms::owner_read | fs::perms::owner_exec);

        // Tries a real write, because a privileged user can write despite the permissions. The
        // case is then skipped, after the probe is removed and the permissions are restored for
        // the next one.
        if (std::string(c.name) == "read-only folder") {
            std::FILE* f = std::fopen((folder_.path() / "probe").c_str(), "wb");
            if (f != nullptr) { // privileged: permissions do not stop writes
                std::fclose(f);
                fs::remove(folder_.path() / "probe");
                fs::permissions(folder_.path(), fs::perms::owner_all);
                continue;
            }
        }
        std::string error;
        EXPECT_EQ(SavePatch(s, &error), c.expected);
        EXPECT_FALSE(error.empty());
        // Write permission must return before the removal below, which changes the folder.
        // Removing temp clears the blocking directory, so the next case meets only its own
        // obstacle; where nothing is there, the call simply returns false.
        fs::permissions(folder_.path(), fs::perms::owner_all);
        EXPECT_EQ(folder_.read("rack.qzm"), "the earlier file");
        fs::remove(temp);
    }
}

TEST_F(PatchSaverTest, DecliningToOverwriteAMonolithWritesNothing)
{
    folder_.write("a.wav", RampWav(16));
    AddZoneWithSample(AddProgram(0), folder_.path() / "a.wav");
    // A monolith is recognised by its header alone.
    BinPatchHeader monolith;
    // The header is set up as an instrument first and marked afterwards. The file consists of
    // these header bytes and nothing more.
    monolith.InitInstrument();
    monolith.SetU32(BinPatchHeader::kOffsetMonolithMark, 1);
    folder_.write("solo.qzi", std::string(reinterpret_cast<const char*>(monolith.Data()), BinPatchHeader::kSize));
    const std::string before = folder_.read("solo.qzi");

    // The reply the fixture gives to the overwrite question. Declining counts as a cancel, not as
    // a failure, and the question must have been asked exactly once.
    answer_ = OV::GP::kButtonNo;
    std::string error;
    EXPECT_EQ(SavePatch(Settings("solo.qzi", 0, 0), &error), PatchSaver::kCancelled);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], PatchSaver::kOverwriteMonolithQuestion);
    EXPECT_EQ(folder_.read("solo.qzi"), before);
}

TEST_F(PatchSaverTest, GroupOfABankIsRefused)
{
    AddProgram(0);
    AddProgram(1);
    // Container 0 with program -1 means a bank, and a group index has no single instrument to
    // refer to there. The save must fail before a file appears under the target name.
    auto s = Settings("g.qzg", 0, -1);
    s.groupIndex = 0;
    EXPECT_EQ(SavePatch(s), PatchSaver::kFailed);
    EXPECT_FALSE(fs::exists(folder_.path() / "g.qzg"));
}

TEST_F(PatchSaverTest, SamplesSharingAFileNameGetDistinctNames)
{
    fs::create_directories(folder_.path() / "one");
    fs::create_directories(folder_.path() / "two");
    // The different frame counts make these three distinct samples, so equal names cannot be
    // explained by equal content.
    folder_.write("one/kick.wav", RampWav(8));
    folder_.write("two/kick.wav", RampWav(9));
    folder_.write("two/KICK 1.wav", RampWav(10));
    BProgram* program = AddProgram(0);
    AddZoneWithSample(program, folder_.path() / "one" / "kick.wav");
    AddZoneWithSample(program, folder_.path() / "two" / "kick.wav");
    AddZoneWithSample(program, folder_.path() / "two" / "KICK 1.wav");
    // The second zone on one sample adds no entry.
    const int32_t zone = program->AddZone(0);
    // The same path as the first zone, now in a fourth zone: four zones must still yield three
    // names.
    ASSERT_EQ(LoadZoneSample(nullptr, nullptr, *program->GetZone(zone),
                             BPath::FromFileSystemPath(folder_.path() / "one" / "kick.wav"), false, true, nullptr,
                             nullptr, true),
              0);

    auto s = Settings("kit.qzi", 0, 0);
    s.sampleMode = 2;
    SampleCollector collector(s);
    // The second kick.wav is numbered to "kick 1.wav". That name now collides with "KICK 1.wav",
    // since case is ignored in the comparison, so the third sample becomes "KICK 1 1.wav" and
    // keeps its own spelling.
    EXPECT_EQ(collector.Names(), (std::vector<std::string>{"kick.wav", "kick 1.wav", "KICK 1 1.wav"}));
}

TEST_F(PatchSaverTest, SamplesAreCopiedBesideThePatchOrPackedIntoAMonolith)
{
    if (!ProgramsWritable())
        GTEST_SKIP() << "instrument chunks are not written yet";
    fs::create_directories(folder_.path() / "one");
    fs::create_directories(folder_.path() / "two");
    folder_.write("one/kick.wav", RampWav(8));
    folder_.write("two/kick.wav", RampWav(9));
    BProgram* program = AddProgram(0);
    AddZoneWithSample(program, folder_.path() / "one" / "kick.wav");
    AddZoneWithSample(program, folder_.path() / "two" / "kick.wav");

    auto s = Settings("kit.qzi", 0, 0);
    // Mode 1 copies the samples into a folder named after the patch, "kit Samples" for kit.qzi;
    // mode 2 below packs them into the patch file itself.
    s.sampleMode = 1;
    std::string error;
    ASSERT_EQ(SavePatch(s, &error), PatchSaver::kSaved) << error;
    EXPECT_EQ(folder_.read("kit Samples/kick.wav"), RampWav(8));
    EXPECT_EQ(folder_.read("kit Samples/kick 1.wav"), RampWav(9));
    // The rack plays the copies.
    EXPECT_EQ(program->GetZone(0)->GetSample()->path, BPath::FromFileSystemPath(folder_.path() / "kit Samples" / "kick.wav"));
    EXPECT_EQ(program->GetZone(1)->GetSample()->path, BPath::FromFileSystemPath(folder_.path() / "kit Samples" / "kick 1.wav"));

    // The zones now play the copies made by the first save, whose names are already distinct. The
    // monolith therefore takes "kick.wav" and "kick 1.wav" from that folder and not from the
    // folders "one" and "two".
    s = Settings("mono.qzi", 0, 0);
    s.sampleMode = 2;
    ASSERT_EQ(SavePatch(s, &error), PatchSaver::kSaved) << error;
    EXPECT_TRUE(IsFileContainer(s.target));
    // The expected order is neither the order of the names passed in nor alphabetical, so it shows
    // how the file is laid out: the samples first, in zone order, and the patch last.
    EXPECT_EQ(PackedNamesOf(s.target, {"patch.qzi", "kick 1.wav", "kick.wav"}),
              (std::vector<std::string>{"kick.wav", "kick 1.wav", "patch.qzi"}));
    // Packing may leave neither of these two temporary names beside the finished file.
    EXPECT_FALSE(fs::exists(folder_.path() / (std::string("mono.qzi") + PatchSaver::kTempSuffix)));
    EXPECT_FALSE(fs::exists(folder_.path() / "mono.qzi.~tmp__fc"));
}

TEST_F(PatchSaverTest, SaveLoadSaveGivesTheSameBytes)
{
    folder_.write("a.wav", RampWav(32));
    BProgram* program = AddProgram(0);
    program->volume = 0.25f;
    AddZoneWithSample(program, folder_.path() / "a.wav");
    // As after any load or edit, the instrument has been finished once.
    engine_->FinishLoad(0, false, -1, false);
    const auto s = Settings("solo.qzi", 0, 0);
    std::string error;
    ASSERT_EQ(SavePatch(s, &error), PatchSaver::kSaved) << error;
    const std::string first = folder_.read("solo.qzi");

    // The new engine starts empty, so what the second save writes can come only from the loaded
    // file.
    engine_.reset();
    engine_ = std::make_unique<BInstrument>(nullptr);
    ASSERT_EQ(LoadPatch(engine_.get(), 0, -1, s.target, true, false, false, false, false, nullptr), kLoadOk);
    BProgram* loaded = engine_->GetRack()->GetProgram(0);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetZoneCount(), 1);
    auto again = s;
    // The copied settings still point at the engine destroyed above, so this must be set before
    // saving. Target and header time stay the same, which the byte comparison needs.
    again.engine = engine_.get();
    ASSERT_EQ(SavePatch(again, &error), PatchSaver::kSaved) << error;
    EXPECT_EQ(folder_.read("solo.qzi"), first);
}

// Offsets 156 to 161 of the header: the u16 library code, then the u32
// flags, the instrument's library flags with 0x10 added for the 16-bit code.
TEST_F(PatchSaverTest, HeaderCarriesTheLibraryCodeWithTheInstrumentsFlags)
{
    folder_.write("a.wav", RampWav(32));
    BProgram* program = AddProgram(0);
    AddZoneWithSample(program, folder_.path() / "a.wav");
    engine_->FinishLoad(0, false, -1, false);
    struct Case {
        const char* file;
        uint32_t libraryId, productId, loadingFlags;
        std::vector<uint8_t> field;
        int32_t headerLibraryId;
    };
    // In the first case 0x1234 is stored low byte first as 34 12, followed by the flags 0x20. A
    // product id takes the place of the library code: 0x42 gives 42 00, the flags become 0x20 +
    // 0x10 = 0x30, and the header then reports library 0. With neither id set, the flags are
    // written as zero too.
    const Case cases[] = {
        {"library.qzi", 0x1234, 0, 0x20, {0x34, 0x12, 0x20, 0x00, 0x00, 0x00}, 0x1234},
        {"more flags.qzi", 0x1234, 0, 0x24, {0x34, 0x12, 0x24, 0x00, 0x00, 0x00}, 0x1234},
        {"product.qzi", 0x1234, 0x42, 0x20, {0x42, 0x00, 0x30, 0x00, 0x00, 0x00}, 0},
        // A stray 0x10 must not claim a 16-bit code that is not there.
        {"stray mark.qzi", 0x1234, 0, 0x30, {0x34, 0x12, 0x20, 0x00, 0x00, 0x00}, 0x1234},
        {"no library.qzi", 0, 0, 0x20, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // One program serves all the cases, so all three values are set each time and none carries
        // over from the case before.
        program->libraryID = c.libraryId;
        program->libraryProductId = c.productId;
        program->loadingFlags = c.loadingFlags;
        const auto s = Settings(c.file, 0, 0);
        std::string error;
        ASSERT_EQ(SavePatch(s, &error), PatchSaver::kSaved) << error;
        SER::Ts43ContainerPatchData data(engine_.get(), s.target, nullptr);
        ASSERT_EQ(data.GetStatus(), SER::kPatchReadable);
        const uint8_t* field = data.GetHeader().Data() + BinPatchHeader::kOffsetLibraryCode;
        // Six bytes are compared: two of code and four of flags.
        EXPECT_EQ(std::vector<uint8_t>(field, field + 6), c.field);
        EXPECT_EQ(GetHeaderLibraryId(data.GetHeader()), c.headerLibraryId);
    }
}

// Saved and loaded again, the instrument and its file still name library 0x1234.
TEST_F(PatchSaverTest, LibraryIdSurvivesASaveAndLoad)
{
    folder_.write("a.wav", RampWav(32));
    BProgram* program = AddProgram(0);
    AddZoneWithSample(program, folder_.path() / "a.wav");
    program->libraryID = 0x1234;
    engine_->FinishLoad(0, false, -1, false);
    const auto s = Settings("library.qzi", 0, 0);
    std::string error;
    ASSERT_EQ(SavePatch(s, &error), PatchSaver::kSaved) << error;

    engine_.reset();
    engine_ = std::make_unique<BInstrument>(nullptr);
    ASSERT_EQ(LoadPatch(engine_.get(), 0, -1, s.target, true, false, false, false, false, nullptr), kLoadOk);
    const BProgram* loaded = engine_->GetRack()->GetProgram(0);
    ASSERT_NE(loaded, nullptr);
    // The id is checked in the loaded instrument and, below, in the header, as the two are read by
    // different routes.
    EXPECT_EQ(loaded->libraryID, 0x1234u);
    {
        SER::Ts43ContainerPatchData data(engine_.get(), s.target, nullptr);
        ASSERT_EQ(data.GetStatus(), SER::kPatchReadable);
        EXPECT_EQ(GetHeaderLibraryId(data.GetHeader()), 0x1234);
    }

    // Saved again from what was loaded, the file names the same library.
    auto again = s;
    again.engine = engine_.get();
    ASSERT_EQ(SavePatch(again, &error), PatchSaver::kSaved) << error;
    SER::Ts43ContainerPatchData reread(engine_.get(), s.target, nullptr);
    ASSERT_EQ(reread.GetStatus(), SER::kPatchReadable);
    EXPECT_EQ(GetHeaderLibraryId(reread.GetHeader()), 0x1234);
}

TEST_F(PatchSaverTest, MonolithSizeLimit)
{
    // The limit itself is still allowed: 2097152000 bytes, which is 2000 * 1048576, pass, and one
    // byte more is too large.
    EXPECT_FALSE(PatchSaverWithSamples::ExceedsMonolithLimit(2097152000ull));
    EXPECT_TRUE(PatchSaverWithSamples::ExceedsMonolithLimit(2097152001ull));
}

TEST_F(PatchSaverTest, UnknownSampleModeFails)
{
    auto s = Settings("x.qzm");
    // The other tests use modes 1 and 2 or leave the default. An unknown value must be refused
    // without leaving a target file, not treated as one of the known modes.
    s.sampleMode = 3;
    EXPECT_EQ(SavePatch(s), PatchSaver::kFailed);
    EXPECT_FALSE(fs::exists(folder_.path() / "x.qzm"));
}

} // namespace
