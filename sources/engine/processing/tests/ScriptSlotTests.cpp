// The instruments' and the multi's script slots: what a recompile builds,
// compiles and keeps, and how the event stage runs the chain of scripts.

#include "engine/processing/tests/OneGroupEngine.h"

#include "engine/processing/BEventStage.h"
#include "engine/scripting/BScriptBridge.h"
#include "script/BScriptParser.h"
#include "formats/files/BPath.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using engine_test::EngineWithSamples;

constexpr const char* kMinimalSlotText = "on init\nend on\n\n\n";

class ScriptSlots : public EngineWithSamples {
protected:
    void SetUp() override
    {
        EngineWithSamples::SetUp();
        engine_test::MakeOneGroupEngine(engine, program);
    }

    // Applies a text to an instrument slot, as the editor or a load does.
    void Apply(int32_t slot, const char* text)
    {
        BParScript& params = *program->GetScriptSlot(slot);
        params.text = text;
        params.applyPending = true;
    }
    void Recompile() { engine->RecompileScripts(program->GetProgramIndex(), false); }
    BScriptParser* Script(int32_t slot) { return program->GetScriptEngine(slot); }

    // Outlives the engine, whose teardown lets go of the waits still pending.
    BEngineEvent event;
};

TEST_F(ScriptSlots, CompilesTellTheInstrumentAboutItsViewIconAndLibraryTab)
{
    Apply(1, "on init\nmake_perfview\nend on\n");
    Apply(3, "on init\nmake_perfview\nhide_inst_icon\nshow_library_tab\nend on\n");
    Recompile();
    EXPECT_EQ(program->GetPerfViewMask(), (1u << 1) | (1u << 3));
    EXPECT_EQ(program->GetPerfViewScriptIndex(), 1);
    EXPECT_FALSE(program->IsInstrumentIconShown());
    EXPECT_TRUE(program->IsLibraryTabShown());
    // A check of the unchanged slots keeps what their compiles said.
    Recompile();
    EXPECT_EQ(program->GetPerfViewMask(), (1u << 1) | (1u << 3));
    EXPECT_EQ(program->GetPerfViewScriptIndex(), 1);
}

TEST_F(ScriptSlots, AppliedTextsCompileAndFailedOnesFallBack)
{
    struct Case {
        const char* text;
        bool compiles;
        size_t noteCallbacks;
    };
    const Case cases[] = {
        {"on init\nend on\non note\nend on\n", true, 1},
        // Broken: the slot still runs, as the minimal script, with no note callback.
        {"on init\nend on\non note\n$x := \nend on\n", false, 0},
        // Not allowed in an instrument script.
        {"on midi_in\nend on\n", false, 0},
    };
    for (int32_t slot = 0; slot < 3; ++slot)
        Apply(slot, cases[slot].text);
    Recompile();
    for (int32_t slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE(slot);
        BScriptParser* script = Script(slot);
        ASSERT_NE(script, nullptr);
        EXPECT_EQ(script->GetOwnerSlot(), program->GetProgramIndex());
        EXPECT_EQ(script->GetOwnerScriptSlot(), slot);
        // The minimal script compiled; the slot tells why it runs that.
        EXPECT_EQ(script->GetErrorText(), "");
        EXPECT_EQ(program->GetScriptSlot(slot)->compileError.empty(), cases[slot].compiles)
            << program->GetScriptSlot(slot)->compileError;
        EXPECT_EQ(script->GetCallbackCount(1), cases[slot].noteCallbacks);
        EXPECT_EQ(script->GetCallbackCount(BScriptParser::kInitCallback), 1u);
        // The slot keeps its own text, broken or not.
        EXPECT_STREQ(program->GetScriptSlot(slot)->text.c_str(), cases[slot].text);
        EXPECT_FALSE(program->GetScriptSlot(slot)->applyPending);
        EXPECT_TRUE(program->GetScriptSlot(slot)->running);
    }
    EXPECT_EQ(Script(3), nullptr);
    EXPECT_EQ(Script(4), nullptr);
}

