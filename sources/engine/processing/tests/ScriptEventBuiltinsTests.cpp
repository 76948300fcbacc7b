// The scripts' event built-ins as a script runs them: single statements with
// constant arguments executed by a script engine whose host is a real engine,
// and the engine's events and voices checked afterwards.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/processing/BEventStage.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/scripting/BScriptBridge.h"
#include "script/BScriptParser.h"
#include "script/BScriptVariables.h"
#include "script/ScriptTree.h"

#include "RenderedOutput.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace script_event_builtins_test {

namespace SK = ScriptKind;

// Hands hand-built statements to a script parser bound to a real engine, then inspects the event
// records and voices that result. The fixture builds the engine, one group with one sample zone,
// and the parser, and the tests drive it through three helpers: one executes a statement, one
// finds a note record by id, one processes audio blocks. A played note exists as a record at once,
// but voices are checked after a block has been processed. The run state set on the parser decides
// which callback kind and which current event a built-in sees, so tests set it again before the
// calls that depend on it.
constexpr int32_t kController = 3;
constexpr int32_t kInit = 5;
constexpr int32_t kNote = 1;
// These four values go in as the first argument of SetRunState and make the same statement behave
// differently: kInit refuses play_note, and kRelease marks the new note as made in a release
// callback.
constexpr int32_t kRelease = 2;

class ScriptEventBuiltins : public engine_test::EngineWithSamples {
protected:
    void SetUp() override
    {
        // The base class must set up first, because the steps below use its engine and program.
        EngineWithSamples::SetUp();
        SetThreads(1);
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
        engine_test::MakeUnityPath(*engine, *program);
        ASSERT_NE(engine_test::AddSampleZone(*program, PlainSample(sample_signals::MakeSignal(44100))), nullptr);
        // The table has to be rebuilt after the zone is added, so that a played key can find the
        // zone.
        program->RebuildKeyZoneTable();
        // The parser is given a pointer to the engine's own bridge, so it must not outlive the
        // engine.
        script = std::make_unique<BScriptParser>(&engine->GetScriptBridge(), engine->GetScriptBridge().GetScriptLexer());
        // Instrument 0, script slot 2. The slot comes back in the records as scriptSlot, and as
        // ignoredAt once an event is ignored.
        script->SetOwner(0, 2);
        // The default state is a controller callback without a current event, so a note played
        // here has no parent unless a test sets one.
        script->SetRunState(kController, nullptr, 1, 0, 1);
    }

    void TearDown() override
    {
        // The parser goes before the engine is torn down, since it was built on the engine's
        // bridge and lexer.
        script.reset();
        EngineWithSamples::TearDown();
    }

    // Runs one built-in with constant arguments; its result.
    int32_t Run(int32_t kind, std::initializer_list<int32_t> args, int32_t flag = 0, bool* goOn = nullptr,
                int32_t var = -1)
    {
        MPrsStatement statement(1);
        statement.kind = kind;
        statement.flag = flag;
        // The default of -1 names no variable; get_event_ids is the call here that passes an
        // array's index.
        statement.var = var;
        int32_t i = 0;
        for (const int32_t value : args) {
            auto* operand = new MPrsExpression(1);
            operand->kind = SK::kIntConstant;
            operand->value = value;
            // Operands fill e[0], e[1] and so on in the order written, so the list must match the
            // built-in's own argument order.
            statement.e[i++] = operand;
        }
        // An unlikely start value, so that a built-in that leaves the result alone is not mistaken
        // for one that returned 0.
        int32_t result = -12345;
        // The return value says whether the callback goes on. It is separate from the result:
        // play_note can give 0 and still let the callback continue.
        const bool more = script->ExecuteEventBuiltin(&statement, result);
        if (goOn != nullptr)
            *goOn = more;
        return result;
    }

    // Walks the list of note records from the head and gives null when no record has the id. The
    // pointer leads into the engine's own list, so changes made by later built-ins show through
    // it.
    BEngineEvent* Find(int32_t id)
    {
        for (BEngineEvent* e = engine->GetEventStage().GetNoteRecords().Head(); e != nullptr; e = e->next)
            if (e->id == id)
                return e;
        return nullptr;
    }

