// Edits made between blocks reach the scripts' ui_update callbacks: queuing
// the notification, posting it at the end of a block and running the
// callbacks in the next event stage never reach the heap nor take a lock.

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParScript.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "formats/files/BAppSettings.h"
#include "script/BScriptParser.h"

#include <gtest/gtest.h>

#include <vector>

namespace edit_notification_realtime_test {

// Each ui_update callback adds one to $updates, so the counter read after the run equals the
// number of callbacks that ran. The callback also builds a string from the callback type, which
// puts text handling under the same heap and lock counts.
constexpr const char* kCounter = "on init\n"
                                 "declare $updates := 0\n"
                                 "declare @seen\n"
                                 "end on\n"
                                 "on ui_update\n"
                                 "inc($updates)\n"
                                 "@seen := \"kind \" & $OV_CALLBACK_TYPE\n"
                                 "end on\n";

using EditNotificationRealTime = engine_test::EngineWithSamples;

TEST_F(EditNotificationRealTime, UpdateCallbacksNeedNoHeapAndNoLock)
{
    SetThreads(1);
    // The setting is shared by the whole process, so its old value is kept here and put back after
    // the run.
    const bool savedDisableUndo = BAppSettings::Get().disableUndo;
    BAppSettings::Get().disableUndo = true;
    ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
    engine_test::MakeUnityPath(*engine, *program);
    ASSERT_NE(engine_test::AddSampleZone(*program, PlainSample(sample_signals::MakeSignal(20000))), nullptr);
    program->RebuildKeyZoneTable();
    for (int32_t slot = 0; slot < 2; ++slot) {
        program->GetScriptSlot(slot)->text = kCounter;
        program->GetScriptSlot(slot)->applyPending = true;
    }
    engine->RecompileScripts(program->GetProgramIndex(), false);
    for (int32_t slot = 0; slot < 2; ++slot)
        ASSERT_EQ(program->GetScriptSlot(slot)->compileError, "") << slot;
    engine->GetRack()->GetScriptSlots().Get(0)->text = kCounter;
    engine->RefreshMultiScripts(0b1);
    ASSERT_EQ(engine->GetRack()->GetScriptEngine(0)->GetErrorText(), "");

    std::vector<float> left(512), right(512);
    float* outputs[128] = {left.data(), right.data()};
    int32_t instrumentEdits = 0;
    int32_t multiEdits = 0;
    uint64_t locks = 0;
    {
        // Counting starts only after the scripts are compiled and the output buffers exist,
        // because that setup may allocate.
        testing_support::AllocationScope scope;
        for (int32_t buffer = 0; buffer < 120; ++buffer) {
            if (buffer % 16 == 0)
                engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
            if (buffer % 3 == 0) {
                // Of the 120 blocks, 40 are preceded by an edit: 14 go to the multi script (0, 9,
                // ... 117) and 26 to the instrument scripts.
                const bool multi = buffer % 9 == 0;
                engine->QueueUiUpdateEvent(multi ? BBank::kProgramIndexCount : 0);
                ++(multi ? multiEdits : instrumentEdits);
            }
            // Locks are counted around the render call alone; the two queuing calls above fall
            // under the heap count but not under this one.
            testing_support::LockScope renderLocks;
            engine->ProcessBlock(outputs, 512);
            locks += renderLocks.count();
        }
        EXPECT_EQ(scope.count(), 0u);
    }
    EXPECT_EQ(locks, 0u);
    BAppSettings::Get().disableUndo = savedDisableUndo;

    // Each edit, the last one included, ran in the block after its own.
    int32_t updates = 0;
    // Both slots must show all 26 instrument edits and none of the multi ones. The last edit
    // precedes block 117, so blocks 118 and 119 remain for its callback; a loop that ended with
    // block 117 would leave the multi count one short.
    for (int32_t slot = 0; slot < 2; ++slot) {
        ASSERT_TRUE(program->GetScriptEngine(slot)->ReadIntByName("$updates", 0, updates));
        EXPECT_EQ(updates, instrumentEdits) << slot;
    }
    ASSERT_TRUE(engine->GetRack()->GetScriptEngine(0)->ReadIntByName("$updates", 0, updates));
    EXPECT_EQ(updates, multiEdits);
}

} // namespace edit_notification_realtime_test
