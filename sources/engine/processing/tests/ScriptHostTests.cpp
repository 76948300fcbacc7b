// What a script reads of its engine: a real engine playing a sine WAV through
// an instrument of two groups, a script written as text that copies built-in
// variables into its own, and MIDI played into the event stage.

#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/BEventStage.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/scripting/BScriptBridge.h"
#include "script/BScriptParser.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace script_host_test {

using sample_signals::Signal;

// Event offsets in these tests (0, 5 and 10) lie inside one block of this length, so everything
// queued before a single Render() is handled by that one ProcessBlock call.
constexpr int32_t kHostFrames = 512;
constexpr int32_t kRate = 44100;

// Group 0 plays every key, group 1 only the keys up to 59.
constexpr const char* kReader = R"(on init
  declare $channel
  declare $cc64
  declare $touched64
  declare $touchedBend
  declare $bend
  declare $pressure
  declare $polyAt
  declare $keyDownAtNote
  declare $keyDownLater := -1
  declare $groups
  declare $zones
  declare $affectedCount := -1
  declare %affected[4] := (-1, -1, -1, -1)
  declare $voicesInst := -1
  declare $voicesTotal := -1
  declare $refGroup := -2
  declare $outputs := -99
  message("ready")
end on
on note
  $channel := $MIDI_CHANNEL
  $cc64 := %CC[64]
  $keyDownAtNote := %KEY_DOWN[$EVENT_NOTE]
  $groups := $NUM_GROUPS
  $zones := $NUM_ZONES
  $affectedCount := num_elements(%GROUPS_AFFECTED)
  %affected[0] := %GROUPS_AFFECTED[0]
  if ($affectedCount > 1)
    %affected[1] := %GROUPS_AFFECTED[1]
  end if
  $refGroup := $REF_GROUP_IDX
  $outputs := $NUM_OUTPUT_CHANNELS
  message("note")
end on
on controller
  $cc64 := %CC[64]
  $touched64 := %CC_TOUCHED[64]
  $touchedBend := %CC_TOUCHED[128]
  $bend := %CC[128]
  $pressure := %CC[129]
  $keyDownLater := %KEY_DOWN[48]
  $voicesInst := $PLAYED_VOICES_INST
  $voicesTotal := $PLAYED_VOICES_TOTAL
end on
on poly_at
  $polyAt := %POLY_AT[$POLY_AT_NUM]
end on
)";

// Fixture with one program of two groups that share a sine sample. Compile puts a text into a
// script slot, the tests queue MIDI and call Render, and Read and TakeStatus then show what the
// callbacks left behind. Script variables keep their values from one block to the next.
class ScriptHost : public engine_test::EngineWithSamples {
protected:
    void SetUp() override
    {
        EngineWithSamples::SetUp();
        SetThreads(1);
        // A fatal assertion inside a helper returns only from that helper. The wrapper ends SetUp
        // as well, so the lines below do not go on with a program that was not built.
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
        // AddGroup answers the index of the new group. Group 0 exists already, and the second zone
        // below relies on this one being 1.
        ASSERT_EQ(program->AddGroup(), 1);
        engine_test::MakeUnityPath(*engine, *program, 0);
        engine_test::MakeUnityPath(*engine, *program, 1);
        // Two channels of 2 x 44100 = 88200 frames, two seconds. At 441 Hz one period is exactly
        // 100 frames.
        Signal sine(2, std::vector<float>(size_t(2 * kRate)));
        for (size_t f = 0; f < sine[0].size(); ++f)
            sine[0][f] = sine[1][f] = float(0.5 * std::sin(2.0 * M_PI * 441.0 * double(f) / kRate));
        const auto path = folder.path() / "sine.wav";
        ASSERT_NO_FATAL_FAILURE(sample_signals::WriteWav(path, sine, kRate));
        Signal read;
        int32_t rate = 0;
        // The sample is made from what the WAV reader returns, not from the computed sine, so a
        // failed write or read stops the setup here.
        ASSERT_NO_FATAL_FAILURE(sample_signals::ReadWav(path, read, rate));
        BSamplePoolItem& sample = PlainSample(read);
        ASSERT_NE(engine_test::AddSampleZone(*program, sample, 0, 127, 0), nullptr);
        ASSERT_NE(engine_test::AddSampleZone(*program, sample, 0, 59, 1), nullptr);
        // Comes after the last zone is added. Tests that add zones later call it again before they
        // play a note.
        program->RebuildKeyZoneTable();
    }