    // Gives the left channel only, 512 samples for each block. Processing also moves the engine
    // on, so a test that merely wants voices to start or end calls this and drops the samples.
    std::vector<float> Render(int32_t blocks)
    {
        std::vector<std::vector<float>> host(2, std::vector<float>(512));
        std::vector<float> out;
        for (int32_t b = 0; b < blocks; ++b) {
            // Two outputs have buffers; the other 126 pointers are null through the aggregate
            // initialisation.
            float* outputs[128] = {host[0].data(), host[1].data()};
            engine->ProcessBlock(outputs, 512);
            // The host buffers are reused by the next block, so the samples are copied out here.
            out.insert(out.end(), host[0].begin(), host[0].end());
        }
        return out;
    }

    int32_t ActiveVoices() { return rendered_output::ActiveVoices(*engine); }

    std::unique_ptr<BScriptParser> script;
};

TEST_F(ScriptEventBuiltins, PlayNoteClampsItsArgumentsAndCreatesTheNote)
{
    struct Case {
        int32_t note, velocity, expectedNote, expectedVelocity;
    };
    // Velocity 0 is raised to 1, while a negative velocity becomes -1, as a negative note does.
    // Values above 127 are cut to 127, and {0, 127} shows that both ends of the range pass
    // unchanged.
    const Case cases[] = {{60, 0, 60, 1}, {200, 300, 127, 127}, {-5, -5, -1, -1}, {0, 127, 0, 127}};
    for (const Case& c : cases) {
        // The third argument, -100, is a negative start offset, which has to end up as 0 in
        // startOffsetUs.
        const int32_t id = Run(SK::kPlayNote, {c.note, c.velocity, -100, 0});
        ASSERT_GT(id, 0);
        const BEngineEvent* e = Find(id);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->data1, c.expectedNote);
        EXPECT_EQ(e->data2, c.expectedVelocity);
        EXPECT_EQ(e->startOffsetUs, 0);
        EXPECT_EQ(e->scriptSlot, 2);
        EXPECT_EQ(e->releasedLink, nullptr) << "duration 0 has no end";
        EXPECT_EQ(e->scriptFlags & 1, 1) << "its key is not marked down";
    }
    EXPECT_NE(script->GetRunFlags() & BScriptParser::kRunFlagStartedNote, 0);
}

TEST_F(ScriptEventBuiltins, PlayNoteIsRefusedInInitAndStopsTheCallbackWithoutARecord)
{
    script->SetRunState(kInit, nullptr, 1, 0, 1);
    // Starts as false so that the true expected below can only come from the call.
    bool goOn = false;
    EXPECT_EQ(Run(SK::kPlayNote, {60, 100, 0, 0}, 0, &goOn), 0);
    EXPECT_TRUE(goOn);
    EXPECT_EQ(engine->GetEventStage().GetNoteRecords().GetCount(), 0);

    script->SetRunState(kController, nullptr, 1, 0, 1);
    // No block is processed while the list fills, so no record is given back and the call after
    // the loop meets a full list. The init part must have left the count at 0 for each of these
    // calls to succeed.
    const int32_t capacity = engine->GetEventStage().GetNoteRecords().GetCapacity();
    for (int32_t i = 0; i < capacity; ++i)
        ASSERT_GT(Run(SK::kPlayNote, {60, 100, 0, 0}), 0);
    EXPECT_EQ(Run(SK::kPlayNote, {60, 100, 0, 0}, 0, &goOn), 0);
    // Running out of records stops the callback, unlike the refusal in init, which also gives 0
    // but lets it go on.
    EXPECT_FALSE(goOn);
}

