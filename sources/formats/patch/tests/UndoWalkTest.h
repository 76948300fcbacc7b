#pragma once
// A loaded instrument on a host that plays it on a thread of its own, with
// undo on: what its history holds at each point is the instrument as it
// saves and the bytes of the sample files its zones play.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BEngine.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/processing/tests/HostedRack.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BUndoBufferStore.h"
#include "formats/patch/LoadPatch.h"

#include "formats/patch/tests/PatchFileTestSupport.h"
#include "formats/patch/tests/UndoFileTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace undo_walk_tests {

namespace fs = std::filesystem;

constexpr int32_t kZones = 3;
constexpr int32_t kSampleFrames = 3000;

inline std::string FileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    std::string bytes(in ? static_cast<size_t>(in.tellg()) : 0, '\0');
    in.seekg(0);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    return bytes;
}

inline int32_t FloatBits(float value)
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

    // Zones side by side over the keyboard, each playing its own sample; with
    // two groups the last zone has the second one to itself.
    void WriteInstrument(const std::string& file, const std::string& name, int32_t groups = 1)
    {
        BInstrument scratch(nullptr);
        BProgram* program = AddOneZoneInstrument(scratch, 0, SampleName(0));
        ASSERT_NE(program, nullptr);
        if (groups > 1) {
            ASSERT_EQ(program->AddGroup(), 1);
        }
        for (int32_t z = 1; z < kZones; ++z) {
            BZone* zone = program->GetZone(program->AddZone(groups > 1 && z == kZones - 1 ? 1 : 0));
            ASSERT_NE(zone, nullptr);
            zone->rootKey = static_cast<int16_t>(60 + z);
            ASSERT_EQ(
                LoadZoneSample(nullptr, nullptr, *zone, PathOf(SampleName(z)), false, true, nullptr, nullptr, true), 0);
        }
        for (int32_t z = 0; z < kZones; ++z) {
            BZone* zone = program->GetZone(z);
            zone->lowKey = static_cast<int16_t>(z * 40);
            zone->highKey = static_cast<int16_t>(z * 40 + 39);
        }
        program->name = name;
        for (int32_t g = 0; g < groups; ++g)
            engine_test::MakeUnityPath(scratch, *program, g);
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

inline BUndoBufferStore& Store() { return BUndoBufferStore::Instance(); }

} // namespace undo_walk_tests
