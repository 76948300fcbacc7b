// The engine's slot operations over real instrument files with real WAV
// samples: load, save, clear, remove and erase, the default instrument from
// the user's data folder, mute and solo measured on the rendered output, and
// edits, loads and clears on other threads while the audio thread renders.

#include "engine/core/BEngine.h"
#include "engine/editing/BSlotOperations.h"
#include "engine/core/BFormManager.h"
#include "engine/core/BInstrument.h"
#include "engine/editing/InstrumentSettingsEdits.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BZone.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/RecentFiles.h"
#include "formats/files/UserFolders.h"
#include "formats/patch/HostStateIO.h"
#include "formats/patch/LoadPatch.h"

#include "formats/patch/tests/DataHomeScope.h"
#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace slot_operations_tests {

constexpr int32_t kHostFrames = 256;

class SlotOperationsTest : public PatchFileTest {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        InstallHostStateIO();
        folder_.write("tone.wav", Pcm16WavBytes(88200, 1, 44100, [](int i, int) {
                          return 9000.0 * std::sin(i * 0.05);
                      }));
        WriteOneZoneInstrument("one.qzi", "tone.wav", "One");
        engine_->SetFormManager(&forms_);
    }
    void TearDown() override
    {
        engine_->SetFormManager(nullptr);
        PatchFileTest::TearDown();
    }

    void PrepareRender(BEngine& engine)
    {
        engine.SetSampleRate(44100.0f);
        engine.SetVoiceCapacity(128);
        ASSERT_EQ(engine.Prepare(), 0);
        engine.GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
        ASSERT_EQ(engine.PrepareRender(), 0);
        for (uint16_t& channel : engine.GetRack()->slotNumbers)
            channel = 0;
    }

    // `blocks` host buffers of the left output, appended to `out` when given.
    static void Render(BEngine& engine, int32_t blocks, std::vector<float>* out = nullptr)
    {
        std::vector<float> left(kHostFrames), right(kHostFrames);
        for (int32_t b = 0; b < blocks; ++b) {
            float* outputs[128] = {left.data(), right.data()};
            engine.ProcessBlock(outputs, kHostFrames);
            if (out != nullptr)
                out->insert(out->end(), left.begin(), left.end());
        }
    }

    static double Rms(const std::vector<float>& signal)
    {
        double sum = 0.0;
        for (float v : signal)
            sum += double(v) * v;
        return signal.empty() ? 0.0 : std::sqrt(sum / double(signal.size()));
    }

    void ExpectNothingHeld(BEngine& engine)
    {
        EXPECT_EQ(engine.SlotOperations().GetProcessingLockDepth(), 0);
        for (int32_t s = 0; s < BBank::kSlotCount; ++s)
            EXPECT_EQ(engine.SlotOperations().GetSlotLockDepth(s), 0) << s;
        EXPECT_EQ(forms_.GetBusyCount(), 0);
        EXPECT_FALSE(engine.SlotOperations().Status().IsEngineBusy());
    }

    BFormManager forms_;
};