TEST_F(ScriptEventBuiltins, PlayNoteDurations)
{
    // A positive duration gets its own release at start + the duration.
    const int32_t timed = Run(SK::kPlayNote, {60, 100, 0, 100000});
    const BEngineEvent* e = Find(timed);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->releasedLink, nullptr);
    // 100000 microseconds are 4410 frames at 44100 Hz. Event times count 1024 units a frame, and
    // the release sits one unit before the end: 4410 * 1024 - 1 = 4515839.
    EXPECT_EQ(e->releasedLink->time, 4410 * 1024 - 1);

    // -1 outside a note callback: no parent, so no end.
    const int32_t unowned = Run(SK::kPlayNote, {62, 100, 0, -1});
    ASSERT_NE(Find(unowned), nullptr);
    // A followId of 0 means the note follows no other.
    EXPECT_EQ(Find(unowned)->followId, 0);
    EXPECT_EQ(Find(unowned)->scriptFlags & 1, 1);

    // -1 in a note callback follows the note; a parent that is gone plays nothing.
    BEngineEvent* parent = Find(unowned);
    script->SetRunState(kNote, parent, 1, 0, 1);
    const int32_t child = Run(SK::kPlayNote, {64, 100, 0, -1});
    ASSERT_NE(Find(child), nullptr);
    EXPECT_EQ(Find(child)->followId, unowned);
    EXPECT_EQ(Find(child)->parentId, unowned);
    // A local event that was never put in the engine's list, so looking up its id finds no parent
    // to follow.
    BEngineEvent gone;
    gone.id = 999999;
    script->SetRunState(kNote, &gone, 1, 0, 1);
    EXPECT_EQ(Run(SK::kPlayNote, {64, 100, 0, -1}), 0);

    // In a release callback the new note is marked as made there.
    script->SetRunState(kRelease, parent, 1, 0, 1);
    const int32_t late = Run(SK::kPlayNote, {65, 100, 0, 0});
    ASSERT_NE(Find(late), nullptr);
    EXPECT_NE(Find(late)->eventFlags & BEngineEvent::kEventCreatedInRelease, 0);
}

TEST_F(ScriptEventBuiltins, ArgumentChecksClampOrSkip)
{
    const int32_t id = Run(SK::kPlayNote, {60, 100, 0, 0});
    BEngineEvent* e = Find(id);
    ASSERT_NE(e, nullptr);
    struct Case {
        int32_t kind;
        std::vector<int32_t> args;
        int32_t parameter;
        int32_t expected;
    };
    // With the top bit set, the argument addresses events by mark instead of by id; the low bits
    // are the marks, here 2. The note carries no mark, so the selector cases must leave it as the
    // case before left it.
    const int32_t selector = int32_t(0x80000000u | 2u);
    const Case cases[] = {
        {SK::kSetEventPar, {id, 7, 0}, 7, 0},
        {SK::kSetEventPar, {id, 7, 200}, 7, 127},
        {SK::kSetEventPar, {id, 9, 0}, 9, 1},
        {SK::kSetEventPar, {id, 1024, 5}, 0, 0},
        {SK::kSetEventPar, {id, 2, 5}, 2, 5},
        {SK::kChangeNote, {id, -3}, 7, 0},
        {SK::kChangeNote, {id, 64}, 7, 64},
        {SK::kChangeNote, {selector, 70}, 7, 64},
        {SK::kChangeVelo, {id, 500}, 9, 127},
        {SK::kChangeVelo, {selector, 5}, 9, 127},
        {SK::kChangePan, {id, -300, 0}, 5, -300},
        {SK::kChangePan, {id, -900, 1}, 5, -1000},
        {SK::kChangeVol, {id, -6000, 0}, 4, -6000},
        {SK::kChangeVol, {id, 3000, 1}, 4, -3000},
        {SK::kChangeTune, {id, 100000, 0}, 6, 100000},
        {SK::kSetEventParArr, {id, 28, 7, 3}, 28, 7},
        {SK::kSetEventParArr, {id, 1028, 7, 3}, 28, 7},
    };
    // The cases share one event and depend on their order. Pan is set to -300, then a relative
    // -900 would give -1200 and is held at -1000; volume goes to -6000 and a relative 3000 brings
    // it to -3000.
    for (const Case& c : cases) {
        MPrsStatement statement(1);
        statement.kind = c.kind;
        for (size_t i = 0; i < c.args.size(); ++i) {
            statement.e[i] = new MPrsExpression(1);
            statement.e[i]->kind = SK::kIntConstant;
            statement.e[i]->value = c.args[i];
        }
        int32_t result = 0;
        script->ExecuteEventBuiltin(&statement, result);
        // Parameter 28 is an array and was written at index 3, so it is read there; the others are
        // read at index 0.
        const int32_t index = c.parameter == 28 ? 3 : 0;
        EXPECT_EQ(Run(SK::kGetEventParArr, {id, c.parameter, index}), c.expected)
            << "kind " << c.kind << " parameter " << c.parameter;
    }
    // set_event_par_arr: allow group must be 0 or 1; 5 allows.
    Run(SK::kSetEventParArr, {id, 10, 0, 0});
    EXPECT_EQ(Run(SK::kGetEventParArr, {id, 10, 0}), 0);
    Run(SK::kSetEventParArr, {id, 10, 5, 0});
    EXPECT_EQ(Run(SK::kGetEventParArr, {id, 10, 0}), 1);
    // Single-event getters give 0 for selectors and all.
    EXPECT_EQ(Run(SK::kGetEventPar, {-1, 7}), 0);
    // The setters accept a selector, but a getter has to name one event, so a selector gives 0.
    EXPECT_EQ(Run(SK::kGetEventPar, {selector, 7}), 0);
}