TEST_F(ScriptSlots, SystemScriptsGoIntoTheLastThreeSlotsAndCompile)
{
    Recompile();
    for (int32_t slot = BProgram::kFirstSystemScriptSlot; slot < BProgram::kScriptSlots; ++slot) {
        SCOPED_TRACE(slot);
        const BParScript& params = *program->GetScriptSlot(slot);
        EXPECT_EQ(std::string(params.text.c_str()),
                  program->GetSystemScripts()[size_t(slot - BProgram::kFirstSystemScriptSlot)].text);
        // An empty one (no release triggers, say) leaves its slot without an engine.
        if (params.text.IsEmpty()) {
            EXPECT_EQ(Script(slot), nullptr);
            continue;
        }
        ASSERT_NE(Script(slot), nullptr);
        EXPECT_EQ(Script(slot)->GetErrorText(), "");
        EXPECT_EQ(params.compileError, "");
    }
    EXPECT_NE(Script(BProgram::kFirstSystemScriptSlot), nullptr);

    // Nothing changed: an update leaves every script engine in place.
    BScriptParser* before[BProgram::kScriptSlots];
    for (int32_t slot = 0; slot < BProgram::kScriptSlots; ++slot)
        before[slot] = Script(slot);
    engine->UpdateScripts(program->GetProgramIndex());
    for (int32_t slot = 0; slot < BProgram::kScriptSlots; ++slot)
        EXPECT_EQ(Script(slot), before[slot]) << slot;

    // A transposition changes the first system script: only it is rebuilt.
    program->transpose = 5;
    engine->UpdateScripts(program->GetProgramIndex());
    EXPECT_NE(std::string(program->GetScriptSlot(5)->text.c_str()).find("5"), std::string::npos);
    EXPECT_EQ(Script(5)->GetErrorText(), "");
    EXPECT_EQ(Script(6), before[6]);
    EXPECT_EQ(Script(7), before[7]);
}

TEST_F(ScriptSlots, EmptiedEditedAndReplacedSlots)
{
    Apply(0, "on init\nend on\n");
    Apply(1, "on init\nend on\non note\nend on\n");
    Apply(2, "on init\nend on\n");
    Recompile();
    BScriptParser* edited = Script(1);
    BScriptParser* kept = Script(2);

    // Emptied: the engine goes.
    Apply(0, "");
    // Edited, not applied: not compiled, the old form runs on.
    program->GetScriptSlot(1)->text = "on init\nend on\n";
    program->GetScriptSlot(1)->edited = true;
    // A replacement that does not compile changes nothing.
    program->GetScriptSlot(2)->replacementText = "on init\n$a := \nend on\n";
    program->GetScriptSlot(2)->replacementPending = true;
    Recompile();
    EXPECT_EQ(Script(0), nullptr);
    EXPECT_EQ(Script(1), edited);
    EXPECT_EQ(Script(1)->GetCallbackCount(1), 1u);
    EXPECT_EQ(Script(2), kept);
    EXPECT_STREQ(program->GetScriptSlot(2)->text.c_str(), "on init\nend on\n");
    EXPECT_FALSE(program->GetScriptSlot(2)->replacementPending);

    // One that compiles becomes the slot's text, in a new engine.
    program->GetScriptSlot(2)->replacementText = "on init\nend on\non release\nend on\n";
    program->GetScriptSlot(2)->replacementPending = true;
    Recompile();
    ASSERT_NE(Script(2), nullptr);
    EXPECT_EQ(Script(2)->GetCallbackCount(2), 1u);
    EXPECT_STREQ(program->GetScriptSlot(2)->text.c_str(), "on init\nend on\non release\nend on\n");
    EXPECT_FALSE(program->GetScriptSlot(2)->applyPending);
}

TEST_F(ScriptSlots, RecompileDropsTheWaitsOfRebuiltScripts)
{
    Apply(0, "on init\nend on\n");
    Apply(1, "on init\nend on\n");
    Recompile();
    for (int32_t slot : {0, 1}) {
        ScriptWaitRecord* record = engine->GetScriptBridge().AllocateWaitRecord();
        ASSERT_NE(record, nullptr);
        record->timeStamp = int64_t(1) << 40;
        record->instrumentSlot = program->GetProgramIndex();
        record->scriptSlot = slot;
        record->event = &event;
        ++event.holdCount;
    }
    Apply(1, "on init\nend on\non note\nend on\n");
    Recompile();
    ASSERT_EQ(engine->GetScriptBridge().GetScriptWaits().GetPendingCount(), 1);
    EXPECT_EQ(engine->GetScriptBridge().GetScriptWaits().GetPending(0)->scriptSlot, 0);
    EXPECT_EQ(event.holdCount, 1);
}

TEST_F(ScriptSlots, RackSlotsOutsideTheRackAreRefused)
{
    Apply(0, "on init\nend on\n");
    engine->RecompileScripts(64, true);
    engine->RecompileScripts(64 * 128, false);
    EXPECT_EQ(Script(0), nullptr);
    engine->RecompileScripts(0, true);
    EXPECT_NE(Script(0), nullptr);
}