TEST_F(SlotOperationsTest, InstrumentsLoadSaveClearAndRemove)
{
    ASSERT_EQ(engine_->LoadInstrument(2 * 128, 0, PathOf("one.qzi"), 1), kLoadOk);
    BProgram* program = engine_->GetProgram(2 * 128);
    ASSERT_NE(program, nullptr);
    // Named after its file.
    EXPECT_EQ(program->name, "one");
    ASSERT_EQ(program->GetZoneCount(), 1);
    ASSERT_TRUE(program->GetZone(0)->HasSample());
    EXPECT_EQ(program->GetZone(0)->GetSample()->info.frameCount, 88200);
    ASSERT_GE(GetRecentFileCount(), 1);
    EXPECT_TRUE(GetRecentFile(0)->IsEqual(PathOf("one.qzi"), false));
    EXPECT_FALSE(engine_->SlotOperations().Status().IsKeepSlotSettings());
    EXPECT_EQ(engine_->SlotOperations().Status().GetStatusText(), "");

    // A load that fails passes its code through and leaves the slot alone.
    EXPECT_NE(engine_->LoadInstrument(2 * 128, 0, PathOf("missing.qzi"), 1), kLoadOk);
    EXPECT_EQ(engine_->GetProgram(2 * 128), program);

    // Save: the file reads back as the same instrument; modified flags go.
    program->modified = 1;
    ASSERT_EQ(engine_->SaveProgram(2, PathOf("copy.qzi"), BPath(), 0, 0, -1, 0, 0), 0);
    EXPECT_EQ(program->modified, 0);
    EXPECT_TRUE(GetRecentFile(0)->IsEqual(PathOf("copy.qzi"), false));
    ASSERT_EQ(engine_->LoadInstrument(3 * 128, 0, PathOf("copy.qzi"), 1), kLoadOk);
    BProgram* copy = engine_->GetProgram(3 * 128);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name, "copy");
    ASSERT_EQ(copy->GetZoneCount(), 1);
    EXPECT_EQ(copy->GetZone(0)->GetSample(), program->GetZone(0)->GetSample());

    // A failed save keeps the modified flags and the recent files.
    copy->modified = 1;
    EXPECT_NE(engine_->SaveProgram(3, PathOf("no/such/folder/x.qzi"), BPath(), 0, 0, -1, 0, 0), 0);
    EXPECT_EQ(copy->modified, 1);
    EXPECT_TRUE(GetRecentFile(0)->IsEqual(PathOf("copy.qzi"), false));
    // The whole multi: every program's flag goes.
    program->modified = 1;
    ASSERT_EQ(engine_->SaveProgram(-1, PathOf("rack.qzm"), BPath(), 0, 0, -1, 0, 0), 0);
    EXPECT_EQ(program->modified, 0);
    EXPECT_EQ(copy->modified, 0);
    ASSERT_EQ(engine_->SlotOperations().SaveBankProgram(3 * 128, -1, PathOf("bankprogram.qzi"), BPath(), 0, 0, 0), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder_.path() / "bankprogram.qzi"));

    EXPECT_EQ(engine_->RemoveProgram(3 * 128), 0);
    EXPECT_FALSE(engine_->IsProgramSlotUsed(3 * 128));
    EXPECT_EQ(engine_->GetRack()->GetSlot(3)->slotKind, BProgramContainer::kKindEmpty);
    EXPECT_EQ(engine_->ClearSlot(2), 0);
    EXPECT_FALSE(engine_->IsProgramSlotUsed(2 * 128));
    EXPECT_EQ(engine_->GetRack()->GetOccupiedSlotCount(), 0);
    ExpectNothingHeld(*engine_);
}

TEST_F(SlotOperationsTest, AnInstrumentLoadedIntoABankEntryKeepsTheEntrysPlace)
{
    BBank* rack = engine_->GetRack();
    BProgramContainer* bank = rack->GetSlot(5);
    bank->slotKind = BProgramContainer::kKindBank;
    for (int32_t entry : {3, 9, 1})
        ASSERT_NE(rack->CreateProgram(5 * 128 + entry), nullptr);
    const std::vector<uint16_t> order{3, 9, 1};
    ASSERT_EQ(bank->GetBankEntries(), order);

    EXPECT_NE(engine_->LoadInstrument(5 * 128 + 9, 0, PathOf("missing.qzi"), 1), kLoadOk);
    EXPECT_EQ(bank->GetBankEntries(), order);
    ASSERT_EQ(engine_->LoadInstrument(5 * 128 + 9, 0, PathOf("one.qzi"), 1), kLoadOk);
    ASSERT_NE(engine_->GetProgram(5 * 128 + 9), nullptr);
    EXPECT_EQ(engine_->GetProgram(5 * 128 + 9)->GetZoneCount(), 1);
    EXPECT_EQ(bank->GetBankEntries(), order);
    EXPECT_EQ(bank->slotKind, BProgramContainer::kKindBank);
    // A free entry of the bank goes to the end of its list.
    ASSERT_EQ(engine_->LoadInstrument(5 * 128 + 0, 0, PathOf("one.qzi"), 1), kLoadOk);
    EXPECT_EQ(bank->GetBankEntries(), (std::vector<uint16_t>{3, 9, 1, 0}));
    ExpectNothingHeld(*engine_);
}

