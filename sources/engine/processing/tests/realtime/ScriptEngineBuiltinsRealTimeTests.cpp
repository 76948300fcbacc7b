// The keyboard, key-storage, MIDI-object (its export areas too) and queued
// built-ins, a user zone's change among them, run in note and release
// callbacks on the audio thread: while host buffers are processed they
// neither reach the heap nor take a blocking lock.

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BMidiObject.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/patch/SliceTable.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/scripting/BScriptBridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace script_engine_builtins_realtime_test {

using ScriptEngineBuiltinsRealTime = engine_test::EngineWithSamples;

// The init callback sets the sizes the others rely on. COUNT has 4 elements, so the index $n mod 4
// stays within 0 to 3; one user zone makes %OV_USER_ZONE_IDS[0] usable; two export areas leave one
// to copy into. The note callback adds a key range and a MIDI event, and the release callback
// takes both away, so notes and releases have to alternate for the storage to end up empty.
constexpr const char* kScript = "on init\n"
                                "pgs_create_key(COUNT, 4)\n"
                                "pgs_create_str_key(NAME)\n"
                                "mf_set_buffer_size(64)\n"
                                "mf_set_num_export_areas(2)\n"
                                "set_num_user_zones(1)\n"
                                "declare $n := 0\n"
                                "declare $odd := 0\n"
                                "declare $read := 0\n"
                                "declare @name\n"
                                "end on\n"
                                "on note\n"
                                "inc($n)\n"
                                "set_key_name($EVENT_NOTE, \"played \" & $n)\n"
                                "@name := get_key_name($EVENT_NOTE)\n"
                                "set_key_color($EVENT_NOTE, $n mod 20)\n"
                                "set_keyrange($EVENT_NOTE, $EVENT_NOTE + 2, @name)\n"
                                "pgs_set_key_val(COUNT, $n mod 4, $n)\n"
                                "pgs_set_str_key_val(NAME, @name)\n"
                                "$read := pgs_get_key_val(COUNT, 0) + get_keyrange_min_note($EVENT_NOTE)\n"
                                "mf_insert_event(0, $n * 10, 144, $EVENT_NOTE, 100)\n"
                                "mf_get_first(0)\n"
                                "mf_set_pos(mf_get_pos() + 1)\n"
                                "$odd := mf_set_export_area(@name, $n * 10, 0, 1, 0)\n"
                                "mf_copy_export_area(1)\n"
                                "set_zone_par(%OV_USER_ZONE_IDS[0], $ZONE_PAR_LOW_KEY, $n)\n"
                                "end on\n"
                                "on release\n"
                                "remove_keyrange($EVENT_NOTE)\n"
                                "mf_remove_event(0)\n"
                                "set_voice_limit(0, 8)\n"
                                "end on\n"
                                "on pgs_changed\n"
                                "@name := pgs_get_str_key_val(NAME)\n"
                                "end on\n";

// One key at a time is pressed and released while two counters watch the heap and the locks. The
// state left behind by the script is then compared with exact numbers, which shows that the
// built-ins took effect and did not just return early.
TEST_F(ScriptEngineBuiltinsRealTime, KeyboardStorageAndMidiObjectBuiltinsNeedNoHeapAndNoLock)
{
    SetThreads(1);
    ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
    engine_test::MakeUnityPath(*engine, *program);
    ASSERT_NE(engine_test::AddSampleZone(*program, PlainSample(sample_signals::MakeSignal(20000))), nullptr);
    // The table is rebuilt with the zone in place before any note looks for it.
    program->RebuildKeyZoneTable();
    program->GetScriptSlot(0)->text = kScript;
    program->GetScriptSlot(0)->applyPending = true;
    // Done ahead of the allocation scope, so heap used by the compiler is not charged to the
    // callbacks.
    engine->RecompileScripts(program->GetProgramIndex(), false);
    ASSERT_EQ(program->GetScriptSlot(0)->compileError, "");

    std::vector<float> left(441), right(441);
    // Two channels are given; the other entries are null.
    float* outputs[128] = {left.data(), right.data()};
    uint64_t locks = 0;
    {
        testing_support::AllocationScope scope;
        // Notes start in buffers 0, 4 and so on up to 76, which makes 20, and each is released two
        // buffers later. The last release falls in buffer 78, so it is handled before the loop
        // ends.
        for (int32_t buffer = 0; buffer < 80; ++buffer) {
            if (buffer % 4 == 0)
                engine->QueueMidiEvent(0x90, 48 + buffer % 24, 100, 0, 17 * 1024);
            // Subtracting 2 gives back the buffer that started the note: buffer 26 releases 48 +
            // 24 % 24 = 48, the key pressed in buffer 24.
            if (buffer % 4 == 2)
                engine->QueueMidiEvent(0x80, 48 + (buffer - 2) % 24, 0, 0, 33 * 1024);
            // Covers the render and not the queueing before it.
            testing_support::LockScope renderLocks;
            engine->ProcessBlock(outputs, 441);
            locks += renderLocks.count();
        }
        // The scope is still open here, so the total takes in every queued event and every
        // rendered buffer.
        EXPECT_EQ(scope.count(), 0u);
    }
    EXPECT_EQ(locks, 0u);
    int32_t notes = 0;
    ASSERT_TRUE(program->GetScriptEngine(0)->ReadIntByName("$n", 0, notes));
    EXPECT_EQ(notes, 20);
    EXPECT_EQ(program->GetMidiObject()->storage->events.size(), 0u) << "each release removed its note's event";
    // The name has made a round trip: set_key_name stored "played " and $n, get_key_name read it
    // into @name, mf_set_export_area used it and mf_copy_export_area(1) brought it to area 1. The
    // twentieth note leaves "played 20" there.
    EXPECT_STREQ(program->GetMidiObject()->areas[1].name.c_str(), "played 20");
    // Each release's voice limit; each note's zone change and the zones-changed command after it.
    EXPECT_EQ(engine->GetScriptBridge().GetAsyncCommands().GetPendingCount(), 60u);
}

// The group, zone and slice reads in a note callback: no heap, no blocking
// lock (group_name only tries the slot's guard).
TEST_F(ScriptEngineBuiltinsRealTime, GroupZoneAndSliceReadsNeedNoHeapAndNoLock)
{
    SetThreads(1);
    ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
    engine_test::MakeUnityPath(*engine, *program);
    BZone* zone = engine_test::AddSampleZone(*program, PlainSample(sample_signals::MakeSignal(20000)));
    ASSERT_NE(zone, nullptr);
    // Assigned before the script is written, since zone_slice_length and get_sample_length take
    // the id as a literal in the text.
    program->AssignZoneId(*zone);
    // Marks at 0, 10000 and 20000 on a sample of 20000 frames. The script asks for slice 1, so
    // there has to be more than one entry.
    zone->slices = SliceTable({{0, 0.0f, 0}, {10000, 10000.0f, 0}, {20000, 20000.0f, 0}}, 20000);
    // A known name for group_name(0) to return; the test reads it back from @group at the end.
    program->GetGroup(0)->name = "Beats";
    program->RebuildKeyZoneTable();
    program->GetScriptSlot(0)->text = ("on init\ndeclare $sum := 0\ndeclare @group\nend on\non note\n"
                                       "@group := group_name(0)\n"
                                       "$sum := num_slices(0) + slice_start(0, 1) + slice_length(0, 1) + "
                                       "slice_idx_loop_start(0, 0) + zone_slice_length(" +
                                       std::to_string(zone->uniqueID) + ", 0) + get_sample_length(" +
                                       std::to_string(zone->uniqueID) + ")\nend on\n")
                                          .c_str();
    program->GetScriptSlot(0)->applyPending = true;
    engine->RecompileScripts(program->GetProgramIndex(), false);
    ASSERT_EQ(program->GetScriptSlot(0)->compileError, "");

    std::vector<float> left(441), right(441);
    float* outputs[128] = {left.data(), right.data()};
    uint64_t locks = 0;
    {
        testing_support::AllocationScope scope;
        // The same key is played ten times, each note released two buffers after it starts, so the
        // reads are repeated under the same conditions.
        for (int32_t buffer = 0; buffer < 40; ++buffer) {
            if (buffer % 4 == 0)
                engine->QueueMidiEvent(0x90, 60, 100, 0, 17 * 1024);
            if (buffer % 4 == 2)
                engine->QueueMidiEvent(0x80, 60, 0, 0, 33 * 1024);
            testing_support::LockScope renderLocks;
            engine->ProcessBlock(outputs, 441);
            locks += renderLocks.count();
        }
        EXPECT_EQ(scope.count(), 0u);
    }
    EXPECT_EQ(locks, 0u);
    // The string is filled after the allocation scope has closed, so its own heap use does not
    // matter.
    std::string group;
    ASSERT_TRUE(program->GetScriptEngine(0)->ReadTextByName("@group", 0, group));
    EXPECT_EQ(group, "Beats");
    int32_t sum = 0;
    ASSERT_TRUE(program->GetScriptEngine(0)->ReadIntByName("$sum", 0, sum));
    // $sum is declared as 0, so a positive value shows that a note callback got through all the
    // reads and stored their total.
    EXPECT_GT(sum, 0);
}

} // namespace script_engine_builtins_realtime_test
