// A script's user zones as a musician hears them: set_num_user_zones makes
// a zone in init, set_zone_par gives it a key range, set_sample a WAV file
// named relative to the instrument; the note sounds inside the range and
// nowhere else. Zones the instrument brought are refused.

#include "PatchFileTestSupport.h"
#include "engine/core/BEngineDialogs.h"
#include "engine/core/BEngineNotificationQueue.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/parblocks/BParScript.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/RenderedOutput.h"
#include "engine/scripting/BScriptBridge.h"
#include "formats/files/BAppSettings.h"
#include "script/BScriptParser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace script_user_zone_heard_test {

// Compiles small scripts into a one-group engine, plays notes through it and measures the level
// and pitch of the rendered output. The fixture builds the engine, its program and a 441 Hz WAV
// file; Compile runs a script's init, Int reads a script variable back and PlayNote renders a key.
// What a script sets in init is heard at once. What it sets from another callback is only queued,
// so those tests run Drain on the notification queue before they expect the change. Several
// scripts are made by splicing lines in at the closing "end on" of kOneUserZone.
constexpr int32_t kUserZoneRate = 44100;

// Keeps an engine of its own, apart from the engine_ of PatchFileTest, and takes only the folder
// and path helpers from that base.
class ScriptUserZoneHeard : public PatchFileTest {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        savedBackground_ = BAppSettings::Get().loadSamplesInBackground;
        // Notes are played straight after a compile or a drain with nothing to wait on, so the
        // sample has to be in memory by then.
        BAppSettings::Get().loadSamplesInBackground = false;
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program, float(kUserZoneRate)));
        engine_test::MakeUnityPath(*engine, *program);
        // Gives the program a folder, so that the script's bare "tone.wav" leads to the file
        // written next. No Strings.qzi is written here; only its place matters.
        program->filePath = PathOf("Strings.qzi");
        // Two seconds in stereo. At 44100 Hz a 441 Hz sine repeats every 100 frames exactly, and
        // 16384 of 32768 is half of full scale: the 441.0 and 0.5 that the checks compare with.
        folder_.write("tone.wav", Pcm16WavBytes(2 * kUserZoneRate, 2, kUserZoneRate, [](int frame, int) {
                          return int16_t(16384.0 * std::sin(2.0 * M_PI * 441.0 * frame / kUserZoneRate));
                      }));
    }
    void TearDown() override
    {
        // The zones are reached through program, which points into the engine, so this has to come
        // before the reset.
        for (BZone* z : program->GetZones())
            z->DetachSample();
        engine.reset();
        // The settings object is shared by the whole process; left changed, the flag would carry
        // over into later tests.
        BAppSettings::Get().loadSamplesInBackground = savedBackground_;
        PatchFileTest::TearDown();
    }

    // Puts the text into slot 0, marks it pending and recompiles, which also runs init, so a
    // caller can read init's results at once. A failed ASSERT leaves only this function, which is
    // why callers wrap it in ASSERT_NO_FATAL_FAILURE. A call that is refused while init runs is a
    // warning, not a compile error, and passes here.
    void Compile(const std::string& text)
    {
        program->GetScriptSlot(0)->text = text.c_str();
        program->GetScriptSlot(0)->applyPending = true;
        engine->RecompileScripts(program->GetProgramIndex(), false);
        ASSERT_NE(program->GetScriptEngine(0), nullptr);
        ASSERT_EQ(program->GetScriptSlot(0)->compileError, "") << text;
    }
    // Reads element 0 of the named variable from the script in slot 0. A failed read is reported
    // but doesn't stop the test.
    int32_t Int(const char* name)
    {
        int32_t value = 0;
        EXPECT_TRUE(program->GetScriptEngine(0)->ReadIntByName(name, 0, value)) << name;
        return value;
    }

    // The key on and off within the first buffer; what sounds before the off.
    std::vector<float> PlayNote(int32_t key, int32_t hostFrames)
    {
        // Key-on at velocity 127, then 4410 frames, a tenth of a second, rendered in host buffers
        // of the size given.
        engine->QueueMidiEvent(0x90, key, 127, 0, 0);
        std::vector<float> out = rendered_output::RenderLeft(*engine, 4410, hostFrames);
        // Another tenth of a second after the key-off lets the release run out. Without it a
        // following check for a peak of exactly 0 could pick up this note's tail.
        engine->QueueMidiEvent(0x80, key, 0, 0, 0);
        rendered_output::RenderLeft(*engine, 4410, hostFrames);
        return out;
    }

    // Counts the zones a script made by their userZone mark, so zones the instrument brought don't
    // enter the number.
    int32_t UserZoneCount() const
    {
        int32_t count = 0;
        for (BZone* z : program->GetZones())
            count += z->userZone != 0 ? 1 : 0;
        return count;
    }

    // Owns the program that the pointer below refers to; that pointer is good only until TearDown
    // resets the engine.
    std::unique_ptr<BInstrument> engine;
    BProgram* program = nullptr;
    bool savedBackground_ = false;
};