    // Stores the text in the slot, recompiles the program's scripts and answers the slot's parser.
    // A null target means the fixture's own program. A compile error is reported without ending
    // the test, so callers that use the pointer check it for null first.
    BScriptParser* Compile(const char* text, int32_t slot = 0, BProgram* target = nullptr)
    {
        if (target == nullptr)
            target = program;
        BParScript& params = *target->GetScriptSlot(slot);
        params.text = text;
        params.applyPending = true;
        engine->RecompileScripts(target->GetProgramIndex(), false);
        EXPECT_EQ(params.compileError, "");
        return target->GetScriptEngine(slot);
    }

    // Runs whole host blocks and discards the audio; only the effect on scripts, keys and voices
    // matters here.
    void Render(int32_t blocks = 1)
    {
        std::vector<std::vector<float>> host(2, std::vector<float>(kHostFrames));
        for (int32_t b = 0; b < blocks; ++b) {
            // The first two entries point at the stereo buffers; the initializer leaves the other
            // 126 null.
            float* outputs[128] = {host[0].data(), host[1].data()};
            engine->ProcessBlock(outputs, kHostFrames);
        }
    }

    // Reads one integer or one array element by its script name, prefix included. An unknown name
    // fails the test and yields 0, so a caller expecting 0 cannot pass by a misspelt name.
    int32_t Read(BScriptParser& script, const char* name, int32_t index = 0)
    {
        const int32_t id = script.FindVariable(name);
        EXPECT_GE(id, 0) << name;
        return id >= 0 ? script.ReadIntVariable(id, index, 0) : 0;
    }

    // Takes the status line, so a second call without a new message answers "<unchanged>". That
    // marker keeps "nothing was written" apart from an empty message.
    std::string TakeStatus()
    {
        char text[ScriptStatusText::kMaxLength + 1] = {};
        return engine->GetScriptBridge().GetScriptStatusText().TakeIfChanged(text) ? std::string(text) : std::string("<unchanged>");
    }

    testing_support::TempFolder folder;
};

TEST_F(ScriptHost, NoteCallbackReadsChannelControllersKeysAndGroups)
{
    BScriptParser* script = Compile(kReader);
    ASSERT_NE(script, nullptr);
    // Shows that the init callback ran during the compile, and takes its message so that the later
    // "note" can only come from the note callback.
    EXPECT_EQ(TakeStatus(), "ready");
    // Omni, so that channel 3 reaches the instrument.
    engine->GetRack()->slotNumbers[0] = 0;

    struct Case {
        int32_t key;
        int32_t affectedCount;
        int32_t first;
        int32_t second;
    };
    // Key 72 first: the second element stays as declared.
    const Case cases[] = {{72, 1, 0, -1}, {48, 2, 0, 1}};
    // The order matters because %affected outlives a round. With key 48 first, element 1 would
    // hold 1, and key 72, whose count of 1 skips that assignment, would not bring back the -1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Pedal down on MIDI channel 3 before the note, both in one block.
        engine->QueueMidiEvent(0xB2, 64, 100, 0, 0);
        // The low four bits of the status byte are the zero-based channel: 0x92 is a note on with
        // channel 2, which the script reads as 2. Offset 10 puts the note after the pedal at
        // offset 0.
        engine->QueueMidiEvent(0x92, c.key, 100, 0, 10);
        Render();
        EXPECT_EQ(Read(*script, "$channel"), 2);
        EXPECT_EQ(Read(*script, "$cc64"), 100);
        EXPECT_EQ(Read(*script, "$keyDownAtNote"), 1);
        EXPECT_EQ(Read(*script, "$groups"), 2);
        EXPECT_EQ(Read(*script, "$zones"), 2);
        EXPECT_EQ(Read(*script, "$affectedCount"), c.affectedCount);
        EXPECT_EQ(Read(*script, "%affected", 0), c.first);
        EXPECT_EQ(Read(*script, "%affected", 1), c.second);
        EXPECT_EQ(Read(*script, "$refGroup"), 0);
        // The one stereo output of the rack.
        EXPECT_EQ(Read(*script, "$outputs"), 1);
        EXPECT_EQ(TakeStatus(), "note");
        engine->QueueMidiEvent(0x82, c.key, 0, 0, 0);
        // Lifting the pedal runs the controller callback, which copies 0 into $cc64. The 100
        // expected in the next round therefore has to come from that round's own messages.
        engine->QueueMidiEvent(0xB2, 64, 0, 0, 0);
        Render(4);
    }
}

