// Built-ins that act on the script itself, compiled from text and run: sort,
// read_persistent_var and reset_vzt_timer; and every statement kind the
// grammar builds has an executor.

#include "ScriptTextFixture.h"

#include "script/ScriptTree.h"
#include "testing/BesideProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace script_builtin_run_test {

using scripttest::TextScript;
constexpr int32_t kInit = BScriptParser::kInitCallback;

// Each row: the declaration, the sort, and the values read back afterwards.
struct SortCase {
    const char* name;
    const char* declaration;
    const char* sort;
    const char* variable;
    std::vector<double> expected;
    bool table = false;
};

TEST(ScriptBuiltinRun, SortOrdersArraysAndTableColumnsByDirection)
{
    const std::vector<SortCase> cases = {
        {"integers up", "declare %a[5] := (3, -1, 7, 0, 3)", "sort(%a, 0)", "%a", {-1, 0, 3, 3, 7}},
        {"integers down", "declare %a[5] := (3, -1, 7, 0, 3)", "sort(%a, 1)", "%a", {7, 3, 3, 0, -1}},
        {"any direction not 0 is down", "declare %a[3] := (1, 2, 3)", "sort(%a, -5)", "%a", {3, 2, 1}},
        {"one element", "declare %a[1] := (9)", "sort(%a, 0)", "%a", {9}},
        {"reals up", "declare ?r[4] := (2.5, -0.5, 1.0, 0.25)", "sort(?r, 0)", "?r", {-0.5, 0.25, 1.0, 2.5}},
        {"reals down", "declare ?r[4] := (2.5, -0.5, 1.0, 0.25)", "sort(?r, 1)", "?r", {2.5, 1.0, 0.25, -0.5}},
        {"table up", "declare ui_table %t[4](2, 2, 100)\n%t[0] := 40\n%t[1] := 10\n%t[2] := 30\n%t[3] := 20",
         "sort(%t, 0)", "%seen", {10, 20, 30, 40}, true},
        {"table down", "declare ui_table %t[4](2, 2, 100)\n%t[0] := 40\n%t[1] := 10\n%t[2] := 30\n%t[3] := 20",
         "sort(%t, 1)", "%seen", {40, 30, 20, 10}, true},
    };
    for (const SortCase& row : cases) {
        SCOPED_TRACE(row.name);
        TextScript s;
        // Sorted from a callback: the audio thread's side.
        // A table's columns are read back through an array.
        const std::string copy = row.table ? "%seen[0] := %t[0]\n%seen[1] := %t[1]\n%seen[2] := %t[2]\n"
                                             "%seen[3] := %t[3]\n"
                                           : "";
        ASSERT_EQ(s.Compile(std::string("on init\n") + row.declaration + "\ndeclare %seen[4]\nend on\non note\n" +
                            row.sort + "\n" + copy + "end on\n"),
                  0)
            << s.script.GetErrorText();
        s.script.RunCallback(kInit, &s.initEvent);
        s.script.TakeValuesChanged();
        s.PlayNote(60, 1);
        for (size_t i = 0; i < row.expected.size(); ++i) {
            if (row.variable[0] == '?') {
                double value = 0.0;
                ASSERT_TRUE(s.script.ReadRealByName(row.variable, int32_t(i), value));
                EXPECT_EQ(value, row.expected[i]) << i;
            } else {
                EXPECT_EQ(s.Int(row.variable, int32_t(i)), int32_t(row.expected[i])) << i;
            }
        }
        EXPECT_EQ(s.script.TakeValuesChanged(), row.table)
            << "only a table tells its panel";
    }
}