TEST_F(ScriptEventBuiltins, MarksKillPriorityAndIgnore)
{
    const int32_t id = Run(SK::kPlayNote, {60, 100, 0, 0});
    Run(SK::kSetEventMark, {id, 1});
    Run(SK::kSetEventMark, {id, 2});
    // The marks add up to 1 | 2 = 3, and the getter compares the whole set: asking for 1 alone
    // gives 0 although that bit is set.
    EXPECT_EQ(Run(SK::kGetEventMark, {id, 1}), 0);
    EXPECT_EQ(Run(SK::kGetEventMark, {id, 3}), 1);
    EXPECT_EQ(Run(SK::kGetEventMark, {-1, 3}), 0);
    // Addresses events carrying mark 1 and removes mark 2 from them, which leaves exactly 1.
    Run(SK::kDeleteEventMark, {int32_t(0x80000000u | 1u), 2});
    EXPECT_EQ(Run(SK::kGetEventMark, {id, 1}), 1);

    Run(SK::kSetKillPriority, {id, 0});
    // Priorities are held to 1 to 1000: 0 becomes 1 and 2000 becomes 1000.
    EXPECT_EQ(Find(id)->stealValue, 1);
    Run(SK::kSetKillPriority, {id, 2000});
    EXPECT_EQ(Find(id)->stealValue, 1000);

    Run(SK::kDontUseMachineMode, {id});
    // -1 addresses all events, so this note is reached too. Both flags must then be set together,
    // which shows that one does not overwrite the other.
    Run(SK::kWillNeverTerminate, {-1});
    EXPECT_EQ(Find(id)->eventFlags & (BEngineEvent::kEventNoMachineMode | BEngineEvent::kEventNeverTerminates),
              BEngineEvent::kEventNoMachineMode | BEngineEvent::kEventNeverTerminates);

    Run(SK::kIgnoreEvent, {id});
    // The record stays in the list and holds the slot of the script that ignored it, 2 from
    // SetOwner; the block processed next must start no voice for it.
    EXPECT_EQ(Find(id)->ignoredAt, 2);
    Render(1);
    EXPECT_EQ(ActiveVoices(), 0);
}

