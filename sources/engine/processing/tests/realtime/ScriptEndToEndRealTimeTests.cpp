// Scripts compiled into an instrument run their callbacks on the audio
// thread: note, release and controller callbacks that wait, call functions,
// stop waits and play, change and end notes, and runaway callbacks stopped
// with a report when their buffer's budget is spent, must neither reach the
// heap nor take a blocking lock while host buffers are processed.

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/scripting/BScriptBridge.h"
#include "engine/scripting/BScriptWaitList.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "script/BScriptParser.h"
#include "script/ScriptStatusText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace script_end_to_end_realtime_test {

using ScriptEndToEndRealTime = engine_test::EngineWithSamples;

// Slot 0 plays and changes notes around waits of every kind; slot 1 sees
// what slot 0 played, names it in a text and fades the highest of them out.
constexpr const char* kPlayer = "on init\n"
                                "declare $cb := -1\n"
                                "declare $id := 0\n"
                                "declare $n := 0\n"
                                "declare %keys[8]\n"
                                "declare polyphonic $step\n"
                                "end on\n"
                                "function hold\n"
                                "wait(3000)\n"
                                "inc($step)\n"
                                "end function\n"
                                "on note\n"
                                "$cb := $OV_CALLBACK_ID\n"
                                "change_vol($EVENT_ID, -600, 0)\n"
                                "change_tune($EVENT_ID, 1000, 1)\n"
                                "call hold\n"
                                "$id := play_note($EVENT_NOTE + 7, $EVENT_VELOCITY, 0, 40000)\n"
                                "wait_ticks(96)\n"
                                "play_note($EVENT_NOTE + 12, 90, 0, -1)\n"
                                "%keys[$n mod 8] := $EVENT_NOTE\n"
                                "inc($n)\n"
                                "end on\n"
                                "on release\n"
                                "wait(1000)\n"
                                "note_off($EVENT_ID)\n"
                                "end on\n"
                                "on controller\n"
                                "stop_wait($cb, 1)\n"
                                "end on\n";

// Slot 0 adds 7 and 12 to MIDI keys that run from 48 to 79, so this script sees keys up to 91 and
// the test against 75 goes both ways: 64 + 7 = 71 plays on, 64 + 12 = 76 is faded out. Joining the
// key number to the text makes string building part of what is measured in each note callback.
constexpr const char* kWatcher = "on init\n"
                                 "declare $seen := 0\n"
                                 "declare @last\n"
                                 "end on\n"
                                 "on note\n"
                                 "inc($seen)\n"
                                 "@last := \"note \" & $EVENT_NOTE\n"
                                 "if ($EVENT_NOTE > 75)\n"
                                 "fade_out($EVENT_ID, 20000, 1)\n"
                                 "end if\n"
                                 "end on\n";

