// The generated system scripts in a real instrument: what the instrument's
// settings make of them, that they compile in their slots, and what they do
// to notes played from MIDI (an engine playing a sine read from a WAV file,
// the output measured).

#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/patch/SystemScriptSettings.h"
#include "engine/processing/BEventStage.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "script/BScriptParser.h"
#include "TempFolder.h"

#include "RenderedOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace system_script_test {

using sample_signals::Signal;

constexpr int32_t kHostFrames = 512;
constexpr int32_t kRate = 44100;
// 441 Hz: 100 frames a period; a zone's root key decides what a key plays.
constexpr double kSineHz = 441.0;
constexpr int32_t kFirstSystem = BProgram::kFirstSystemScriptSlot;

class SystemScripts : public engine_test::EngineWithSamples {
protected:
    void SetUp() override
    {
        EngineWithSamples::SetUp();
        SetThreads(1);
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
        // Three seconds of sine written as a WAV file and read back.
        Signal sine(2, std::vector<float>(size_t(3 * kRate)));
        for (size_t f = 0; f < sine[0].size(); ++f)
            sine[0][f] = sine[1][f] = float(0.5 * std::sin(2.0 * M_PI * kSineHz * double(f) / kRate));
        const auto path = folder.path() / "sine.wav";
        ASSERT_NO_FATAL_FAILURE(sample_signals::WriteWav(path, sine, kRate));
        int32_t rate = 0;
        ASSERT_NO_FATAL_FAILURE(sample_signals::ReadWav(path, wav, rate));
        ASSERT_EQ(rate, kRate);
        program->useStdCC_7_10 = 0;
        program->useStdCC_120_123 = 0;
    }

    // Groups up to `group` exist; the group plays the sine over every key,
    // at its pitch on `rootKey`.
    void AddSineGroup(int32_t group, int16_t rootKey)
    {
        while (program->GetGroupCount() <= group)
            ASSERT_GE(program->AddGroup(), 0);
        engine_test::MakeUnityPath(*engine, *program, group);
        BZone* zone = engine_test::AddSampleZone(*program, PlainSample(wav), 0, 127, group);
        ASSERT_NE(zone, nullptr);
        zone->rootKey = rootKey;
        program->RebuildKeyZoneTable();
    }

    void Recompile() { engine->RecompileScripts(program->GetProgramIndex(), false); }

    // The left output of the next `frames` frames.
    std::vector<float> Render(int32_t frames) { return rendered_output::RenderLeft(*engine, frames, kHostFrames); }