// The stored value arrives where read_persistent_var stands in init: what
// init assigns after it wins, what init reads after it is the stored value,
// and a variable never read early still ends up with the stored value.
TEST(ScriptBuiltinRun, ReadPersistentVarRestoresAtItsPlaceInInit)
{
    struct Case {
        const char* name;
        const char* init;
        std::vector<std::string> stored;
        std::map<std::string, int32_t> expected;
    };
    const std::vector<Case> cases = {
        {"assigned after the read keeps the assignment",
         "declare $v\nmake_persistent($v)\nread_persistent_var($v)\n$v := 5\n", {"$v 42"}, {{"$v", 5}}},
        {"read early is seen by init",
         "declare $v\ndeclare $seen\nmake_persistent($v)\nread_persistent_var($v)\n$seen := $v\n", {"$v 42"},
         {{"$v", 42}, {"$seen", 42}}},
        {"not read early: the stored value comes after init",
         "declare $v\ndeclare $seen\nmake_persistent($v)\n$seen := $v\n$v := 5\n", {"$v 42"},
         {{"$v", 42}, {"$seen", 0}}},
        {"nothing stored: the read changes nothing",
         "declare $v := 3\nmake_persistent($v)\nread_persistent_var($v)\n", {}, {{"$v", 3}}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TextScript s;
        ASSERT_EQ(s.Compile(std::string("on init\n") + row.init + "end on\n"), 0) << s.script.GetErrorText();
        s.script.SetStoredValues(row.stored);
        s.script.RunCallback(kInit, &s.initEvent);
        for (const auto& [name, value] : row.expected)
            EXPECT_EQ(s.Int(name.c_str()), value) << name;
        EXPECT_EQ(s.script.GetStoredValueCount(), 0u);
    }
    // An array read early: the element assigned after the read wins, the others are stored.
    TextScript s;
    ASSERT_EQ(s.Compile("on init\ndeclare %a[3]\nmake_persistent(%a)\nread_persistent_var(%a)\n%a[1] := 8\nend on\n"),
              0);
    s.script.SetStoredValues({"%a 1 2 3"});
    s.script.RunCallback(kInit, &s.initEvent);
    EXPECT_EQ(s.Int("%a", 0), 1);
    EXPECT_EQ(s.Int("%a", 1), 8);
    EXPECT_EQ(s.Int("%a", 2), 3);
}

// $VZT_TIMER counts from the compile until a callback restarts it: read
// before and after reset_vzt_timer in one note callback, the second value is
// no more than the callback's own span, the first at least the time slept
// since the compile.
TEST(ScriptBuiltinRun, ResetVztTimerRestartsTheTimerFromACallback)
{
    TextScript s;
    s.Load("on init\ndeclare $before\ndeclare $after\nend on\n"
           "on note\n$before := $VZT_TIMER\nreset_vzt_timer\n$after := $VZT_TIMER\nend on\n");
    const auto compiled = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto start = std::chrono::steady_clock::now();
    s.PlayNote(60, 1);
    const auto end = std::chrono::steady_clock::now();
    const auto micros = [](auto span) {
        return std::chrono::duration_cast<std::chrono::microseconds>(span).count();
    };
    EXPECT_GE(s.Int("$before"), micros(start - compiled));
    EXPECT_LE(s.Int("$after"), micros(end - start) + 1);
}

// The statement kinds the grammar and its builders make, read from their
// sources, each with a case in the executor: a built-in that compiles can never do nothing
// unnoticed.
TEST(ScriptBuiltinRun, EveryStatementKindTheGrammarBuildsIsExecuted)
{
    const auto read = [](const char* name) {
        std::ifstream file(testing_support::besideProgram(TESSARO_SCRIPT_SOURCES) / name);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    };
    const std::string tree = read("ScriptTree.h");
    ASSERT_FALSE(tree.empty());
    const size_t statements = tree.find("enum Statement");
    ASSERT_NE(statements, std::string::npos);
    std::map<std::string, int32_t> values;
    const std::string body = tree.substr(statements, tree.find("};", statements) - statements);
    const std::regex enumerator("(k[A-Za-z]+) = ([0-9]+)");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), enumerator); it != std::sregex_iterator(); ++it)
        values[(*it)[1]] = std::stoi((*it)[2]);
    ASSERT_GT(values.size(), 150u);

    // Every statement kind the grammar and the tree's builders name.
    std::set<std::string> built;
    const std::regex name("\\b(k[A-Z][A-Za-z]+)\\b");
    for (const char* file : {"ScriptGrammar.y", "ScriptTreeBuilders.cpp", "ScriptUIDeclarations.cpp"}) {
        const std::string text = read(file);
        ASSERT_FALSE(text.empty()) << file;
        for (auto n = std::sregex_iterator(text.begin(), text.end(), name); n != std::sregex_iterator(); ++n)
            if (values.count((*n)[1]) != 0)
                built.insert((*n)[1]);
    }
    ASSERT_GT(built.size(), 100u);
    for (const char* kind : {"kSort", "kSetScriptTitle", "kResetVztTimer", "kLoadIrSampleM", "kSetGroupDynParName",
                             "kReadPersistentVar", "kControlDeclaration"})
        EXPECT_EQ(built.count(kind), 1u) << kind;

    TextScript s;
    for (const std::string& kind : built)
        EXPECT_TRUE(s.script.IsExecutedStatement(values[kind])) << kind << " has no executor";
}

} // namespace script_builtin_run_test
