/*
 * Checks what reading an effect slot does beyond filling the slot itself: it can clear a marker on
 * the program, start loading an impulse response, or turn a stored path into another one. The
 * fixture writes a slot to bytes and reads it back under a context that names a program, then the
 * tests look at that program and at the recorded loads. The remaining tests need no instrument and
 * work on real files in a temporary folder. The loader and the folder provider are shared static
 * settings, so tests that set them put them back to null at the end.
 */
#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParFX.h"
#include "formats/files/ResourceContainer.h"
#include "engine/parblocks/tests/ChunkTestStream.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/tests/PatchTestPools.h"
#include "formats/files/BAppSettings.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A rack program that effect slots are read into.
class FXProgramHooks : public WithInstrument {
protected:
    // Comes to 257. The program is created at this index and the reading context is given the same
    // one, which is how a read finds program_.
    static constexpr int32_t kProgramIndex = 2 * 128 + 1;

    // The base class has to run first, since it provides engine_. loads_ is static and outlives a
    // test, so it is emptied here.
    void SetUp() override
    {
        WithInstrument::SetUp();
        program_ = engine_->GetRack()->CreateProgram(kProgramIndex);
        ASSERT_NE(program_, nullptr);
        loads_.clear();
        BProgram::SetImpulseResponseLoader(&RecordLoad);
    }
    void TearDown() override
    {
        // Removed before the instrument goes, so no later read reports to this fixture.
        BProgram::SetImpulseResponseLoader(nullptr);
        WithInstrument::TearDown();
    }

    // Writes a slot of `type` set up by `fill` and reads it into the program.
    void ReadSlot(int32_t type, bool preset, const std::function<void(BParFX&)>& fill)
    {
        BParFX written;
        written.SetDefaults();
        written.effectType = type;
        fill(written);
        PatchStreamContext plain;
        const chunk_test::Bytes bytes =
            chunk_test::Capture([&](OV::GP::Stream& s) { SER::WriteChunk(s, written, &plain); });
        auto reading = PatchStreamContext::ForReading(engine_.get(), BPath(), 0, 0, 0x050500FF);
        // Both fields have to be set before ReadChunk, because the program is changed while the
        // slot is being read. The slot that was read is then dropped: only the effects on the
        // program and on loads_ remain.
        reading->programIndex = kProgramIndex;
        reading->presetFlag = preset;
        BParFX read;
        read.SetDefaults();
        chunk_test::ReadFrom(bytes, [&](OV::GP::Stream& s) { SER::ReadChunk(s, read, reading.get()); });
    }

    // Static, so that it can be registered as a plain function. It copies the option out of the
    // block, because the block belongs to a slot that is gone by the time a test looks at loads_.
    static bool RecordLoad(BProgram& program, const BParFXIRC& block)
    {
        loads_.push_back({&program, block.option655});
        return true;
    }

    struct Load {
        BProgram* program;
        int32_t option;
    };
    static inline std::vector<Load> loads_;
    BProgram* program_ = nullptr;
};