TEST_F(ScriptHost, LaterCallbacksSeeTouchedControllersHeldKeysAndVoices)
{
    BScriptParser* script = Compile(kReader);
    ASSERT_NE(script, nullptr);
    // The note gets a block of its own, so its key is down and its voices are counted before a
    // controller callback reads them.
    engine->QueueMidiEvent(0x90, 48, 100, 0, 0);
    Render();

    // Pitch bend 0x50 x 128 - 8192 and channel pressure, then the pedal.
    engine->QueueMidiEvent(0xE0, 0, 0x50, 0, 0);
    engine->QueueMidiEvent(0xD0, 33, 0, 0, 0);
    engine->QueueMidiEvent(0xA0, 48, 77, 0, 0);
    // Each controller callback copies all its values again, so the checks see the last run. Offset
    // 5 makes that the pedal's, after the bend, pressure and poly aftertouch at offset 0.
    engine->QueueMidiEvent(0xB0, 64, 127, 0, 5);
    Render();
    EXPECT_EQ(Read(*script, "$cc64"), 127);
    EXPECT_EQ(Read(*script, "$touched64"), 1);
    // The data bytes are 0 and 0x50 = 80, so 80 x 128 = 10240, and 10240 - 8192 = 2048.
    EXPECT_EQ(Read(*script, "$bend"), 2048);
    EXPECT_EQ(Read(*script, "$pressure"), 33);
    EXPECT_EQ(Read(*script, "$polyAt"), 77);
    EXPECT_EQ(Read(*script, "$keyDownLater"), 1);
    // Both groups play key 48.
    EXPECT_EQ(Read(*script, "$voicesInst"), 2);
    EXPECT_EQ(Read(*script, "$voicesTotal"), 2);

    // Next block: only the pedal arrives; the bend is no longer touched.
    engine->QueueMidiEvent(0x80, 48, 0, 0, 0);
    // Ten frames after the key's release, so the callback this message starts already finds key 48
    // up.
    engine->QueueMidiEvent(0xB0, 64, 0, 0, 10);
    Render();
    EXPECT_EQ(Read(*script, "$cc64"), 0);
    // A move to 0 counts as touched too: the mark follows the message, not the value. The bend
    // below shows the reverse, an untouched controller that keeps its 2048.
    EXPECT_EQ(Read(*script, "$touched64"), 1);
    EXPECT_EQ(Read(*script, "$touchedBend"), 0);
    EXPECT_EQ(Read(*script, "$bend"), 2048);
    EXPECT_EQ(Read(*script, "$keyDownLater"), 0);
}

