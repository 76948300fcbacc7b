// Undo and redo over real instrument files: steps recorded by real edits,
// the state files written into the user's data folder and loaded back.

#include "engine/core/BEngine.h"
#include "engine/control/BEngineServices.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BUndoBufferStore.h"
#include "formats/files/UserFolders.h"
#include "formats/patch/HostStateIO.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/UndoState.h"

#include "formats/patch/tests/UndoFileTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

class UndoHistoryTest : public UndoFileTest {
protected:
    void SetUp() override
    {
        UndoFileTest::SetUp();
        std::ofstream(folder_.path() / "tone.wav", std::ios::binary)
            << Pcm16WavBytes(2000, 2, 44100, [](int i, int c) { return (i * 37 + c * 1000) % 20000 - 10000; });
        WriteOneZoneInstrument("Piano.qzi", "tone.wav", "Piano");
    }

    // The instrument file into the program index; the load starts its history.
    BProgram* LoadInstrument(int32_t programIndex, const char* file = "Piano.qzi")
    {
        EXPECT_EQ(LoadPatch(engine_.get(), programIndex, -1, PathOf(file), true, false, false, false, false, nullptr),
                  kLoadOk);
        return engine_->GetProgram(programIndex);
    }

    void SetHighKey(int32_t programIndex, int32_t key)
    {
        engine_->SetZoneRangeValue(programIndex, 0, BEngine::kZoneHighKey, key, false,
                                   &BEngine::NormalizeZoneRange);
    }

    int32_t HighKey(int32_t programIndex) const { return engine_->GetProgram(programIndex)->GetZone(0)->highKey; }

    static fs::path DataFolder() { return GetLocalAppDataFolder().ToFileSystemPath(); }
    static BUndoBufferStore& Store() { return BUndoBufferStore::Instance(); }

};

TEST_F(UndoHistoryTest, UndoRestoresTheEarlierTreeButKeepsNameChannelAndOpenEditors)
{
    BProgram* loaded = LoadInstrument(0);
    ASSERT_NE(loaded, nullptr);
    const std::string samplePath = loaded->GetZone(0)->GetSample()->path.ToFileSystemPath().string();
    ASSERT_EQ(Store().GetStepCount(0), 0);

    SetHighKey(0, 72);
    EXPECT_EQ(loaded->modified, 1);
    ASSERT_EQ(Store().GetStepCount(0), 1);
    EXPECT_EQ(Store().GetStep(0, 0)->action, BEngine::kUndoZonesModified);

    // What an undo must leave as it is now.
    loaded->name = "Renamed";
    loaded->GetSoundInfo().soundName = "Renamed";
    engine_->GetRack()->slotNumbers[0] = 5;
    loaded->editorOpenMap = 1;
    loaded->editorOpenScript = 1;

    ASSERT_TRUE(engine_->UndoRedo(0, -1));
    BProgram* undone = engine_->GetProgram(0);
    ASSERT_NE(undone, nullptr);
    EXPECT_EQ(HighKey(0), 127);
    EXPECT_EQ(undone->name, "Renamed");
    EXPECT_EQ(undone->GetSoundInfo().soundName, "Renamed");
    EXPECT_EQ(engine_->GetRack()->slotNumbers[0], 5);
    EXPECT_EQ(undone->editorOpenMap, 1);
    EXPECT_EQ(undone->editorOpenScript, 1);
    EXPECT_EQ(undone->editorOpenSample, 0);
    ASSERT_NE(undone->GetZone(0)->GetSample(), nullptr);
    EXPECT_EQ(undone->GetZone(0)->GetSample()->path.ToFileSystemPath().string(), samplePath);
    EXPECT_FALSE(fs::exists(DataFolder() / "Undo_tmp.qzi"));

    ASSERT_TRUE(engine_->UndoRedo(0, +1));
    EXPECT_EQ(HighKey(0), 72);
    EXPECT_EQ(engine_->GetProgram(0)->name, "Renamed");

    // Past either end: refused, nothing touched.
    BProgram* current = engine_->GetProgram(0);
    EXPECT_FALSE(engine_->UndoRedo(0, +1));
    EXPECT_FALSE(engine_->UndoRedo(0, -2));
    EXPECT_EQ(engine_->GetProgram(0), current);
    EXPECT_EQ(HighKey(0), 72);
    EXPECT_EQ(Store().GetPosition(0), 1);
}