TEST_F(SlotOperationsTest, EraseMultiEmptiesEverySlot)
{
    for (int32_t s : {0, 5, 63})
        ASSERT_EQ(engine_->LoadInstrument(s * 128, 0, PathOf("one.qzi"), 1), kLoadOk) << s;
    engine_->SetMultiName("Evening");
    engine_->SetEditedProgram(5 * 128);
    EXPECT_EQ(engine_->EraseMulti(), 0);
    EXPECT_EQ(engine_->GetRack()->GetOccupiedSlotCount(), 0);
    for (int32_t s : {0, 5, 63})
        EXPECT_EQ(engine_->GetRack()->GetSlot(s)->slotKind, BProgramContainer::kKindEmpty);
    EXPECT_EQ(engine_->GetMultiName(), "Empty Multi");
    EXPECT_EQ(engine_->GetEditedProgram(), -1);
    ExpectNothingHeld(*engine_);
    // The erased multi takes instruments again.
    EXPECT_EQ(engine_->LoadInstrument(5 * 128, 0, PathOf("one.qzi"), 1), kLoadOk);
}

// With the user's default file the new instrument is the file's, untitled;
// without it, an empty instrument of one group; untitled too.
TEST_F(SlotOperationsTest, NewDefaultInstrumentIsUntitledWithAndWithoutDefaultFile)
{
    DataHomeScope home(folder_.path() / "data");
    std::filesystem::path defaultFolder;
    ASSERT_TRUE(GetLocalAppDataDefaultFolder().ToFileSystemPath(defaultFolder));
    ASSERT_EQ(defaultFolder.string().rfind((folder_.path() / "data").string(), 0), 0u) << defaultFolder;
    std::filesystem::create_directories(defaultFolder);
    // The sample lies beside the file, where its relative path leads.
    std::filesystem::copy_file(folder_.path() / "one.qzi", defaultFolder / "tessaro_def.qzi");
    std::filesystem::copy_file(folder_.path() / "tone.wav", defaultFolder / "tone.wav");

    struct Case {
        bool withFile;
        int32_t programIndex;
        int32_t zones;
        std::string name;
    };
    const Case cases[] = {{true, 4 * 128, 1, "one"}, {false, 6 * 128, 0, ""}};
    for (const Case& c : cases) {
        if (!c.withFile)
            std::filesystem::remove(defaultFolder / "tessaro_def.qzi");
        engine_->NewDefaultInstrument(c.programIndex);
        BProgram* program = engine_->GetProgram(c.programIndex);
        ASSERT_NE(program, nullptr) << c.withFile;
        EXPECT_EQ(program->GetZoneCount(), c.zones) << c.withFile;
        EXPECT_EQ(program->GetGroupCount(), 1) << c.withFile;
        if (!c.name.empty()) {
            EXPECT_EQ(program->name, c.name);
        }
        EXPECT_TRUE(program->GetDefaultSavePath().IsEmpty()) << c.withFile;
        EXPECT_TRUE(program->filePath.IsEmpty()) << c.withFile;
        EXPECT_FALSE(program->instrumentIdentifier.has_value()) << c.withFile;
        EXPECT_FLOAT_EQ(program->volume, GetDefaultVolumeGain()) << c.withFile;
        ExpectNothingHeld(*engine_);
    }
}