TEST_F(ScriptSlots, MovedInstrumentTakesItsScriptsAlong)
{
    Apply(0, "on init\nend on\n");
    Recompile();
    ScriptWaitRecord* wait = engine->GetScriptBridge().AllocateWaitRecord();
    ASSERT_NE(wait, nullptr);
    wait->instrumentSlot = 0;
    wait->timeStamp = int64_t(1) << 40;
    program->SetInstrumentSlot(5 * 128 + 3);
    EXPECT_EQ(Script(0)->GetOwnerSlot(), 5 * 128 + 3);
    EXPECT_EQ(Script(0)->GetOwnerScriptSlot(), 0);
    // Its pending waits go along.
    EXPECT_EQ(wait->instrumentSlot, 5 * 128 + 3);
    program->SetInstrumentSlot(0);
    EXPECT_EQ(wait->instrumentSlot, 0);
}

TEST_F(ScriptSlots, MultiScriptsCompileWithoutAReplacement)
{
    BParScriptSlots& slots = engine->GetRack()->GetScriptSlots();
    slots.Get(0)->text = "on init\nend on\non midi_in\nend on\n";
    slots.Get(1)->text = "on init\nend on\non note\nend on\n";
    engine->RefreshMultiScripts(0b11);
    BScriptParser* good = engine->GetRack()->GetScriptEngine(0);
    BScriptParser* bad = engine->GetRack()->GetScriptEngine(1);
    EXPECT_EQ(good->GetErrorText(), "");
    EXPECT_EQ(good->GetCallbackCount(9), 1u);
    EXPECT_NE(bad->GetErrorText(), "");
    // A failed multi script runs nothing at all.
    size_t callbacks = 0;
    for (int32_t kind = 0; kind < BScriptParser::kCallbackTypeCount; ++kind)
        callbacks += bad->GetCallbackCount(kind);
    EXPECT_EQ(callbacks, 0u);
    EXPECT_FALSE(slots.Get(0)->applyPending);

    // Emptied and updated: the engine is reset, nothing left to run.
    slots.Get(0)->text = "";
    engine->RefreshMultiScripts(0b1);
    EXPECT_EQ(good->GetCallbackCount(9), 0u);
}

// The chain the event stage runs scripts in, seen through its test seam.
struct ScriptChainCall {
    int32_t slot;
    int32_t kind;
    bool operator==(const ScriptChainCall&) const = default;
};

struct ScriptChainLog {
    std::vector<ScriptChainCall> calls;
    int32_t ignoreNoteAt = -1;
    int32_t ignoreReleaseAt = -1;
};

