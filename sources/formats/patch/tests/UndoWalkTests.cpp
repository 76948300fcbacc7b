// The undo history of a loaded instrument walked end to end while a host
// plays it, and the slot's editing threads racing each other: a loaded
// instrument file, real WAV samples, the engine's own edit operations and
// the host's own render entry on a thread of its own.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BEngine.h"
#include "engine/editing/BSlotOperations.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/HostedRack.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BUndoBufferStore.h"
#include "formats/patch/HostStateIO.h"
#include "formats/patch/LoadPatch.h"
#include "gp/MemoryStream.h"

#include "formats/patch/tests/PatchFileTestSupport.h"
#include "formats/patch/tests/UndoFileTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace undo_walk_tests {

namespace fs = std::filesystem;

constexpr int32_t kZones = 3;
constexpr int32_t kSampleFrames = 3000;

std::string FileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    std::string bytes(in ? static_cast<size_t>(in.tellg()) : 0, '\0');
    in.seekg(0);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    return bytes;
}

int32_t FloatBits(float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// What the user has at one point of the history: the instrument as it saves
// and the bytes of every sample file its zones play.
struct InstrumentState {
    std::string instrument;
    std::vector<std::pair<fs::path, std::string>> samples;

    bool operator==(const InstrumentState&) const = default;
};

class UndoWalkTest : public UndoFileTest {
protected:
    void SetUp() override
    {
        UndoFileTest::SetUp();
        BAppSettings::Get().loadSamplesInBackground = false;
        for (int32_t z = 0; z < kZones; ++z) {
            folder_.write(SampleName(z), Pcm16WavBytes(kSampleFrames, 1 + z % 2, 44100, [z](int i, int c) {
                              return 8000.0 * std::sin(i * (0.03 + 0.02 * z) + c);
                          }));
            originals_.push_back(FileBytes(folder_.path() / SampleName(z)));
        }
        WriteInstrument("walk.qzi", "Walk");
        WriteInstrument("other.qzi", "Other");
    }
    void TearDown() override
    {
        StopRender();
        host_.reset();
        BAppSettings::Get().loadSamplesInBackground = savedBackground_;
        UndoFileTest::TearDown();
    }

    static std::string SampleName(int32_t zone) { return "part" + std::to_string(zone) + ".wav"; }

    // Zones side by side over the keyboard, each playing its own sample.
    void WriteInstrument(const std::string& file, const std::string& name)
    {
        BInstrument scratch(nullptr);
        BProgram* program = AddOneZoneInstrument(scratch, 0, SampleName(0));
        ASSERT_NE(program, nullptr);
        for (int32_t z = 1; z < kZones; ++z) {
            BZone* zone = program->GetZone(program->AddZone(0));
            ASSERT_NE(zone, nullptr);
            zone->rootKey = static_cast<int16_t>(60 + z);
            ASSERT_EQ(BEngine::LoadZoneSample(nullptr, nullptr, *zone, PathOf(SampleName(z)), false, true, nullptr,
                                              nullptr, true),
                      0);
        }
        for (int32_t z = 0; z < kZones; ++z) {
            BZone* zone = program->GetZone(z);
            zone->lowKey = static_cast<int16_t>(z * 40);
            zone->highKey = static_cast<int16_t>(z * 40 + 39);
        }
        program->name = name;
        engine_test::MakeUnityPath(scratch, *program);
        scratch.FinishLoad(-1, false, -1, false);
        Save(scratch, file, 0, 0);
    }

    // A host whose rack holds walk.qzi in slot 0, loaded as a user loads it.
    void OpenRack()
    {
        rack_ = engine_test::HostRack(host_, 44100.0f);
        ASSERT_NE(rack_, nullptr);
        ASSERT_EQ(rack_->LoadInstrument(0, 0, PathOf("walk.qzi"), 1), kLoadOk);
        rack_->GetRack()->slotNumbers[0] = 0;
        ASSERT_TRUE(host_->open());
    }

    // The host plays on its own thread in buffers of odd lengths, a note
    // starting and another ending in the same buffer now and then.
    void StartRender()
    {
        stopRender_ = false;
        render_ = std::thread([this] {
            constexpr uint32_t kLengths[] = {1, 17, 33, 100, 441};
            for (uint32_t b = 0; !stopRender_.load(); ++b) {
                const uint32_t frames = kLengths[b % std::size(kLengths)];
                if (b % 7 == 0) {
                    const uint8_t key = static_cast<uint8_t>(20 + (b * 13) % 100);
                    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, key, 100));
                    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(frames - 1, 0, 0x80, key, 0));
                }
                host_->renderBuffer(frames);
                blocks_.fetch_add(1);
                std::this_thread::yield();
            }
        });
        while (blocks_.load() < 10)
            std::this_thread::yield();
    }
    void StopRender()
    {
        if (!render_.joinable())
            return;
        stopRender_ = true;
        render_.join();
        // As a host stops: later waits for a block end at once.
        rack_->GetAudioTaskQueue().MarkStopped();
    }

    InstrumentState Snapshot()
    {
        InstrumentState state;
        BProgram* program = rack_->GetProgram(0);
        if (program == nullptr)
            return state;
        Save(*rack_, "snapshot.qzi", 0, 0);
        state.instrument = FileBytes(folder_.path() / "snapshot.qzi");
        for (int32_t z = 0; z < program->GetZoneCount(); ++z) {
            const BSamplePoolItem* sample = program->GetZone(z)->GetSample();
            const fs::path path = sample != nullptr ? sample->path.ToFileSystemPath() : fs::path();
            state.samples.emplace_back(path, path.empty() ? std::string() : FileBytes(path));
        }
        return state;
    }

    void SetZoneValue(int32_t zone, BEngine::eZonePar which, int32_t value)
    {
        rack_->SetZoneRangeValue(0, zone, which, value, true, &BEngine::NormalizeZoneRange);
    }

    // One edit of the user's, chosen by the generator: a single value, a
    // drag of one value over several events, or a destructive sample edit
    // the sample editor records as one step.
    void RandomEdit(std::mt19937& random)
    {
        std::uniform_int_distribution<int32_t> pick(0, 99);
        const int32_t zone = pick(random) % kZones;
        const int32_t kind = pick(random);
        if (kind < 45) {
            constexpr BEngine::eZonePar kValues[] = {
                BEngine::kZoneHighKey,      BEngine::kZoneLowKey,        BEngine::kZoneHighVelocity,
                BEngine::kZoneLowVelocity,  BEngine::kZoneRootKey,       BEngine::kZoneLowKeyFade,
                BEngine::kZoneHighKeyFade,  BEngine::kZoneLowVelocityFade, BEngine::kZoneHighVelocityFade,
                BEngine::kZoneStartModRange};
            const BEngine::eZonePar which = kValues[pick(random) % std::size(kValues)];
            SetZoneValue(zone, which, pick(random) * 128 / 100);
        } else if (kind < 60) {
            constexpr BEngine::eZonePar kFloats[] = {BEngine::kZoneVolume, BEngine::kZonePan, BEngine::kZoneTune};
            SetZoneValue(zone, kFloats[pick(random) % 3], FloatBits(float(pick(random)) / 50.0f));
        } else if (kind < 85) {
            constexpr BEngine::eZonePar kDragged[] = {BEngine::kZoneHighKey, BEngine::kZoneRootKey,
                                                      BEngine::kZoneSampleStart, BEngine::kZoneSampleEnd};
            const BEngine::eZonePar which = kDragged[pick(random) % std::size(kDragged)];
            const int32_t events = 2 + pick(random) % 5;
            const int32_t scale = which == BEngine::kZoneSampleStart || which == BEngine::kZoneSampleEnd ? 25 : 1;
            for (int32_t e = 0; e < events; ++e)
                SetZoneValue(zone, which, (pick(random) + 20) * scale);
        } else {
            {
                BProcessingLocks::SlotGuard guard(rack_->GetProcessingLocks(), 0);
                BZone* edited = rack_->GetProgram(0)->GetZone(zone);
                edited->editSelectionStart = pick(random) * 20;
                edited->editSelectionLength = 1 + pick(random) * 9;
            }
            rack_->ApplySampleEdit(0, zone, pick(random) % (BEngine::kSampleReverse + 1));
            rack_->RecordUndoStep(0, BEngine::kUndoUnspecified, zone, 0);
        }
    }

    std::unique_ptr<OV::AB::InterfaceBase> host_;
    BInstrument* rack_ = nullptr;
    std::vector<std::string> originals_;
    std::thread render_;
    std::atomic<bool> stopRender_{false};
    std::atomic<int64_t> blocks_{0};