// The range is keys 60 to 62 with the root at 60, so key 60 plays the file at its own 441 Hz. Init
// is the only callback here, so the last "end on" closes it; tests search for that text to add
// lines to init or to append callbacks.
constexpr const char* kOneUserZone = "on init\n"
                                     "declare $id := 0\n"
                                     "set_num_user_zones(1)\n"
                                     "$id := %OV_USER_ZONE_IDS[0]\n"
                                     "set_zone_par($id, $ZONE_PAR_LOW_KEY, 60)\n"
                                     "set_zone_par($id, $ZONE_PAR_HIGH_KEY, 62)\n"
                                     "set_zone_par($id, $ZONE_PAR_ROOT_KEY, 60)\n"
                                     "set_sample($id, \"tone.wav\")\n"
                                     "end on\n";

TEST_F(ScriptUserZoneHeard, AUserZoneWithARangeAndASampleSoundsInsideItsRangeOnly)
{
    ASSERT_NO_FATAL_FAILURE(Compile(kOneUserZone));
    ASSERT_EQ(UserZoneCount(), 1);
    EXPECT_GE(Int("$id"), 0);
    struct Case {
        int32_t key;
        double hz; // 0: silence
    };
    // Key 62 lies two semitones above the root: 441 * 2^(2/12) is about 495 Hz. Keys 59 and 63 are
    // the first ones outside the range on either side.
    const Case cases[] = {{60, 441.0}, {62, 441.0 * std::exp2(2.0 / 12.0)}, {59, 0.0}, {63, 0.0}, {72, 0.0}};
    // The result mustn't depend on the host's buffer size: single frames, 17, which doesn't divide
    // the 4410 frames evenly, and 441, which does.
    for (const int32_t frames : {1, 17, 441}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "key " << c.key << ", buffers of " << frames);
            const std::vector<float> heard = PlayNote(c.key, frames);
            const float peak = rendered_output::Peak(heard, 441);
            // Has to be settled before the level check, since the logarithm of a zero peak isn't
            // finite.
            if (c.hz == 0.0) {
                EXPECT_EQ(peak, 0.0f);
                continue;
            }
            // Half of full scale is about -6 dB; one dB either way allows peaks from roughly 0.45
            // to 0.56.
            EXPECT_NEAR(20.0 * std::log10(peak), 20.0 * std::log10(0.5), 1.0);
            // One percent is far less than a semitone, which is about six percent, so a wrong root
            // key would show.
            EXPECT_NEAR(rendered_output::Frequency(heard, kUserZoneRate, 441), c.hz, c.hz * 0.01);
        }
    }
}