TEST_F(ScriptSlots, EventStageRunsTheInstrumentsScriptsAsAChain)
{
    for (int32_t slot = 0; slot < BProgram::kFirstSystemScriptSlot; ++slot)
        Apply(slot, kMinimalSlotText);
    Recompile();
    BEventStage& stage = engine->GetEventStage();

    struct Case {
        int32_t origin;
        int32_t ignoreNoteAt;
        bool bypass3;
        std::vector<int32_t> noteSlots;
        std::vector<int32_t> releaseSlots;
    };
    const Case cases[] = {
        // From outside: every script; the release runs from 0 to 7.
        {-1, -1, false, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}},
        // Script 4 ignores it: 5 to 7 never see it, and its release stops
        // after the script that ignored it.
        {-1, 4, false, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
        // Made by script 2: scripts 3 to 7; the release runs from the origin.
        {2, -1, false, {3, 4, 5, 6, 7}, {2, 3, 4, 5, 6, 7}},
        // A bypassed script is passed over.
        {2, -1, true, {4, 5, 6, 7}, {2, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        ScriptChainLog chain;
        chain.ignoreNoteAt = c.ignoreNoteAt;
        program->GetScriptSlot(3)->bypass = c.bypass3;
        stage.SetScriptCallback(
            [](void* context, BScriptParser*, int32_t slot, int32_t kind, BEngineEvent& event) {
                auto& chain = *static_cast<ScriptChainLog*>(context);
                if (kind != BEventStage::kCallbackNote && kind != BEventStage::kCallbackRelease)
                    return;
                chain.calls.push_back({slot, kind});
                if (kind == BEventStage::kCallbackNote && slot == chain.ignoreNoteAt)
                    event.ignoredAt = slot;
            },
            &chain);
        stage.NoteOn(0, 60, 100, 0, nullptr, false, program->GetProgramIndex());
        BEngineEvent* record = stage.GetNoteRecords().Tail();
        ASSERT_NE(record, nullptr);
        record->scriptSlot = c.origin;
        engine->RunEventStage(512);
        // A note from outside ends with its key; a script's note only through
        // a script (here its note_off).
        if (c.origin < 0)
            stage.NoteOff(0, 60, 64, 0, program->GetProgramIndex());
        else
            engine->GetScriptBridge().NoteOff(record->id, program->GetProgramIndex() / 128, -1, 0, false, c.origin,
                                              false);
        engine->RunEventStage(512);
        stage.SetScriptCallback(nullptr, nullptr);

        std::vector<int32_t> notes;
        std::vector<int32_t> releases;
        for (const ScriptChainCall& call : chain.calls)
            (call.kind == BEventStage::kCallbackNote ? notes : releases).push_back(call.slot);
        // System scripts that came out empty have no engine and are not in the chain.
        auto present = [&](std::vector<int32_t> slots) {
            std::erase_if(slots, [&](int32_t slot) { return Script(slot) == nullptr; });
            return slots;
        };
        EXPECT_EQ(notes, present(c.noteSlots)) << c.origin;
        EXPECT_EQ(releases, present(c.releaseSlots)) << c.origin;
        stage.ClearPendingEvents(-1, false);
    }
    program->GetScriptSlot(3)->bypass = false;
}

// Waits rank like events from outside: a wait due at frame 100 resumes after
// the note at frame 50 and before the note at frame 200 of the same sub-block.
TEST_F(ScriptSlots, WaitsResumeInTimeOrderAmongTheEvents)
{
    Apply(0, kMinimalSlotText);
    Recompile();
    struct Seen {
        BEngine* engine;
        std::vector<std::pair<int32_t, int32_t>> notes; // (key, waits pending when its callback ran)
    } seen{engine.get(), {}};
    BEventStage& stage = engine->GetEventStage();
    stage.SetScriptCallback(
        [](void* context, BScriptParser*, int32_t slot, int32_t kind, BEngineEvent& note) {
            auto& seen = *static_cast<Seen*>(context);
            if (kind == BEventStage::kCallbackNote && slot == 0)
                seen.notes.emplace_back(note.data1, seen.engine->GetScriptBridge().GetScriptWaits().GetPendingCount());
        },
        &seen);
    ScriptWaitRecord* record = engine->GetScriptBridge().AllocateWaitRecord();
    ASSERT_NE(record, nullptr);
    record->timeStamp = 100 * BEngineEvent::kTimeScale;
    record->instrumentSlot = program->GetProgramIndex();
    record->scriptSlot = 0;
    record->event = &event;
    stage.NoteOn(0, 62, 100, 200 * BEngineEvent::kTimeScale, nullptr, false, program->GetProgramIndex());
    stage.NoteOn(0, 61, 100, 50 * BEngineEvent::kTimeScale, nullptr, false, program->GetProgramIndex());
    engine->RunEventStage(512);
    stage.SetScriptCallback(nullptr, nullptr);
    const std::vector<std::pair<int32_t, int32_t>> expected = {{61, 1}, {62, 0}};
    EXPECT_EQ(seen.notes, expected);
    stage.ClearPendingEvents(-1, false);
}

// The view document is looked up among the instrument's resources: one that
// is there declares its controls and marks the slot as having a view; a
// missing or unreadable one is the script's error and marks nothing.
TEST_F(ScriptSlots, PerformanceViewsComeFromTheInstrumentsResources)
{
    testing_support::TempFolder resources;
    std::filesystem::create_directories(resources.path() / "performance_view");
    resources.write("performance_view/view.qczp",
                    R"({"formatVersion": 0, "type": {"name": "UI", "version": 0}, "value": {"performanceView": )"
                    R"({"controls": [{"index": 3, "value": {"common": {"id": "cutoff"}}}]}}})");
    resources.write("performance_view/broken.qczp", "{");
    program->resourceFolders.push_back(BPath::FromFileSystemPath(resources.path(), true));
    Apply(0, "on init\nload_performance_view(\"view\")\nend on\n");
    Apply(1, "on init\nload_performance_view(\"missing\")\nend on\n");
    Apply(2, "on init\nload_performance_view(\"broken\")\nend on\n");
    Recompile();
    EXPECT_EQ(program->GetPerfViewMask(), 1u << 0);
    EXPECT_GE(Script(0)->FindVariable("$cutoff"), 0);
    EXPECT_EQ(program->GetScriptSlot(1)->compileError,
              "ERROR (line 2): load_performance_view(): Couldn't read performance view file.");
    EXPECT_EQ(program->GetScriptSlot(2)->compileError,
              "ERROR (line 2): load_performance_view(): Performance view file format is incorrect.");
}

} // namespace
