// Once the engine is built, MIDI in, the controller flush, the incoming step
// and the event stage (notes starting and releasing voices, controllers
// reaching their assignments) must never reach the heap.

#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BEventStage.h"
#include "engine/scripting/BScriptBridge.h"
#include "engine/scripting/BScriptWaitList.h"
#include "engine/renderdata/BVoice.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using EventStageRealTimeTest = EngineTest;

// Runs twenty rounds of notes, controllers and pitch bend through the queue, the controller flush,
// the incoming step and the event stage, without rendering audio. Each round starts eight voices,
// releases them and retires them, so the next begins with none active. The building and the pools
// come before the allocation scope.
TEST_F(EventStageRealTimeTest, EventStageNeedsNoHeap)
{
    auto engine = std::make_unique<BInstrument>(nullptr);
    BProgram* program = engine->GetRack()->CreateProgram(0);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->AddGroup(), 0);
    ASSERT_EQ(program->AddZone(0), 0);
    BSamplePoolItem sample(BPath(), 0);
    // The sample has no path or data of its own; the flag makes it count as resident so that notes
    // can start on its zone.
    sample.flags |= BSample::kFlagDataResident;
    program->GetZone(0)->SetSample(&sample);
    ASSERT_EQ(program->GetAutomation().Resize(1), 0);
    program->GetAutomation()[0].kind = BAutomationObject::kKindMidiController;
    program->GetAutomation()[0].number = 1;
    // Called after the entry has its kind and number, so that the lists lead controller 1 to it.
    engine->RebuildAutomationLists(0);
    // The size is set before the pools are prepared. The 64 voices leave ample room for the eight
    // that are active at a time.
    engine->GetVoicePool().SetPoolSize(64);
    ASSERT_EQ(engine->PrepareVoicePools(), 0);

    int32_t started = 0;
    testing_support::AllocationScope scope;
    for (int32_t round = 0; round < 20; ++round) {
        for (int32_t key = 40; key < 48; ++key)
            engine->QueueMidiEvent(0x90, key, 100, 0, key * 1024);
        // Ten values of one controller within ten samples give the flush several changes of the
        // same controller to handle.
        for (int32_t i = 0; i < 10; ++i)
            engine->QueueMidiEvent(0xB0, 1, i, 0, i * 1024);
        // Selects the pitch bend range, parameter 0 in the MIDI standard, and sets it to 2
        // semitones before the bend below arrives.
        engine->QueueMidiEvent(0xB0, 101, 0, 0, 0);
        engine->QueueMidiEvent(0xB0, 100, 0, 0, 0);
        engine->QueueMidiEvent(0xB0, 6, 2, 0, 0);
        engine->QueueMidiEvent(0xE0, 0, 0x50, 0, 3 * 1024);
        // The controller changes are flushed first, so the incoming step and the event stage below
        // find them.
        engine->FlushControllerChanges();
        // Two blocks are run, so the second pass covers a stage with voices already active and no
        // new notes.
        for (int32_t part = 0; part < 2; ++part) {
            engine->ProcessIncomingMidi(512);
            engine->RunEventStage(512);
        }
        // Counted once a round, while the notes are still held, which gives the 20 * 8 = 160
        // expected below.
        for (BVoice* v = engine->GetVoicePool().GetFirstActiveVoice(); v != nullptr; v = v->NextActive())
            ++started;
        for (int32_t key = 40; key < 48; ++key)
            engine->QueueMidiEvent(0x80, key, 64, 0, 0);
        engine->FlushControllerChanges();
        engine->ProcessIncomingMidi(512);
        engine->RunEventStage(512);
        // Retiring a voice must take it off the active list, since the loop fetches the first one
        // until none is left.
        while (BVoice* v = engine->GetVoicePool().GetFirstActiveVoice())
            engine->GetVoiceRenderer().RetireVoice(v);
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(started, 20 * 8);
    EXPECT_NE(program->GetAutomation()[0].valuePending, 0);
    // The sample was declared after the engine and is destroyed before it, so the zone must not
    // keep pointing at it.
    program->GetZone(0)->SetSample(nullptr);
}

