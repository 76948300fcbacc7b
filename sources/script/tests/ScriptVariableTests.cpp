/*
 * Exercises how the script parser declares, looks up, clears and persists user variables, and what
 * it does when an array size or the memory pool reaches its limit. Each test builds a
 * VariableScript, then either compiles a script text or calls DeclareVariable directly. User
 * variables get consecutive ids from 0x8000 in declaration order, so ids are compared along with
 * values. Variables come back as the base type and are cast by the kind they were declared with,
 * so a cast must match its declaration.
 */
#include "memory/BPoolMem.h"
#include "script/BScriptParser.h"
#include "script/BScriptVariables.h"
#include "script/MIDIScanner.h"
#include "script/ScriptSymbolIDScanner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Parser = BScriptParser;

// The parser is given the addresses of the lexer and the pool. Members are destroyed in reverse
// order, so it must stay declared last to go before both of them.
struct VariableScript {
    MIDIScanner lexer;
    BPoolMemInstance<PMThreadSync::None> pool;
    BScriptParser script{nullptr, &lexer};

    VariableScript()
    {
        script.SetOwner(0, 0);
        script.SetScriptPool(&pool);
    }
    int Compile(const std::string& text) { return script.Compile(text.c_str(), false, true); }
    // Pass only declared names: EXPECT_NE records a failure without stopping, and the pointer is
    // dereferenced either way.
    Parser::VariableBase& Get(const char* name)
    {
        Parser::VariableBase* variable = script.GetUserVariable(script.FindVariable(name));
        EXPECT_NE(variable, nullptr) << name;
        return *variable;
    }
};

TEST(ScriptVariables, DeclarationsGiveTheirKindsInOrderWithZeroValues)
{
    VariableScript s;
    ASSERT_EQ(s.Compile("on init\ndeclare $Gain\ndeclare ~Gain\ndeclare @name\ndeclare polyphonic $held\nend on\n"),
              0)
        << s.script.GetErrorText();
    struct Expected {
        const char* name;
        int32_t id;
        int32_t kind;
        const char* key;
    };
    // Ids follow the row order, and the key is the lower-cased name with its prefix character
    // kept. $Gain and ~Gain therefore have different keys and can both be declared.
    const Expected table[] = {
        {"$Gain", 0x8000, Parser::kKindInteger, "$gain"},
        {"~Gain", 0x8001, Parser::kKindReal, "~gain"},
        {"@name", 0x8002, Parser::kKindString, "@name"},
        {"$held", 0x8003, Parser::kKindPolyphonic, "$held"},
    };
    ASSERT_EQ(s.script.GetVariableCount(), std::size(table));
    for (const Expected& e : table) {
        EXPECT_EQ(s.script.FindVariable(e.name), e.id) << e.name;
        Parser::VariableBase& variable = s.Get(e.name);
        EXPECT_EQ(variable.kind, e.kind) << e.name;
        EXPECT_STREQ(variable.name.c_str(), e.name);
        EXPECT_STREQ(variable.key.c_str(), e.key);
        EXPECT_EQ(variable.persistence, 0);
    }
    // The lower-case spelling still finds $Gain, because the lookup ignores the case of user
    // names.
    EXPECT_EQ(static_cast<Parser::Variable&>(s.Get("$gain")).value, 0);
    EXPECT_EQ(static_cast<Parser::VariableReal&>(s.Get("~gain")).value, 0.0);
    auto& text = static_cast<Parser::VariableString&>(s.Get("@name"));
    EXPECT_STREQ(text.text.c_str(), "");
    EXPECT_EQ(text.length, 0);
    auto& poly = static_cast<Parser::VariablePoly&>(s.Get("$held"));
    EXPECT_EQ(poly.declaredValue, 0);
    // Names and texts are the script pool's.
    EXPECT_GT(s.pool.GetUsedBytes(), 0u);
}