TEST_F(FXProgramHooks, DynamicsSwitchClearsTheProgramMarker)
{
    struct Case {
        const char* name;
        int32_t type;
        std::function<void(BParFX&, bool)> setSwitch;
    };
    const Case cases[] = {
        {"FBComp", BParFX::kFBComp, [](BParFX& f, bool on) { f.fbComp.option568 = on; }},
        {"HilbertLimiter", BParFX::kHilbertLimiter, [](BParFX& f, bool on) { f.hilbertLimiter.option627 = on; }},
        {"SSLGBusComp", BParFX::kSSLGBusComp, [](BParFX& f, bool on) { f.sslgBusComp.option572 = on; }},
        {"Torquon", BParFX::kTorquon, [](BParFX& f, bool on) { f.torquon.option632 = on; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each kind, since the previous one ended with the marker at 0. The read
        // with the switch off must leave 1, which ties the clearing to the switch and not to the
        // kind of effect.
        program_->effectMarker = 1;
        ReadSlot(c.type, true, [&](BParFX& f) { c.setSwitch(f, false); });
        EXPECT_EQ(program_->effectMarker, 1);
        ReadSlot(c.type, true, [&](BParFX& f) { c.setSwitch(f, true); });
        EXPECT_EQ(program_->effectMarker, 0);
    }
    // The other switches of the feedback compressor leave it alone.
    program_->effectMarker = 1;
    ReadSlot(BParFX::kFBComp, false, [](BParFX& f) { f.fbComp.option566 = f.fbComp.option567 = true; });
    EXPECT_EQ(program_->effectMarker, 1);
    // A whole-instrument read clears it too, as a preset does.
    ReadSlot(BParFX::kFBComp, false, [](BParFX& f) { f.fbComp.option568 = true; });
    EXPECT_EQ(program_->effectMarker, 0);
}

TEST_F(FXProgramHooks, PresetReadsLoadTheImpulseResponseIntoTheProgram)
{
    // The two reads differ in the preset flag, and 12 and 34 tell their loads apart: the first
    // must record nothing, the second exactly one load with 34.
    ReadSlot(BParFX::kIRC, false, [](BParFX& f) { f.irc.option655 = 12; });
    EXPECT_TRUE(loads_.empty());
    ReadSlot(BParFX::kIRC, true, [](BParFX& f) { f.irc.option655 = 34; });
    ASSERT_EQ(loads_.size(), 1u);
    EXPECT_EQ(loads_[0].program, program_);
    EXPECT_EQ(loads_[0].option, 34);
}

// Answers only the question for the common-files folder; the library folder is always an empty
// path.
class CommonFilesProvider : public BPathFolderProvider {
public:
    explicit CommonFilesProvider(const BPath& folder) : folder_(folder) {}
    BPath GetLibraryFolder(int32_t, int32_t) const override { return BPath(); }
    BPath GetCommonFilesFolder() const override { return folder_; }

private:
    BPath folder_;
};

TEST(BParFXImpulseResponse, PathsUnderTheCommonFilesFolderAreStoredRelativeToIt)
{
    testing_support::TempFolder temp;
    std::filesystem::create_directories(temp.path() / "common/IR");
    std::filesystem::create_directories(temp.path() / "other");
    std::ofstream(temp.path() / "common/IR/hall.wav") << "x";
    const BPath commonFolder = BPath::FromFileSystemPath(temp.path() / "common", true);
    const BPath inCommon = BPath::FromFileSystemPath(temp.path() / "common/IR/hall.wav");
    const BPath elsewhere = BPath::FromFileSystemPath(temp.path() / "other/room.wav");

    // Only a file below the folder is made relative.
    const BPath relative = BParFXIRC::RelativeToFolder(inCommon, commonFolder);
    // ASSERT, because element 2 is read below. The relative path has three elements, with the file
    // name last.
    ASSERT_EQ(relative.GetElementCount(), 3);
    EXPECT_EQ(relative.GetType(), BPath::kTypeFactory);
    EXPECT_EQ(relative.GetElementName(2), "hall.wav");
    // An empty path means "not below the folder". That covers a file elsewhere, the folder itself
    // and an empty folder path.
    EXPECT_TRUE(BParFXIRC::RelativeToFolder(elsewhere, commonFolder).IsEmpty());
    EXPECT_TRUE(BParFXIRC::RelativeToFolder(commonFolder, commonFolder).IsEmpty());
    EXPECT_TRUE(BParFXIRC::RelativeToFolder(inCommon, BPath()).IsEmpty());

    struct Case {
        BPath written;
        BPath expected;
    };
    // The path mode (file name only) applies to the other file, not to the
    // one under the common-files folder.
    const Case cases[] = {{inCommon, inCommon}, {elsewhere, elsewhere.GetFileName()}};
    CommonFilesProvider provider(commonFolder);
    // The provider lives on the stack of this test, so it has to stay registered while paths are
    // resolved and be unregistered before the test returns.
    BPath::SetFolderProvider(&provider);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written.ToString());
        BParFX written;
        written.SetDefaults();
        written.effectType = BParFX::kIRC;
        written.irc.impulseResponse = c.written;
        written.irc.pathFlag = true;
        auto writer = PatchStreamContext::ForWriting(nullptr, BPath(), 0, 0, PatchStreamContext::kPathFileNameOnly);
        // The writer gets the folder from its context and the reader from the provider. With both
        // naming the same folder, the relative path becomes the full one again.
        writer->SetCommonFilesFolder(commonFolder);
        const chunk_test::Bytes bytes = chunk_test::Capture([&](OV::GP::Stream& s) {
            SER::WriteChunk(s, written, writer.get());
            writer->WriteFileReferences(s);
        });
        // One slot with one response makes one entry in the file table.
        ASSERT_EQ(writer->GetProgramFileTable().size(), 1u);

        auto reader = PatchStreamContext::ForReading(nullptr, BPath(), 0, 0, 0x050500FF);
        BParFX read;
        read.SetDefaults();
        chunk_test::ReadFrom(bytes, [&](OV::GP::Stream& s) {
            ASSERT_TRUE(reader->ReadFileReferences(s));
            SER::ReadChunk(s, read, reader.get());
        });
        EXPECT_TRUE(read.irc.impulseResponse == c.expected) << read.irc.impulseResponse.ToString();
        EXPECT_TRUE(read.irc.pathFlag);
    }
    BPath::SetFolderProvider(nullptr);
}

} // namespace