    static float Peak(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
    {
        return rendered_output::Peak(x, from, to);
    }

    static double Frequency(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
    {
        return rendered_output::Frequency(x, kRate, from, to);
    }

    int32_t ActiveVoices()
    {
        int32_t count = 0;
        for (BVoice* v = engine->GetVoicePool().GetFirstActiveVoice(); v != nullptr; v = v->NextActive())
            ++count;
        return count;
    }

    std::string SlotText(int32_t slot) { return program->GetScriptSlot(slot)->text.c_str(); }

    testing_support::TempFolder folder;
    Signal wav;
};

// ---- The instrument's settings, generated, placed and compiled -------------

struct Fixture {
    const char* name;
    std::function<void(BProgram&)> build;
    // A line the settings must put into system script 1, 2 or 3.
    int32_t script;
    const char* line;
};

BGroup* Group(BProgram& program, int32_t index)
{
    while (program.GetGroupCount() <= index)
        program.AddGroup();
    return program.GetGroup(index);
}

void KeyRange(BParStartCriteria& criterion, int16_t low, int16_t high)
{
    criterion.kind = BParStartCriteria::kOnKey;
    criterion.keys[0] = low;
    criterion.keys[1] = high;
}

const Fixture kFixtures[] = {
    {"release groups 0 to 10",
     [](BProgram& p) {
         for (int32_t g = 0; g <= 10; ++g) {
             Group(p, g)->releaseTrigger = 1;
             Group(p, g)->releaseTriggerNoteMonophonic = 0;
         }
     },
     2, "\tdeclare %rlsTrigGroups_0[11] := (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, ...\n\t\t\t\t\t10)\n"},
    {"note-monophonic release groups",
     [](BProgram& p) {
         Group(p, 0)->releaseTrigger = 1;
         Group(p, 2)->releaseTrigger = 1;
         Group(p, 2)->releaseTriggerNoteMonophonic = 0;
     },
     2, "\tdeclare %rlsTrigGroupsNoteMono_0[1] := (0)\n"},
    {"shared key range",
     [](BProgram& p) {
         p.defaultKeyKeySwitch = 30;
         KeyRange(Group(p, 0)->startCriteria[0], 24, 35);
         KeyRange(Group(p, 1)->startCriteria[0], 24, 35);
         KeyRange(Group(p, 2)->startCriteria[0], 36, 47);
     },
     3,
     "\tif(not (($keySelectRange_0 = 1)\t\t\t\t\t\t))\n\t\t\tdisallow_group(0)\n\t\t\tdisallow_group(1)\n\tend if\n"},
    {"three random criteria",
     [](BProgram& p) {
         for (int32_t g = 0; g < 3; ++g)
             Group(p, g)->startCriteria[0].kind = BParStartCriteria::kRandom;
     },
     3, "\tif(not (($curIdxRandom = 2)\t\t\t\t\t\t))\n\t\t\tdisallow_group(2)\n"},
    {"cc64Mode 3", [](BProgram& p) { p.cc64Mode = 3; }, 1, "on init\nSET_CONDITION(NO_SYS_SCRIPT_PEDAL)\n"},
    {"transpose -12", [](BProgram& p) { p.transpose = -12; }, 1, "\tchange_note($EVENT_ID, $EVENT_NOTE - 12)\n"},
    {"standard controllers",
     [](BProgram& p) {
         p.useStdCC_7_10 = 1;
         p.useStdCC_120_123 = 1;
         p.cc7MaxVolume = 12;
     },
     3, "\t\t\t_set_engine_par($ENGINE_PAR_VOLUME, %CC[7] * 7874, -1, -1, -1)\n"},
    {"round robin and controller criteria",
     [](BProgram& p) {
         for (int32_t g = 0; g < 3; ++g) {
             BParStartCriteria* c = Group(p, g)->startCriteria;
             c[0].kind = BParStartCriteria::kRoundRobin;
             c[0].roundRobinValue = g;
             c[0].link = BParStartCriteria::kAndNot;
             c[1].kind = BParStartCriteria::kOnController;
             c[1].controller[0] = 1;
             c[1].controller[1] = 64;
             c[1].controller[2] = 127;
         }
     },
     3, "\tif(not (($curIdxRoundRobin = 1) and not ...\n\t\t(in_range(%CC[1], 64, 127))\t\t\t\t))\n"},
};

// Every fixture's scripts are the generator's text for the instrument's
// settings, in slots 5 to 7, and compile there without an error.
TEST_F(SystemScripts, FixturesCompileCleanlyInTheirSlots)
{
    for (const Fixture& fixture : kFixtures) {
        SCOPED_TRACE(fixture.name);
        engine_test::MakeOneGroupEngine(engine, program);
        fixture.build(*program);
        Recompile();

        SystemScriptTexts expected;
        GenerateSystemScripts(ReadSystemScriptSettings(*program), expected, false);
        EXPECT_NE(expected[size_t(fixture.script - 1)].text.find(fixture.line), std::string::npos)
            << expected[size_t(fixture.script - 1)].text;
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t slot = kFirstSystem + k;
            SCOPED_TRACE(slot);
            EXPECT_EQ(SlotText(slot), expected[size_t(k)].text);
            EXPECT_EQ(program->GetSystemScripts()[size_t(k)].text, expected[size_t(k)].text);
            BScriptParser* script = program->GetScriptEngine(slot);
            if (expected[size_t(k)].text.empty()) {
                EXPECT_EQ(script, nullptr);
                continue;
            }
            ASSERT_NE(script, nullptr);
            EXPECT_EQ(program->GetScriptSlot(slot)->compileError, "");
            EXPECT_EQ(script->GetErrorText(), "");
            // Compiled as written, not the minimal script it falls back to.
            EXPECT_EQ(script->GetCallbackCount(1), expected[size_t(k)].text.find("on note\n") != std::string::npos
                                                       ? 1u
                                                       : 0u);
        }

        // Compare-only on the unchanged instrument: nothing differs, nothing rebuilt.
        SystemScriptTexts probe = program->GetSystemScripts();
        EXPECT_FALSE(GenerateSystemScripts(ReadSystemScriptSettings(*program), probe, true));
        BScriptParser* before[BProgram::kScriptSlots];
        for (int32_t slot = 0; slot < BProgram::kScriptSlots; ++slot)
            before[slot] = program->GetScriptEngine(slot);
        engine->UpdateScripts(program->GetProgramIndex());
        for (int32_t slot = 0; slot < BProgram::kScriptSlots; ++slot)
            EXPECT_EQ(program->GetScriptEngine(slot), before[slot]) << slot;
        program = nullptr;
        engine.reset();
    }
    engine_test::MakeOneGroupEngine(engine, program);
}

// ---- What they do to notes ----------------------------------------------------

TEST_F(SystemScripts, TransposeDownAnOctaveSoundsAnOctaveDown)
{
    ASSERT_NO_FATAL_FAILURE(AddSineGroup(0, 60));
    for (const int8_t transpose : {0, -12}) {
        SCOPED_TRACE(int(transpose));
        program->transpose = transpose;
        Recompile();
        engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
        const std::vector<float> out = Render(8 * kHostFrames);
        EXPECT_GT(Peak(out, 2048), 0.2f);
        EXPECT_NEAR(Frequency(out, 2048), transpose == 0 ? kSineHz : kSineHz / 2, 1.0);
        engine->QueueMidiEvent(0x80, 60, 0, 0, 0);
        Render(64 * kHostFrames);
        ASSERT_EQ(ActiveVoices(), 0);
    }
}

// Two groups cycled by round robin: group 0 plays the sine at its pitch,
// group 1 an octave up, one at a time, in turn.
TEST_F(SystemScripts, RoundRobinGroupsAlternate)
{
    ASSERT_NO_FATAL_FAILURE(AddSineGroup(0, 60));
    ASSERT_NO_FATAL_FAILURE(AddSineGroup(1, 48));
    for (int32_t g = 0; g < 2; ++g) {
        program->GetGroup(g)->startCriteria[0].kind = BParStartCriteria::kRoundRobin;
        program->GetGroup(g)->startCriteria[0].roundRobinValue = g;
    }
    Recompile();
    ASSERT_EQ(program->GetScriptSlot(kFirstSystem + 2)->compileError, "");
    std::vector<double> heard;
    for (int32_t n = 0; n < 4; ++n) {
        engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
        const std::vector<float> out = Render(8 * kHostFrames);
        EXPECT_EQ(ActiveVoices(), 1) << n;
        heard.push_back(std::round(Frequency(out, 2048)));
        engine->QueueMidiEvent(0x80, 60, 0, 0, 0);
        Render(64 * kHostFrames);
        ASSERT_EQ(ActiveVoices(), 0);
    }
    const std::vector<double> expected = {441, 882, 441, 882};
    EXPECT_EQ(heard, expected);
}

// Group 1 is a release-trigger group an octave up: silent while the key is
// down, sounding once it is let go.
TEST_F(SystemScripts, ReleaseTriggerGroupSoundsAtNoteOff)
{
    ASSERT_NO_FATAL_FAILURE(AddSineGroup(0, 60));
    ASSERT_NO_FATAL_FAILURE(AddSineGroup(1, 48));
    program->GetGroup(1)->releaseTrigger = 1;
    Recompile();
    for (int32_t slot = kFirstSystem; slot < BProgram::kScriptSlots; ++slot)
        ASSERT_EQ(program->GetScriptSlot(slot)->compileError, "") << slot;

    engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
    const std::vector<float> held = Render(8 * kHostFrames);
    EXPECT_EQ(ActiveVoices(), 1);
    EXPECT_NEAR(Frequency(held, 2048), kSineHz, 1.0);

    engine->QueueMidiEvent(0x80, 60, 0, 0, 0);
    // The held note's release dies away; what sounds after it is the release group.
    const std::vector<float> released = Render(64 * kHostFrames);
    EXPECT_GE(ActiveVoices(), 1);
    const size_t late = released.size() - 8 * kHostFrames;
    EXPECT_GT(Peak(released, late), 0.2f);
    EXPECT_NEAR(Frequency(released, late), 2 * kSineHz, 2.0);
}

// With the pedal down the key's release triggers nothing: the held note
// sounds on, and the release group sounds once the pedal comes up.
TEST_F(SystemScripts, PedalDefersTheReleaseGroupToItsLifting)
{
    ASSERT_NO_FATAL_FAILURE(AddSineGroup(0, 60));
    ASSERT_NO_FATAL_FAILURE(AddSineGroup(1, 48));
    program->GetGroup(1)->releaseTrigger = 1;
    Recompile();

    engine->QueueMidiEvent(0xB0, 64, 127, 0, 0);
    engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
    Render(8 * kHostFrames);
    engine->QueueMidiEvent(0x80, 60, 0, 0, 0);
    const std::vector<float> held = Render(16 * kHostFrames);
    EXPECT_EQ(ActiveVoices(), 1);
    EXPECT_NEAR(Frequency(held, 2048), kSineHz, 1.0);

    engine->QueueMidiEvent(0xB0, 64, 0, 0, 0);
    const std::vector<float> lifted = Render(64 * kHostFrames);
    const size_t late = lifted.size() - 8 * kHostFrames;
    EXPECT_GT(Peak(lifted, late), 0.2f);
    EXPECT_NEAR(Frequency(lifted, late), 2 * kSineHz, 2.0);
}

// A release callback that ignores the release keeps the note: it sounds on,
// and a later note_off finds it by its mark and ends it.
TEST_F(SystemScripts, ReleaseIgnoredByAScriptKeepsTheNoteForALaterNoteOff)
{
    ASSERT_NO_FATAL_FAILURE(AddSineGroup(0, 60));
    program->GetScriptSlot(0)->text = "on init\ndeclare $held\nend on\n"
                                      "on release\nif($held = 0)\n$held := 1\nset_event_mark($EVENT_ID, $MARK_3)\n"
                                      "ignore_event($EVENT_ID)\nend if\nend on\n"
                                      "on controller\nnote_off(by_marks($MARK_3))\nend on\n";
    program->GetScriptSlot(0)->applyPending = true;
    Recompile();
    ASSERT_EQ(program->GetScriptSlot(0)->compileError, "");

    engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
    Render(8 * kHostFrames);
    engine->QueueMidiEvent(0x80, 60, 0, 0, 0);
    const std::vector<float> kept = Render(64 * kHostFrames);
    EXPECT_EQ(ActiveVoices(), 1);
    EXPECT_GT(Peak(kept, kept.size() - 4 * kHostFrames), 0.2f);
    EXPECT_EQ(engine->GetEventStage().GetNoteRecords().GetCount(), 1);

    engine->QueueMidiEvent(0xB0, 1, 10, 0, 0);
    const std::vector<float> ended = Render(64 * kHostFrames);
    EXPECT_EQ(ActiveVoices(), 0);
    EXPECT_LT(Peak(ended, ended.size() - 4 * kHostFrames), 1e-4f);
}

// Pedal down, the key let go: the note sounds on until the pedal comes up.
TEST_F(SystemScripts, PedalHoldsAReleasedNoteUntilItIsLifted)
{
    ASSERT_NO_FATAL_FAILURE(AddSineGroup(0, 60));
    Recompile();
    ASSERT_EQ(program->GetScriptSlot(kFirstSystem)->compileError, "");

    engine->QueueMidiEvent(0xB0, 64, 127, 0, 0);
    engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
    Render(8 * kHostFrames);
    engine->QueueMidiEvent(0x80, 60, 0, 0, 0);
    const std::vector<float> held = Render(64 * kHostFrames);
    EXPECT_EQ(ActiveVoices(), 1);
    EXPECT_GT(Peak(held, held.size() - 4 * kHostFrames), 0.2f);

    engine->QueueMidiEvent(0xB0, 64, 0, 0, 0);
    const std::vector<float> lifted = Render(64 * kHostFrames);
    EXPECT_EQ(ActiveVoices(), 0);
    EXPECT_LT(Peak(lifted, lifted.size() - 4 * kHostFrames), 1e-4f);

    // Without the pedal the key's own release ends the note.
    engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
    Render(8 * kHostFrames);
    engine->QueueMidiEvent(0x80, 60, 0, 0, 0);
    Render(64 * kHostFrames);
    EXPECT_EQ(ActiveVoices(), 0);
}

// cc64Mode 3, or an instrument script's SET_CONDITION, switches the pedal
// code off: the pedal holds nothing.
TEST_F(SystemScripts, PedalCodeSwitchedOffHoldsNothing)
{
    ASSERT_NO_FATAL_FAILURE(AddSineGroup(0, 60));
    struct Case {
        int32_t cc64Mode;
        const char* userScript;
    };
    const Case cases[] = {
        {3, nullptr},
        {0, "on init\nSET_CONDITION(NO_SYS_SCRIPT_PEDAL)\nend on\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cc64Mode);
        program->cc64Mode = c.cc64Mode;
        program->GetScriptSlot(0)->text = c.userScript != nullptr ? c.userScript : "";
        program->GetScriptSlot(0)->applyPending = true;
        Recompile();
        ASSERT_EQ(program->GetScriptSlot(kFirstSystem)->compileError, "");
        engine->QueueMidiEvent(0xB0, 64, 127, 0, 0);
        engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
        Render(8 * kHostFrames);
        EXPECT_EQ(ActiveVoices(), 1);
        engine->QueueMidiEvent(0x80, 60, 0, 0, 0);
        Render(64 * kHostFrames);
        EXPECT_EQ(ActiveVoices(), 0);
        engine->QueueMidiEvent(0xB0, 64, 0, 0, 0);
        Render(kHostFrames);
    }
}

} // namespace system_script_test