TEST(ScriptVariables, UserNamesAreFoundInAnyCaseAndBuiltInNamesOnlyExactly)
{
    VariableScript s;
    ASSERT_EQ(s.Compile("on init\ndeclare $Volume\ndeclare $event_note\nend on\n"), 0) << s.script.GetErrorText();
    EXPECT_EQ(s.script.FindVariable("$Volume"), 0x8000);
    EXPECT_EQ(s.script.FindVariable("$VOLUME"), 0x8000);
    EXPECT_EQ(s.script.FindVariable("$volume"), 0x8000);
    // ~ and $ names are different variables.
    EXPECT_EQ(s.script.FindVariable("~volume"), -1);
    // This name differs from the built-in $EVENT_NOTE only in case, so both exist side by side:
    // the exact upper-case spelling gives the built-in, the lower-case one the script's own
    // variable.
    EXPECT_EQ(s.script.FindVariable("$event_note"), 0x8001);
    const ScriptSymbolIDScanner symbols;
    // A built-in variable's id is its symbol id counted from kFirstVariableId, which keeps it
    // below the ids of user variables.
    EXPECT_EQ(s.script.FindVariable("$EVENT_NOTE"),
              symbols.GetSymbolId("$EVENT_NOTE") - ScriptSymbolIDScanner::kFirstVariableId);
    EXPECT_LT(s.script.FindVariable("$EVENT_NOTE"), Parser::kFirstUserVariableId);
    // Constants are not variables.
    EXPECT_EQ(s.script.FindVariable("$ALL_EVENTS"), -1);
    EXPECT_EQ(s.script.FindVariable(std::string(65536, 'a')), -1);
}

TEST(ScriptVariables, ArraysAreSizedBetweenOneAndAMillionCells)
{
    // A size out of range is pulled to the nearest limit and leaves an error text, yet the
    // variable is still declared. Asking for 0 or -3 gives 1 cell, and 1000001 gives 1000000.
    struct Case {
        int32_t kind;
        int32_t asked;
        int32_t cells;
        const char* error;
    };
    const Case cases[] = {
        {Parser::kKindIntArray, 5, 5, ""},
        {Parser::kKindIntArray, 0, 1, "ERROR (line 1): array must have at least 1 cell"},
        {Parser::kKindRealArray, -3, 1, "ERROR (line 1): array must have at least 1 cell"},
        {Parser::kKindIntArray, 2000000, 1000000,
         "ERROR (line 1): array variables may not have more than 1000000 cells"},
        {Parser::kKindStringArray, 1000001, 1000000,
         "ERROR (line 1): array variables may not have more than 1000000 cells"},
        {Parser::kKindStringArray, 3, 3, ""},
    };
    for (const Case& c : cases) {
        // A fresh parser for each case keeps the id at the first user id and the error text free
        // of earlier cases.
        VariableScript s;
        const int32_t id = s.script.DeclareVariable("%a", c.kind, c.asked);
        ASSERT_EQ(id, Parser::kFirstUserVariableId) << c.asked;
        EXPECT_EQ(s.script.GetErrorText(), c.error);
        Parser::VariableBase& variable = s.Get("%A");
        EXPECT_EQ(variable.kind, c.kind);
        int32_t size = 0;
        bool zero = true;
        if (c.kind == Parser::kKindIntArray) {
            auto& array = static_cast<Parser::VariableArray&>(variable).elements;
            size = array.Size();
            for (int32_t value : array)
                zero = zero && value == 0;
        } else if (c.kind == Parser::kKindRealArray) {
            auto& array = static_cast<Parser::VariableRealArray&>(variable).elements;
            size = array.Size();
            for (double value : array)
                zero = zero && value == 0.0;
        } else {
            auto& array = static_cast<Parser::VariableStringArray&>(variable).elements;
            size = array.Size();
            // Even an empty string cell must already carry the script's pool.
            for (const BPoolString& text : array)
                zero = zero && text.IsEmpty() && text.GetPool() == &s.pool;
        }
        EXPECT_EQ(size, c.cells) << c.asked;
        EXPECT_TRUE(zero) << c.asked;
    }
}

