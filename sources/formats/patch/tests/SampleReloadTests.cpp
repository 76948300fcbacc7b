// An instrument's samples read again from their files: missing and damaged
// files, the prompts they give and the zones that go, what a reloaded
// sample keeps, and the progress the reload reports on its worker.

#include "PatchFileTestSupport.h"

#include "engine/core/BEngineDialogs.h"
#include "engine/patch/BKeyboardModel.h"
#include "engine/core/tests/RecordingProgressFrontend.h"
#include "engine/editing/BSlotOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/files/BAppSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sample_reload_test {

// One zone per file, over its own keys; zone z plays `names[z]`.
class SampleReload : public PatchFileTest {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        savedBackground_ = BAppSettings::Get().loadSamplesInBackground;
        BAppSettings::Get().loadSamplesInBackground = false;
    }
    void TearDown() override
    {
        if (program_ != nullptr)
            for (BZone* zone : program_->GetZones())
                zone->DetachSample();
        BAppSettings::Get().loadSamplesInBackground = savedBackground_;
        PatchFileTest::TearDown();
    }

    // A 16-bit mono WAV whose every value is `value`.
    void WriteFile(const std::string& name, int16_t value)
    {
        std::ofstream(folder_.path() / name, std::ios::binary)
            << Pcm16WavBytes(2000, 1, 44100, [value](int, int) { return value; });
    }
    // A file that starts as a WAV file and then makes no sense.
    void DamageFile(const std::string& name)
    {
        std::ofstream(folder_.path() / name, std::ios::binary | std::ios::trunc)
            << std::string("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x07\x00\x09\x00", 24);
    }

    // Zones of group 0 for `names`, 40 keys each, and one zone of group 1
    // that plays "other.wav".
    void MakeInstrument(const std::vector<std::string>& names)
    {
        program_ = engine_->GetRack()->CreateProgram(0);
        ASSERT_NE(program_, nullptr);
        ASSERT_EQ(program_->AddGroup(), 0);
        ASSERT_EQ(program_->AddGroup(), 1);
        int16_t value = 1000;
        for (size_t z = 0; z <= names.size(); ++z) {
            const bool other = z == names.size();
            const std::string name = other ? "other.wav" : names[z];
            WriteFile(name, value);
            value = int16_t(value + 1000);
            BZone* zone = program_->GetZone(program_->AddZone(other ? 1 : 0));
            ASSERT_NE(zone, nullptr);
            zone->lowKey = int16_t(other ? 127 : 40 * z);
            zone->highKey = int16_t(other ? 127 : 40 * z + 39);
            zone->lowVelocity = 1;
            zone->highVelocity = 127;
            ASSERT_EQ(
                LoadZoneSample(engine_.get(), program_, *zone, PathOf(name), false, true, nullptr, nullptr, false),
                BEngine::kZoneSampleLoaded);
        }
        program_->GetKeyboardModel().UpdateMappedKeys();
        program_->selectedZoneIndex = 0;
    }

    std::vector<std::string> ZoneFiles() const
    {
        std::vector<std::string> files;
        for (BZone* zone : program_->GetZones())
            files.push_back(zone->HasSample() ? zone->GetSample()->path.GetFileName().ToString() : "(none)");
        return files;
    }
    static int16_t FirstValue(const BZone& zone)
    {
        return static_cast<const int16_t*>(zone.GetSample()->audioMemory.GetData())[0];
    }
    bool KeyMapped(int32_t key) const
    {
        return program_->GetKeyboardModel().GetKeyColour(key) == BKeyboardModel::kColourMapped;
    }

    BProgram* program_ = nullptr;
    bool savedBackground_ = false;
};

