// The scripts' event built-ins run inside callbacks on the audio thread:
// playing, changing, marking, fading and releasing notes and creating
// controller and MIDI events must never reach the heap.

#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "engine/core/BInstrument.h"
#include "engine/control/BEngineServices.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BEventStage.h"
#include "engine/renderdata/BVoice.h"
#include "engine/scripting/BScriptBridge.h"
#include "script/BScriptParser.h"
#include "script/ScriptTree.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

namespace script_event_ops_realtime_test {

namespace SK = ScriptKind;

// The calling thread counts as the audio thread.
class AudioThreadServices : public BEngineServices {
public:
    // These tests call the parser and the event stage directly, without a host render, so the
    // engine has to be told that it is on the audio thread to answer as it would there.
    bool IsAudioThread() const override { return true; }
};

// A statement of a built-in with constant arguments, built before the count starts.
std::unique_ptr<MPrsStatement> Statement(int32_t kind, std::initializer_list<int32_t> args, int32_t flag = 0)
{
    // Builds by hand what the parser would make from script text, so a built-in can be run without
    // compiling anything. Arguments land in e in the order given: {60, 100, 0, 50000} fills e[0]
    // to e[3]. The size of e is not checked, so a caller must not pass more values than it holds;
    // the longest list here has four.
    auto statement = std::make_unique<MPrsStatement>(1);
    statement->kind = kind;
    statement->flag = flag;
    int32_t i = 0;
    for (const int32_t value : args) {
        statement->e[i] = new MPrsExpression(1);
        statement->e[i]->kind = SK::kIntConstant;
        // The index moves on here, in the last use, so all three lines work on the same entry.
        statement->e[i++]->value = value;
    }
    return statement;
}

using ScriptEventOpsRealTimeTest = EngineTest;

// Statements are prepared first and then run 20 times through ExecuteEventBuiltin, with the event
// stage run in between so that queued events and voices are handled within the count too.
TEST_F(ScriptEventOpsRealTimeTest, EventBuiltinsNeedNoHeap)
{
    AudioThreadServices services;
    auto engine = std::make_unique<BInstrument>(nullptr);
    BEngineTestAccess::SetServices(*engine, &services);
    BProgram* program = engine->GetRack()->CreateProgram(0);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->AddGroup(), 0);
    ASSERT_EQ(program->AddZone(0), 0);
    // Declared after the engine and therefore destroyed before it, which is why the zone has to
    // let go of it at the end of the test.
    BSamplePoolItem sample(BPath(), 0);
    sample.flags |= BSample::kFlagDataResident;
    program->GetZone(0)->SetSample(&sample);
    // The size is set before the pools are prepared, and both happen before the count starts, so
    // the voices used in the rounds are already there.
    engine->GetVoicePool().SetPoolSize(64);
    ASSERT_EQ(engine->PrepareVoicePools(), 0);

    BScriptParser script(&engine->GetScriptBridge(), engine->GetScriptBridge().GetScriptLexer());
    script.SetOwner(0, 1);
    BScriptParser multi(&engine->GetScriptBridge(), engine->GetScriptBridge().GetScriptLexer());
    // A second parser with owner -1, used for the set-MIDI statement, while the other statements
    // run through the parser with owner 0.
    multi.SetOwner(-1, 0);
    BEngineEvent current;
    current.instrumentIndex = 0;
    current.id = 1;
    // The run state holds a pointer to the local event, which has to live as long as the
    // statements are run.
    script.SetRunState(3, &current, 1, 0, 1);

    // The top bit together with 2 and 4, which gives a negative number once cast to int32_t. The
    // first statement in the list below sets mark 2, so it has to come before those that address
    // notes through this value.
    const int32_t marks = int32_t(0x80000000u | 6u);
    auto play = Statement(SK::kPlayNote, {60, 100, 0, 50000});
    auto playOpen = Statement(SK::kPlayNote, {64, 100, 0, 0});
    // Run from top to bottom: the mark is set first because later entries use it, and the fade-out
    // and note-off come last so that the changes before them still meet sounding notes.
    std::unique_ptr<MPrsStatement> all[] = {
        Statement(SK::kSetEventMark, {-1, 2}),
        Statement(SK::kChangeVol, {-1, -600, 1}),
        Statement(SK::kChangeTune, {marks, 1000, 0}),
        Statement(SK::kChangePan, {-1, 100, 1}),
        Statement(SK::kSetEventParArr, {-1, 29, 500000, 3}),
        Statement(SK::kSetEventParArr, {-1, 10, 0, 7}),
        Statement(SK::kSetKillPriority, {-1, 9}),
        Statement(SK::kFadeIn, {marks, 2000}),
        Statement(SK::kSetController, {128, 100}),
        Statement(SK::kSetRpn, {1, 2}),
        Statement(SK::kRedirectOutput, {-1, 3, 2}),
        Statement(SK::kCcDeliveryRequest, {7}),
        Statement(SK::kFadeOut, {marks, 10000, 1}),
        Statement(SK::kNoteOff, {-1}, 1),
    };
    // 144 is 0x90, a note-on on the first channel, here for key 60 with velocity 100.
    auto midi = Statement(SK::kSetMidi, {0, 144, 60, 100});

