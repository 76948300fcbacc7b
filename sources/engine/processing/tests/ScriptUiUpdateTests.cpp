// Edits tell the scripts: the update event an edit leaves for the end of a
// block reaches the ui_update callbacks of the edited instrument's scripts
// (or of the multi's) in the next block's event stage, through real blocks of
// the host block entry and compiled scripts.

#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParScript.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/BEventStage.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "formats/files/BAppSettings.h"
#include "script/BScriptParser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace script_ui_update_test {

constexpr int32_t kBlock = 64;
constexpr int32_t kSecondIndex = 130;

// Counts its update callbacks and keeps the callback kind it saw.
constexpr const char* kCounter = "on init\n"
                                 "declare $updates := 0\n"
                                 "declare $kind := -1\n"
                                 "end on\n"
                                 "on ui_update\n"
                                 "inc($updates)\n"
                                 "$kind := $OV_CALLBACK_TYPE\n"
                                 "end on\n";

// A render thread that runs blocks until it is paused; while paused no
// block runs, so the test reads the scripts' variables safely.
class RenderThread {
public:
    explicit RenderThread(BInstrument& engine)
        : engine_(engine),
          thread_([this, &engine] {
              std::vector<float> left(kBlock), right(kBlock);
              float* outputs[128] = {left.data(), right.data()};
              while (!stop_.load()) {
                  if (pause_.load()) {
                      paused_.store(true);
                      std::this_thread::yield();
                      continue;
                  }
                  paused_.store(false);
                  engine.ProcessBlock(outputs, kBlock);
                  blocks_.fetch_add(1);
              }
          })
    {
    }
    ~RenderThread()
    {
        stop_.store(true);
        thread_.join();
        // The render stopped without a word, as a host may: let the engine
        // notice once here instead of in each lock of the teardown.
        EXPECT_FALSE(engine_.GetProcessingLocks().IsAudioRunning());
    }
    void WaitBlocks(int64_t count)
    {
        const int64_t target = blocks_.load() + count;
        while (blocks_.load() < target)
            std::this_thread::yield();
    }
    void Pause()
    {
        pause_.store(true);
        while (!paused_.load())
            std::this_thread::yield();
    }
    void Resume()
    {
        pause_.store(false);
        WaitBlocks(1);
    }

private:
    BInstrument& engine_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> pause_{false};
    std::atomic<bool> paused_{false};
    std::atomic<int64_t> blocks_{0};
    std::thread thread_;
};

class ScriptUiUpdate : public engine_test::EngineWithSamples {
protected:
    void SetUp() override
    {
        EngineWithSamples::SetUp();
        SetThreads(1);
        savedDisableUndo_ = BAppSettings::Get().disableUndo;
        // Steps on disk are not what is tested here.
        BAppSettings::Get().disableUndo = true;
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
        second = engine->GetRack()->CreateProgram(kSecondIndex);
        ASSERT_NE(second, nullptr);
        ASSERT_EQ(second->AddGroup(), 0);
        second->outputChannelCount = 2;
        engine->FinishLoad(-1, false, -1, false);
    }
    void TearDown() override
    {
        second = nullptr;
        BAppSettings::Get().disableUndo = savedDisableUndo_;
        EngineWithSamples::TearDown();
    }

    // The counter compiled into the given script slots; `bypassed` are
    // compiled but switched off.
    void CompileCounters(BProgram& target, std::vector<int32_t> slots, std::vector<int32_t> bypassed = {})
    {
        for (const int32_t slot : slots) {
            target.GetScriptSlot(slot)->text = kCounter;
            target.GetScriptSlot(slot)->applyPending = true;
        }
        engine->RecompileScripts(target.GetProgramIndex(), false);
        for (const int32_t slot : slots) {
            ASSERT_NE(target.GetScriptEngine(slot), nullptr) << slot;
            ASSERT_EQ(target.GetScriptSlot(slot)->compileError, "") << slot;
        }
        for (const int32_t slot : bypassed)
            target.GetScriptSlot(slot)->bypass = true;
    }