TEST(ScriptVariables, ClearEmptiesValuesAndElements)
{
    VariableScript s;
    // The third argument depends on the kind: a cell count for the arrays, the value itself for
    // the constant.
    s.script.DeclareVariable("%a", Parser::kKindIntArray, 3);
    s.script.DeclareVariable("?r", Parser::kKindRealArray, 2);
    s.script.DeclareVariable("!t", Parser::kKindStringArray, 2);
    s.script.DeclareVariable("@s", Parser::kKindString, 0);
    s.script.DeclareVariable("$c", Parser::kKindConstInteger, 7);
    auto& ints = static_cast<Parser::VariableArray&>(s.Get("%a"));
    auto& reals = static_cast<Parser::VariableRealArray&>(s.Get("?r"));
    auto& texts = static_cast<Parser::VariableStringArray&>(s.Get("!t"));
    auto& text = static_cast<Parser::VariableString&>(s.Get("@s"));
    auto& constant = static_cast<Parser::Variable&>(s.Get("$c"));
    EXPECT_EQ(constant.value, 7);
    ints.elements[2] = 9;
    reals.elements[1] = 0.5;
    texts.elements[0] = "longer than one size class of a pool string";
    text.text = "x";
    // The length is a field of its own beside the text, so Clear has to reset both.
    text.length = 1;
    Parser::VariableBase* const all[] = {&ints, &reals, &texts, &text, &constant};
    // Clear is called through the base type, so it has to reach the storage of each kind, the
    // constant's 7 included.
    for (Parser::VariableBase* variable : all)
        variable->Clear();
    EXPECT_EQ(ints.elements[2], 0);
    EXPECT_EQ(reals.elements[1], 0.0);
    EXPECT_TRUE(texts.elements[0].IsEmpty());
    EXPECT_TRUE(text.text.IsEmpty());
    EXPECT_EQ(text.length, 0);
    EXPECT_EQ(constant.value, 0);
    // Everything goes back to the pool with the variables.
    s.script.ClearVariables();
    // ints, reals and the other references name dropped variables from here on, so only the parser
    // and the pool are queried.
    EXPECT_EQ(s.script.GetVariableCount(), 0u);
    EXPECT_EQ(s.script.FindVariable("%a"), -1);
    EXPECT_EQ(s.pool.GetUsedBytes(), 0u);
}

TEST(ScriptVariables, StorageThePoolCannotGiveIsACompileError)
{
    VariableScript s;
    // The order matters: the chunk size is set before the chunk is added, and the pool is fixed
    // last so that it cannot grow. With four-byte cells a full array takes 4,000,000 bytes, so no
    // more than four fit into 16 MiB. The loop's bound of 100 is only a stop.
    s.pool.SetDefaultChunkSize(16 * 1024 * 1024);
    s.pool.AddChunk();
    s.pool.SetFixed(true);
    int32_t declared = 0;
    for (int32_t n = 0; n < 100; ++n) {
        const std::string name = "%a" + std::to_string(n);
        const int32_t id = s.script.DeclareVariable(name.c_str(), Parser::kKindIntArray, Parser::kMaxArrayCells);
        // A negative id means that nothing was declared, and the error names the variable that
        // failed.
        if (id < 0) {
            EXPECT_EQ(s.script.GetErrorText(), "ERROR (line 1): not enough script memory for variable \"" + name + "\"");
            break;
        }
        EXPECT_EQ(id, Parser::kFirstUserVariableId + n);
        ++declared;
    }
    EXPECT_GE(declared, 1);
    EXPECT_LT(declared, 100);
    EXPECT_EQ(s.script.GetVariableCount(), static_cast<size_t>(declared));
    // Names count from 0, so the number of successes is also the number in the name that failed.
    // It must not be findable.
    EXPECT_EQ(s.script.FindVariable("%a" + std::to_string(declared)), -1);

    // The same through a compile: names alone run a small pool dry.
    VariableScript small;
    // 64 KiB shared by 2000 variables leaves fewer than 33 bytes for each.
    small.pool.SetDefaultChunkSize(64 * 1024);
    small.pool.AddChunk();
    small.pool.SetFixed(true);
    std::string text = "on init\n";
    for (int32_t n = 0; n < 2000; ++n)
        text += "declare $v" + std::to_string(n) + "\n";
    text += "end on\n";
    EXPECT_EQ(small.Compile(text), 1);
    EXPECT_NE(small.script.GetErrorText().find("not enough script memory for variable"), std::string::npos)
        << small.script.GetErrorText();
    // A failed compile must not leave an init callback that could be run.
    EXPECT_EQ(small.script.GetCallbackCount(BScriptParser::kInitCallback), 0u);
}

