// A sample path saved is a sample found on load: paths given relative to the
// working folder, samples beside or below the instrument, and samples that
// moved away.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/HostedRack.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BPathFileTypes.h"
#include "formats/files/BinPatchData.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/LoadSource.h"
#include "tslibs/ovsound/SoundInfo.h"

#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs a test step with another working folder, the previous one put back after.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() { std::filesystem::current_path(previous_); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path previous_;
};

class SamplePathTest : public PatchFileTest {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        BAppSettings::Get().loadSamplesInBackground = false;
    }
    void TearDown() override
    {
        host_.reset();
        BAppSettings::Get().loadSamplesInBackground = savedBackground_;
        PatchFileTest::TearDown();
    }

    void WriteTone(const std::filesystem::path& relative)
    {
        std::filesystem::create_directories((folder_.path() / relative).parent_path());
        folder_.write(relative.string(), Pcm16WavBytes(44100, 1, 44100, [](int i, int) {
                          return 9000.0 * std::sin(i * 0.05);
                      }));
    }

    // An instrument of one zone whose sample is set from `sample` as given
    // (relative to the working folder while it is set), saved as `file`
    // (relative to the test's folder) with the save's other settings.
    void SaveInstrumentWithSample(const std::filesystem::path& sample, const std::string& file,
                                  const PatchSaverSettings& how = {})
    {
        BInstrument scratch(nullptr);
        BProgram* program = scratch.GetRack()->CreateProgram(0);
        ASSERT_NE(program, nullptr);
        program->name = "tone";
        ASSERT_EQ(program->AddGroup(), 0);
        BZone* zone = program->GetZone(program->AddZone(0));
        ASSERT_NE(zone, nullptr);
        zone->lowKey = 0;
        zone->highKey = 127;
        zone->lowVelocity = 1;
        zone->highVelocity = 127;
        zone->rootKey = 60;
        ASSERT_EQ(LoadZoneSample(&scratch, program, *zone, BPath::FromFileSystemPath(sample), false, false, nullptr,
                                 nullptr, false),
                  BEngine::kZoneSampleLoaded);
        engine_test::MakeUnityPath(scratch, *program);
        scratch.FinishLoad(-1, false, -1, false);
        SaveProgram(scratch, file, how);
    }

    void SaveProgram(BEngine& engine, const std::string& file, PatchSaverSettings how = {})
    {
        how.engine = &engine;
        how.containerIndex = 0;
        how.programIndex = 0;
        how.target = PathOf(file);
        how.headerTime = 0x60000000;
        std::string error;
        ASSERT_EQ(SavePatch(how, &error), PatchSaver::kSaved) << file << ": " << error;
    }

    // The sample paths of the file as they are stored, not yet resolved.
    static std::vector<std::string> StoredSamplePaths(const std::filesystem::path& file)
    {
        OV::SOUND::SoundInfo info;
        const std::unique_ptr<SER::BinPatchData> reader =
            CreateSourceReader(nullptr, ClassifyFileSource(BPath::FromFileSystemPath(file)), info);
        std::vector<std::string> stored;
        if (reader == nullptr || !reader->IsOpen() || reader->GetStream() == nullptr) {
            ADD_FAILURE() << "cannot read " << file;
            return stored;
        }
        const auto context = PatchStreamContext::ForReading(nullptr, BPath(), 0, 0, 0);
        EXPECT_TRUE(context->ReadFileReferences(*reader->GetStream()));
        for (const PatchStreamContext::SampleFileEntry& entry : context->GetSampleTable())
            stored.push_back(entry.path.ToString());
        return stored;
    }

    // A host over a fresh rack; the instrument is loaded quietly into slot 0.
    int32_t LoadIntoHost(const std::filesystem::path& file)
    {
        rack_ = engine_test::HostRack(host_, 44100.0f);
        if (rack_ == nullptr) {
            ADD_FAILURE() << "the rack could not be prepared";
            return -1;
        }
        const int32_t result = LoadPatch(rack_, 0, -1, BPath::FromFileSystemPath(file), true, false, false, false,
                                         false, nullptr);
        rack_->GetRack()->slotNumbers[0] = 0;
        EXPECT_TRUE(host_->open());
        return result;
    }

    // RMS of the left output over a quarter second of middle C.
    double NoteLevel()
    {
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        double sum = 0.0;
        constexpr uint32_t kBlock = 441;
        constexpr uint32_t kFrames = 25 * kBlock;
        for (uint32_t done = 0; done < kFrames; done += kBlock) {
            EXPECT_TRUE(host_->renderBuffer(kBlock));
            const float* left = rack_->getOutputBuses().at(0)->getChannel(0);
            for (uint32_t i = 0; i < kBlock; ++i)
                sum += double(left[i]) * left[i];
        }
        return std::sqrt(sum / kFrames);
    }

    std::unique_ptr<OV::AB::InterfaceBase> host_;
    BInstrument* rack_ = nullptr;
    const bool savedBackground_ = BAppSettings::Get().loadSamplesInBackground;
};