TEST_F(ScriptEventBuiltins, NoteOffAndFadesReachTheVoices)
{
    const int32_t held = Run(SK::kPlayNote, {60, 100, 0, 0});
    const int32_t faded = Run(SK::kPlayNote, {67, 100, 0, 0});
    Render(1);
    ASSERT_EQ(ActiveVoices(), 2);
    // 5000 microseconds are about 220 frames, well inside the 1024 rendered next, and the last
    // argument stops the note once it has faded.
    Run(SK::kFadeOut, {faded, 5000, 1});
    Render(2);
    ASSERT_EQ(ActiveVoices(), 1);
    EXPECT_EQ(engine->GetVoicePool().GetFirstActiveVoice()->noteId, held);
    // note_off_no_cb: the release item skips the release callbacks.
    Run(SK::kNoteOff, {held}, 1);
    // The release hangs on the note's record, so it is checked before further blocks let the note
    // end and the record go.
    ASSERT_NE(Find(held), nullptr);
    ASSERT_NE(Find(held)->releasedLink, nullptr);
    EXPECT_EQ(Find(held)->releasedLink->bypassScripts, 1);
    Render(8);
    EXPECT_EQ(ActiveVoices(), 0);
}

TEST_F(ScriptEventBuiltins, GroupMaskOfTheCurrentEvent)
{
    const int32_t id = Run(SK::kPlayNote, {60, 100, 0, 0});
    BEngineEvent* e = Find(id);
    ASSERT_NE(e, nullptr);
    // The group built-ins take no event argument and work on the current event, so the note has to
    // be set as that first.
    script->SetRunState(kNote, e, 1, 0, 1);
    Run(SK::kDisallowGroup, {-1});
    EXPECT_TRUE(e->IsGroupMasked(0));
    // 4095 is the last index of the mask, so -1 reaches the whole mask and not just the
    // instrument's one group.
    EXPECT_TRUE(e->IsGroupMasked(4095));
    Run(SK::kAllowGroup, {-1});
    for (int32_t w = 0; w < BEngineEvent::kGroupMaskWords; ++w)
        ASSERT_EQ(e->groupMask[w], 0u);
    // The instrument has one group: index 1 is refused.
    Run(SK::kDisallowGroup, {1});
    EXPECT_FALSE(e->IsGroupMasked(1));
    Run(SK::kDisallowGroup, {0});
    EXPECT_TRUE(e->IsGroupMasked(0));
    // A note played from it takes its mask over.
    const int32_t child = Run(SK::kPlayNote, {62, 100, 0, 0});
    ASSERT_NE(Find(child), nullptr);
    EXPECT_TRUE(Find(child)->IsGroupMasked(0));
}

TEST_F(ScriptEventBuiltins, EventIdsFillAllButTheLastElementAndEndWithZero)
{
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < 10; ++i)
        ids.push_back(Run(SK::kPlayNote, {60 + i, 100, 0, 0}));
    // Ten notes sound but the array has four elements: three ids go in and the last element holds
    // the closing 0.
    const int32_t array = script->DeclareVariable("ids", BScriptParser::kKindIntArray, 4);
    ASSERT_GE(array, 0);
    // The lookup returns a base type, and the cast gives null if the variable is not an array.
    auto* variable = dynamic_cast<BScriptParser::VariableArray*>(script->GetUserVariable(array));
    ASSERT_NE(variable, nullptr);
    Run(SK::kGetEventIds, {}, 0, nullptr, array);
    EXPECT_EQ((std::vector<int32_t>(variable->elements.begin(), variable->elements.end())),
              (std::vector<int32_t>{ids[0], ids[1], ids[2], 0}));
}