// A missing file deletes its zone without a prompt; the others are read from
// their files again (new data on disk is heard) and keep their volatile mark
// and original name; the selection is cleared and the keyboard shows the
// keys of the deleted zone unmapped. A group that was not chosen is left
// alone until the selected groups are reloaded.
TEST_F(SampleReload, AMissingFileDeletesItsZoneAndTheOthersAreReadAgain)
{
    ASSERT_NO_FATAL_FAILURE(MakeInstrument({"a.wav", "b.wav", "c.wav"}));
    BSamplePoolItem& a = *program_->GetZone(0)->GetSample();
    a.isVolatile = 1;
    a.secondPath = BPath::FromFileSystemPath("/elsewhere/a_original.wav");
    std::filesystem::remove(folder_.path() / "b.wav");
    std::filesystem::remove(folder_.path() / "other.wav");
    WriteFile("c.wav", -1234);
    ASSERT_TRUE(KeyMapped(60));
    const int32_t changes = program_->changeCounter;

    engine_test::RecordingProgressFrontend progress;
    EXPECT_EQ(engine_->SlotOperations().ReloadSamples(0, 0, false, &progress), 0);
    EXPECT_EQ(ZoneFiles(), (std::vector<std::string>{"a.wav", "c.wav", "other.wav"}));
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(FirstValue(*program_->GetZone(1)), -1234);
    const BSamplePoolItem& reloaded = *program_->GetZone(0)->GetSample();
    EXPECT_EQ(reloaded.isVolatile, 1);
    EXPECT_EQ(reloaded.secondPath.ToString(), "a_original.wav");
    EXPECT_EQ(program_->GetZone(1)->GetSample()->secondPath.ToString(), "");
    EXPECT_EQ(program_->selectedZoneIndex, -1);
    EXPECT_GT(program_->changeCounter, changes);
    EXPECT_EQ(program_->GetGroup(0)->zoneCount, 2);
    EXPECT_FALSE(KeyMapped(60));
    EXPECT_TRUE(KeyMapped(100));

    const auto item = [this](const char* name) {
        std::string line = PathOf(name).ToString();
        return std::vector<std::string>{"AddPathLine " + line, std::string("AddLine ") + name};
    };
    std::vector<std::string> expected = {"SetRowCount 1 0", "SetTitle Reloading Samples",
                                         "SetProgress 0:0:reloading sample 1 / 3 -1"};
    for (const std::string& call : item("a.wav"))
        expected.push_back(call);
    expected.push_back("SetProgress 0:0.333333:reloading sample 2 / 3 -1");
    for (const std::string& call : item("b.wav"))
        expected.push_back(call);
    expected.push_back("SetProgress 0:0.666667:reloading sample 3 / 3 -1");
    for (const std::string& call : item("c.wav"))
        expected.push_back(call);
    EXPECT_EQ(progress.TakeCalls(), expected);

    program_->GetGroup(1)->selectedForEdit = 1;
    EXPECT_EQ(engine_->SlotOperations().ReloadSamples(0, 0, true, nullptr), 0);
    EXPECT_EQ(ZoneFiles(), (std::vector<std::string>{"a.wav", "c.wav"}));
}

// Damaged files prompt. "Yes" deletes the zone and goes on; "No" ends the
// asking: the zone that failed goes, every zone still waiting gets its
// sample back without a prompt, and only those that fail too are deleted.
TEST_F(SampleReload, ADamagedFilePromptsAndOnlyTheZonesThatFailedAreDeleted)
{
    const struct {
        const char* name;
        std::vector<std::string> damaged;
        int32_t answer;
        size_t prompts;
        std::vector<std::string> left;
    } cases[] = {
        {"yes on the second", {"b.wav"}, OV::GP::kButtonYes, 1, {"a.wav", "c.wav"}},
        {"no on the second", {"b.wav"}, OV::GP::kButtonNo, 1, {"a.wav", "c.wav"}},
        {"no on the first", {"a.wav"}, OV::GP::kButtonNo, 1, {"b.wav", "c.wav"}},
        {"no on the first, the last damaged too", {"a.wav", "c.wav"}, OV::GP::kButtonNo, 1, {"b.wav"}},
        {"yes on both", {"a.wav", "c.wav"}, OV::GP::kButtonYes, 2, {"b.wav"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(MakeInstrument({"a.wav", "b.wav", "c.wav"}));
        for (const std::string& name : c.damaged)
            DamageFile(name);
        messages_.clear();
        answer_ = c.answer;
        EXPECT_EQ(engine_->SlotOperations().ReloadSamples(0, 0, false, nullptr), 0);
        std::vector<std::string> left = c.left;
        left.push_back("other.wav");
        EXPECT_EQ(ZoneFiles(), left);
        ASSERT_EQ(messages_.size(), c.prompts);
        EXPECT_NE(messages_[0].find("file seems to be corrupted"), std::string::npos) << messages_[0];
        EXPECT_NE(messages_[0].find(c.damaged[0]), std::string::npos);
        for (BZone* zone : program_->GetZones())
            zone->DetachSample();
        engine_->GetRack()->RemoveProgram(0);
        program_ = nullptr;
    }
}

// Through the slot update: the reload runs as the job on the progress
// worker with the dialogs' frontend, and a prompt it shows is answered.
TEST_F(SampleReload, TheSlotUpdateRunsTheReloadOnTheProgressWorker)
{
    ASSERT_NO_FATAL_FAILURE(MakeInstrument({"a.wav", "b.wav"}));
    DamageFile("b.wav");
    BEngineDialogs dialogs;
    engine_test::RecordingProgressFrontend progress;
    dialogs.SetProgressFrontend(&progress);
    engine_->SetEngineDialogs(&dialogs);
    answer_ = OV::GP::kButtonYes;
    EXPECT_EQ(engine_->UpdateSlotWithProgress(0, -1, false, false), 0);
    engine_->SetEngineDialogs(nullptr);
    EXPECT_EQ(ZoneFiles(), (std::vector<std::string>{"a.wav", "other.wav"}));
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(progress.activity, 11);
    const std::vector<std::string> calls = progress.TakeCalls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[2], "SetProgress 0:0:reloading sample 1 / 3 -1");
}

} // namespace sample_reload_test
