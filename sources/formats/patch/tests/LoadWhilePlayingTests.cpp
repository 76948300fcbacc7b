// Loads into a rack whose every slot holds sounding notes: real files saved
// through the savers, real WAV samples, and the engine rendering host buffers
// before, between and after the loads.

#include "engine/core/BEngine.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BEventStage.h"
#include "engine/renderdata/BVoice.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/PatchSaver.h"

#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <string>
#include <vector>

namespace {

constexpr int32_t kHostFrames = 256;
constexpr int32_t kSlots = BBank::kSlotCount;
constexpr int32_t kPerSlot = BBank::kProgramsPerSlot;

class LoadWhilePlayingTest : public PatchFileTest {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        // Ten seconds of tone: every held note still sounds when the loads come.
        folder_.write("tone.wav", Pcm16WavBytes(441000, 1, 44100, [](int i, int) {
                          return 9000.0 * std::sin(i * 0.05);
                      }));
        engine_->SetSampleRate(44100.0f);
        engine_->SetVoiceCapacity(512);
        ASSERT_EQ(engine_->Prepare(), 0);
        engine_->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
        ASSERT_EQ(engine_->PrepareRender(), 0);
        host_.assign(2, std::vector<float>(kHostFrames, 0.0f));
    }

    // An instrument of two groups, each with a zone playing the tone: the
    // upper keys sound group 0, the lower ones group 1 (one voice a note,
    // so that a note on all 64 slots fits the voice buffers).
    void BuildInstrument(BEngine& engine, int32_t programIndex, const std::string& name)
    {
        BProgram* program = engine.GetRack()->CreateProgram(programIndex);
        ASSERT_NE(program, nullptr);
        program->name = name;
        for (int32_t g = 0; g < 2; ++g) {
            ASSERT_EQ(program->AddGroup(), g);
            program->GetGroup(g)->name = name + " group " + std::to_string(g);
            const int32_t z = program->AddZone(g);
            ASSERT_GE(z, 0);
            BZone* zone = program->GetZone(z);
            zone->lowKey = g == 0 ? 60 : 0;
            zone->highKey = g == 0 ? 127 : 59;
            zone->lowVelocity = 1;
            zone->highVelocity = 127;
            zone->rootKey = 60;
            ASSERT_EQ(LoadZoneSample(nullptr, nullptr, *zone, PathOf("tone.wav"), false, true, nullptr, nullptr, true), 0);
        }
    }

    // An instrument, a bank of two, a group and a multi of three slots.
    void WriteFiles()
    {
        BInstrument scratch(nullptr);
        BuildInstrument(scratch, 0, "solo");
        BuildInstrument(scratch, 128, "bankA");
        BuildInstrument(scratch, 129, "bankB");
        BuildInstrument(scratch, 256, "third");
        scratch.FinishLoad(-1, false, -1, false);
        Save(scratch, "solo.qzi", 0, 0);
        Save(scratch, "bank.qzb", 1, -1);
        Save(scratch, "group.qzg", 0, 0, 1);
        Save(scratch, "rack.qzm", -1, -1);
    }

    int32_t Load(int32_t slot, const std::string& file, int32_t group = -1)
    {
        return LoadPatch(engine_.get(), slot, group, PathOf(file), true, false, false, false, false, nullptr);
    }

    void Render(int32_t buffers)
    {
        for (int32_t b = 0; b < buffers; ++b) {
            float* outputs[128] = {host_[0].data(), host_[1].data()};
            engine_->ProcessBlock(outputs, kHostFrames);
        }
    }

    // Every slot listens on every channel; every slot lets go of the note it
    // held and starts another.
    void HoldNotes(int32_t key)
    {
        for (uint16_t& channel : engine_->GetRack()->slotNumbers)
            channel = 0;
        if (heldKey_ >= 0) {
            engine_->QueueMidiEvent(0x80, heldKey_, 0, 0, 0);
            Render(8);
        }
        engine_->QueueMidiEvent(0x90, key, 100, 0, 0);
        heldKey_ = key;
        Render(2);
    }

    std::array<int32_t, kSlots> VoicesPerSlot()
    {
        std::array<int32_t, kSlots> count{};
        for (BVoice* voice = engine_->GetVoicePool().GetFirstActiveVoice(); voice != nullptr;
             voice = voice->NextActive())
            if (voice->GetSlot() >= 0 && voice->GetSlot() < kSlots)
                ++count[voice->GetSlot()];
        return count;
    }

    // The note records the event stage holds for each slot.
    std::array<int32_t, kSlots> NoteRecordsPerSlot()
    {
        std::array<int32_t, kSlots> count{};
        for (const BEngineEvent* record = engine_->GetEventStage().GetNoteRecords().Head(); record != nullptr;
             record = record->next)
            if (record->instrumentIndex >= 0 && record->instrumentIndex / kPerSlot < kSlots)
                ++count[size_t(record->instrumentIndex / kPerSlot)];
        return count;
    }

    std::vector<std::vector<float>> host_;
    int32_t heldKey_ = -1;
};