// set_loop_par in init gives the user zone loop 0 over its first ten
// periods, played until release an octave up (1200 cents): once the first
// pass is over 882 Hz is heard; get_loop_par reads back what was set, the
// alternating flag with the mode.
TEST_F(ScriptUserZoneHeard, LoopParametersSetInInitAreHeard)
{
    // Both temporaries hold the same text, so a position found in one is valid in the other. The
    // loop of 1000 frames is ten whole periods of 100, so its end meets its start at the same
    // phase and the pitch stays measurable. Loop 1 is set only to be read back.
    ASSERT_NO_FATAL_FAILURE(Compile(std::string(kOneUserZone).replace(
        std::string(kOneUserZone).rfind("end on"), 6,
        "set_loop_par($id, 0, $LOOP_PAR_MODE, 3)\n"
        "set_loop_par($id, 0, $LOOP_PAR_START, 0)\n"
        "set_loop_par($id, 0, $LOOP_PAR_LENGTH, 1000)\n"
        "set_loop_par($id, 0, $LOOP_PAR_TUNING, 1200)\n"
        "set_loop_par($id, 1, $LOOP_PAR_MODE, 2)\n"
        "set_loop_par($id, 1, $LOOP_PAR_COUNT, 3)\n"
        "declare $mode\n$mode := get_loop_par($id, 0, $LOOP_PAR_MODE)\n"
        "declare $length\n$length := get_loop_par($id, 0, $LOOP_PAR_LENGTH)\n"
        "declare $tune\n$tune := get_loop_par($id, 0, $LOOP_PAR_TUNING)\n"
        "declare $alternating\n$alternating := get_loop_par($id, 1, $LOOP_PAR_MODE)\n"
        "declare $count\n$count := get_loop_par($id, 1, $LOOP_PAR_COUNT)\n"
        "end on\n")));
    EXPECT_EQ(Int("$mode"), 3);
    EXPECT_EQ(Int("$length"), 1000);
    EXPECT_EQ(Int("$tune"), 1200);
    EXPECT_EQ(Int("$alternating"), 2);
    EXPECT_EQ(Int("$count"), 3);
    for (const int32_t frames : {1, 17, 441}) {
        SCOPED_TRACE(testing::Message() << "buffers of " << frames);
        const std::vector<float> heard = PlayNote(60, frames);
        // 1441 is the 1000 frames of the first, untuned pass plus the usual 441; measured earlier,
        // the original 441 Hz would be mixed in. 1200 cents double it to 882.
        EXPECT_NEAR(rendered_output::Frequency(heard, kUserZoneRate, 1441), 882.0, 882.0 * 0.01);
    }
}

// Outside init set_loop_par waits for the editing thread: key 70 asks for
// an octave-up loop tuning, key 60 still sounds 441 Hz in its loop until
// the drain has run the change and async_complete heard of it, then 882 Hz.
TEST_F(ScriptUserZoneHeard, ALoopTuningSetOutsideInitIsHeardOnceTheDrainHasRunIt)
{
    // Here init closes early and two callbacks follow. $done counts only completions that carry
    // the id set_loop_par returned, so an answer to some other command wouldn't be mistaken for
    // this one.
    ASSERT_NO_FATAL_FAILURE(Compile(std::string(kOneUserZone).replace(
        std::string(kOneUserZone).rfind("end on"), 6,
        "declare $asked\ndeclare $done\n"
        "set_loop_par($id, 0, $LOOP_PAR_MODE, 3)\n"
        "set_loop_par($id, 0, $LOOP_PAR_LENGTH, 1000)\n"
        "end on\n"
        "on note\n"
        "if ($EVENT_NOTE = 70)\n"
        "$asked := set_loop_par($id, 0, $LOOP_PAR_TUNING, 1200)\n"
        "end if\n"
        "end on\n"
        "on async_complete\n"
        "if ($OV_ASYNC_ID = $asked)\ninc($done)\nend if\n"
        "end on\n")));
    // Key 70 lies outside the zone's range; it is played only to run the note callback.
    PlayNote(70, 17);
    EXPECT_GT(Int("$asked"), 0);
    // The change is still queued, so the loop repeats at its old pitch. Key 60 fails the script's
    // test for 70 and asks for nothing more.
    EXPECT_NEAR(rendered_output::Frequency(PlayNote(60, 17), kUserZoneRate, 1441), 441.0, 4.41);
    // The test's own thread takes the editing thread's part here, so the change is complete when
    // the call returns.
    engine->GetNotificationQueue()->Drain();
    EXPECT_EQ(Int("$done"), 1);
    EXPECT_NEAR(rendered_output::Frequency(PlayNote(60, 17), kUserZoneRate, 1441), 882.0, 8.82);
}

TEST_F(ScriptUserZoneHeard, TheCountFollowsTheScriptAndLeavesTheInstrumentsZones)
{
    // The instrument's own zone is made first, in group 0, so that the script's zones come and go
    // beside it.
    BZone* own = program->GetZone(program->AddZone(0));
    ASSERT_NE(own, nullptr);
    program->AssignZoneId(*own);
    // Kept as a plain number, to tell after three recompiles that the surviving zone is still this
    // one.
    const int32_t ownId = own->uniqueID;
    ASSERT_NO_FATAL_FAILURE(Compile("on init\nset_num_user_zones(3)\nend on\n"));
    EXPECT_EQ(UserZoneCount(), 3);
    // The three zones made by the script before are still there: a recompile by itself doesn't
    // clear them, and the refused count leaves them in place.
    ASSERT_NO_FATAL_FAILURE(Compile("on init\nset_num_user_zones(600)\nend on\n"));
    EXPECT_EQ(UserZoneCount(), 3) << "above 512 nothing changes";
    // A count of zero takes the script's zones away and leaves the instrument's zone as the only
    // one.
    ASSERT_NO_FATAL_FAILURE(Compile("on init\nset_num_user_zones(0)\nend on\n"));
    EXPECT_EQ(UserZoneCount(), 0);
    ASSERT_EQ(program->GetZoneCount(), 1);
    EXPECT_EQ(program->GetZone(0)->uniqueID, ownId);
}