// Heap use is counted over the whole loop of buffers, locks buffer by buffer. Both counts would
// also be zero if no script ran, so the scripts' own counters, the number of pending waits and the
// output peak are checked afterwards to show that the callbacks did their work.
TEST_F(ScriptEndToEndRealTime, ScriptCallbacksWithWaitsAndPlayedNotesNeedNoHeapAndNoLock)
{
    SetThreads(1);
    ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
    engine_test::MakeUnityPath(*engine, *program);
    ASSERT_NE(engine_test::AddSampleZone(*program, PlainSample(sample_signals::MakeSignal(20000))), nullptr);
    // Rebuilt after the zone is added and before the first note is queued, so that the table the
    // notes are looked up in knows the zone.
    program->RebuildKeyZoneTable();
    const char* texts[] = {kPlayer, kWatcher};
    // Both slots get their text and their pending flag before the single recompile call below,
    // which then handles the two together.
    for (int32_t slot = 0; slot < 2; ++slot) {
        program->GetScriptSlot(slot)->text = texts[slot];
        program->GetScriptSlot(slot)->applyPending = true;
    }
    // Compiling comes before the allocation scope opens, so the heap it uses stays out of the
    // count. An empty compileError in both slots is required before any buffer is rendered.
    engine->RecompileScripts(program->GetProgramIndex(), false);
    for (int32_t slot = 0; slot < 2; ++slot)
        ASSERT_EQ(program->GetScriptSlot(slot)->compileError, "") << slot;

    std::vector<float> left(512), right(512);
    // The first two entries point at the buffers; the remaining 126 are null, as the initializer
    // leaves them out.
    float* outputs[128] = {left.data(), right.data()};
    int32_t mostWaits = 0;
    float peak = 0.0f;
    uint64_t locks = 0;
    {
        testing_support::AllocationScope scope;
        // The last notes are queued in buffer 152, which leaves seven further buffers for their
        // callbacks to get through both waits. With a shorter tail $n could still be below the
        // expected number when it is read.
        for (int32_t buffer = 0; buffer < 160; ++buffer) {
            // Every eighth buffer starts four notes a fourth apart. In buffer 8 these are keys 56,
            // 61, 66 and 71, each with a different last argument, so four callbacks of slot 0
            // overlap in their waits.
            if (buffer % 8 == 0)
                for (int32_t k = 0; k < 4; ++k)
                    engine->QueueMidiEvent(0x90, 48 + buffer % 24 + k * 5, 100, 0, (k * 70) * 1024);
            // Five buffers later the first and third of the four notes are released; buffer - 5
            // gives back the number of the buffer that started them. In buffer 13 that is 8, so
            // keys 56 and 66 are released, while 61 and 71 get no note-off here.
            if (buffer % 8 == 5)
                for (int32_t k = 0; k < 4; k += 2)
                    engine->QueueMidiEvent(0x80, 48 + (buffer - 5) % 24 + k * 5, 0, 0, (k * 40) * 1024);
            // Ten controller events, in buffers 9, 25 and so on up to 153, each one buffer after a
            // group of notes. The script's stop_wait gets $cb, the id stored by the latest note
            // callback, so it can meet a callback that is still waiting.
            if (buffer % 16 == 9)
                engine->QueueMidiEvent(0xB0, 1, buffer % 128, 0, 300 * 1024);
            // Opened after the events are queued, so locks taken by queueing are not counted,
            // while the allocation scope around the loop covers queueing as well.
            testing_support::LockScope renderLocks;
            engine->ProcessBlock(outputs, 512);
            locks += renderLocks.count();
            // Waits come and go during the run, so the highest number seen after a block is kept.
            // The check below asks for at least four, as many as the notes queued together.
            mostWaits = std::max(mostWaits, engine->GetScriptBridge().GetScriptWaits().GetPendingCount());
            for (const float value : left)
                peak = std::max(peak, std::fabs(value));
        }
        // Read while the scope is still open and before the script variables are looked up, so
        // those lookups do not add to the count.
        EXPECT_EQ(scope.count(), 0u);
    }
    EXPECT_EQ(locks, 0u);
    // Every note callback ran to its end, and slot 1 saw each MIDI note and
    // the two notes slot 0 played for it.
    constexpr int32_t kNotes = 160 / 8 * 4;
    int32_t completed = 0;
    int32_t seen = 0;
    ASSERT_TRUE(program->GetScriptEngine(0)->ReadIntByName("$n", 0, completed));
    ASSERT_TRUE(program->GetScriptEngine(1)->ReadIntByName("$seen", 0, seen));
    // inc($n) is the last statement of the note callback, so $n counts callbacks that got past
    // both waits, those cut short by stop_wait included: 20 groups of 4 notes make 80.
    EXPECT_EQ(completed, kNotes);
    EXPECT_EQ(seen, 3 * kNotes);
    EXPECT_GE(mostWaits, 4);
    EXPECT_GT(peak, 0.05f);
}