// A response missing where it was stored: one marked as kept beside the
// instrument is looked for by its name in the container's "ir_samples"
// folder, then in the container; one found nowhere is cleared and its
// reference kept for the save, and a newly chosen response drops that.
TEST(BParFXImpulseResponse, AMissingResponseIsLookedForInTheContainerAndItsReferenceKept)
{
    testing_support::TempFolder temp;
    const std::filesystem::path root = temp.path();
    std::filesystem::create_directories(root / "Resources/ir_samples");
    std::filesystem::create_directories(root / "stored");
    // both.wav lies in "ir_samples" and in the container itself, so the result shows which is
    // searched first. top.wav lies only in the container, and nothing lies under "gone".
    for (const char* name : {"Resources/ir_samples/both.wav", "Resources/both.wav", "Resources/top.wav", "stored/here.wav"})
        std::ofstream(root / name) << "x";
    const BPath container = BPath::FromFileSystemPath(root / "Resources", true);
    const auto at = [&](const char* name) { return BPath::FromFileSystemPath(root / name); };
    struct Case {
        const char* stored;
        bool flag;
        bool withContainer;
        const char* found;  // null: cleared, the reference kept
    };
    // The last two rows ask for both.wav, which the container does hold. They must fail all the
    // same, one for want of a container and one because the response is not marked as kept beside
    // the instrument.
    const Case cases[] = {
        {"stored/here.wav", false, true, "stored/here.wav"},
        {"gone/both.wav", true, true, "Resources/ir_samples/both.wav"},
        {"gone/top.wav", true, true, "Resources/top.wav"},
        {"gone/none.wav", true, true, nullptr},
        {"gone/both.wav", true, false, nullptr},
        {"gone/both.wav", false, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << (c.flag ? ", beside the instrument" : "")
                                        << (c.withContainer ? "" : ", no container"));
        BParFXIRC irc;
        irc.SetDefaults();
        irc.SetImpulseResponse(at(c.stored), c.flag);
        EXPECT_EQ(BParFX::ResolveImpulseFile(irc, c.withContainer ? container : BPath()), c.found != nullptr);
        if (c.found != nullptr) {
            EXPECT_EQ(irc.impulseResponse, at(c.found));
            EXPECT_TRUE(irc.alternativePath.IsEmpty());
            continue;
        }
        EXPECT_TRUE(irc.impulseResponse.IsEmpty());
        // The reference kept is the full path as stored, not just the name that was searched for.
        EXPECT_EQ(irc.alternativePath, at(c.stored));
        irc.SetImpulseResponse(at("stored/here.wav"), false);
        EXPECT_TRUE(irc.alternativePath.IsEmpty());
    }

    // Packed, the response is found in the container's "ir_samples" folder only.
    resources::PackReport report;
    // The folder for the packed file has to exist before packing. FindPackedResources is then
    // given Lib and finds the container in its Samples folder.
    std::filesystem::create_directories(root / "Lib/Samples");
    ASSERT_TRUE(resources::PackResourceContainer(root / "Lib/Samples/Lib_RC.qzr", root / "Resources", report))
        << report.Text();
    const BPath packedResources = resources::FindPackedResources(root / "Lib");
    ASSERT_FALSE(packedResources.IsEmpty());
    for (const char* name : {"gone/both.wav", "gone/top.wav"}) {
        BParFXIRC irc;
        irc.SetDefaults();
        irc.SetImpulseResponse(at(name), true);
        // top.wav was found in the plain folder above but must not be found once packed, as it
        // lies outside "ir_samples".
        const bool inFolder = std::string(name) == "gone/both.wav";
        EXPECT_EQ(BParFX::ResolveImpulseFile(irc, packedResources), inFolder) << name;
        // For both.wav the resolved path must be readable out of the packed file, giving its one
        // byte "x". For top.wav the response was cleared, and reading the empty path gives an
        // empty string.
        EXPECT_EQ(resources::ReadFileToString(irc.impulseResponse), inFolder ? "x" : "") << name;
    }
}