// A note a script plays with duration 0 is not marked down in later scripts;
// one it plays otherwise is, and only in the scripts after it.
TEST_F(ScriptHost, KeyDownMarksFollowTheChain)
{
    Compile("on init\nend on\non note\n  if ($EVENT_NOTE = 60)\n    play_note(61, 100, 0, 0)\n"
            "    play_note(62, 100, 0, -1)\n  end if\nend on\n",
            0);
    // Stores the key state plus one, which gives three answers: 0 for a note this script never
    // received, 1 for a key that is up, 2 for one that is down. The 1 for note 61 thus proves that
    // the note arrived unmarked.
    BScriptParser* later = Compile(
        "on init\n  declare %down[128]\nend on\non note\n  %down[$EVENT_NOTE] := %KEY_DOWN[$EVENT_NOTE] + 1\n"
        "end on\n",
        1);
    ASSERT_NE(later, nullptr);
    engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
    Render();
    EXPECT_EQ(Read(*later, "%down", 60), 2);
    EXPECT_EQ(Read(*later, "%down", 61), 1);
    EXPECT_EQ(Read(*later, "%down", 62), 2);
    // Script 0 made 62: its own view of the key stays up.
    EXPECT_FALSE(engine->GetScriptBridge().IsScriptKeyDown(program->GetProgramIndex(), 0, 62));
    EXPECT_TRUE(engine->GetScriptBridge().IsScriptKeyDown(program->GetProgramIndex(), 0, 60));
    // Notes dropped without their release leave no key down behind.
    engine->GetEventStage().ClearPendingEvents(-1, false);
    // Slot 1 saw both keys down above, so false here is the work of the clearing.
    for (int32_t key : {60, 62})
        EXPECT_FALSE(engine->GetScriptBridge().IsScriptKeyDown(program->GetProgramIndex(), 1, key)) << key;
}

TEST_F(ScriptHost, SlotsAffectedFollowTheSlotsChannel)
{
    struct Case {
        uint16_t slotChannel; // 0 omni, else channel + 1
        int32_t channel;
        int32_t expected;
    };
    // Slot value 3 stands for zero-based channel 2, so {3, 2} matches and {3, 0} does not; 0
    // matches channels 0 and 9 alike.
    const Case cases[] = {{0, 0, 1}, {0, 9, 1}, {3, 2, 1}, {3, 0, 0}};
    for (const Case& c : cases) {
        engine->GetRack()->slotNumbers[0] = c.slotChannel;
        // Only element 0 becomes -1, the rest are 0. Finding 0 in slots[0] afterwards therefore
        // means the call wrote it.
        int32_t slots[64] = {-1};
        EXPECT_EQ(engine->GetScriptBridge().ComputeSlotsAffected(c.channel, slots, 64), c.expected)
            << c.slotChannel << " " << c.channel;
        if (c.expected == 1) {
            EXPECT_EQ(slots[0], 0);
        }
    }
    engine->GetRack()->slotNumbers[0] = 0;
}

TEST_F(ScriptHost, AnswersWithoutAnInstrumentOrOutsideTheirRanges)
{
    // A rack slot's first program index is the slot number times 128, so 640 names slot 5, which
    // holds no instrument.
    const int32_t none = 5 * 128;
    EXPECT_FALSE(engine->GetScriptBridge().HasScriptInstrument(none));
    EXPECT_EQ(engine->GetScriptBridge().GetScriptZoneCount(none), 0);
    EXPECT_EQ(engine->GetScriptBridge().GetScriptReferenceGroup(none), -1);
    EXPECT_EQ(engine->GetScriptBridge().GetScriptSlotType(5), 0);
    EXPECT_EQ(engine->GetScriptBridge().GetScriptSlotType(0), 1);
    // A slot number past the end is answered like the empty slot 5, with 0.
    EXPECT_EQ(engine->GetScriptBridge().GetScriptSlotType(64), 0);
    EXPECT_EQ(engine->GetScriptBridge().GetScriptSlotGuiIndex(64), -1);
    EXPECT_EQ(engine->GetScriptBridge().GetScriptSlotFromGuiIndex(-1), -1);
    EXPECT_EQ(engine->GetScriptBridge().GetScriptControllerValue(0, 64, 1), 0);
    // Indices 128 and 129 are pitch bend and channel pressure, as the reader script uses them, so
    // 130 is the first one past the range.
    EXPECT_EQ(engine->GetScriptBridge().GetScriptControllerValue(0, 0, 130), 0);
    EXPECT_EQ(engine->GetScriptBridge().GetScriptPolyAftertouch(0, 0, 128), 0);
    EXPECT_FALSE(engine->GetScriptBridge().IsScriptKeyDown(-1, 0, 60));
    EXPECT_FALSE(engine->GetScriptBridge().IsScriptKeyDown(0, 8, 60));
    int32_t groups[4];
    EXPECT_EQ(engine->GetScriptBridge().ComputeGroupsAffected(none, 0, 60, 100, 0, groups, 4), 0);
    // Key 60 at velocity 100 would match group 0, so the count of 0 comes from the null buffer.
    EXPECT_EQ(engine->GetScriptBridge().ComputeGroupsAffected(0, 0, 60, 100, 0, nullptr, 4), 0);
    // Velocity outside every zone's range.
    EXPECT_EQ(engine->GetScriptBridge().ComputeGroupsAffected(0, 0, 48, 0, 0, groups, 4), 0);
    EXPECT_EQ(engine->GetScriptBridge().AllocateScriptAsyncId(0, none, 0), -1);
    const int32_t first = engine->GetScriptBridge().AllocateScriptAsyncId(0, 0, 0);
    EXPECT_GT(first, 0);
    // Unlike the empty program index above, -1 does get an id. It follows directly on the first,
    // so both calls draw from one counter.
    EXPECT_EQ(engine->GetScriptBridge().AllocateScriptAsyncId(0, -1, 1), first + 1);
    // EXPECT_STREQ tells a null pointer from an empty string, so this asks for a real, empty text.
    EXPECT_STREQ(engine->GetScriptBridge().GetScriptInstrumentName(none), "");
}