// What a slot had queued goes with its voices when a load replaces its
// instrument: the held note leaves no record there, so its release reaches
// nothing of the new instrument; the other slots keep theirs.
TEST_F(LoadWhilePlayingTest, ALoadDropsTheEventsTheSlotHadQueued)
{
    WriteFiles();
    for (int32_t s = 0; s < 3; ++s)
        ASSERT_EQ(Load(s * kPerSlot, "solo.qzi"), kLoadOk) << s;
    HoldNotes(60);
    const std::array<int32_t, kSlots> before = NoteRecordsPerSlot();
    for (int32_t s = 0; s < 3; ++s)
        ASSERT_GT(before[size_t(s)], 0) << s;
    ASSERT_EQ(Load(1 * kPerSlot, "solo.qzi"), kLoadOk);
    const std::array<int32_t, kSlots> after = NoteRecordsPerSlot();
    EXPECT_EQ(after[1], 0);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[2], before[2]);
    engine_->QueueMidiEvent(0x80, 60, 0, 0, 0);
    Render(8);
    EXPECT_EQ(VoicesPerSlot()[1], 0);
}

// Before anything a voice points to is removed, the voices of that slot (of
// every slot for a multi) have ended; the other slots keep sounding, and the
// loaded slot plays again afterwards.
TEST_F(LoadWhilePlayingTest, VoicesOfTheLoadedSlotsEndBeforeTheirObjectsGo)
{
    WriteFiles();
    for (int32_t s = 0; s < kSlots; ++s)
        ASSERT_EQ(Load(s * kPerSlot, "solo.qzi"), kLoadOk) << s;
    HoldNotes(60);
    for (int32_t count : VoicesPerSlot())
        ASSERT_GT(count, 0);

    struct Case {
        const char* file;
        int32_t slot;
        int32_t group;
    } cases[] = {
        {"solo.qzi", 5 * kPerSlot, -1}, // the same instrument over itself
        {"bank.qzb", 7 * kPerSlot, -1},
        {"group.qzg", 9 * kPerSlot, 0},
        {"group.qzg", 9 * kPerSlot, 1},
        {"solo.qzi", 63 * kPerSlot, -1},
        {"rack.qzm", -1, -1},
    };
    int32_t key = 61;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " into " + std::to_string(c.slot));
        HoldNotes(key++);
        const std::array<int32_t, kSlots> before = VoicesPerSlot();
        for (int32_t count : before)
            ASSERT_GT(count, 0);
        ASSERT_EQ(Load(c.slot, c.file, c.group), kLoadOk);
        const std::array<int32_t, kSlots> after = VoicesPerSlot();
        for (int32_t s = 0; s < kSlots; ++s) {
            if (c.slot < 0 || s == c.slot / kPerSlot)
                EXPECT_EQ(after[s], 0) << "slot " << s;
            else
                EXPECT_EQ(after[s], before[s]) << "slot " << s;
        }
        Render(4);
        HoldNotes(key++);
        const std::array<int32_t, kSlots> playing = VoicesPerSlot();
        for (int32_t s = 0; s < kSlots; ++s) {
            if (engine_->GetRack()->GetSlot(s)->GetProgramCount() > 0) {
                EXPECT_GT(playing[s], 0) << "slot " << s;
            }
        }
    }
    // A multi load stops the whole engine and lets it run again.
    EXPECT_EQ(engine_->GetRenderState().processingLockCount.load(), 0);
}

// The same with the audio running on its own thread at about its real pace:
// the loading thread waits for the audio thread to end the slot's voices.
TEST_F(LoadWhilePlayingTest, LoadsWaitForTheAudioThreadToEndTheSlotsVoices)
{
    WriteFiles();
    for (int32_t s = 0; s < kSlots; ++s)
        ASSERT_EQ(Load(s * kPerSlot, "solo.qzi"), kLoadOk) << s;
    HoldNotes(60);
    // Runs the audio on its own thread while `loads` run here.
    auto withAudioThread = [this](auto loads) {
        std::atomic<bool> stop{false};
        std::thread audio([this, &stop] {
            while (!stop.load()) {
                Render(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
            }
        });
        loads();
        stop = true;
        audio.join();
    };
    const int32_t slots[] = {3, 7, 8};
    withAudioThread([this, &slots] {
        EXPECT_EQ(Load(slots[0] * kPerSlot, "solo.qzi"), kLoadOk);
        EXPECT_EQ(Load(slots[1] * kPerSlot, "bank.qzb"), kLoadOk);
        EXPECT_EQ(Load(slots[2] * kPerSlot, "group.qzg", 1), kLoadOk);
    });
    // The held note started no new voice in the loaded slots; the others sound on.
    const std::array<int32_t, kSlots> after = VoicesPerSlot();
    for (int32_t s = 0; s < kSlots; ++s) {
        const bool loaded = s == slots[0] || s == slots[1] || s == slots[2];
        EXPECT_EQ(after[s], loaded ? 0 : 1) << "slot " << s;
    }
    withAudioThread([this] { EXPECT_EQ(Load(-1, "rack.qzm"), kLoadOk); });
    EXPECT_EQ(engine_->GetVoicePool().GetFirstActiveVoice(), nullptr);
}

} // namespace