TEST_F(SamplePathTest, ASampleSetWithARelativePathIsFoundFromAnotherWorkingFolder)
{
    WriteTone("work/takes/tone.wav");
    std::filesystem::create_directories(folder_.path() / "instruments");
    {
        WorkingFolder inWork(folder_.path() / "work");
        SaveInstrumentWithSample("takes/tone.wav", "instruments/tone.qzi");
    }
    // Stored relative to the instrument, so the pair may move together.
    EXPECT_EQ(StoredSamplePaths(folder_.path() / "instruments" / "tone.qzi"),
              std::vector<std::string>{"../work/takes/tone.wav"});

    WorkingFolder elsewhere(folder_.path() / "instruments");
    ASSERT_EQ(LoadIntoHost(folder_.path() / "instruments" / "tone.qzi"), kLoadOk);
    EXPECT_TRUE(GetSamplesNotFound().empty());
    const BProgram* program = rack_->GetProgram(0);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->GetZoneCount(), 1);
    ASSERT_NE(program->GetZone(0)->GetSample(), nullptr);
    EXPECT_EQ(program->GetZone(0)->GetSample()->path.ToFileSystemPath(),
              folder_.path() / "work" / "takes" / "tone.wav");
    EXPECT_GT(NoteLevel(), 0.01);
}

TEST_F(SamplePathTest, ASampleMovedAwayIsReportedAndItsZoneKeptUntilItIsBack)
{
    WriteTone("tone.wav");
    const std::filesystem::path sample = folder_.path() / "tone.wav";
    SaveInstrumentWithSample(sample, "tone.qzi");
    std::filesystem::rename(sample, folder_.path() / "away.wav");

    ASSERT_EQ(LoadIntoHost(folder_.path() / "tone.qzi"), kLoadOk);
    ASSERT_EQ(GetSamplesNotFound().size(), 1u);
    EXPECT_EQ(GetSamplesNotFound()[0].ToFileSystemPath(), sample);
    BProgram* program = rack_->GetProgram(0);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->GetZoneCount(), 1);
    const BZone* zone = program->GetZone(0);
    ASSERT_NE(zone->GetSample(), nullptr);
    EXPECT_EQ(zone->GetSample()->path.ToFileSystemPath(), sample);
    EXPECT_EQ(zone->GetSample()->info.frameCount, 44100);
    EXPECT_EQ(zone->purged, 1);
    EXPECT_EQ(zone->GetSample()->audioMemory.GetSize(), 0u);
    EXPECT_EQ(NoteLevel(), 0.0);

    // Saved while missing, the zone still names the file: once the file is
    // back it plays.
    SaveProgram(*rack_, "again.qzi");
    std::filesystem::rename(folder_.path() / "away.wav", sample);
    ASSERT_EQ(LoadIntoHost(folder_.path() / "again.qzi"), kLoadOk);
    EXPECT_TRUE(GetSamplesNotFound().empty());
    ASSERT_EQ(rack_->GetProgram(0)->GetZoneCount(), 1);
    EXPECT_EQ(rack_->GetProgram(0)->GetZone(0)->purged, 0);
    EXPECT_GT(NoteLevel(), 0.01);
}