    void CompileMultiCounters(uint32_t mask, uint32_t bypassedMask)
    {
        BParScriptSlots& slots = engine->GetRack()->GetScriptSlots();
        for (int32_t s = 0; s < 8; ++s)
            if ((mask >> s) & 1u)
                slots.Get(s)->text = kCounter;
        engine->RefreshMultiScripts(mask);
        for (int32_t s = 0; s < 8; ++s) {
            if (((mask >> s) & 1u) == 0)
                continue;
            ASSERT_NE(engine->GetRack()->GetScriptEngine(s), nullptr) << s;
            ASSERT_EQ(engine->GetRack()->GetScriptEngine(s)->GetErrorText(), "") << s;
            slots.Get(s)->bypass = ((bypassedMask >> s) & 1u) != 0;
        }
    }

    static int32_t Read(BScriptParser* script, const char* name)
    {
        int32_t value = -100;
        EXPECT_NE(script, nullptr);
        if (script != nullptr) {
            EXPECT_TRUE(script->ReadIntByName(name, 0, value)) << name;
        }
        return value;
    }
    static int32_t Updates(BProgram& target, int32_t slot) { return Read(target.GetScriptEngine(slot), "$updates"); }
    int32_t MultiUpdates(int32_t slot) { return Read(engine->GetRack()->GetScriptEngine(slot), "$updates"); }

    void Render(int32_t blocks = 1)
    {
        std::vector<float> left(kBlock), right(kBlock);
        float* outputs[128] = {left.data(), right.data()};
        for (int32_t i = 0; i < blocks; ++i)
            engine->ProcessBlock(outputs, kBlock);
    }

    BProgram* second = nullptr;
    bool savedDisableUndo_ = true;
};

// On a render thread: two edits between blocks run ui_update once in each
// unbypassed script of the edited instrument and nowhere else; an edit made
// while the slot is suspended waits for the suspension to end.
TEST_F(ScriptUiUpdate, AnEditRunsTheInstrumentsScriptsOnceOnARenderThread)
{
    ASSERT_NO_FATAL_FAILURE(CompileCounters(*program, {0, 1, 2}, {2}));
    ASSERT_NO_FATAL_FAILURE(CompileCounters(*second, {0}));
    {
        RenderThread render(*engine);
        render.WaitBlocks(2);
        render.Pause();
        EXPECT_EQ(Updates(*program, 0), 0);

        engine->RecordUndoStep(0, BEngine::kUndoZonesModified, 0, 0);
        engine->RecordUndoStep(0, BEngine::kUndoZonesModified, 0, 0);
        render.Resume();
        render.WaitBlocks(4);
        render.Pause();
        EXPECT_EQ(Updates(*program, 0), 1);
        EXPECT_EQ(Updates(*program, 1), 1);
        EXPECT_EQ(Read(program->GetScriptEngine(0), "$kind"), BEventStage::kCallbackUiUpdate);
        EXPECT_EQ(Read(program->GetScriptEngine(1), "$kind"), BEventStage::kCallbackUiUpdate);
        EXPECT_EQ(Updates(*program, 2), 0) << "bypassed";
        EXPECT_EQ(Updates(*second, 0), 0) << "another instrument";
        EXPECT_EQ(engine->GetEventStage().GetUiUpdates().GetCount(), 0);

        // Suspended: the event waits, neither run nor dropped.
        render.Resume();
        {
            BEngine::EditLock lock(*engine, 0);
            engine->QueueUiUpdateEvent(0);
            render.WaitBlocks(4);
            render.Pause();
            EXPECT_EQ(Updates(*program, 0), 1);
            EXPECT_EQ(engine->GetEventStage().GetUiUpdates().GetCount(), 1);
            render.Resume();
        }
        render.WaitBlocks(3);
        render.Pause();
        EXPECT_EQ(Updates(*program, 0), 2);
        EXPECT_EQ(Updates(*program, 1), 2);
        EXPECT_FALSE(engine->GetProcessingLocks().IsSlotLocked(0));

        // The other instrument's edit reaches only its own script.
        engine->QueueUiUpdateEvent(kSecondIndex);
        render.Resume();
        render.WaitBlocks(3);
        render.Pause();
        EXPECT_EQ(Updates(*second, 0), 1);
        EXPECT_EQ(Updates(*program, 0), 2);
    }
}