// The script's list buffer grows with the instrument's groups.
TEST_F(ScriptHost, GroupsAffectedCoverGroupsAddedAfterTheCompile)
{
    BScriptParser* script = Compile(kReader);
    ASSERT_NE(script, nullptr);
    ASSERT_EQ(program->AddGroup(), 2);
    engine_test::MakeUnityPath(*engine, *program, 2);
    // Keys 40 to 50 include 48, so that key now reaches groups 0, 1 and 2. The script copies only
    // the first two elements; the third shows in the count alone.
    ASSERT_NE(engine_test::AddSampleZone(*program, *samples.back(), 40, 50, 2), nullptr);
    program->RebuildKeyZoneTable();
    engine->OnGroupCountChanged(*program);
    engine->QueueMidiEvent(0x90, 48, 100, 0, 0);
    Render();
    EXPECT_EQ(Read(*script, "$affectedCount"), 3);
    EXPECT_EQ(Read(*script, "%affected", 0), 0);
    EXPECT_EQ(Read(*script, "%affected", 1), 1);

    // A fourth group: the update after the edit hands out the larger buffers.
    engine->QueueMidiEvent(0x80, 48, 0, 0, 0);
    Render(4);
    ASSERT_EQ(program->AddGroup(), 3);
    engine_test::MakeUnityPath(*engine, *program, 3);
    ASSERT_NE(engine_test::AddSampleZone(*program, *samples.back(), 48, 48, 3), nullptr);
    program->RebuildKeyZoneTable();
    // The second way to announce a new group, in place of OnGroupCountChanged above. Neither
    // recompiles, so the parser pointer taken at the start is still the one read.
    engine->UpdateScripts(program->GetProgramIndex());
    engine->QueueMidiEvent(0x90, 48, 100, 0, 0);
    Render();
    EXPECT_EQ(Read(*script, "$affectedCount"), 4);
}

