// Scripts written as text, compiled into an instrument's script slots and run
// by the engine: a 48 kHz engine plays a sine read from a WAV file, MIDI is
// queued as the host hands it over, and what the scripts did shows in their
// variables, the engine's note records and the rendered output (pitch by
// zero crossings, level, onset and length).

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/processing/BEventStage.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/scripting/BScriptBridge.h"
#include "script/BScriptParser.h"
#include "TempFolder.h"

#include "RenderedOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace script_end_to_end_test {

using sample_signals::Signal;

constexpr int32_t kRate = 48000;
constexpr int32_t kHostFrames = 512;
constexpr int64_t kUnit = BEngineEvent::kTimeScale;
// 100 frames a period.
constexpr double kSineHz = 480.0;
constexpr float kSineLevel = 0.5f;
// A note-off's fade: 10 ms.
constexpr int32_t kReleaseFrames = kRate / 100;

class ScriptEndToEnd : public engine_test::EngineWithSamples {
protected:
    void SetUp() override
    {
        EngineWithSamples::SetUp();
        SetThreads(1);
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program, float(kRate)));
        engine_test::MakeUnityPath(*engine, *program);
        engine->GetRack()->masterTempo = 120000;
        // Four seconds of sine written as a WAV file and read back as the zone's data.
        Signal sine(2, std::vector<float>(size_t(4 * kRate)));
        for (size_t f = 0; f < sine[0].size(); ++f)
            sine[0][f] = sine[1][f] = float(kSineLevel * std::sin(2.0 * M_PI * kSineHz * double(f) / kRate));
        const auto path = folder.path() / "sine.wav";
        ASSERT_NO_FATAL_FAILURE(sample_signals::WriteWav(path, sine, kRate));
        Signal read;
        int32_t rate = 0;
        ASSERT_NO_FATAL_FAILURE(sample_signals::ReadWav(path, read, rate));
        ASSERT_EQ(rate, kRate);
        BSamplePoolItem& sample = PlainSample(read);
        sample.info.sampleRate = kRate;
        ASSERT_NE(engine_test::AddSampleZone(*program, sample), nullptr);
        program->RebuildKeyZoneTable();
    }

    // Texts for user slots, compiled as an applied edit is; every one must compile.
    void Compile(const std::vector<std::pair<int32_t, std::string>>& texts)
    {
        for (const auto& [slot, text] : texts) {
            program->GetScriptSlot(slot)->text = text.c_str();
            program->GetScriptSlot(slot)->applyPending = true;
        }
        engine->RecompileScripts(program->GetProgramIndex(), false);
        for (const auto& [slot, text] : texts) {
            ASSERT_NE(Script(slot), nullptr) << slot;
            ASSERT_EQ(program->GetScriptSlot(slot)->compileError, "") << "slot " << slot << ":\n" << text;
        }
    }

    BScriptParser* Script(int32_t slot) { return program->GetScriptEngine(slot); }

    int32_t Read(int32_t slot, const char* name, int32_t index = 0)
    {
        int32_t value = 0;
        EXPECT_TRUE(Script(slot)->ReadIntByName(name, index, value)) << name << " in slot " << slot;
        return value;
    }

    void Midi(int32_t status, int32_t key, int32_t value, int64_t stamp = 0)
    {
        engine->QueueMidiEvent(status, key, value, 0, int32_t(stamp));
    }

    // The left output of the next `frames` frames, appended to `out`.
    void Render(int32_t frames, std::vector<float>& out)
    {
        const std::vector<float> more = rendered_output::RenderLeft(*engine, frames, kHostFrames);
        out.insert(out.end(), more.begin(), more.end());
    }
    std::vector<float> Render(int32_t frames)
    {
        std::vector<float> out;
        Render(frames, out);
        return out;
    }

    static float Peak(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
    {
        return rendered_output::Peak(x, from, to);
    }

    static double Frequency(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
    {
        return rendered_output::Frequency(x, kRate, from, to);
    }

    static int64_t FirstSound(const std::vector<float>& x)
    {
        for (size_t i = 0; i < x.size(); ++i)
            if (x[i] != 0.0f)
                return int64_t(i);
        return -1;
    }

    static int64_t LastSound(const std::vector<float>& x) { return rendered_output::LastSound(x); }

    int32_t ActiveVoices() { return rendered_output::ActiveVoices(*engine); }

    // The note records a script slot made, in list order.
    std::vector<BEngineEvent*> ScriptNotes(int32_t slot)
    {
        std::vector<BEngineEvent*> notes;
        for (BEngineEvent* e = engine->GetEventStage().GetNoteRecords().Head(); e != nullptr; e = e->next)
            if (e->scriptSlot == slot)
                notes.push_back(e);
        return notes;
    }

    testing_support::TempFolder folder;
};

// A script engine of the test's own in an instrument's slot while it lives.
class SlotSwap {
public:
    SlotSwap(BProgram& program, int32_t slot, BScriptParser* script)
        : program_(&program), slot_(slot), previous_(program.ExchangeScriptEngine(slot, script))
    {
    }
    SlotSwap(SlotSwap&& other) noexcept
        : program_(std::exchange(other.program_, nullptr)), slot_(other.slot_), previous_(other.previous_)
    {
    }
    SlotSwap(const SlotSwap&) = delete;
    SlotSwap& operator=(const SlotSwap&) = delete;
    SlotSwap& operator=(SlotSwap&&) = delete;
    ~SlotSwap()
    {
        if (program_ != nullptr)
            program_->ExchangeScriptEngine(slot_, previous_);
    }

private:
    BProgram* program_;
    int32_t slot_;
    BScriptParser* previous_;
};

// Counts the notes it sees, by key: 60 comes from outside, 72 from slot 2.
std::string CountingScript(const std::string& noteCode = "")
{
    return "on init\n"
           "declare $outside := 0\n"
           "declare $played := 0\n"
           "end on\n"
           "on note\n"
           "if ($EVENT_NOTE = 60)\n"
           "inc($outside)\n"
           "else\n"
           "inc($played)\n"
           "end if\n" +
           noteCode + "end on\n";
}

TEST_F(ScriptEndToEnd, ANotePlayedBySlotTwoRunsTheLaterSlotsUntilOneIgnoresIt)
{
    struct Case {
        const char* what;
        bool ignoreInFour;
        std::vector<int32_t> outside; // per slot 0..7
        std::vector<int32_t> played;
    };
    const Case cases[] = {
        {"slot 2 replaces the note an octave up", false, {1, 1, 1, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 1, 1, 1, 1}},
        {"slot 4 ignores what reaches it", true, {1, 1, 1, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<int32_t, std::string>> texts;
        for (int32_t slot = 0; slot < 5; ++slot) {
            std::string code;
            if (slot == 2)
                code = "if ($EVENT_NOTE = 60)\nignore_event($EVENT_ID)\n$new := play_note(72, 100, 0, -1)\nend if\n";
            if (slot == 4 && c.ignoreInFour)
                code = "ignore_event($EVENT_ID)\n";
            std::string text = CountingScript(code);
            if (slot == 2)
                text.insert(text.find("end on"), "declare $new := 0\n");
            texts.emplace_back(slot, text);
        }
        {
            ASSERT_NO_FATAL_FAILURE(Compile(texts));
            // The system-script slots count too, with engines of the test's own in
            // place of the generated scripts while it plays.
            std::vector<std::unique_ptr<BScriptParser>> counters;
            std::vector<SlotSwap> swaps;
            for (int32_t slot = BProgram::kFirstSystemScriptSlot; slot < BProgram::kScriptSlots; ++slot) {
                counters.push_back(std::make_unique<BScriptParser>(&engine->GetScriptBridge(), engine->GetScriptBridge().GetScriptLexer()));
                BScriptParser& counter = *counters.back();
                counter.SetOwner(program->GetProgramIndex(), slot);
                ASSERT_EQ(counter.Compile(CountingScript().c_str(), false, true), 0) << counter.GetErrorText();
                BEngineEvent init;
                counter.RunCallback(BScriptParser::kInitCallback, &init);
                swaps.emplace_back(*program, slot, &counter);
            }

            Midi(0x90, 60, 100);
            std::vector<float> out = Render(8 * kHostFrames);
            for (int32_t slot = 0; slot < BProgram::kScriptSlots; ++slot) {
                EXPECT_EQ(Read(slot, "$outside"), c.outside[size_t(slot)]) << "slot " << slot;
                EXPECT_EQ(Read(slot, "$played"), c.played[size_t(slot)]) << "slot " << slot;
            }
            EXPECT_GT(Read(2, "$new"), 0);
            if (c.ignoreInFour) {
                EXPECT_EQ(FirstSound(out), -1);
                EXPECT_EQ(ActiveVoices(), 0);
            } else {
                // Only the played note sounds.
                EXPECT_NEAR(Frequency(out, kHostFrames, out.size()), 2.0 * kSineHz, 0.5);
                EXPECT_NEAR(Peak(out, kHostFrames, out.size()), kSineLevel, 0.01f);
                ASSERT_EQ(ActiveVoices(), 1);
                EXPECT_EQ(engine->GetVoicePool().GetFirstActiveVoice()->noteId, Read(2, "$new"));
            }
            // The key's note-off ends the played note, which follows it.
            Midi(0x80, 60, 0);
            Render(4 * kHostFrames, out);
            EXPECT_EQ(ActiveVoices(), 0);
            EXPECT_LT(LastSound(out), 8 * kHostFrames + kReleaseFrames + 1);
        }
        TearDown();
        SetUp();
    }
}

// Each script's callbacks act on the MIDI note at key 60, which is released
// after 48 host buffers (24,576 frames) when nothing ended it before.
TEST_F(ScriptEndToEnd, NoteBuiltinsShowInPitchLevelAndLength)
{
    constexpr int32_t kHeld = 48 * kHostFrames;
    struct Case {
        const char* what;
        const char* noteCode;
        const char* releaseCode;
        double pitch;   // ratio to the sine
        double level;   // ratio to the sine
        int64_t end;    // where the sound ends
    };
    const Case cases[] = {
        {"unchanged", "", "", 1.0, 1.0, kHeld + kReleaseFrames},
        {"play_note a fifth up for 0.2 s", "ignore_event($EVENT_ID)\n$id := play_note(67, 100, 0, 200000)\n", "",
         std::exp2(7.0 / 12.0), 1.0, 9600 + kReleaseFrames},
        {"change_note an octave up", "change_note($EVENT_ID, 72)\n", "", 2.0, 1.0, kHeld + kReleaseFrames},
        {"change_vol -6 dB", "change_vol($EVENT_ID, -6000, 0)\n", "", 1.0, 0.5, kHeld + kReleaseFrames},
        {"change_vol twice -3 dB, relative", "change_vol($EVENT_ID, -3000, 1)\nchange_vol($EVENT_ID, -3000, 1)\n", "",
         1.0, 0.5, kHeld + kReleaseFrames},
        {"fade_out of 50 ms after 0.1 s", "wait(100000)\nfade_out($EVENT_ID, 50000, 1)\n", "", 1.0, 1.0, 4800 + 2400},
        {"note_off after 0.1 s", "wait(100000)\nnote_off($EVENT_ID)\n", "", 1.0, 1.0, 4800 + kReleaseFrames},
        {"release held back 0.1 s", "", "ignore_event($EVENT_ID)\nwait(100000)\nnote_off($EVENT_ID)\n", 1.0, 1.0,
         kHeld + 4800 + kReleaseFrames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Compile({{0, std::string("on init\ndeclare $id\nend on\non note\n") + c.noteCode +
                                                 "end on\non release\n" + c.releaseCode + "end on\n"}}));
        Midi(0x90, 60, 100);
        std::vector<float> out = Render(kHeld);
        Midi(0x80, 60, 0);
        Render(24 * kHostFrames, out);

        // Measured between the onset and the earliest end.
        EXPECT_NEAR(Frequency(out, 0, 4096) / kSineHz, c.pitch, 0.001);
        EXPECT_NEAR(Peak(out, 0, 4096) / kSineLevel, c.level, 0.01);
        // A sine near its zero crossing at the end of a fade is below the threshold.
        EXPECT_LE(LastSound(out), c.end + 1);
        EXPECT_GT(LastSound(out), c.end - 60);
        EXPECT_EQ(ActiveVoices(), 0);
        TearDown();
        SetUp();
    }
}

// A note queued 300/1024 of a frame after frame 100; its callback waits, then
// plays a note at the root key: the note's record and its onset tell when the
// callback resumed.
TEST_F(ScriptEndToEnd, WaitsResumeAtTheirTimeToAFractionOfAFrame)
{
    constexpr int64_t kStart = 100 * kUnit + 300;
    struct Case {
        const char* wait;
        int64_t tolerance; // in 1/1024 frame
    };
    // 500 ms at 48 kHz: 24,000 frames; 960 ticks at 120 bpm: the same half
    // second, counted down in beats block by block and converted at the end,
    // which may lose a few units to rounding but never the frame.
    const Case cases[] = {{"wait(500000)", 0}, {"wait_ticks(960)", kUnit / 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        ASSERT_NO_FATAL_FAILURE(Compile({{0, std::string("on init\nend on\non note\nignore_event($EVENT_ID)\n") +
                                                 c.wait + "\nplay_note(60, 100, 0, 0)\nend on\n"}}));
        Midi(0x90, 60, 100, kStart);
        std::vector<float> out;
        int32_t block = 0;
        for (; block < 100 && ScriptNotes(0).empty(); ++block)
            Render(kHostFrames, out);
        const std::vector<BEngineEvent*> played = ScriptNotes(0);
        ASSERT_EQ(played.size(), 1u);
        const int64_t resumed = kStart + 24000 * kUnit;
        EXPECT_EQ(block - 1, resumed / (kHostFrames * kUnit));
        EXPECT_NEAR(double(played[0]->time), double(resumed % (kHostFrames * kUnit)), double(c.tolerance));
        Render(kHostFrames, out);
        // The sine starts at 0: the sample after the onset is the first heard.
        EXPECT_EQ(FirstSound(out), resumed / kUnit + 1);
        TearDown();
        SetUp();
    }
}

TEST_F(ScriptEndToEnd, StopWaitEndsTheWaitsOfACallbackAndWithFlagOneItsLaterOnes)
{
    // Controller 20 stops with flag 0, controller 21 with flag 1.
    const std::string text = "on init\n"
                             "declare $cb := -1\n"
                             "declare $first := 0\n"
                             "declare $second := 0\n"
                             "end on\n"
                             "on note\n"
                             "ignore_event($EVENT_ID)\n"
                             "$cb := $OV_CALLBACK_ID\n"
                             "wait(2000000)\n"
                             "$first := 1\n"
                             "wait(2000000)\n"
                             "$second := 1\n"
                             "end on\n"
                             "on controller\n"
                             "stop_wait($cb, $CC_NUM - 20)\n"
                             "end on\n";
    for (const int32_t flag : {0, 1}) {
        SCOPED_TRACE(flag);
        ASSERT_NO_FATAL_FAILURE(Compile({{0, text}}));
        Midi(0x90, 60, 100);
        Render(10 * kHostFrames);
        ASSERT_EQ(Read(0, "$first"), 0);
        Midi(0xB0, 20 + flag, 1);
        Render(2 * kHostFrames);
        EXPECT_EQ(Read(0, "$first"), 1);
        EXPECT_EQ(Read(0, "$second"), flag);
        EXPECT_EQ(engine->GetScriptBridge().GetScriptWaits().GetPendingCount(), 1 - flag);
        // Without the flag the second wait runs its full two seconds.
        Render(180 * kHostFrames);
        EXPECT_EQ(Read(0, "$second"), flag);
        Render(20 * kHostFrames);
        EXPECT_EQ(Read(0, "$second"), 1);
        TearDown();
        SetUp();
    }
}

// A note and a controller callback both wait inside the same function; each
// resumes in order and returns to its own caller.
TEST_F(ScriptEndToEnd, SuspendedCallbacksReturnToTheirOwnCallers)
{
    ASSERT_NO_FATAL_FAILURE(Compile({{0, "on init\n"
                                         "declare $noteDone := 0\n"
                                         "declare $ccDone := 0\n"
                                         "end on\n"
                                         "function hold\n"
                                         "wait(100000)\n"
                                         "end function\n"
                                         "on note\n"
                                         "ignore_event($EVENT_ID)\n"
                                         "call hold\n"
                                         "$noteDone := $noteDone + 1\n"
                                         "play_note(72, 100, 0, 0)\n"
                                         "end on\n"
                                         "on controller\n"
                                         "call hold\n"
                                         "$ccDone := $ccDone + 1\n"
                                         "end on\n"}}));
    // The note at frame 0, the controller at frame 1000: they resume at 4800 and 5800.
    Midi(0x90, 60, 100);
    Midi(0xB0, 1, 1, 1000 * kUnit);
    std::vector<float> out = Render(10 * kHostFrames);
    EXPECT_EQ(Read(0, "$noteDone"), 1);
    EXPECT_EQ(Read(0, "$ccDone"), 0);
    Render(2 * kHostFrames, out);
    EXPECT_EQ(Read(0, "$noteDone"), 1);
    EXPECT_EQ(Read(0, "$ccDone"), 1);
    ASSERT_EQ(ScriptNotes(0).size(), 1u);
    EXPECT_EQ(ScriptNotes(0)[0]->data1, 72);
    EXPECT_EQ(FirstSound(out), 4800 + 1);
    EXPECT_EQ(engine->GetScriptBridge().GetScriptWaits().GetPendingCount(), 0);
    EXPECT_EQ(Script(0)->GetCallStackTop(), 0);
    // The controller event was held for its callback only.
    Render(kHostFrames, out);
    EXPECT_EQ(engine->GetEventStage().GetControllers().GetCount(), 0);
}

// Polyphonic variables keep a value per note: two notes whose callbacks wait
// at once read back their own, a note starts from the declared value, and a
// note a script plays starts from the cells of the note it was played from.
TEST_F(ScriptEndToEnd, PolyphonicVariablesKeepAValuePerNote)
{
    ASSERT_NO_FATAL_FAILURE(Compile({{0, "on init\n"
                                         "declare polyphonic $key := 5\n"
                                         "declare %before[4]\n"
                                         "declare %after[4]\n"
                                         "declare $n := 0\n"
                                         "declare $released := 0\n"
                                         "end on\n"
                                         "on note\n"
                                         "ignore_event($EVENT_ID)\n"
                                         "%before[$n] := $key\n"
                                         "inc($n)\n"
                                         "$key := $EVENT_NOTE\n"
                                         "wait(100000)\n"
                                         "%after[$EVENT_NOTE - 60] := $key\n"
                                         "play_note($EVENT_NOTE + 12, 100, 0, 10000)\n"
                                         "end on\n"
                                         "on release\n"
                                         "if ($EVENT_NOTE > 70)\n"
                                         "$released := $released * 100 + $key\n"
                                         "end if\n"
                                         "end on\n"}}));
    Midi(0x90, 60, 100);
    Midi(0x90, 61, 100, 1000 * kUnit);
    Render(16 * kHostFrames);
    EXPECT_EQ(Read(0, "%before", 0), 5);
    EXPECT_EQ(Read(0, "%before", 1), 5);
    EXPECT_EQ(Read(0, "%after", 0), 60);
    EXPECT_EQ(Read(0, "%after", 1), 61);
    // The played notes' releases run from slot 0, where they took over their parents' cells.
    EXPECT_EQ(Read(0, "$released"), 6061);
}

// A note that ended while its callbacks wait stays theirs until they resume,
// and goes back to its pool after the last one.
TEST_F(ScriptEndToEnd, CallbacksWaitingOnAnEndedNoteResumeWithItThenLetItGo)
{
    ASSERT_NO_FATAL_FAILURE(Compile({{0, "on init\n"
                                         "declare $id := 0\n"
                                         "declare $noteBack := 0\n"
                                         "declare $releaseBack := 0\n"
                                         "end on\n"
                                         "on note\n"
                                         "$id := $EVENT_ID\n"
                                         "wait(100000)\n"
                                         "if ($EVENT_ID = $id)\n"
                                         "$noteBack := $EVENT_NOTE\n"
                                         "end if\n"
                                         "end on\n"
                                         "on release\n"
                                         "wait(50000)\n"
                                         "if ($EVENT_ID = $id)\n"
                                         "$releaseBack := $EVENT_NOTE\n"
                                         "end if\n"
                                         "end on\n"}}));
    Midi(0x90, 60, 100);
    Midi(0x80, 60, 0, 480 * kUnit);
    std::vector<float> out = Render(4 * kHostFrames);
    // The key's release is heard at once; the waits hold only the record.
    EXPECT_LE(LastSound(out), 480 + kReleaseFrames + 1);
    EXPECT_EQ(engine->GetScriptBridge().GetScriptWaits().GetPendingCount(), 2);
    EXPECT_EQ(engine->GetEventStage().GetNoteRecords().GetCount(), 1);
    Render(8 * kHostFrames, out);
    EXPECT_EQ(Read(0, "$releaseBack"), 60);
    EXPECT_EQ(Read(0, "$noteBack"), 60);
    EXPECT_EQ(engine->GetScriptBridge().GetScriptWaits().GetPendingCount(), 0);
    Render(kHostFrames, out);
    EXPECT_EQ(engine->GetEventStage().GetNoteRecords().GetCount(), 0);
    EXPECT_EQ(ActiveVoices(), 0);
}

// A script replaced while its callbacks wait takes its waits along; one that
// stays, because its replacement does not compile, resumes them.
TEST_F(ScriptEndToEnd, RecompilingWhileCallbacksWaitDropsOnlyTheWaitsOfReplacedScripts)
{
    // The waiting script starts $after at 7, its replacements at 0: which one
    // runs is told by the value, as a new engine may take the old one's memory.
    const std::string waiting = "on init\ndeclare $after := 7\nend on\non note\nwait(100000)\n$after := 1\nend on\n";
    struct Case {
        const char* what;
        bool replacement; // else applied as the slot's text
        const char* text;
        bool keepsRunning;
    };
    const Case cases[] = {
        {"applied text", false, "on init\ndeclare $after := 0\nend on\n", false},
        {"replacement that compiles", true, "on init\ndeclare $after := 0\nend on\n", false},
        {"replacement that does not compile", true, "on init\ndeclare $after := \nend on\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Compile({{0, waiting}}));
        Midi(0x90, 60, 100);
        Render(2 * kHostFrames);
        ASSERT_EQ(engine->GetScriptBridge().GetScriptWaits().GetPendingCount(), 1);
        BParScript& slot = *program->GetScriptSlot(0);
        if (c.replacement) {
            slot.replacementText = c.text;
            slot.replacementPending = true;
        } else {
            slot.text = c.text;
            slot.applyPending = true;
        }
        engine->RecompileScripts(program->GetProgramIndex(), false);
        EXPECT_EQ(Read(0, "$after") == 7, c.keepsRunning);
        EXPECT_EQ(engine->GetScriptBridge().GetScriptWaits().GetPendingCount(), c.keepsRunning ? 1 : 0);
        Render(16 * kHostFrames);
        EXPECT_EQ(Read(0, "$after"), c.keepsRunning ? 1 : 0);
        EXPECT_EQ(engine->GetScriptBridge().GetScriptWaits().GetPendingCount(), 0);
        // The key still holds its note; its release frees the record.
        Midi(0x80, 60, 0);
        Render(4 * kHostFrames);
        EXPECT_EQ(engine->GetEventStage().GetNoteRecords().GetCount(), 0);
        EXPECT_EQ(ActiveVoices(), 0);
        TearDown();
        SetUp();
    }
}

// Script controls worked from the front end: the knob's value reaches the
// scripts at once, the button's callback runs in the block after the next
// block end, and what it plays and writes is heard and read back.
constexpr const char* kControlPanel = "on init\n"
                                      "declare ui_knob $pitch (0, 12, 1)\n"
                                      "declare ui_button $go\n"
                                      "declare ui_label $shown (1, 1)\n"
                                      "declare $runs := 0\n"
                                      "end on\n"
                                      "on ui_control ($go)\n"
                                      "inc($runs)\n"
                                      "play_note(60 + $pitch, 100, 0, 300000)\n"
                                      "set_text($shown, \"played \" & $pitch)\n"
                                      "end on\n"
                                      "on note\n"
                                      "change_tune($EVENT_ID, $pitch * 100000, 0)\n"
                                      "end on\n";
constexpr int32_t kKnobKind = 2;
constexpr int32_t kButtonKind = 1;
constexpr int32_t kLabelKind = 5;
// Front-end property codes: the value, and the text of a label.
constexpr int32_t kValueCode = 1;

TEST_F(ScriptEndToEnd, AControlMovedFromThePanelRunsItsCallbackAndIsHeard)
{
    for (const int32_t buffer : {17, 100, 441}) {
        SCOPED_TRACE(buffer);
        ASSERT_NO_FATAL_FAILURE(Compile({{0, kControlPanel}}));
        const int32_t index = program->GetProgramIndex();
        // Out of range: the knob keeps its maximum.
        engine->SetScriptControlValue(index, 0, kKnobKind, 0, 19);
        EXPECT_EQ(engine->GetScriptControlProperty(index, 0, kKnobKind, 0, kValueCode).integer, 12);
        engine->SetScriptControlValue(index, 0, kButtonKind, 0, 1);
        ASSERT_TRUE(engine->QueueScriptControlCallback(index, 0, kButtonKind, 0));

        const std::vector<float> out = rendered_output::RenderLeft(*engine, 6000, buffer);
        EXPECT_EQ(Read(0, "$runs"), 1);
        // The first block only takes the request: silence to its end.
        EXPECT_EQ(Peak(out, 0, size_t(buffer)), 0.0f);
        EXPECT_GT(Peak(out, size_t(buffer), size_t(buffer) + 200), 0.1f);
        EXPECT_NEAR(Frequency(out, size_t(buffer) + 480, out.size()), 2.0 * kSineHz, 1.0);
        const BScriptControlProperty label = engine->GetScriptControlProperty(index, 0, kLabelKind, 0, kValueCode);
        EXPECT_EQ(label.kind, BScriptControlProperty::kText);
        EXPECT_EQ(label.text, "played 12");
        TearDown();
        SetUp();
    }
}

TEST_F(ScriptEndToEnd, AKnobSetFromThePanelTunesTheNextNote)
{
    ASSERT_NO_FATAL_FAILURE(Compile({{0, kControlPanel}}));
    engine->SetScriptControlValue(program->GetProgramIndex(), 0, kKnobKind, 0, 7);
    Midi(0x90, 60, 100);
    const std::vector<float> out = Render(4800);
    EXPECT_NEAR(Frequency(out, 480, out.size()), kSineHz * std::pow(2.0, 7.0 / 12.0), 1.0);
    EXPECT_EQ(Read(0, "$runs"), 0);
}

TEST_F(ScriptEndToEnd, ControlCallbacksQueueSixteenAtATime)
{
    ASSERT_NO_FATAL_FAILURE(Compile({{0, kControlPanel}}));
    const int32_t index = program->GetProgramIndex();
    int32_t accepted = 0;
    for (int32_t i = 0; i < 17; ++i)
        accepted += engine->QueueScriptControlCallback(index, 0, kButtonKind, 0) ? 1 : 0;
    EXPECT_EQ(accepted, 16);
    // Labels have no callback; a control that is not there has none either,
    // nor has a script slot the panels never show.
    EXPECT_FALSE(engine->QueueScriptControlCallback(index, 0, kLabelKind, 0));
    EXPECT_FALSE(engine->QueueScriptControlCallback(index, 0, kButtonKind, 1));
    EXPECT_FALSE(engine->QueueScriptControlCallback(index, 5, kButtonKind, 0));
    rendered_output::RenderLeft(*engine, 2 * 33, 33);
    EXPECT_EQ(Read(0, "$runs"), 16);
    EXPECT_TRUE(engine->QueueScriptControlCallback(index, 0, kButtonKind, 0));
    rendered_output::RenderLeft(*engine, 2 * 33, 33);
    EXPECT_EQ(Read(0, "$runs"), 17);
    EXPECT_EQ(engine->GetScriptControlCount(index, 0, kKnobKind), 1);
    EXPECT_EQ(engine->GetScriptControlCount(index, 7, kKnobKind), 0);
}

// The panel's thread works the controls while a render thread runs the
// blocks and the callbacks: every accepted request runs once, and what the
// panel reads is always a whole text the script wrote.
TEST_F(ScriptEndToEnd, ThePanelWorksTheControlsWhileTheRenderRuns)
{
    ASSERT_NO_FATAL_FAILURE(Compile({{0, kControlPanel}}));
    const int32_t index = program->GetProgramIndex();
    std::atomic<bool> stop{false};
    std::thread render([&] {
        std::vector<float> left(33), right(33);
        float* outputs[128] = {left.data(), right.data()};
        while (!stop.load())
            engine->ProcessBlock(outputs, 33);
    });
    int32_t accepted = 0;
    for (int32_t i = 0; i < 300; ++i) {
        engine->SetScriptControlValue(index, 0, kKnobKind, 0, i % 13);
        accepted += engine->QueueScriptControlCallback(index, 0, kButtonKind, 0) ? 1 : 0;
        const std::string text = engine->GetScriptControlProperty(index, 0, kLabelKind, 0, kValueCode).text;
        EXPECT_TRUE(text.empty() || text.rfind("played ", 0) == 0) << text;
        engine->TakeScriptPropertiesChanged(index, 0);
    }
    stop.store(true);
    render.join();
    // The last requests wait for their block end and the block after it.
    rendered_output::RenderLeft(*engine, 2 * 33, 33);
    EXPECT_GT(accepted, 0);
    EXPECT_EQ(Read(0, "$runs"), accepted);
}

// Automation ids the init callback gives: the knob's slot is its kind's base,
// 512 per script slot, plus its index; ids above 1023 take none.
TEST_F(ScriptEndToEnd, AnAutomationIdMapsTheControlsAutomationSlot)
{
    ASSERT_NO_FATAL_FAILURE(Compile({{2, "on init\n"
                                         "declare ui_knob $first (0, 10, 1)\n"
                                         "declare ui_knob $second (0, 10, 1)\n"
                                         "declare ui_switch $toggle\n"
                                         "set_control_par(get_ui_id($second), $CONTROL_PAR_AUTOMATION_ID, 3)\n"
                                         "set_control_par(get_ui_id($first), $CONTROL_PAR_AUTOMATION_ID, 1024)\n"
                                         "set_control_par(get_ui_id($toggle), $CONTROL_PAR_AUTOMATION_ID, 7)\n"
                                         "end on\n"}}));
    std::vector<std::pair<int32_t, int32_t>> mapped;
    const BHeapArray<BAutomationObject>& records = program->GetAutomation();
    for (int32_t i = 0; i < records.GetCount(); ++i)
        mapped.emplace_back(records[i].parameterId, records[i].number);
    std::sort(mapped.begin(), mapped.end());
    EXPECT_EQ(mapped, (std::vector<std::pair<int32_t, int32_t>>{{1737, 3}, {5836 + 2 * 512, 7}}));
}

} // namespace script_end_to_end_test