    int32_t played = 0;
    testing_support::AllocationScope scope;
    for (int32_t round = 0; round < 20; ++round) {
        int32_t result = 0;
        script.ExecuteEventBuiltin(play.get(), result);
        // Adds one when play_note gave back a positive id. All 20 rounds have to, or the total
        // checked below falls short and the later statements would have had less to act on.
        played += result > 0;
        script.ExecuteEventBuiltin(playOpen.get(), result);
        // Lets the stage take up the two played notes before the statements in the list try to
        // change them.
        engine->RunEventStage(512);
        for (auto& statement : all)
            script.ExecuteEventBuiltin(statement.get(), result);
        multi.ExecuteEventBuiltin(midi.get(), result);
        // Brings in the event made by the set-MIDI statement, so it has to follow that call and
        // come before the next run of the event stage.
        engine->ProcessIncomingMidi(512);
        engine->RunEventStage(512);
        engine->RunEventStage(512);
        // Clears the pool of 64 voices after each round so that notes do not pile up over 20
        // rounds. The loop ends because a retired voice is no longer the first active one.
        while (BVoice* v = engine->GetVoicePool().GetFirstActiveVoice())
            engine->GetVoiceRenderer().RetireVoice(v);
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(played, 20);
    // The zone drops its pointer while the sample still exists.
    program->GetZone(0)->SetSample(nullptr);
    BEngineTestAccess::SetServices(*engine, nullptr);
}

// A script written as text that reads what the engine answers about itself
// (controllers, keys, groups, voices, transport) and writes the status line,
// run by the event stage for notes and controllers.
TEST_F(ScriptEventOpsRealTimeTest, EngineAnswersToScriptsNeedNoHeap)
{
    AudioThreadServices services;
    // Outlives the engine, whose zones point at it.
    BSamplePoolItem sample(BPath(), 0);
    auto engine = std::make_unique<BInstrument>(nullptr);
    BProgram* program = engine->GetRack()->CreateProgram(0);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->AddGroup(), 0);
    // Two groups with one zone each, both on the same sample, so the group and voice counts read
    // by the script cover more than one group.
    ASSERT_EQ(program->AddGroup(), 1);
    ASSERT_EQ(program->AddZone(0), 0);
    ASSERT_EQ(program->AddZone(1), 1);
    sample.flags |= BSample::kFlagDataResident;
    program->GetZone(0)->SetSample(&sample);
    program->GetZone(1)->SetSample(&sample);
    program->RebuildKeyZoneTable();
    engine->GetVoicePool().SetPoolSize(64);
    ASSERT_EQ(engine->PrepareVoicePools(), 0);
    BParScript& slot = *program->GetScriptSlot(0);
    // The note callback sets $sum afresh and the controller callback adds to it. Each ends by
    // writing the status line, so the text found at the end shows that callbacks ran as far as
    // their last statement.
    slot.text = "on init\n  declare $sum\n  declare %seen[8]\nend on\n"
                "on note\n  $sum := %CC[64] + %CC[128] + %POLY_AT[60] + %KEY_DOWN[$EVENT_NOTE]\n"
                "  $sum := $sum + num_elements(%GROUPS_AFFECTED) + %GROUPS_AFFECTED[0] + $NUM_GROUPS + $NUM_ZONES\n"
                "  $sum := $sum + $PLAYED_VOICES_INST + $PLAYED_VOICES_TOTAL + $REF_GROUP_IDX + $ENGINE_UPTIME\n"
                "  $sum := $sum + $DURATION_BAR + $SIGNATURE_NUM + $OV_SONG_POSITION + %NOTE_DURATION[$EVENT_NOTE]\n"
                "  %seen[0] := %KEY_DOWN_OCT[0] + $NUM_OUTPUT_CHANNELS + $REF_SLOT_IDX\n"
                "  message(\"note\")\nend on\n"
                "on controller\n  $sum := $sum + %CC[$CC_NUM] + %CC_TOUCHED[64] + $PLAYED_VOICES_INST\n  message(\"cc\")\nend on\n";
    slot.applyPending = true;
    engine->RecompileScripts(0, false);
    ASSERT_EQ(slot.compileError, "");
    ASSERT_NE(program->GetScriptEngine(0), nullptr);
    // Set after compiling, so that the scripts are not compiled on what the engine would take for
    // the audio thread.
    BEngineTestAccess::SetServices(*engine, &services);

    BEventStage& stage = engine->GetEventStage();
    testing_support::AllocationScope scope;
    for (int32_t round = 0; round < 20; ++round) {
        // Queued ahead of the note, so one run of the event stage handles both a controller and a
        // note callback.
        stage.QueueControllerEvent(BEngineEvent::kControlChange, 0, 64, round, 0);
        // Keys 60, 61 and 62 take turns; the note-off below uses the same expression to reach the
        // same key.
        stage.NoteOn(0, 60 + round % 3, 100, 0, nullptr, false, 0);
        engine->RunEventStage(512);
        stage.NoteOff(0, 60 + round % 3, 64, 0, 0);
        engine->RunEventStage(512);
        // Voices are retired by hand because no audio is rendered here that would let them finish.
        while (BVoice* v = engine->GetVoicePool().GetFirstActiveVoice())
            engine->GetVoiceRenderer().RetireVoice(v);
    }
    EXPECT_EQ(scope.count(), 0u);
    char text[ScriptStatusText::kMaxLength + 1] = {};
    // The count has been read by now, so this lookup is not part of it.
    EXPECT_TRUE(engine->GetScriptBridge().GetScriptStatusText().TakeIfChanged(text));
    program->GetZone(0)->SetSample(nullptr);
    program->GetZone(1)->SetSample(nullptr);
    BEngineTestAccess::SetServices(*engine, nullptr);
}

} // namespace script_event_ops_realtime_test
