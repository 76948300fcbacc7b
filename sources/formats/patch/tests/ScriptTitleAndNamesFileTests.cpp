// What an instrument's init names for itself, through a real instrument
// file: the script slot's title set_script_title gives is saved and read
// back, and the host's name of a dynamic parameter is the one
// set_group_dyn_par_name gives, again after the file is loaded.

#include "engine/core/BEngine.h"
#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParScript.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BProgram.h"
#include "formats/patch/HostStateIO.h"
#include "formats/patch/LoadPatch.h"

#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace script_title_and_names_file_tests {

constexpr int32_t kDynamicParameter = 415;

constexpr const char* kScript = "on init\n"
                                "set_script_title(\"Arpeggiator\")\n"
                                "set_group_dyn_par_name(0, \"Brightness\")\n"
                                "set_group_dyn_par_name(63, \"Last\")\n"
                                "set_group_dyn_par_name(64, \"Beyond\")\n"
                                "set_group_dyn_par_name(-1, \"Before\")\n"
                                "end on\n";

class ScriptTitleAndNamesFile : public PatchFileTest {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        InstallHostStateIO();
        folder_.write("tone.wav", Pcm16WavBytes(4410, 1, 44100, [](int i, int) { return 9000.0 * std::sin(i * 0.05); }));
    }

    std::string Name(int32_t index)
    {
        std::string name;
        engine_->getParameterName(index, 64, name);
        return name;
    }

    // Host numbers 0.. on dynamic parameters 0, 1, 63 and 64 of the instrument.
    void AssignDynamicParameters(int32_t programIndex, int32_t firstNumber)
    {
        int32_t number = firstNumber;
        for (const int32_t entry : {0, 1, 63, 64})
            ASSERT_TRUE(engine_->AddAutomation(programIndex, -1, entry, -1, kDynamicParameter,
                                               BAutomationObject::kKindHostAutomation, number++, false));
    }
};

TEST_F(ScriptTitleAndNamesFile, TitleAndDynamicParameterNamesComeFromInitAndSurviveTheFile)
{
    BProgram* program = AddOneZoneInstrument(*engine_, 0, "tone.wav");
    ASSERT_NE(program, nullptr);
    program->name = "Pluck";
    BParScript* slot = program->GetScriptSlot(0);
    ASSERT_NE(slot, nullptr);
    slot->text = kScript;
    slot->applyPending = true;
    program->modified = 0;
    engine_->RecompileScripts(0, false);
    ASSERT_EQ(slot->compileError, "");
    EXPECT_STREQ(slot->textA.c_str(), "Arpeggiator");
    EXPECT_EQ(program->modified, 1) << "a new title is a change to the instrument";

    AssignDynamicParameters(0, 5);
    // Entries 0 and 63 named; 1 never named and 64 outside: the fixed name.
    EXPECT_EQ(Name(5), "Brightness - Pluck");
    EXPECT_EQ(Name(6), "DynParam - Pluck");
    EXPECT_EQ(Name(7), "Last - Pluck");
    EXPECT_EQ(Name(8), "DynParam - Pluck");

    // The same title again is no change.
    program->modified = 0;
    slot->applyPending = true;
    engine_->RecompileScripts(0, false);
    EXPECT_EQ(program->modified, 0);

    ASSERT_EQ(Save(*engine_, "pluck.qzi", 0, 0), PatchSaver::kSaved);
    ASSERT_EQ(engine_->LoadInstrument(2 * 128, 0, PathOf("pluck.qzi"), 1), kLoadOk);
    BProgram* loaded = engine_->GetProgram(2 * 128);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->GetScriptSlot(0), nullptr);
    EXPECT_STREQ(loaded->GetScriptSlot(0)->textA.c_str(), "Arpeggiator");
    EXPECT_EQ(loaded->dynamicParameterNames[0], "Brightness") << "init ran again on load";
    EXPECT_EQ(loaded->dynamicParameterNames[63], "Last");
    AssignDynamicParameters(2 * 128, 20);
    EXPECT_EQ(Name(20), "Brightness - pluck");
    EXPECT_EQ(Name(21), "DynParam - pluck");
}

// A title saved with the file stays when the loaded script sets none; a
// script that sets one replaces it, in an instrument and in the multi.
TEST_F(ScriptTitleAndNamesFile, ASavedTitleStaysUntilAScriptSetsAnother)
{
    BProgram* program = AddOneZoneInstrument(*engine_, 0, "tone.wav");
    ASSERT_NE(program, nullptr);
    BParScript* slot = program->GetScriptSlot(0);
    ASSERT_NE(slot, nullptr);
    slot->text = "on init\ndeclare $x\nend on\n";
    slot->textA = "Kept";
    slot->applyPending = true;
    engine_->RecompileScripts(0, false);
    ASSERT_EQ(slot->compileError, "");
    ASSERT_EQ(Save(*engine_, "kept.qzi", 0, 0), PatchSaver::kSaved);
    ASSERT_EQ(engine_->LoadInstrument(1 * 128, 0, PathOf("kept.qzi"), 1), kLoadOk);
    BProgram* loaded = engine_->GetProgram(1 * 128);
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->GetScriptSlot(0)->textA.c_str(), "Kept");

    loaded->GetScriptSlot(0)->text = "on init\nset_script_title(\"Replaced\")\nend on\n";
    loaded->GetScriptSlot(0)->applyPending = true;
    engine_->RecompileScripts(1 * 128, false);
    EXPECT_STREQ(loaded->GetScriptSlot(0)->textA.c_str(), "Replaced");

    // A multi script titles its own slot.
    BParScript* multi = engine_->GetRack()->GetScriptSlots().Get(1);
    ASSERT_NE(multi, nullptr);
    multi->text = "on init\nset_script_title(\"Router\")\nend on\n";
    multi->applyPending = true;
    engine_->RefreshMultiScripts(0b10);
    EXPECT_STREQ(multi->textA.c_str(), "Router");
}

} // namespace script_title_and_names_file_tests