// Where the sample lies beside the instrument and how the instrument is saved
// decide the stored form; each form finds the sample after the move it allows.
TEST_F(SamplePathTest, EveryStoredFormFindsItsSampleAfterTheMoveItAllows)
{
    struct Case {
        const char* name;
        const char* sample;     // where it is written, relative to the instrument's folder
        int32_t sampleMode;     // 0 patch only, 1 with samples, 2 monolith
        bool absolute;          // patch only, sample paths kept as they are
        bool instrumentAlone;   // only the instrument file moves, else its whole folder tree
        const char* stored;     // the stored form; null: the sample's absolute path
        const char* foundAt;    // where the sample is found, relative to the moved tree; null: where it was
    };
    const Case cases[] = {
        {"beside", "tone.wav", 0, false, false, "tone.wav", "inst/tone.wav"},
        {"below", "takes/tone.wav", 0, false, false, "takes/tone.wav", "inst/takes/tone.wav"},
        {"above", "../shared/tone.wav", 0, false, false, "../shared/tone.wav", "shared/tone.wav"},
        {"absolute", "takes/tone.wav", 0, true, true, nullptr, nullptr},
        {"with samples", "takes/tone.wav", 1, false, false, "tone Samples/tone.wav", "inst/tone Samples/tone.wav"},
        {"monolith", "takes/tone.wav", 2, false, true, "tone.wav", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path tree = folder_.path() / c.name;
        const std::filesystem::path instrument = tree / "inst";
        std::filesystem::create_directories(instrument);
        WriteTone(std::filesystem::path(c.name) / "inst" / c.sample);
        PatchSaverSettings how;
        how.sampleMode = c.sampleMode;
        how.absoluteSamplePaths = c.absolute;
        {
            // Set relative to the working folder, as typed in a terminal there.
            WorkingFolder inInstrument(instrument);
            SaveInstrumentWithSample(c.sample, std::string(c.name) + "/inst/tone.qzi", how);
        }
        const std::filesystem::path sample = std::filesystem::weakly_canonical(instrument / c.sample);
        if (c.sampleMode != 2) {
            EXPECT_EQ(StoredSamplePaths(instrument / "tone.qzi"),
                      std::vector<std::string>{c.stored != nullptr ? std::string(c.stored) : sample.string()});
        }

        const std::filesystem::path moved = folder_.path() / (std::string(c.name) + " moved");
        std::filesystem::path file;
        if (c.instrumentAlone) {
            std::filesystem::create_directories(moved);
            std::filesystem::rename(instrument / "tone.qzi", moved / "tone.qzi");
            file = moved / "tone.qzi";
        } else {
            std::filesystem::rename(tree, moved);
            file = moved / "inst" / "tone.qzi";
        }
        ASSERT_EQ(LoadIntoHost(file), kLoadOk);
        EXPECT_TRUE(GetSamplesNotFound().empty());
        // Nothing the file names is gone: a load that may ask has nothing to ask.
        for (const auto& [stored, entry] : GetSharedMissingFileTable())
            EXPECT_FALSE(entry.resolvedPath.IsEmpty()) << stored.ToString();
        const BProgram* program = rack_->GetProgram(0);
        ASSERT_NE(program, nullptr);
        ASSERT_EQ(program->GetZoneCount(), 1);
        const BSamplePoolItem* item = program->GetZone(0)->GetSample();
        ASSERT_NE(item, nullptr);
        if (c.sampleMode == 2)
            EXPECT_EQ(item->path.GetType(), BPath::kTypeContainer);
        else
            EXPECT_EQ(item->path.ToFileSystemPath(), c.foundAt != nullptr ? moved / c.foundAt : sample);
        EXPECT_GT(NoteLevel(), 0.01);
    }
}

} // namespace