// Slot 3 soloed and slot 5 muted: the output is exactly what slot 3 alone
// plays. Without the solo, slots 2, 3 and 7 sound and 5 stays silent.
TEST_F(SlotOperationsTest, SoloAndMuteSilenceEveryOtherSlotInTheOutput)
{
    const int32_t loaded[] = {2, 3, 5, 7};
    PrepareRender(*engine_);
    for (int32_t s : loaded)
        ASSERT_EQ(engine_->LoadInstrument(s * 128, 0, PathOf("one.qzi"), 1), kLoadOk) << s;
    for (uint16_t& channel : engine_->GetRack()->slotNumbers)
        channel = 0;
    BInstrument reference(nullptr);
    PrepareRender(reference);
    ASSERT_EQ(LoadPatch(&reference, 3 * 128, -1, PathOf("one.qzi"), true, false, false, false, false, nullptr),
              kLoadOk);

    for (BEngine* engine : {static_cast<BEngine*>(engine_.get()), static_cast<BEngine*>(&reference)}) {
        engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
        Render(*engine, 4);
    }
    engine_->SetSlotSolo(3, true);
    engine_->SetSlotMute(5, true);
    // The silenced slots fade out over 10 ms, then both render alike.
    Render(*engine_, 4);
    Render(reference, 4);
    std::vector<float> soloed, alone;
    Render(*engine_, 16, &soloed);
    Render(reference, 16, &alone);
    ASSERT_GT(Rms(alone), 0.01);
    ASSERT_EQ(soloed.size(), alone.size());
    for (size_t i = 0; i < soloed.size(); ++i)
        ASSERT_NEAR(soloed[i], alone[i], 1e-6) << i;

    engine_->SetSlotSolo(3, false);
    for (BEngine* engine : {static_cast<BEngine*>(engine_.get()), static_cast<BEngine*>(&reference)}) {
        engine->QueueMidiEvent(0x80, 60, 0, 0, 0);
        Render(*engine, 40);
        engine->QueueMidiEvent(0x90, 64, 100, 0, 0);
        Render(*engine, 4);
    }
    std::vector<float> three, one;
    Render(*engine_, 16, &three);
    Render(reference, 16, &one);
    ASSERT_GT(Rms(one), 0.01);
    for (size_t i = 0; i < three.size(); ++i)
        ASSERT_NEAR(three[i], 3.0f * one[i], 1e-4) << i;
    ExpectNothingHeld(*engine_);
}

// One thread edits zones of a slot, another loads, removes and clears slots
// 1 to 3, while the audio thread renders with notes held: the edited slot is
// first one the other thread leaves alone (slot 0), then one it replaces and
// empties under the edits (slot 2). Nothing crashes and every suspension is
// released.
// The options dialog sets the icon and the credits on the interface thread
// while a save writes the slot on another, or a load replaces its program:
// each takes the slot's guard (the thread checker watches the pairs), and
// the last values set are what the next save writes.
TEST_F(SlotOperationsTest, TheIconAndCreditsSetBesideASaveOrALoadAreWrittenWhole)
{
    ASSERT_EQ(engine_->LoadInstrument(2 * 128, 0, PathOf("one.qzi"), 1), kLoadOk);
    const auto setEverything = [&](int32_t i) {
        SetInstrumentIcon(*engine_, 2 * 128, i % 57);
        SetInstrumentCredits(*engine_, 2 * 128, "take " + std::to_string(i), "me" + std::to_string(i % 10));
        SetInstrumentUrlAndCategories(*engine_, 2 * 128, "https://example.org/" + std::to_string(i), i % 7, -1, -1);
    };
    std::thread saver([&] {
        for (int32_t i = 0; i < 12; ++i)
            EXPECT_EQ(engine_->SaveProgram(2, PathOf("raced.qzi"), BPath(), 0, 0, -1, 0, 0), 0);
    });
    for (int32_t i = 0; i < 200; ++i)
        setEverything(i);
    saver.join();
    std::thread reloader([&] {
        for (int32_t i = 0; i < 6; ++i) {
            EXPECT_EQ(engine_->ClearSlot(2), 0);
            EXPECT_EQ(engine_->LoadInstrument(2 * 128, 0, PathOf("one.qzi"), 1), kLoadOk);
        }
    });
    for (int32_t i = 0; i < 200; ++i)
        setEverything(i);
    reloader.join();

    setEverything(41);
    ASSERT_EQ(engine_->SaveProgram(2, PathOf("settled.qzi"), BPath(), 0, 0, -1, 0, 0), 0);
    ASSERT_EQ(engine_->LoadInstrument(5 * 128, 0, PathOf("settled.qzi"), 1), kLoadOk);
    const BProgram* read = engine_->GetProgram(5 * 128);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->zurIconIdx, 41);
    EXPECT_EQ(read->instrumentCredits, "take 41");
    EXPECT_EQ(read->instrumentAuthor, "me1");
    EXPECT_EQ(read->instrumentURL, "https://example.org/41");
    EXPECT_EQ(read->instrumentZur1, 41 % 7);
}