TEST(ScriptVariables, DerivedEventsTakeOverPolyphonicValues)
{
    VariableScript s;
    s.script.DeclareVariable("$p", Parser::kKindPolyphonic, 5);
    s.script.DeclareVariable("$plain", Parser::kKindInteger, 1);
    s.script.DeclareVariable("$q", Parser::kKindPolyphonic, -2);
    auto& p = static_cast<Parser::VariablePoly&>(s.Get("$p"));
    auto& q = static_cast<Parser::VariablePoly&>(s.Get("$q"));
    // The declared 5 is not spread over the event slots; a slot reads 0 until values are copied
    // into it.
    EXPECT_EQ(p.values[3], 0);

    // Source -1 stands for the declared values, so slot 3 receives 5 for $p and -2 for $q.
    s.script.CopyPolyphonicValues(-1, 3);
    EXPECT_EQ(p.values[3], 5);
    EXPECT_EQ(q.values[3], -2);

    p.values[3] = 11;
    // With a real source slot the current value is passed on: $p hands over the 11 just written,
    // not its declared 5.
    s.script.CopyPolyphonicValues(3, 8191);
    EXPECT_EQ(p.values[8191], 11);
    EXPECT_EQ(q.values[8191], -2);

    // Copying a slot onto itself must leave its value alone.
    s.script.CopyPolyphonicValues(8191, 8191);
    EXPECT_EQ(p.values[8191], 11);
    EXPECT_EQ(static_cast<Parser::Variable&>(s.Get("$plain")).value, 1);
}

TEST(ScriptVariables, PersistenceMarksTheVariableTheLastCallNames)
{
    VariableScript s;
    ASSERT_EQ(s.Compile("on init\ndeclare $a\ndeclare ~b\ndeclare @c\nmake_persistent($a)\n"
                        "make_instr_persistent(~B)\nmake_instr_persistent(@c)\nmake_persistent(@c)\nend on\n"),
              0)
        << s.script.GetErrorText();
    // make_persistent stores 2 and make_instr_persistent stores 1, each replacing the earlier
    // mark. @c gets 1 and then 2, and ~B reaches ~b because case is ignored.
    EXPECT_EQ(s.Get("$a").persistence, 2);
    EXPECT_EQ(s.Get("~b").persistence, 1);
    EXPECT_EQ(s.Get("@c").persistence, 2);
}

TEST(ScriptVariables, AResetDropsTheVariablesSoTheScriptCompilesAgain)
{
    VariableScript s;
    const std::string text = "on init\ndeclare $a\ndeclare @b\nend on\n";
    ASSERT_EQ(s.Compile(text), 0);
    s.script.ResetUIControls();
    EXPECT_EQ(s.script.GetVariableCount(), 0u);
    EXPECT_EQ(s.Compile(text), 0) << s.script.GetErrorText();
    // Two variables, not four, show that the second compile started from an empty table.
    EXPECT_EQ(s.script.GetVariableCount(), 2u);
}

} // namespace