// The warnings the script shows for a zone it did not make, and the zone
// keeps its range and stays silent.
TEST_F(ScriptUserZoneHeard, ZonesOfTheInstrumentRefuseARangeAndASample)
{
    BZone* own = program->GetZone(program->AddZone(0));
    ASSERT_NE(own, nullptr);
    program->AssignZoneId(*own);
    program->RebuildKeyZoneTable();
    // The id goes into the script text as a literal, because %OV_USER_ZONE_IDS is where scripts
    // here find only zones they made.
    const std::string id = std::to_string(own->uniqueID);
    struct Case {
        std::string call;
        std::string warning;
    };
    // The last case asks for an id 50 above that of the only zone, so no zone matches and the
    // warning is a different one from the refusals.
    const Case cases[] = {
        {"set_zone_par(" + id + ", $ZONE_PAR_LOW_KEY, 70)", "set_zone_par can only be used for user zones."},
        {"set_sample(" + id + ", \"tone.wav\")", "set_sample can only be used for user zones."},
        {"set_loop_par(" + id + ", 0, $LOOP_PAR_MODE, 1)", "set_loop_par can only be used for user zones."},
        {"set_sample(" + std::to_string(own->uniqueID + 50) + ", \"tone.wav\")",
         "Zone with Id " + std::to_string(own->uniqueID + 50) + " doesn't exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_NO_FATAL_FAILURE(Compile("on init\n" + c.call + "\nend on\n"));
        // One character more than the longest text, and zero-filled, so the string made from it
        // below always ends.
        char shown[ScriptStatusText::kMaxLength + 1] = {};
        // Has to succeed in each round, so every refused call must have put up a new text; one
        // left over from the round before wouldn't count as changed.
        ASSERT_TRUE(engine->GetScriptBridge().GetScriptStatusText().TakeIfChanged(shown));
        EXPECT_NE(std::string(shown).find(c.warning), std::string::npos) << shown;
        // The first case asked for 70; a low key still at 0 shows that the refusal came before the
        // write.
        EXPECT_EQ(own->lowKey, 0);
        EXPECT_EQ(own->GetSample(), nullptr);
        EXPECT_EQ(rendered_output::Peak(PlayNote(60, 17), 441), 0.0f);
    }
}

// Outside init the range and the sample wait for the UI thread's drain:
// the note that asks (key 70) queues them, the key stays silent until the
// drain has run them, then sounds the sample. The run that changed zones
// also queues one zones-changed command; each answers async_complete.
TEST_F(ScriptUserZoneHeard, ARangeAndASampleSetOutsideInitSoundOnceTheDrainHasRunThem)
{
    // Init makes the zone but gives it neither range nor sample; the note callback does that for
    // key 70. $done counts completions of any kind, so it has to match the number of queued
    // commands.
    ASSERT_NO_FATAL_FAILURE(Compile("on init\n"
                                    "declare $id := 0\n"
                                    "declare $done := 0\n"
                                    "declare $sampleId := 0\n"
                                    "set_num_user_zones(1)\n"
                                    "$id := %OV_USER_ZONE_IDS[0]\n"
                                    "end on\n"
                                    "on note\n"
                                    "if ($EVENT_NOTE = 70)\n"
                                    "set_zone_par($id, $ZONE_PAR_LOW_KEY, 60)\n"
                                    "set_zone_par($id, $ZONE_PAR_HIGH_KEY, 62)\n"
                                    "set_zone_par($id, $ZONE_PAR_ROOT_KEY, 60)\n"
                                    "$sampleId := set_sample($id, \"tone.wav\")\n"
                                    "end if\n"
                                    "end on\n"
                                    "on async_complete\n"
                                    "inc($done)\n"
                                    "end on\n"));
    BScriptBridge& bridge = engine->GetScriptBridge();
    // Taking the flag also clears it. Init's change has to be taken here, or the check after the
    // note would see it and blame the note.
    EXPECT_TRUE(engine->TakeMappingChanged()) << "init made a zone";
    EXPECT_EQ(rendered_output::Peak(PlayNote(70, 17), 441), 0.0f);
    EXPECT_GT(Int("$sampleId"), 0);
    EXPECT_FALSE(engine->TakeMappingChanged()) << "queued, not yet run";
    std::vector<int32_t> codes;
    BAsyncCommand command;
    std::vector<BAsyncCommand> queued;
    // Empties the queue to see the order of the commands; copies are kept because the drain still
    // needs them.
    while (bridge.GetAsyncCommands().Take(command)) {
        codes.push_back(command.code);
        queued.push_back(command);
    }
    // Five commands for one run of the callback: the three set_zone_par calls, then set_sample,
    // then the one that closes the run.
    EXPECT_EQ(codes, (std::vector<int32_t>{662, 662, 662, 661, 520}));
    // Posted back in the order they were taken, so the drain meets the queue as the script left
    // it.
    for (const BAsyncCommand& again : queued)
        ASSERT_TRUE(bridge.GetAsyncCommands().Post(again));
    EXPECT_EQ(rendered_output::Peak(PlayNote(60, 17), 441), 0.0f) << "nothing changes before the drain";

    engine->GetNotificationQueue()->Drain();
    EXPECT_TRUE(engine->TakeMappingChanged()) << "the editors are told once";
    EXPECT_FALSE(engine->TakeMappingChanged());
    // One completion for each of the five commands.
    EXPECT_EQ(Int("$done"), 5);
    EXPECT_EQ(bridge.GetAsyncCommands().GetPendingCount(), 0u);
    for (const int32_t frames : {1, 17, 33, 441}) {
        SCOPED_TRACE(testing::Message() << "buffers of " << frames);
        const std::vector<float> heard = PlayNote(60, frames);
        EXPECT_NEAR(20.0 * std::log10(rendered_output::Peak(heard, 441)), 20.0 * std::log10(0.5), 1.0);
        EXPECT_NEAR(rendered_output::Frequency(heard, kUserZoneRate, 441), 441.0, 4.41);
        EXPECT_EQ(rendered_output::Peak(PlayNote(63, frames), 441), 0.0f);
    }
}

// purge_group from a callback the editing thread runs: every call of the
// run answers one id, the run's end queues one command; after the drain a
// purged group is silent and a reloaded one sounds its WAV file again.
TEST_F(ScriptUserZoneHeard, PurgedGroupsFallSilentAtTheDrainAndReloadedOnesSoundAgain)
{
    struct Step {
        int32_t load;
        bool sounds;
    };
    // The order matters: the second step brings back the group that the first one purged in the
    // same engine.
    for (const Step step : {Step{0, false}, Step{1, true}}) {
        SCOPED_TRACE(testing::Message() << "load " << step.load);
        const std::string call = "purge_group(0, " + std::to_string(step.load) + ")";
        std::string text = kOneUserZone;
        // The declarations go in before init's end, and the two callbacks follow it. Recompiling
        // makes the variables anew, so $done starts from 0 in each step.
        text.replace(text.rfind("end on\n"), 7,
                     "declare $first\ndeclare $second\ndeclare $missing\ndeclare $done\ndeclare $answered\n"
                     "end on\non persistence_changed\n$first := " + call + "\n$second := " + call +
                         "\n$missing := purge_group(5, 0)\nend on\n"
                         "on async_complete\ninc($done)\n$answered := $OV_ASYNC_ID\nend on\n");
        ASSERT_NO_FATAL_FAILURE(Compile(text));
        BEngineEvent event;
        // Called directly, so the callback runs on this thread, outside of any rendering.
        program->GetScriptEngine(0)->RunCallback(BScriptParser::kPersistenceChangedCallback, &event);
        EXPECT_GT(Int("$first"), 0);
        // Two calls in one run share an id and a single command, so there is one pending entry
        // below and one completion after the drain.
        EXPECT_EQ(Int("$second"), Int("$first"));
        EXPECT_EQ(Int("$missing"), 0) << "a group the instrument lacks is left alone";
        EXPECT_EQ(engine->GetScriptBridge().GetAsyncCommands().GetPendingCount(), 1u);

        engine->GetNotificationQueue()->Drain();
        EXPECT_EQ(Int("$done"), 1);
        EXPECT_EQ(Int("$answered"), Int("$first"));
        for (const int32_t frames : {1, 17, 33, 441}) {
            const std::vector<float> heard = PlayNote(60, frames);
            if (!step.sounds) {
                EXPECT_EQ(rendered_output::Peak(heard, 441), 0.0f) << "buffers of " << frames;
                continue;
            }
            EXPECT_NEAR(20.0 * std::log10(rendered_output::Peak(heard, 441)), 20.0 * std::log10(0.5), 1.0)
                << "buffers of " << frames;
            EXPECT_NEAR(rendered_output::Frequency(heard, kUserZoneRate, 441), 441.0, 4.41);
        }
    }
}

// The dialogs' progress runs as the engine asks for them, headless.
class TitleRecordingDialogs : public BEngineDialogs {
public:
    using BEngineDialogs::RunWithProgress;
    // Notes the title, then hands the job to the base class. Without that second step the job
    // would never run and the zone would go on sounding.
    void RunWithProgress(const ProgressJob& job, const std::string& title) override
    {
        titles.push_back(title);
        BEngineDialogs::RunWithProgress(job, title);
    }
    std::vector<std::string> titles;
};

// A purge of more than about 100 KB of sample data runs with the "Progress"
// window, a small one directly; either way the purged zone is silent after.
TEST_F(ScriptUserZoneHeard, APurgeOfMuchSampleDataShowsTheProgressWindowAndASmallOneRunsDirectly)
{
    struct Case {
        const char* file;
        int32_t frames;
        int32_t channels;
        bool window;
    };
    // As 16-bit samples the long file holds 88200 * 2 * 2 = 352800 bytes and the short one 4000 *
    // 2 = 8000, well to either side of the limit.
    const Case cases[] = {{"long.wav", 2 * kUserZoneRate, 2, true}, {"short.wav", 4000, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        folder_.write(c.file, Pcm16WavBytes(c.frames, c.channels, kUserZoneRate, [](int frame, int) {
                          return int16_t(16384.0 * std::sin(2.0 * M_PI * 441.0 * frame / kUserZoneRate));
                      }));
        // Whatever the case before purged comes back.
        program->GetGroup(0)->groupPurged = 0;
        for (BZone* z : program->GetZones())
            z->purged = 0;
        // Comes after both purge flags are cleared, so that the samples they held back can be
        // loaded again.
        engine->UpdateSamplePool(program->GetProgramIndex(), false, 1, 0, nullptr);
        // A local object that the engine only points to; it is taken out again below before this
        // round ends.
        TitleRecordingDialogs dialogs;
        engine->SetEngineDialogs(&dialogs);
        std::string text = kOneUserZone;
        // The file name is swapped first because its length changes; the closing "end on" is then
        // searched for in the changed text.
        text.replace(text.find("tone.wav"), 8, c.file);
        text.replace(text.rfind("end on\n"), 7,
                     "declare $purge\nend on\non persistence_changed\n$purge := purge_group(0, 0)\nend on\n");
        ASSERT_NO_FATAL_FAILURE(Compile(text));
        // Shows that the zone was audible, so the silence at the end can only come from the purge.
        ASSERT_GT(rendered_output::Peak(PlayNote(60, 441), 441), 0.1f) << "sounds before the purge";
        // Renders until the last voice has ended, at most 400 buffers of 441 frames, which is four
        // seconds. The purge then starts with no voice left from this note.
        for (int32_t b = 0; b < 400 && engine->GetVoicePool().GetFirstActiveVoice() != nullptr; ++b)
            rendered_output::RenderLeft(*engine, 441, 441);
        ASSERT_EQ(engine->GetVoicePool().GetFirstActiveVoice(), nullptr);
        BEngineEvent event;
        program->GetScriptEngine(0)->RunCallback(BScriptParser::kPersistenceChangedCallback, &event);
        // The host goes on playing while the drain runs, as in the program.
        std::atomic<bool> rendering{true};
        std::thread audio([&] {
            while (rendering.load())
                rendered_output::RenderLeft(*engine, 441, 441);
        });
        engine->GetNotificationQueue()->Drain();
        // The thread has to be joined before the dialogs are removed and before PlayNote renders
        // again, since both would otherwise run beside it on the same engine.
        rendering = false;
        audio.join();
        engine->SetEngineDialogs(nullptr);
        // Exactly one title for the large purge and none for the small one; a second window would
        // fail as well.
        EXPECT_EQ(dialogs.titles, c.window ? std::vector<std::string>{"Progress"} : std::vector<std::string>{});
        for (const int32_t frames : {17, 441})
            EXPECT_EQ(rendered_output::Peak(PlayNote(60, frames), 441), 0.0f) << "buffers of " << frames;
    }
}

} // namespace script_user_zone_heard_test