TEST_F(ScriptEventBuiltins, ControllersAndMidiChecks)
{
    BEventStage& stage = engine->GetEventStage();
    // Nothing is rendered in this test, so controller events pile up and the difference in count
    // shows whether a case made one.
    auto count = [&] { return stage.GetControllers().GetCount(); };
    struct Case {
        int32_t kind;
        std::vector<int32_t> args;
        bool created;
    };
    // The allowed range depends on the number: 128 takes -8192 to 8192, controller 7 stops at 127,
    // 130 is refused outright, and RPN and NRPN addresses end at 16383.
    const Case cases[] = {
        {SK::kSetController, {128, 8192}, true},  {SK::kSetController, {128, 8193}, false},
        {SK::kSetController, {128, -8192}, true}, {SK::kSetController, {7, 127}, true},
        {SK::kSetController, {7, 128}, false},    {SK::kSetController, {130, 1}, false},
        {SK::kSetController, {129, 5}, true},     {SK::kSetRpn, {16383, 16383}, true},
        {SK::kSetNrpn, {16384, 0}, false},        {SK::kSetNrpn, {0, -1}, false},
    };
    for (const Case& c : cases) {
        const int32_t before = count();
        MPrsStatement statement(1);
        statement.kind = c.kind;
        for (size_t i = 0; i < c.args.size(); ++i) {
            statement.e[i] = new MPrsExpression(1);
            statement.e[i]->kind = SK::kIntConstant;
            statement.e[i]->value = c.args[i];
        }
        int32_t result = 0;
        script->ExecuteEventBuiltin(&statement, result);
        EXPECT_EQ(count() - before, c.created ? 1 : 0) << c.args[0] << ", " << c.args[1];
    }
    // The last accepted case is the RPN one; the two NRPN cases after it were refused and must not
    // have added an event.
    EXPECT_EQ(stage.GetControllers().Tail()->kind, BEngineEvent::kRpn);

    // set_midi clamps its bytes by command; a channel above 63 makes nothing.
    BScriptParser multi(&engine->GetScriptBridge(), engine->GetScriptBridge().GetScriptLexer());
    // An owner of -1 makes this a multi script, in slot 1, instead of a script of instrument 0.
    multi.SetOwner(-1, 1);
    auto& incoming = stage.GetMidiQueue().GetIncoming();
    auto runMulti = [&](std::initializer_list<int32_t> args) {
        MPrsStatement statement(1);
        statement.kind = SK::kSetMidi;
        int32_t i = 0;
        for (const int32_t v : args) {
            statement.e[i] = new MPrsExpression(1);
            statement.e[i]->kind = SK::kIntConstant;
            statement.e[i++]->value = v;
        }
        int32_t result = 0;
        multi.ExecuteEventBuiltin(&statement, result);
    };
    runMulti({64, 144, 60, 100});
    EXPECT_EQ(incoming.GetCount(), 0);
    // The command 300 is cut to 255, and the data bytes are held to 0 to 127: 200 becomes 127 and
    // -4 becomes 0.
    runMulti({0, 300, 200, -4});
    ASSERT_EQ(incoming.GetCount(), 1);
    EXPECT_EQ(incoming.Tail()->kind, 255);
    EXPECT_EQ(incoming.Tail()->data1, 127);
    EXPECT_EQ(incoming.Tail()->data2, 0);
    EXPECT_EQ(incoming.Tail()->scriptSlot, 1);
    // Command 256 has a wider data range: 20000 is cut to 16383, and 300 passes where an ordinary
    // command would cut it to 127.
    runMulti({0, 256, 20000, 300});
    EXPECT_EQ(incoming.Tail()->data1, 16383);
    EXPECT_EQ(incoming.Tail()->data2, 300);
}

TEST_F(ScriptEventBuiltins, RedirectOutputChoosesTheOutputCode)
{
    // Gives partition 1 two channels and aux index 2, so that the aux case below has something to
    // find.
    engine->GetRack()->GetOutputConfiguration().partitions[1].numChannels = 2;
    engine->GetRack()->GetOutputConfiguration().partitions[1].auxIdx = 2;
    const int32_t id = Run(SK::kPlayNote, {60, 100, 0, 0});
    struct Case {
        int32_t type, index, output;
    };
    // The output stays as it was where the arguments are refused.
    const Case cases[] = {{3, 15, 1039}, {0, 0, -1}, {1, 0, 0},  {3, 16, 0},  {1, 1, 0},
                          {2, 2, 1},     {2, 0, 1},  {1, 128, 1}, {7, 0, 1}};
    // One event goes through all cases in order. Type 3 index 15 gives 1024 + 15 = 1039, type 0
    // clears the override to -1, and type 2 index 2 finds partition 1 by its aux index and stores
    // 1. A refused case expects the value left by the one before.
    for (const Case& c : cases) {
        Run(SK::kRedirectOutput, {id, c.type, c.index});
        EXPECT_EQ(Find(id)->outputOverride, c.output) << "type " << c.type << " index " << c.index;
    }
}

} // namespace script_event_builtins_test