TEST_F(SlotOperationsTest, EditsLoadsAndClearsBesideTheAudioThread)
{
    PrepareRender(*engine_);
    ASSERT_EQ(engine_->LoadInstrument(0, 0, PathOf("one.qzi"), 1), kLoadOk);
    for (uint16_t& channel : engine_->GetRack()->slotNumbers)
        channel = 0;

    std::atomic<bool> stop{false};
    std::atomic<int32_t> blocks{0};
    std::thread audio([&] {
        int32_t key = 0;
        while (!stop.load()) {
            engine_->QueueMidiEvent(0x90, 40 + key % 40, 100, 0, 0);
            engine_->QueueMidiEvent(0x80, 40 + (key + 37) % 40, 0, 0, 0);
            ++key;
            Render(*engine_, 1);
            blocks.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (const int32_t edited : {0, 2 * 128}) {
        SCOPED_TRACE(testing::Message() << "edits of program " << edited);
        std::thread edits([&] {
            for (int32_t i = 0; i < 150; ++i) {
                engine_->SetZoneRangeValue(edited, 0, BEngine::kZoneHighKey, 60 + i % 60, true,
                                           &BEngine::NormalizeZoneRange);
                engine_->SetZoneRangeValue(edited, 0, BEngine::kZoneLowKey, i % 40, true,
                                           &BEngine::NormalizeZoneRange);
                engine_->SetZoneSampleStart(edited, 0, (i * 37) % 1000, false, false);
                BEngine::EditLock lock(*engine_, BBank::SlotOfProgram(edited));
                BProgram* program = engine_->GetProgram(edited);
                if (BZone* zone = program != nullptr ? program->GetZone(0) : nullptr)
                    zone->rootKey = static_cast<int16_t>(48 + i % 24);
            }
        });
        std::thread slots([&] {
            for (int32_t round = 0; round < 6; ++round) {
                for (int32_t s = 1; s <= 3; ++s)
                    EXPECT_EQ(engine_->LoadInstrument(s * 128, 0, PathOf("one.qzi"), 1), kLoadOk);
                EXPECT_EQ(engine_->RemoveProgram(2 * 128), 0);
                EXPECT_EQ(engine_->ClearSlot(1), 0);
                engine_->NewDefaultInstrument(2 * 128);
                EXPECT_EQ(engine_->ClearSlot(3), 0);
                EXPECT_EQ(engine_->ClearSlot(2), 0);
            }
        });
        edits.join();
        slots.join();
    }
    stop = true;
    audio.join();

    EXPECT_GT(blocks.load(), 0);
    ExpectNothingHeld(*engine_);
    EXPECT_TRUE(engine_->IsProgramSlotUsed(0));
    for (int32_t s = 1; s <= 3; ++s)
        EXPECT_EQ(engine_->GetRack()->GetSlot(s)->GetProgramCount(), 0) << s;
    // The engine still plays after it all.
    Render(*engine_, 8);
    engine_->QueueMidiEvent(0x90, 60, 100, 0, 0);
    std::vector<float> after;
    Render(*engine_, 8, &after);
    EXPECT_GT(Rms(after), 0.0);
}

} // namespace slot_operations_tests