private:
    const bool savedBackground_ = BAppSettings::Get().loadSamplesInBackground;
};

BUndoBufferStore& Store() { return BUndoBufferStore::Instance(); }

// 200 edits of a loaded instrument while it plays; then every step back to
// the loaded state and forward again to the last one, each landing on the
// state recorded at that point, and the whole way back and forth at once.
TEST_F(UndoWalkTest, TwoHundredEditsWalkBackToTheLoadedFilesAndForwardToTheLast)
{
    constexpr int32_t kEdits = 200;
    for (const uint32_t seed : {1u, 7u, 2026u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        ASSERT_NO_FATAL_FAILURE(OpenRack());
        StartRender();
        std::mt19937 random(seed);
        // states[k]: what position k of the history holds.
        std::vector<InstrumentState> states{Snapshot()};
        ASSERT_EQ(states[0].samples.size(), size_t(kZones));
        for (int32_t z = 0; z < kZones; ++z)
            ASSERT_EQ(states[0].samples[size_t(z)].second, originals_[size_t(z)]);
        for (int32_t e = 0; e < kEdits; ++e) {
            RandomEdit(random);
            const size_t position = size_t(Store().GetPosition(0));
            ASSERT_LE(position, states.size()) << "edit " << e;
            states.resize(position + 1);
            states[position] = Snapshot();
        }
        const int32_t last = Store().GetPosition(0);
        ASSERT_EQ(last, Store().GetStepCount(0));
        ASSERT_GT(last, kEdits / 2);

        for (int32_t k = last - 1; k >= 0; --k) {
            ASSERT_TRUE(rack_->UndoRedo(0, -1)) << k;
            ASSERT_TRUE(Snapshot() == states[size_t(k)]) << "undone to " << k;
        }
        EXPECT_FALSE(rack_->UndoRedo(0, -1));
        for (int32_t k = 1; k <= last; ++k) {
            ASSERT_TRUE(rack_->UndoRedo(0, +1)) << k;
            ASSERT_TRUE(Snapshot() == states[size_t(k)]) << "redone to " << k;
        }
        EXPECT_FALSE(rack_->UndoRedo(0, +1));
        ASSERT_TRUE(rack_->UndoRedo(0, -last));
        EXPECT_TRUE(Snapshot() == states[0]);
        for (int32_t z = 0; z < kZones; ++z)
            EXPECT_EQ(FileBytes(folder_.path() / SampleName(z)), originals_[size_t(z)]) << z;
        ASSERT_TRUE(rack_->UndoRedo(0, last));
        EXPECT_TRUE(Snapshot() == states[size_t(last)]);
        StopRender();
    }
}

// One slot, six threads: edits of its zones and its sample, undo and redo,
// loads of two instruments and clears and new default instruments, saves of
// the slot and of the multi, and the host asking for its state, a bounded
// number of each, while the host plays. No thread ever works on an
// instrument another one frees; afterwards nothing is held, the slot's
// history, when it has one, still walks back to its start, and what was
// saved last loads.
TEST_F(UndoWalkTest, EditsUndoRedoLoadsAndClearsOfOneSlotTakeTurns)
{
    ASSERT_NO_FATAL_FAILURE(OpenRack());
    StartRender();
    std::thread editor([this] {
        std::mt19937 random(5);
        for (int32_t i = 0; i < 60; ++i) {
            SetZoneValue(i % kZones, i % 2 == 0 ? BEngine::kZoneHighKey : BEngine::kZoneRootKey, 60 + i % 40);
            if (i % 10 == 0) {
                {
                    BProcessingLocks::SlotGuard guard(rack_->GetProcessingLocks(), 0);
                    BProgram* program = rack_->GetProgram(0);
                    BZone* zone = program != nullptr ? program->GetZone(0) : nullptr;
                    if (zone != nullptr) {
                        zone->editSelectionStart = 10;
                        zone->editSelectionLength = 200;
                    }
                }
                rack_->ApplySampleEdit(0, 0, BEngine::kSampleReverse);
                rack_->RecordUndoStep(0, BEngine::kUndoUnspecified, 0, 0);
            }
        }
    });
    std::thread undoer([this] {
        for (int32_t i = 0; i < 40; ++i)
            rack_->UndoRedo(0, i % 3 == 2 ? +1 : -1);
    });
    std::thread loader([this] {
        for (int32_t i = 0; i < 12; ++i) {
            switch (i % 4) {
            case 0: rack_->LoadInstrument(0, 0, PathOf("other.qzi"), 1); break;
            case 1: rack_->ClearSlot(0); break;
            case 2: rack_->NewDefaultInstrument(0); break;
            default: rack_->LoadInstrument(0, 0, PathOf("walk.qzi"), 1); break;
            }
        }
    });
    std::atomic<int32_t> saves{0};
    std::thread saver([this, &saves] {
        for (int32_t i = 0; i < 16; ++i) {
            const bool multi = i % 4 == 3;
            const BPath file = PathOf(multi ? "raced.qzm" : "raced.qzi");
            if (rack_->SaveProgram(multi ? -1 : 0, file, BPath(), 0, 0, -1, 0, 0) == 0)
                saves.fetch_add(1);
        }
    });
    std::atomic<int32_t> states{0};
    std::thread hostState([this, &states] {
        for (int32_t i = 0; i < 12; ++i) {
            OV::GP::MemoryStream stream;
            stream.open(OV::GP::kModeUpdate, 1024, 1.5f);
            stream.setByteOrder(OV::GP::Stream::kNativeOrder);
            if (rack_->saveState(stream) && stream.memory().tell() > 0)
                states.fetch_add(1);
            OV::GP::MemoryStream preset;
            preset.open(OV::GP::kModeUpdate, 1024, 1.5f);
            preset.setByteOrder(OV::GP::Stream::kNativeOrder);
            rack_->saveContainerState(preset);
        }
    });
    editor.join();
    undoer.join();
    loader.join();
    saver.join();
    hostState.join();
    StopRender();

    // An empty slot saves nothing, a multi always saves; the host's state is
    // always written.
    EXPECT_GE(saves.load(), 4);
    EXPECT_EQ(states.load(), 12);

    EXPECT_GT(blocks_.load(), 10);
    EXPECT_EQ(rack_->SlotOperations().GetProcessingLockDepth(), 0);
    EXPECT_EQ(rack_->SlotOperations().GetSlotLockDepth(0), 0);
    ASSERT_TRUE(rack_->IsProgramSlotUsed(0));
    ASSERT_TRUE(Store().HasHistory(0));
    const int32_t position = Store().GetPosition(0);
    if (position > 0) {
        EXPECT_TRUE(rack_->UndoRedo(0, -position));
    }
    EXPECT_EQ(Store().GetPosition(0), 0);
    EXPECT_EQ(rack_->LoadInstrument(0, 0, PathOf("raced.qzm"), 1), kLoadOk);
}

} // namespace undo_walk_tests