TEST_F(UndoHistoryTest, AKnobDragIsOneStepAndItsUndoGoesBackToBeforeTheDrag)
{
    BProgram* program = LoadInstrument(0);
    ASSERT_NE(program, nullptr);
    const float before = program->volume;
    for (float volume : {0.6f, 0.7f, 0.8f}) {
        program->volume = volume;
        engine_->RecordUndoStep(0, BEngine::kUndoValueChanged, 7, 1);
    }
    EXPECT_EQ(Store().GetStepCount(0), 1);
    // Another parameter starts a step of its own; so does a drag of a zone's
    // key, which is one step however many values it passes.
    engine_->RecordUndoStep(0, BEngine::kUndoValueChanged, 7, 2);
    SetHighKey(0, 70);
    SetHighKey(0, 71);
    EXPECT_EQ(Store().GetStepCount(0), 3);

    // The drag's step holds where it ended.
    ASSERT_TRUE(engine_->UndoRedo(0, -1));
    EXPECT_EQ(HighKey(0), 127);
    ASSERT_TRUE(engine_->UndoRedo(0, +1));
    EXPECT_EQ(HighKey(0), 71);
    ASSERT_TRUE(engine_->UndoRedo(0, -3));
    EXPECT_FLOAT_EQ(engine_->GetProgram(0)->volume, before);
    EXPECT_EQ(HighKey(0), 127);
    ASSERT_TRUE(engine_->UndoRedo(0, +1));
    EXPECT_FLOAT_EQ(engine_->GetProgram(0)->volume, 0.8f);
}

TEST_F(UndoHistoryTest, NoStepWithUndoOffForTheMultiOrAnEmptySlot)
{
    BProgram* program = LoadInstrument(0);
    ASSERT_NE(program, nullptr);
    const auto tempFile = DataFolder() / "Undo_tmp.qzi";
    const auto bufferOf = [](int32_t key) { return GetUndoBufferPath(key).ToFileSystemPath(); };
    ASSERT_TRUE(fs::exists(bufferOf(0)));
    const auto baseSize = fs::file_size(bufferOf(0));

    BAppSettings::Get().disableUndo = true;
    program->modified = 0;
    SetHighKey(0, 80);
    EXPECT_EQ(program->modified, 1);
    EXPECT_FALSE(fs::exists(tempFile));
    EXPECT_EQ(fs::file_size(bufferOf(0)), baseSize);
    EXPECT_EQ(Store().GetStepCount(0), 0);
    EXPECT_FALSE(engine_->UndoRedo(0, -1));
    EXPECT_EQ(HighKey(0), 80);
    engine_->ResetUndoHistory(-1);
    EXPECT_EQ(Store().GetStepCount(0), 0);
    EXPECT_FALSE(fs::exists(tempFile));

    BAppSettings::Get().disableUndo = false;
    program->modified = 0;
    engine_->RecordUndoStep(BBank::kProgramIndexCount, BEngine::kUndoUnspecified, 0, 0);
    engine_->RecordUndoStep(-1, BEngine::kUndoUnspecified, 0, 0);
    engine_->RecordUndoStep(3 * 128, BEngine::kUndoUnspecified, 0, 0);
    EXPECT_EQ(program->modified, 0);
    EXPECT_FALSE(fs::exists(tempFile));
    EXPECT_FALSE(fs::exists(bufferOf(3 * 128)));
    EXPECT_FALSE(engine_->UndoRedo(3 * 128, -1));
    EXPECT_FALSE(engine_->UndoRedo(BBank::kProgramIndexCount, -1));
}