// A note callback's sample requests are queued for the UI thread with their
// ids, and a zone id that names no zone is reported, all without the heap.
TEST_F(ScriptEndToEndRealTime, QueuedSampleRequestsNeedNoHeapAndNoLock)
{
    SetThreads(1);
    ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
    engine_test::MakeUnityPath(*engine, *program);
    BZone* zone = engine_test::AddSampleZone(*program, PlainSample(sample_signals::MakeSignal(20000)));
    ASSERT_NE(zone, nullptr);
    // The id has to exist before the script text is put together, because it is written into the
    // text as a literal number.
    program->AssignZoneId(*zone);
    program->RebuildKeyZoneTable();
    const std::string zoneId = std::to_string(zone->uniqueID);
    // Adding 1000 to the id of the program's one zone gives an id without a zone: 5 would become
    // 1005. This call stands before inc($n), so the count of notes also shows that the callback
    // goes on after the report.
    const std::string text = "on init\ndeclare ~pitch\ndeclare %kind[2]\ndeclare $id := 0\ndeclare $n := 0\nend on\n"
                             "on note\n$id := detect_pitch(" + zoneId + ", ~pitch)\n"
                             "detect_drum_type(" + zoneId + ", %kind[1])\n"
                             "detect_rms(" + zoneId + " + 1000, ~pitch)\ninc($n)\nend on\n";
    program->GetScriptSlot(0)->text = text.c_str();
    program->GetScriptSlot(0)->applyPending = true;
    engine->RecompileScripts(program->GetProgramIndex(), false);
    ASSERT_EQ(program->GetScriptSlot(0)->compileError, "");

    std::vector<float> left(512), right(512);
    float* outputs[128] = {left.data(), right.data()};
    uint64_t locks = 0;
    {
        testing_support::AllocationScope scope;
        for (int32_t buffer = 0; buffer < 8; ++buffer) {
            engine->QueueMidiEvent(0x90, 60 + buffer, 100, 0, 100 * 1024);
            testing_support::LockScope renderLocks;
            engine->ProcessBlock(outputs, 512);
            locks += renderLocks.count();
        }
        EXPECT_EQ(scope.count(), 0u);
    }
    EXPECT_EQ(locks, 0u);
    int32_t notes = 0;
    int32_t id = 0;
    ASSERT_TRUE(program->GetScriptEngine(0)->ReadIntByName("$n", 0, notes));
    ASSERT_TRUE(program->GetScriptEngine(0)->ReadIntByName("$id", 0, id));
    EXPECT_EQ(notes, 8);
    // $id starts at 0, so a positive value shows that detect_pitch handed back a request id.
    EXPECT_GT(id, 0);
}

// Three slots run the same endless loop, and four notes arrive together in every other buffer.
// Each such buffer must still come back from ProcessBlock, with one changed status text to
// collect.
TEST_F(ScriptEndToEndRealTime, RunawayCallbacksStoppedAtTheirBuffersBudgetNeedNoHeapAndNoLock)
{
    SetThreads(1);
    ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
    engine_test::MakeUnityPath(*engine, *program);
    ASSERT_NE(engine_test::AddSampleZone(*program, PlainSample(sample_signals::MakeSignal(20000))), nullptr);
    program->RebuildKeyZoneTable();
    // Never ends: every note spends what is left of its buffer's budget.
    const char* runaway = "on init\ndeclare $n\nend on\non note\nwhile (1 = 1)\ninc($n)\ninc($n)\n"
                          "inc($n)\nend while\nend on\n";
    for (int32_t slot = 0; slot < 3; ++slot) {
        program->GetScriptSlot(slot)->text = runaway;
        program->GetScriptSlot(slot)->applyPending = true;
    }
    engine->RecompileScripts(program->GetProgramIndex(), false);
    for (int32_t slot = 0; slot < 3; ++slot)
        ASSERT_EQ(program->GetScriptSlot(slot)->compileError, "") << slot;

    std::vector<float> left(441), right(441);
    float* outputs[128] = {left.data(), right.data()};
    uint64_t locks = 0;
    int32_t reports = 0;
    // A fixed array on the stack lets the status text be taken inside the allocation scope without
    // a string object.
    char text[ScriptStatusText::kMaxLength + 1];
    {
        testing_support::AllocationScope scope;
        for (int32_t buffer = 0; buffer < 8; ++buffer) {
            // Notes go into buffers 0, 2, 4 and 6; the buffers between them start no callback and
            // should bring no new report.
            if (buffer % 2 == 0)
                for (int32_t k = 0; k < 4; ++k)
                    engine->QueueMidiEvent(0x90, 48 + buffer + k * 5, 100, 0, (k * 70) * 1024);
            testing_support::LockScope renderLocks;
            engine->ProcessBlock(outputs, 441);
            locks += renderLocks.count();
            // Taken after the lock count has been added up but inside the allocation scope, so
            // taking the text must not allocate either. It counts at most once per buffer, however
            // many callbacks were stopped: four buffers with notes give the 4 expected below.
            reports += engine->GetScriptBridge().GetScriptStatusText().TakeIfChanged(text) ? 1 : 0;
        }
        EXPECT_EQ(scope.count(), 0u);
    }
    EXPECT_EQ(locks, 0u);
    EXPECT_EQ(reports, 4);
}

} // namespace script_end_to_end_realtime_test