// The multi (an index of 8192 or more): every unbypassed multi script, or
// the one script an event names; the instruments' scripts hear nothing.
TEST_F(ScriptUiUpdate, AnEditOfTheMultiRunsTheMultiScripts)
{
    ASSERT_NO_FATAL_FAILURE(CompileCounters(*program, {0}));
    ASSERT_NO_FATAL_FAILURE(CompileMultiCounters(0b111, 0b100));
    Render(2);

    engine->RecordUndoStep(BBank::kProgramIndexCount, BEngine::kUndoUnspecified, 0, 0);
    Render();
    // Posted at the end of that block, run at the start of the next.
    EXPECT_EQ(MultiUpdates(0), 0);
    Render();
    EXPECT_EQ(MultiUpdates(0), 1);
    EXPECT_EQ(MultiUpdates(1), 1);
    EXPECT_EQ(MultiUpdates(2), 0) << "bypassed";
    EXPECT_EQ(Read(engine->GetRack()->GetScriptEngine(1), "$kind"), BEventStage::kCallbackUiUpdate);
    EXPECT_EQ(Updates(*program, 0), 0);

    // Named: that multi script alone, unless bypassed.
    BEventStage& stage = engine->GetEventStage();
    ASSERT_TRUE(stage.QueueUiUpdate(0, BBank::kProgramIndexCount, 1, 77));
    Render();
    EXPECT_EQ(MultiUpdates(0), 1);
    EXPECT_EQ(MultiUpdates(1), 2);
    ASSERT_TRUE(stage.QueueUiUpdate(0, BBank::kProgramIndexCount, 2, 78));
    Render();
    EXPECT_EQ(MultiUpdates(1), 2);
    EXPECT_EQ(MultiUpdates(2), 0);
    EXPECT_EQ(stage.GetUiUpdates().GetCount(), 0);
}

// A callback that waits keeps its event until it ends; a second edit meanwhile
// is a new event, and every node goes back to the pool in the end. An event
// for an instrument that is gone runs nothing.
TEST_F(ScriptUiUpdate, AWaitingCallbackKeepsItsEventAndTheNextEditStillRuns)
{
    program->GetScriptSlot(0)->text = "on init\n"
                                      "declare $started := 0\n"
                                      "declare $ended := 0\n"
                                      "end on\n"
                                      "on ui_update\n"
                                      "inc($started)\n"
                                      "wait(5000)\n"
                                      "inc($ended)\n"
                                      "end on\n";
    program->GetScriptSlot(0)->applyPending = true;
    engine->RecompileScripts(0, false);
    ASSERT_EQ(program->GetScriptSlot(0)->compileError, "");
    BScriptParser* script = program->GetScriptEngine(0);
    BEventStage& stage = engine->GetEventStage();
    Render();

    engine->QueueUiUpdateEvent(0);
    Render(2);
    EXPECT_EQ(Read(script, "$started"), 1);
    EXPECT_EQ(Read(script, "$ended"), 0);
    EXPECT_EQ(stage.GetUiUpdates().GetCount(), 1);

    engine->QueueUiUpdateEvent(0);
    Render(2);
    EXPECT_EQ(Read(script, "$started"), 2);
    EXPECT_EQ(stage.GetUiUpdates().GetCount(), 2);

    // 5 ms are 221 frames at 44.1 kHz: four blocks of 64.
    Render(6);
    EXPECT_EQ(Read(script, "$ended"), 2);
    EXPECT_EQ(stage.GetUiUpdates().GetCount(), 0);

    // Filled in the pool and then left without its instrument.
    ASSERT_TRUE(stage.QueueUiUpdate(0, 5 * 128, -1, 99));
    Render();
    EXPECT_EQ(stage.GetUiUpdates().GetCount(), 0);
    EXPECT_EQ(Read(script, "$started"), 2);
}

// Merged into the block's time-ordered stream: the update, added at the end
// of the block before, runs ahead of a note that arrives at the same time.
TEST_F(ScriptUiUpdate, TheUpdateRunsAheadOfTheBlocksNotesAtItsStart)
{
    program->GetScriptSlot(0)->text = "on init\n"
                                      "declare $order := 0\n"
                                      "end on\n"
                                      "on ui_update\n"
                                      "$order := $order * 10 + 1\n"
                                      "end on\n"
                                      "on note\n"
                                      "$order := $order * 10 + 2\n"
                                      "end on\n";
    program->GetScriptSlot(0)->applyPending = true;
    engine->RecompileScripts(0, false);
    ASSERT_EQ(program->GetScriptSlot(0)->compileError, "");
    Render();

    engine->QueueUiUpdateEvent(0);
    Render();
    engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
    Render();
    EXPECT_EQ(Read(program->GetScriptEngine(0), "$order"), 12);
}

} // namespace script_ui_update_test