// Every way an instrument comes into a slot starts its history from the
// state it came in with, and whatever held the slot before takes its
// history with it: an undo never brings back another instrument's zones.
TEST_F(UndoHistoryTest, LoadsStartTheSlotsHistoryAndClearsEndIt)
{
    folder_.write("organ.wav", Pcm16WavBytes(700, 1, 44100, [](int i, int) { return (i * 91) % 16000 - 8000; }));
    WriteOneZoneInstrument("Organ.qzi", "organ.wav", "Organ");
    const auto samplePathAt = [this](int32_t programIndex) {
        return engine_->GetProgram(programIndex)->GetZone(0)->GetSample()->path.ToFileSystemPath();
    };

    ASSERT_NE(LoadInstrument(0), nullptr);
    EXPECT_TRUE(Store().HasHistory(0));
    SetHighKey(0, 72);
    ASSERT_EQ(Store().GetStepCount(0), 1);

    // Another instrument into the same slot, through the engine's own load.
    ASSERT_EQ(engine_->LoadInstrument(0, 0, PathOf("Organ.qzi"), 1), kLoadOk);
    EXPECT_EQ(Store().GetStepCount(0), 0);
    EXPECT_FALSE(engine_->UndoRedo(0, -1));
    SetHighKey(0, 50);
    ASSERT_TRUE(engine_->UndoRedo(0, -1));
    EXPECT_EQ(samplePathAt(0), folder_.path() / "organ.wav");
    EXPECT_EQ(HighKey(0), 127);
    EXPECT_FALSE(engine_->UndoRedo(0, -1));

    // Cleared, removed: no history is left to restore into the empty entry.
    EXPECT_EQ(engine_->ClearSlot(0), 0);
    EXPECT_FALSE(Store().HasHistory(0));
    ASSERT_NE(LoadInstrument(128), nullptr);
    EXPECT_EQ(engine_->RemoveProgram(128), 0);
    EXPECT_FALSE(Store().HasHistory(128));
}

// The history of a new default instrument starts when it is complete: its
// first undo gives back the untitled instrument at the default volume.
TEST_F(UndoHistoryTest, ANewDefaultInstrumentsFirstUndoKeepsItsDefaults)
{
    const int32_t savedVolume = BAppSettings::Get().defaultVolume;
    BAppSettings::Get().defaultVolume = 1200;
    engine_->NewDefaultInstrument(3 * 128);
    BAppSettings::Get().defaultVolume = savedVolume;
    BProgram* program = engine_->GetProgram(3 * 128);
    ASSERT_NE(program, nullptr);
    ASSERT_FLOAT_EQ(program->volume, 0.25f);

    program->volume = 0.9f;
    engine_->RecordUndoStep(3 * 128, BEngine::kUndoValueChanged, 411, 0);
    ASSERT_TRUE(engine_->UndoRedo(3 * 128, -1));
    EXPECT_FLOAT_EQ(engine_->GetProgram(3 * 128)->volume, 0.25f);
    EXPECT_EQ(engine_->GetProgram(3 * 128)->GetGroupCount(), 1);
}

// A value set to what it already is makes no step and leaves the instrument
// unmodified; a drag over many values is one step, however it ends.
TEST_F(UndoHistoryTest, ZoneValuesRecordAStepOnlyWhenTheyChange)
{
    BProgram* program = LoadInstrument(0);
    ASSERT_NE(program, nullptr);
    const BZone& zone = *program->GetZone(0);
    const auto floatBits = [](float value) {
        int32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    };
    struct Case {
        BEngine::eZonePar which;
        int32_t value;
    };
    const Case unchanged[] = {
        {BEngine::kZoneHighKey, zone.highKey},
        {BEngine::kZoneLowVelocity, 0}, // clamped to the 1 it is
        {BEngine::kZoneRootKey, zone.rootKey},
        {BEngine::kZoneVolume, floatBits(zone.zoneVolume)},
        {BEngine::kZonePan, floatBits(zone.zonePan)},
        {BEngine::kZoneGroup, zone.groupIndex},
        {BEngine::kZoneSampleStart, zone.sampleStart},
        {BEngine::kZoneHighKeyFade, 0},
    };
    program->modified = 0;
    for (const Case& c : unchanged) {
        SCOPED_TRACE(static_cast<int>(c.which));
        engine_->SetZoneRangeValue(0, 0, c.which, c.value, true, &BEngine::NormalizeZoneRange);
        EXPECT_EQ(Store().GetStepCount(0), 0);
        EXPECT_EQ(program->modified, 0);
    }

    for (int32_t key = 126; key >= 90; --key)
        SetHighKey(0, key);
    EXPECT_EQ(Store().GetStepCount(0), 1);
    engine_->SetZoneRangeValue(0, 0, BEngine::kZoneLowKey, 10, true, &BEngine::NormalizeZoneRange);
    EXPECT_EQ(Store().GetStepCount(0), 2);
    ASSERT_TRUE(engine_->UndoRedo(0, -1));
    EXPECT_EQ(HighKey(0), 90);
    ASSERT_TRUE(engine_->UndoRedo(0, -1));
    EXPECT_EQ(HighKey(0), 127);
}

