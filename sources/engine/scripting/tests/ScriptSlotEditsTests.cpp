// The script editor's writes to a slot as a user hears them: a source stored
// without apply leaves the running script playing, apply compiles it, the
// bypass lets notes past a script that holds them; the password keeps only
// its digest. Notes through the host's buffer entry at 17 and 441 frames,
// at 44.1 and 48 kHz.

#include "engine/core/BEngine.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parblocks/BParScript.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "script/BScriptParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace script_slot_edits_test {

constexpr const char* kHoldingScript = "on init\ndeclare $v := 1\nend on\non note\nignore_event($EVENT_ID)\nend on\n";
constexpr const char* kPassingScript = "on init\ndeclare $v := 2\nend on\n";

class ScriptSlotEdits : public engine_test::HostedGroupTest, public ::testing::WithParamInterface<std::tuple<float, uint32_t>> {
protected:
    void Make(float rate)
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(rate));
        ASSERT_NE(AddZone(sample_signals::Signal(2, std::vector<float>(size_t(rate) * 2, 0.5f))), nullptr);
        program_->RebuildKeyZoneTable();
    }

    int32_t Value()
    {
        int32_t value = 0;
        BScriptParser* script = program_->GetScriptEngine(0);
        EXPECT_NE(script, nullptr);
        if (script != nullptr) {
            EXPECT_TRUE(script->ReadIntByName("$v", 0, value));
        }
        return value;
    }

    // A note played and released in one buffer, then a held one: the peak
    // of what the held note gives over 0.1 s.
    float HeldNotePeak(uint32_t length, float rate)
    {
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 62, 100));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(1, 0, 0x80, 62, 0));
        NoteOn(2);
        const sample_signals::Signal out = Render(size_t(rate / 10), length);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        Render(size_t(rate / 10), length);
        float peak = 0.0f;
        for (const float x : out[0])
            peak = std::max(peak, std::fabs(x));
        return peak;
    }
};

TEST_P(ScriptSlotEdits, AStoredSourceWaitsForApplyAndTheBypassLetsNotesPast)
{
    const auto [rate, length] = GetParam();
    {
        ASSERT_NO_FATAL_FAILURE(Make(rate));
        const int32_t index = program_->GetProgramIndex();
        ASSERT_TRUE(rack_->ScriptSlotEdits().SetScriptSource(index, 0, kHoldingScript, true));
        ASSERT_EQ(program_->GetScriptSlot(0)->compileError, "");
        EXPECT_EQ(Value(), 1);
        EXPECT_LT(HeldNotePeak(length, rate), 1e-4f) << "the script holds the notes";

        ASSERT_TRUE(rack_->ScriptSlotEdits().SetScriptSource(index, 0, kPassingScript, false));
        EXPECT_TRUE(program_->GetScriptSlot(0)->edited);
        EXPECT_EQ(Value(), 1) << "not applied: the running script stays";
        EXPECT_LT(HeldNotePeak(length, rate), 1e-4f);

        ASSERT_TRUE(rack_->ScriptSlotEdits().SetScriptBypass(index, 0, true));
        EXPECT_GT(HeldNotePeak(length, rate), 0.1f) << "bypassed";
        ASSERT_TRUE(rack_->ScriptSlotEdits().SetScriptBypass(index, 0, false));
        EXPECT_LT(HeldNotePeak(length, rate), 1e-4f);

        ASSERT_TRUE(rack_->ScriptSlotEdits().SetScriptSource(index, 0, kPassingScript, true));
        EXPECT_FALSE(program_->GetScriptSlot(0)->edited);
        EXPECT_EQ(Value(), 2);
        EXPECT_GT(HeldNotePeak(length, rate), 0.1f) << "applied";
    }
}

INSTANTIATE_TEST_SUITE_P(RatesAndBuffers, ScriptSlotEdits,
                         ::testing::Combine(::testing::Values(44100.0f, 48000.0f), ::testing::Values(17u, 441u)));

class ScriptSlotRecords : public engine_test::HostedGroupTest {};