// Addressed events, polyphonic pressure through the key table, releases
// carried by their note records when the release pool is empty, and clearing
// a slot's events: none of it reaches the heap either.
TEST_F(EventStageRealTimeTest, DistributionAndPoolFallbacksNeedNoHeap)
{
    auto engine = std::make_unique<BInstrument>(nullptr);
    BSamplePoolItem sample(BPath(), 0);
    sample.flags |= BSample::kFlagDataResident;
    BProgram* programs[2] = {};
    for (int32_t slot = 0; slot < 2; ++slot) {
        // The programs sit at positions 0 and 128. The same 128 is passed last to NoteOn and
        // QueueControllerEvent below, to address the second one alone.
        programs[slot] = engine->GetRack()->CreateProgram(slot * 128);
        ASSERT_NE(programs[slot], nullptr);
        ASSERT_EQ(programs[slot]->AddGroup(), 0);
        ASSERT_EQ(programs[slot]->AddZone(0), 0);
        programs[slot]->GetZone(0)->SetSample(&sample);
        // Rebuilt after the zone has its sample, so that the table describes the finished zone.
        programs[slot]->RebuildKeyZoneTable();
        // Both slots get the same number, so one MIDI note starts a voice in each program.
        engine->GetRack()->slotNumbers[slot] = 0;
    }
    engine->GetVoicePool().SetPoolSize(64);
    ASSERT_EQ(engine->PrepareVoicePools(), 0);
    BEventStage& stage = engine->GetEventStage();

    int32_t started = 0;
    int32_t released = 0;
    testing_support::AllocationScope scope;
    for (int32_t round = 0; round < 20; ++round) {
        for (int32_t key = 40; key < 44; ++key)
            engine->QueueMidiEvent(0x90, key, 100, 0, key * 1024);
        // Key 50 goes to the second program only and gets no note-off, which matters for the
        // release count below.
        stage.NoteOn(0, 50, 90, 0, nullptr, false, 128);
        stage.QueueControllerEvent(0xB0, 0, 1, round, 0, 128);
        engine->QueueMidiEvent(0xA0, 41, 100, 0, 0);
        engine->QueueMidiEvent(0xE0, 0x7F, 0x7F, 0, 0);
        engine->FlushControllerChanges();
        engine->ProcessIncomingMidi(512);
        engine->RunEventStage(512);
        for (BVoice* v = engine->GetVoicePool().GetFirstActiveVoice(); v != nullptr; v = v->NextActive())
            ++started;
        // Takes release records until none is free, so the note-offs that follow have to be
        // carried by their note records.
        while (stage.GetNoteOffs().Add() != nullptr) {
        }
        for (int32_t key = 40; key < 44; ++key)
            stage.NoteOff(0, key, 64, 100 * 1024);
        // Drops the filler records before the stage runs. The releases seen afterwards can
        // therefore not have come from this pool.
        stage.GetNoteOffs().Clear();
        engine->RunEventStage(512);
        // Counts the voices that were given a delayed release, before they are retired.
        for (BVoice* v = engine->GetVoicePool().GetFirstActiveVoice(); v != nullptr; v = v->NextActive())
            released += v->delayedRelease ? 1 : 0;
        // Clears the second slot's events, so its controller event does not pile up from round to
        // round.
        stage.ClearPendingEvents(1, true);
        while (BVoice* v = engine->GetVoicePool().GetFirstActiveVoice())
            engine->GetVoiceRenderer().RetireVoice(v);
    }
    EXPECT_EQ(scope.count(), 0u);
    // Four keys in two programs and the one addressed note make 4 * 2 + 1 = 9 voices a round.
    EXPECT_EQ(started, 20 * 9);
    // One less a round than were started, because the addressed key 50 is never released.
    EXPECT_EQ(released, 20 * 8);
    for (BProgram* program : programs)
        program->GetZone(0)->SetSample(nullptr);
}

// Waits are taken from the engine's pool, resumed in the stage (through the
// script of their slot, compiled beforehand), stopped and aged: no heap.
TEST_F(EventStageRealTimeTest, ScriptWaitsNeedNoHeap)
{
    // Fills the wait list with eight records a round, stops one and runs the stage until they have
    // left it. The script is compiled before the allocation scope, so the compiler's memory is not
    // counted.
    auto engine = std::make_unique<BInstrument>(nullptr);
    BProgram* program = engine->GetRack()->CreateProgram(0);
    ASSERT_NE(program, nullptr);
    program->GetScriptSlot(0)->text = "on init\nend on\non note\nend on\n";
    // The text and the pending flag are set before RecompileScripts, which acts on them.
    program->GetScriptSlot(0)->applyPending = true;
    engine->RecompileScripts(0, false);
    ASSERT_NE(program->GetScriptEngine(0), nullptr);
    // Shared by all the records, which keep just its address, so it has to live until the last
    // wait has ended.
    BEngineEvent event;

    int32_t resumed = 0;
    testing_support::AllocationScope scope;
    for (int32_t round = 0; round < 20; ++round) {
        for (int32_t i = 0; i < 8; ++i) {
            ScriptWaitRecord* record = engine->GetScriptBridge().AllocateWaitRecord();
            ASSERT_NE(record, nullptr);
            // The waits fall due at samples 0, 300 and so on up to 2100. The eight blocks below
            // cover 8 * 512 = 4096 samples, enough for the last of them.
            record->timeStamp = int64_t(i) * 300 * 1024;
            // The last record waits on a small remainder in beats; the others carry -1.0 and go by
            // their time stamp.
            record->remainingBeats = i == 7 ? 0.01 : -1.0;
            record->instrumentSlot = 0;
            // Alternates between slot 0, which has the compiled script, and slot 1, which was
            // given none.
            record->scriptSlot = i % 2;
            record->instanceId = i;
            record->event = &event;
        }
        // Matches the record with i = 3, whose instance is 3 and whose script slot is 3 % 2 = 1.
        engine->GetScriptBridge().StopWaits(3, 1);
        // Read after the stop and still expected to be eight, so a stopped wait stays in the list
        // until the stage removes it.
        const int32_t before = engine->GetScriptBridge().GetScriptWaits().GetPendingCount();
        for (int32_t part = 0; part < 8; ++part)
            engine->RunEventStage(512);
        // Counts the waits that left the list in the stage, the stopped one included, which gives
        // 20 * 8 = 160.
        resumed += before - engine->GetScriptBridge().GetScriptWaits().GetPendingCount();
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(resumed, 20 * 8);
    // An empty list shows that no round left records behind for the next.
    EXPECT_EQ(engine->GetScriptBridge().GetScriptWaits().GetPendingCount(), 0);
}

} // namespace