// A script's zone edit on the audio thread marks the instrument but never
// writes files there; the history waits for the next edit of the interface.
TEST_F(UndoHistoryTest, EditsOnTheAudioThreadRecordNoStep)
{
    struct AudioThreadServices : BEngineServices {
        bool IsAudioThread() const override { return true; }
    } services;
    BProgram* program = LoadInstrument(0);
    ASSERT_NE(program, nullptr);
    program->modified = 0;
    BEngineTestAccess::SetServices(*engine_, &services);
    SetHighKey(0, 66);
    EXPECT_FALSE(engine_->UndoRedo(0, -1));
    BEngineTestAccess::SetServices(*engine_, nullptr);
    EXPECT_EQ(program->modified, 1);
    EXPECT_EQ(Store().GetStepCount(0), 0);
    EXPECT_FALSE(fs::exists(DataFolder() / "Undo_tmp.qzi"));
}

// A temporary file that cannot be written adds no step: a step would copy a
// stale or partial state into the history.
TEST_F(UndoHistoryTest, AFailedStateSaveAddsNoStep)
{
    ASSERT_NE(LoadInstrument(0), nullptr);
    const auto tempFile = DataFolder() / "Undo_tmp.qzi";
    fs::create_directory(tempFile);
    SetHighKey(0, 90);
    EXPECT_EQ(Store().GetStepCount(0), 0);
    fs::remove(tempFile);
    SetHighKey(0, 91);
    EXPECT_EQ(Store().GetStepCount(0), 1);
    ASSERT_TRUE(engine_->UndoRedo(0, -1));
    EXPECT_EQ(HighKey(0), 127);
}

// A state that does not read back leaves the instrument and the history's
// position where they were.
TEST_F(UndoHistoryTest, AFailedRestoreKeepsTheInstrumentAndThePosition)
{
    ASSERT_NE(LoadInstrument(0), nullptr);
    SetHighKey(0, 72);
    ASSERT_EQ(Store().GetPosition(0), 1);
    {
        // The base state is the start of the buffer: damage its body.
        std::fstream buffer(GetUndoBufferPath(0).ToFileSystemPath(), std::ios::in | std::ios::out | std::ios::binary);
        buffer.seekp(300);
        const std::string garbage(600, '\xA5');
        buffer.write(garbage.data(), std::streamsize(garbage.size()));
    }
    BProgram* before = engine_->GetProgram(0);
    EXPECT_FALSE(engine_->UndoRedo(0, -1));
    EXPECT_EQ(engine_->GetProgram(0), before);
    EXPECT_EQ(HighKey(0), 72);
    EXPECT_EQ(Store().GetPosition(0), 1);
    EXPECT_FALSE(fs::exists(DataFolder() / "Undo_tmp.qzi"));
}

TEST_F(UndoHistoryTest, AStateFileRestoresIntoAnySlotAndSavingKeepsTheModifiedFlag)
{
    BProgram* program = LoadInstrument(0);
    ASSERT_NE(program, nullptr);
    SetHighKey(0, 64);
    program->modified = 1;
    const BPath state = PathOf("state.qzi");
    ASSERT_EQ(SaveUndoStateFile(*engine_, 0, state), 0);
    EXPECT_EQ(program->modified, 1);
    program->modified = 0;
    ASSERT_EQ(SaveUndoStateFile(*engine_, 0, state), 0);
    EXPECT_EQ(program->modified, 0);

    engine_->GetRack()->slotSendLevels[2][1] = 0.25f;
    ASSERT_EQ(RestoreUndoStateFile(*engine_, 2 * 128, state), 0);
    BProgram* copy = engine_->GetProgram(2 * 128);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetZone(0)->highKey, 64);
    EXPECT_EQ(copy->GetProgramIndex(), 2 * 128);
    ASSERT_NE(copy->GetZone(0)->GetSample(), nullptr);
    EXPECT_EQ(copy->GetZone(0)->GetSample()->path.ToFileSystemPath(), folder_.path() / "tone.wav");
    EXPECT_FLOAT_EQ(engine_->GetRack()->slotSendLevels[2][1], 0.25f);

    // Not a state file, or none at all: the instrument there stays.
    std::ofstream(folder_.path() / "junk.qzi", std::ios::binary) << std::string(500, 'x');
    EXPECT_EQ(RestoreUndoStateFile(*engine_, 2 * 128, PathOf("junk.qzi")), -1);
    EXPECT_EQ(RestoreUndoStateFile(*engine_, 2 * 128, PathOf("missing.qzi")), -1);
    EXPECT_EQ(engine_->GetProgram(2 * 128), copy);
    EXPECT_EQ(SaveUndoStateFile(*engine_, 5 * 128, state), -1);
}