// Positions and signature come from the render state the host block set.
TEST_F(ScriptHost, TransportReachesTheScriptsPositions)
{
    BScriptParser* script = Compile("on init\n  declare $num\n  declare $den\n  declare $bar\n  declare $song\n"
                                    "  declare $running\nend on\non note\n  $num := $SIGNATURE_NUM\n"
                                    "  $den := $SIGNATURE_DENOM\n  $bar := $OV_BAR_START_POSITION\n"
                                    "  $song := $OV_SONG_POSITION\n  $running := $OV_TRANSPORT_RUNNING\nend on\n");
    ASSERT_NE(script, nullptr);
    struct Case {
        int32_t beatsPerBar;
        int32_t beatUnit;
        double position; // quarter notes
        int32_t barTicks;
    };
    // The bar start is the number of full bars before the position times the bar's length in
    // quarters, at 960 ticks each. For 7/8 a bar is 7 x 4 / 8 = 3.5 quarters; position 10 has two
    // full bars before it, so the start is 7 quarters or 6720 ticks.
    const Case cases[] = {
        {3, 4, 7.5, 6 * 960},    // bars of three quarters: 0, 3, 6, 9
        {6, 8, 7.5, 6 * 960},    // six eighths: the same bars
        {4, 4, 7.5, 4 * 960},
        {7, 8, 10.0, 7 * 960},   // bars of 3.5 quarters: 0, 3.5, 7, 10.5
    };
    // The loop writes the transport fields itself and runs only the event stage, so no host block
    // comes between the values set and the callback reading them.
    BEngineRenderState& render = engine->GetRenderState();
    BEventStage& stage = engine->GetEventStage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beatsPerBar);
        render.beatsPerBar = c.beatsPerBar;
        render.beatUnit = c.beatUnit;
        render.transportPlaying = true;
        render.songPositionStart = c.position;
        stage.NoteOn(0, 60, 100, 0, nullptr, false, program->GetProgramIndex());
        engine->RunEventStage(kHostFrames);
        EXPECT_EQ(Read(*script, "$num"), c.beatsPerBar);
        EXPECT_EQ(Read(*script, "$den"), c.beatUnit);
        EXPECT_EQ(Read(*script, "$bar"), c.barTicks);
        // Position 7.5 gives 7200 ticks and 10.0 gives 9600.
        EXPECT_EQ(Read(*script, "$song"), int32_t(std::lround(c.position * 960)));
        EXPECT_EQ(Read(*script, "$running"), 1);
        // Released and run through the stage, so that the next case presses a key that is up.
        stage.NoteOff(0, 60, 64, 0, program->GetProgramIndex());
        engine->RunEventStage(kHostFrames);
    }
    render.transportPlaying = false;
}

// A script's owner is its program index: in rack slot 1 that is 128, and the
// event built-ins and the answers must find the instrument all the same.
TEST_F(ScriptHost, ScriptsOfAnInstrumentInALaterRackSlot)
{
    BProgram* second = engine->GetRack()->CreateProgram(128);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->GetProgramIndex(), 128);
    // The new program starts without groups, so its first one gets index 0.
    ASSERT_EQ(second->AddGroup(), 0);
    second->outputChannelCount = 2;
    ASSERT_NE(engine_test::AddSampleZone(*second, *samples.back()), nullptr);
    second->RebuildKeyZoneTable();
    // Only the second instrument hears channel 2.
    engine->GetRack()->slotNumbers[0] = 1;
    // These values are the channel plus one: slot 0 listens to zero-based channel 0 and slot 1 to
    // channel 1, the one that status 0x91 below carries.
    engine->GetRack()->slotNumbers[1] = 2;
    BScriptParser* script = Compile("on init\n  declare $groups\n  declare $zones\nend on\non note\n"
                                    "  $groups := $NUM_GROUPS\n  $zones := $NUM_ZONES\n"
                                    "  play_note($EVENT_NOTE + 12, 100, 0, -1)\nend on\n",
                                    0, second);
    ASSERT_NE(script, nullptr);
    engine->QueueMidiEvent(0x91, 60, 100, 0, 0);
    Render();
    EXPECT_EQ(Read(*script, "$groups"), 1);
    EXPECT_EQ(Read(*script, "$zones"), 1);
    // The key and the note the script played.
    EXPECT_EQ(engine->GetScriptBridge().GetScriptVoicesInInstrument(128), 2);
    // The first instrument listens to another channel, so no voice may be counted for it.
    EXPECT_EQ(engine->GetScriptBridge().GetScriptVoicesInInstrument(0), 0);
    engine->QueueMidiEvent(0x81, 60, 0, 0, 0);
    Render(8);
    // The sample is the one SetUp loaded for the first program. This zone lets go of it last,
    // after the release and 8 x 512 = 4096 further frames.
    second->GetZone(0)->SetSample(nullptr);
}

} // namespace script_host_test
