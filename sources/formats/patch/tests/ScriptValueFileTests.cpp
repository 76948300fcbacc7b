// A script's persistent values through an instrument file: saved with the
// instrument, loaded into a fresh engine and restored by its init callback.

#include "engine/core/BInstrument.h"
#include "engine/events/BEngineEvent.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/tests/PatchFileTestSupport.h"
#include "script/BScriptParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace script_value_file_test {

// The init gives every variable a value the note callback then changes: only
// a restore brings the changed ones back after a load.
constexpr const char* kScript =
    "on init\n"
    "declare $i := 5\n"
    "declare %a[5] := (9)\n"
    "declare ~r := 2.0\n"
    "declare @s\n"
    "declare !t[3]\n"
    "@s := \"init text\"\n"
    "!t[0] := \"zero\"\n"
    "make_persistent($i)\n"
    "make_persistent(%a)\n"
    "make_persistent(~r)\n"
    "make_persistent(@s)\n"
    "make_persistent(!t)\n"
    "end on\n"
    "on note\n"
    "$i := -2147483647 - 1\n"
    "%a[0] := 1\n"
    "%a[1] := 2\n"
    "%a[2] := 3\n"
    "%a[3] := 3\n"
    "%a[4] := 3\n"
    "~r := 1.0 / 3.0\n"
    "@s := \"\"\n"
    "!t[0] := \"\"\n"
    "!t[1] := \"two words\"\n"
    "!t[2] := \"three\"\n"
    "end on\n";

// Adds nothing to PatchFileTest; it takes the engine, the temporary folder and the Save helper
// from there.
class ScriptValueFile : public PatchFileTest {};

// Applied to the script right after its note callback and again to the one loaded from the file,
// so both are held to the same values.
void ExpectChangedValues(const BScriptParser& script)
{
    int32_t value = 0;
    EXPECT_TRUE(script.ReadIntByName("$i", 0, value));
    // The smallest 32-bit integer; the script builds it as -2147483647 - 1.
    EXPECT_EQ(value, INT32_MIN);
    const int32_t array[] = {1, 2, 3, 3, 3};
    for (int32_t k = 0; k < 5; ++k) {
        EXPECT_TRUE(script.ReadIntByName("%a", k, value));
        EXPECT_EQ(value, array[k]) << k;
    }
    double real = 0.0;
    EXPECT_TRUE(script.ReadRealByName("~r", 0, real));
    // Compared exactly: a third has no finite binary or decimal form, so a value saved with too
    // few digits would fail.
    EXPECT_EQ(real, 1.0 / 3.0);
    // Starts as something other than empty, so a read that leaves the text untouched can't pass
    // for the empty string expected.
    std::string text = "unread";
    EXPECT_TRUE(script.ReadTextByName("@s", 0, text));
    EXPECT_EQ(text, "");
    const char* texts[] = {"", "two words", "three"};
    for (int32_t k = 0; k < 3; ++k) {
        EXPECT_TRUE(script.ReadTextByName("!t", k, text));
        EXPECT_EQ(text, texts[k]) << k;
    }
}

TEST_F(ScriptValueFile, PersistentValuesComeBackFromASavedInstrument)
{
    BProgram* program = engine_->GetRack()->CreateProgram(0);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->AddGroup(), 0);
    // Slot 1, not slot 0, so the values also have to find their way back to the right slot.
    program->GetScriptSlot(1)->text = kScript;
    program->GetScriptSlot(1)->applyPending = true;
    engine_->FinishLoad(-1, false, -1, false);
    engine_->RecompileScripts(program->GetProgramIndex(), false);
    BScriptParser* script = program->GetScriptEngine(1);
    ASSERT_NE(script, nullptr);
    ASSERT_EQ(program->GetScriptSlot(1)->compileError, "");
    BEngineEvent note;
    note.data1 = 60;
    note.data2 = 100;
    // Runs the note callback by hand, without rendering. The values are checked before the save,
    // so a later mismatch comes from saving or loading.
    script->RunCallback(BScriptParser::kNoteCallback, &note);
    ASSERT_NO_FATAL_FAILURE(ExpectChangedValues(*script));

    ASSERT_EQ(Save(*engine_, "values.qzi", 0, 0), PatchSaver::kSaved);
    // What the file carries for the slot.
    std::vector<std::string> saved;
    for (const BPoolString& line : program->GetScriptSlot(1)->textList)
        saved.emplace_back(line.c_str());
    ASSERT_GE(saved.size(), 2u);
    // The array holds 1 2 3 3 3, and the repeated end is written only once. On loading, elements 3
    // and 4 must be filled with the last value, 3, and not keep the 9 from init.
    EXPECT_EQ(saved[1], "%a 1 2 3");

    BInstrument fresh(nullptr);
    ASSERT_EQ(LoadPatch(&fresh, 0, -1, PathOf("values.qzi"), true, false, false, false, false, nullptr), kLoadOk);
    BProgram* loaded = fresh.GetRack()->GetProgram(0);
    ASSERT_NE(loaded, nullptr);
    // No recompile is asked for here: the load itself has to compile the script, run init and
    // restore the values.
    BScriptParser* restored = loaded->GetScriptEngine(1);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(loaded->GetScriptSlot(1)->compileError, "");
    ExpectChangedValues(*restored);

    // Saved again, the same lines.
    ASSERT_EQ(Save(fresh, "again.qzi", 0, 0), PatchSaver::kSaved);
    std::vector<std::string> again;
    for (const BPoolString& line : loaded->GetScriptSlot(1)->textList)
        again.emplace_back(line.c_str());
    // A loaded instrument has to write the same lines again, so repeated saving and loading
    // doesn't alter the values.
    EXPECT_EQ(again, saved);
}

} // namespace script_value_file_test