// Title, linked file and password by a table of addresses: slots 0..4 of an
// instrument and of the multi take them, slot 5, -1 and a missing program
// refuse; an empty password unlocks and clears the digest.
TEST_F(ScriptSlotRecords, TitlesLinkedFilesAndPasswordsByAddress)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
    const int32_t index = program_->GetProgramIndex();
    const struct {
        int32_t program, slot;
        bool taken;
    } rows[] = {{index, 0, true}, {index, 4, true}, {index, 5, false}, {index, -1, false},
                {index + 1, 0, false}, {-1, 0, true}, {-1, 4, true}, {-1, 5, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.program) + "/" + std::to_string(row.slot));
        EXPECT_EQ(rack_->ScriptSlotEdits().SetScriptTitle(row.program, row.slot, "Arp"), row.taken);
        EXPECT_EQ(rack_->ScriptSlotEdits().SetScriptLinkedFile(row.program, row.slot, "arp.txt"), row.taken);
        EXPECT_EQ(rack_->ScriptSlotEdits().SetScriptPassword(row.program, row.slot, "secret"), row.taken);
        EXPECT_EQ(rack_->ScriptSlotEdits().SetScriptSource(row.program, row.slot, "on init\nend on\n", false), row.taken);
        if (!row.taken)
            continue;
        BParScript* slot = row.program < 0 ? rack_->GetRack()->GetScriptSlots().Get(row.slot)
                                           : program_->GetScriptSlot(row.slot);
        EXPECT_EQ(std::string(slot->textA.c_str()), "Arp");
        EXPECT_EQ(slot->linkedFileName, "arp.txt");
        EXPECT_TRUE(slot->IsLocked());
        EXPECT_EQ(slot->passwordDigest.size(), BParScript::kDigestSize);
        EXPECT_EQ(slot->passwordDigest, BParScript::ComputeDigest("secret"));
        EXPECT_TRUE(slot->MatchesPassword("secret"));
        EXPECT_FALSE(slot->MatchesPassword("secreT"));
        EXPECT_TRUE(rack_->ScriptSlotEdits().SetScriptPassword(row.program, row.slot, ""));
        EXPECT_FALSE(slot->IsLocked());
        EXPECT_TRUE(slot->passwordDigest.empty());
    }
}

// The host's view of a loaded instrument's script controls goes through the
// engine itself: number 712 + 512 + 3 names knob 3 of script slot 1 as its
// panel shows it, with the knob's range and default, a switch's third value
// its minimum; an automation write moves the knob and its ui_control
// callback runs on the next buffer.
TEST_F(ScriptSlotRecords, HostParametersReachTheScriptsControls)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
    ASSERT_NE(AddZone(sample_signals::Signal(2, std::vector<float>(4410, 0.5f))), nullptr);
    const int32_t index = program_->GetProgramIndex();
    ASSERT_TRUE(rack_->ScriptSlotEdits().SetScriptSource(index, 1,
                                       "on init\ndeclare ui_knob $a(0, 100, 1)\ndeclare ui_knob $b(0, 100, 1)\n"
                                       "declare ui_knob $c(0, 100, 1)\ndeclare ui_knob $cutoff(-20, 80, 1)\n"
                                       "set_knob_defval($cutoff, 30)\n"
                                       "set_control_par_str(get_ui_id($cutoff), $CONTROL_PAR_AUTOMATION_NAME, \"Cutoff\")\n"
                                       "declare ui_switch $on\ndeclare $seen := -99\n"
                                       "end on\non ui_control($cutoff)\n$seen := $cutoff\nend on\n",
                                       true));
    ASSERT_EQ(program_->GetScriptSlot(1)->compileError, "");
    constexpr int32_t kKnob = 2;
    const BScriptControlProperty label = rack_->GetScriptControlProperty(index, 1, kKnob, 3, 66, -1);
    char name[64] = {};
    rack_->HostParameters().GetHostParameterName(name, sizeof name, 712 + 512 + 3, index, 1, -1);
    EXPECT_EQ(std::string(name), label.text) << "as the panel reads it";
    EXPECT_EQ(std::string(name), "Cutoff");
    rack_->HostParameters().GetHostParameterName(name, sizeof name, 712 + 512 + 2, index, 1, -1);
    EXPECT_EQ(std::string(name), "c") << "a knob's automation name is its name unless set";
    int32_t minimum = 0, maximum = 0, third = 0;
    char unit[16] = {};
    rack_->HostParameters().GetHostParameterRange(712 + 512 + 3, index, minimum, maximum, third, unit, sizeof unit);
    EXPECT_EQ(minimum, -20);
    EXPECT_EQ(maximum, 80);
    EXPECT_EQ(third, 30);
    rack_->HostParameters().GetHostParameterRange(ParamIdBlockIndexC + 512, index, minimum, maximum, third, unit,
                                                  sizeof unit);
    EXPECT_EQ(maximum, 1);
    EXPECT_EQ(third, minimum) << "a switch";

    const BParameterCell quarter = BParameterCell::Float(0.25f);
    EXPECT_EQ(rack_->SetEngineParameter(index, 712 + 512 + 3, kValueNormalized, &quarter, 1, -1, -1, true, false, true,
                                        false),
              kParameterWriteDone);
    EXPECT_EQ(rack_->GetScriptControlProperty(index, 1, kKnob, 3, 1, -1).integer, 5);
    Render(17, 17);
    Render(17, 17);
    int32_t seen = 0;
    ASSERT_TRUE(program_->GetScriptEngine(1)->ReadIntByName("$seen", 0, seen));
    EXPECT_EQ(seen, 5) << "the callback ran";
    EXPECT_EQ(rack_->SetEngineParameter(index, 712 + 512 + 7, kValueNormalized, &quarter, 1, -1, -1, true, false, true,
                                        false),
              kParameterWriteNoObject)
        << "no knob 7";
}

} // namespace script_slot_edits_test