// Steps recorded from other threads while an instrument is being restored
// are never lost when they edit other instruments; when they edit the same
// one, each edit and each restore takes its turn and the history stays whole.
TEST_F(UndoHistoryTest, StepsFromSeveralThreadsDuringUndoAreNeverLost)
{
    constexpr int32_t kEdits = 6;
    for (const bool sameSlot : {false, true}) {
        SCOPED_TRACE(sameSlot ? "the same slot" : "other slots");
        ASSERT_NE(LoadInstrument(0), nullptr);
        ASSERT_NE(LoadInstrument(128), nullptr);
        ASSERT_NE(LoadInstrument(256), nullptr);
        SetHighKey(0, 72);

        // High and low key by turns: no two edits in a row merge.
        auto editor = [this](int32_t programIndex) {
            for (int32_t i = 0; i < kEdits; ++i) {
                if (i % 2 == 0)
                    SetHighKey(programIndex, 100 - i);
                else
                    engine_->SetZoneRangeValue(programIndex, 0, BEngine::kZoneLowKey, i, false,
                                               &BEngine::NormalizeZoneRange);
            }
        };
        std::thread first(editor, sameSlot ? 0 : 128);
        std::thread second(editor, sameSlot ? 0 : 256);
        int32_t restores = 0;
        for (int32_t i = 0; i < 2 * kEdits; ++i)
            restores += engine_->UndoRedo(0, i % 2 == 0 ? -1 : +1) ? 1 : 0;
        first.join();
        second.join();

        if (!sameSlot) {
            EXPECT_EQ(restores, 2 * kEdits);
            EXPECT_EQ(HighKey(0), 72);
            EXPECT_EQ(Store().GetStepCount(128), kEdits);
            EXPECT_EQ(Store().GetStepCount(256), kEdits);
            ASSERT_TRUE(engine_->UndoRedo(256, -kEdits));
            EXPECT_EQ(HighKey(256), 127);
            continue;
        }
        const int32_t position = Store().GetPosition(0);
        const int32_t steps = Store().GetStepCount(0);
        ASSERT_GE(position, 1);
        ASSERT_TRUE(engine_->UndoRedo(0, -position));
        EXPECT_EQ(HighKey(0), 127);
        EXPECT_EQ(engine_->GetProgram(0)->GetZone(0)->lowKey, 0);
        ASSERT_TRUE(engine_->UndoRedo(0, steps));
        EXPECT_FALSE(engine_->UndoRedo(0, +1));
    }
}

// Undo and redo while blocks render notes of the instrument: each restore
// suspends the slot and releases it again.
TEST_F(UndoHistoryTest, UndoWhileRenderingReleasesEverySuspension)
{
    engine_->SetSampleRate(44100.0f);
    engine_->SetVoiceCapacity(64);
    ASSERT_EQ(engine_->Prepare(), 0);
    engine_->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
    ASSERT_EQ(engine_->PrepareRender(), 0);
    ASSERT_NE(LoadInstrument(0), nullptr);
    SetHighKey(0, 72);

    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0};
    std::thread render([&] {
        std::vector<float> left(64), right(64);
        for (int32_t b = 0; !stop.load(); ++b) {
            engine_->QueueMidiEvent(b % 8 == 0 ? 0x90 : 0x80, 60, 100, 0, 0);
            float* outputs[128] = {left.data(), right.data()};
            engine_->ProcessBlock(outputs, 64);
            blocks.fetch_add(1);
        }
        // As a host stops: later waits for the audio thread end at once.
        engine_->GetAudioTaskQueue().MarkStopped();
    });
    while (blocks.load() < 4)
        std::this_thread::yield();
    int32_t restores = 0;
    for (int32_t i = 0; i < 4; ++i) {
        restores += engine_->UndoRedo(0, -1) ? 1 : 0;
        restores += engine_->UndoRedo(0, +1) ? 1 : 0;
    }
    const int64_t seen = blocks.load();
    while (blocks.load() < seen + 4)
        std::this_thread::yield();
    stop.store(true);
    render.join();

    EXPECT_EQ(restores, 8);
    EXPECT_EQ(HighKey(0), 72);
    EXPECT_EQ(engine_->GetRack()->GetSlot(0)->lockCount.load(), 0);
}

} // namespace
