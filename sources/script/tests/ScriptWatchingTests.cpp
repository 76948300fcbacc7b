// Watched variables: what watch_var and watch_array_idx register, the
// reports that follow assignments and the init callback, and the checks.
#include "ScriptTextFixture.h"

#include "script/BScriptWatchList.h"
#include "script/ScriptControlCodes.h"
#include "script/ScriptUIControls.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace script_watching {

using scripttest::TextScript;

// The part of a watch record that the tests compare. Element is -1 for a variable watched whole,
// and line is 0 when no script line caused the report.
struct Report {
    std::string text;
    int32_t element;
    int32_t line;
    bool operator==(const Report&) const = default;
};

// Lets a failed comparison print readable reports.
std::ostream& operator<<(std::ostream& out, const Report& r)
{
    return out << '"' << r.text << "\" element " << r.element << " line " << r.line;
}

// Keeps the order of the log but drops other kinds of record, so messages and warnings do not
// disturb the comparisons.
std::vector<Report> Reports(const TextScript& s)
{
    std::vector<Report> reports;
    for (const ScriptLogRecord& log : s.host.logs) {
        if (log.kind == ScriptLogRecord::kWatch)
            reports.push_back({log.text, log.element, log.line});
    }
    return reports;
}

// The expected reports contain line numbers, so a line added or removed here shifts those of the
// note callback, which starts at 16. $quiet is declared but deliberately not watched.
constexpr const char* kInit = "on init\n"
                              "declare $x := 5\n"                 // 2
                              "declare ~f\n"                      // 3
                              "declare @s\n"                      // 4
                              "declare %a[4] := (1, 2, 3, 4)\n"   // 5
                              "declare ?r[3]\n"                   // 6
                              "declare !t[2]\n"                   // 7
                              "declare $quiet\n"                  // 8
                              "watch_var($x)\n"                   // 9
                              "watch_var(~f)\n"                   // 10
                              "watch_var(@s)\n"                   // 11
                              "watch_array_idx(%a, 2)\n"          // 12
                              "watch_array_idx(?r, 1)\n"          // 13
                              "watch_array_idx(!t, 0)\n"          // 14
                              "end on\n";

// Each assignment of a note callback reports the variable's new value, at
// the assignment's line; an element that is not watched reports nothing.
TEST(ScriptWatching, EveryAssignmentToAWatchedVariableReportsItsNewValue)
{
    TextScript s;
    // The debugger has to be attached before Load, because the init callback already runs there
    // and sends its reports.
    s.host.debugger = true;
    s.Load(std::string(kInit) + "on note\n"  // 16
                                "$x := 7\n"   // 17
                                "inc($x)\n"   // 18
                                "~f := 0.5\n" // 19
                                "@s := \"hi\"\n"
                                "%a[2] := 9\n"
                                "%a[1] := 8\n"
                                "?r[1] := 1.25\n"
                                "!t[0] := \"z\"\n"
                                "$quiet := 3\n"
                                "end on\n");
    // The init callback reports each watched variable once, outside a line.
    const std::vector<Report> afterInit = {{"$x: 5", -1, 0},     {"~f: 0.000000", -1, 0}, {"@s: ", -1, 0},
                                           {"%a[2]: 3", 2, 0},   {"?r[1]: 0.000000", 1, 0}, {"!t[0]: ", 0, 0}};
    // Elements count from 0, so %a[2] shows the 3 of (1, 2, 3, 4). Reals print with six decimals,
    // and a string without a value leaves nothing after the colon.
    EXPECT_EQ(Reports(s), afterInit);
    // Without this the init reports would precede those of the note.
    s.host.logs.clear();

    s.PlayNote(60, 1);
    const std::vector<Report> expected = {{"$x: 7", -1, 17},          {"$x: 8", -1, 18}, {"~f: 0.500000", -1, 19},
                                          {"@s: hi", -1, 20},         {"%a[2]: 9", 2, 21},
                                          {"?r[1]: 1.250000", 1, 23}, {"!t[0]: z", 0, 24}};
    EXPECT_EQ(Reports(s), expected);
    for (const ScriptLogRecord& log : s.host.logs) {
        EXPECT_GE(log.variable, BScriptParser::kFirstUserVariableId);
        EXPECT_EQ(log.scriptSlot, 3);
    }
}

// Nothing leaves while no debugger is attached or the script switched
// watching off; the variables are still watched.
TEST(ScriptWatching, NoReportWithoutDebuggerOrWithWatchingSwitchedOff)
{
    // Each case switches off one condition only: the first has no debugger, the second has one but
    // disables the watch log inside init.
    const struct {
        bool debugger;
        const char* extra;
    } cases[] = {{false, ""}, {true, "disable_logging($OV_LOG_WATCHING)\n"}};
    for (const auto& c : cases) {
        TextScript s;
        s.host.debugger = c.debugger;
        s.Load(std::string("on init\ndeclare $x\nwatch_var($x)\n") + c.extra + "end on\non note\n$x := 1\nend on\n");
        s.PlayNote(60, 1);
        EXPECT_TRUE(Reports(s).empty()) << c.extra;
        // Element -1 asks whether the variable is watched whole.
        EXPECT_TRUE(s.script.GetWatchList().IsWatched(s.script.FindVariable("$x"), -1));
    }
}

TEST(ScriptWatching, WatchTargetsAreCheckedWhenTheScriptCompiles)
{
    // Each text holds a single bad call. A constant is not a variable and so counts as unknown,
    // while a built-in variable gets a message of its own.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"on init\nwatch_var($nothing)\nend on\n", "watch_var(): The watched variable is unknown!"},
        {"on init\ndeclare const $c := 1\nwatch_var($c)\nend on\n", "watch_var(): The watched variable is unknown!"},
        {"on init\nwatch_var($EVENT_NOTE)\nend on\n",
         "watch_var(): \"$EVENT_NOTE\" is a built-in variable and cannot be watched!"},
        {"on init\ndeclare $x\nend on\non note\nwatch_var($x)\nend on\n",
         "watch_var() is only allowed in the init callback!"},
        {"on init\nwatch_array_idx(%nothing, 0)\nend on\n", "watch_array_idx(): The watched variable is unknown!"},
    };
    for (const auto& c : cases) {
        TextScript s;
        EXPECT_EQ(s.Compile(c.text), 1) << c.text;
        // Only a part is searched for, so other text around the message does not matter.
        EXPECT_NE(s.script.GetErrorText().find(c.error), std::string::npos) << s.script.GetErrorText();
    }
}

// An element outside the array is refused when the init callback runs; the
// array stays listed whole, so its elements report nothing.
TEST(ScriptWatching, AnElementOutsideTheArrayIsRefusedWhenInitRuns)
{
    TextScript s;
    s.host.debugger = true;
    s.Load("on init\ndeclare %a[3]\nwatch_array_idx(%a, 3)\nend on\non note\n%a[2] := 1\nend on\n");
    EXPECT_EQ(s.CountTexts("SCRIPT WARNING (Line: 3, Script: 3):   watch_array_idx(): the watched index is out of range!"),
              1u);
    s.host.logs.clear();
    // The assignment to %a[2] is valid, but the refused call added no index, and an array listed
    // whole does not count as watched at element 2.
    s.PlayNote(60, 1);
    EXPECT_TRUE(Reports(s).empty());
}

// An array filled from a file reports its watched elements.
TEST(ScriptWatching, AnArrayReadFromAFileReportsItsWatchedElements)
{
    TextScript s;
    s.host.debugger = true;
    // Index 3 is registered before index 1 on purpose, so that ascending reports cannot come from
    // the order of the calls.
    s.Load("on init\ndeclare %a[4]\ndeclare !t[2]\nwatch_array_idx(%a, 3)\nwatch_array_idx(%a, 1)\nend on\n");
    s.host.logs.clear();
    ASSERT_TRUE(s.script.ReplaceIntArrayValues("%a", {4, 5, 6, 7}));
    // !t is not watched, so replacing its values must add no report.
    ASSERT_TRUE(s.script.ReplaceStringArrayValues("!t", {"a", "b"}));
    EXPECT_EQ(Reports(s), (std::vector<Report>{{"%a[1]: 5", 1, 0}, {"%a[3]: 7", 3, 0}}))
        << "the watched elements in ascending order";
}

// A control moved on the panel reports its new value when its callback
// starts, at the first line of its body.
TEST(ScriptWatching, AWatchedControlReportsWhenItsCallbackRuns)
{
    TextScript s;
    s.host.debugger = true;
    s.Load("on init\ndeclare ui_knob $cutoff(0, 100, 1)\nwatch_var($cutoff)\nend on\n"
           "on ui_control($cutoff)\nmessage(\"moved\")\nend on\n");
    s.host.logs.clear();
    const int32_t kind = script_controls::DeclareTypeToUIControlKind(14);
    // Setting the value and running the callback are separate steps, and the value must be in
    // place first for the callback to report 42.
    s.script.SetControlValueFromUI(kind, 0, 42);
    BEngineEvent event;
    event.kind = BEngineEvent::kNoteOn;
    // The event carries the control's id in data1, which tells the callback run which control it
    // is for.
    event.data1 = s.script.GetControl(kind, 0)->uiId;
    s.script.RunCallback(BScriptParser::kUIControlCallback, &event);
    EXPECT_EQ(Reports(s), (std::vector<Report>{{"$cutoff: 42", -1, 5}}));
    EXPECT_EQ(s.CountTexts("moved"), 1u);
}

// A report holds at most 255 characters, however long the value.
TEST(ScriptWatching, ALongValueIsCutTo255Characters)
{
    TextScript s;
    s.host.debugger = true;
    const std::string longest(MPrsStringExpr::kMaxText, 'z');
    s.Load("on init\ndeclare @s\nwatch_var(@s)\n@s := \"" + longest + "\"\nend on\n");
    const std::vector<Report> reports = Reports(s);
    ASSERT_EQ(reports.size(), 2u) << "the assignment's, then the init callback's";
    // The prefix counts towards the limit: "@s: " takes 4 of the 255 characters, which leaves 251
    // for the value.
    EXPECT_EQ(reports[0].text, ("@s: " + longest).substr(0, ScriptLogRecord::kMaxText));
    EXPECT_EQ(reports[0].line, 4);
}

// A recompile starts a new registry.
TEST(ScriptWatching, ARecompileForgetsTheWatchedVariables)
{
    TextScript s;
    s.Load("on init\ndeclare $x\nwatch_var($x)\nend on\n");
    EXPECT_FALSE(s.script.GetWatchList().IsEmpty());
    // $x is declared again in the same place but without watch_var, so an entry kept from the
    // first script would show up as a list that is not empty.
    s.Load("on init\ndeclare $x\nend on\n");
    EXPECT_TRUE(s.script.GetWatchList().IsEmpty());
}

TEST(ScriptWatchList, WholeVariablesElementsAndTheirLookUps)
{
    BScriptWatchList list;
    // An element can only be added to a variable that WatchVariable has listed before; otherwise
    // the call does nothing.
    list.WatchArrayIndex(7, 1);
    EXPECT_FALSE(list.IsListed(7)) << "an unlisted variable stays unlisted";
    list.WatchVariable(7);
    // A variable watched whole is listed with an empty index set, which answers true for -1 and
    // false for any element.
    EXPECT_TRUE(list.IsWatched(7, -1));
    EXPECT_FALSE(list.IsWatched(7, 1));
    EXPECT_TRUE(list.IsVariableWatched(7));
    // The first element narrows the watch: the set becomes {1}, so the variable no longer counts
    // as watched whole.
    list.WatchArrayIndex(7, 1);
    EXPECT_TRUE(list.IsWatched(7, 1));
    EXPECT_FALSE(list.IsWatched(7, -1));
    EXPECT_FALSE(list.IsVariableWatched(7));
    list.WatchVariable(7);
    EXPECT_TRUE(list.IsWatched(7, -1)) << "watched whole again, its elements dropped";
    // Storing -1 as an index keeps the whole variable watched next to single elements. The set is
    // then {-1, 2}, and a further WatchVariable does not empty it.
    list.WatchArrayIndex(7, -1);
    list.WatchArrayIndex(7, 2);
    list.WatchVariable(7);
    EXPECT_TRUE(list.IsWatched(7, 2)) << "a set holding -1 stays";
    EXPECT_TRUE(list.IsVariableWatched(7));
    EXPECT_FALSE(list.IsWatched(8, -1));
    // Null means not listed at all, unlike the empty set returned for a variable watched whole.
    EXPECT_EQ(FindWatchedIndexSet(list, 8), nullptr);
    list.WatchVariable(8);
    list.WatchVariable(9);
    const std::set<int32_t>* whole = FindWatchedIndexSet(list, 8);
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(whole->empty());
    // The pointers themselves are compared, so the empty set is shared and is no place to keep
    // data of one variable.
    EXPECT_EQ(FindWatchedIndexSet(list, 9), whole) << "one empty set for every variable watched whole";
    EXPECT_EQ(*FindWatchedIndexSet(list, 7), (std::set<int32_t>{-1, 2}));
    std::vector<std::pair<int32_t, int32_t>> reports;
    list.ForEach([&](int32_t id, int32_t element) { reports.emplace_back(id, element); });
    // The walk goes by ascending id, then by ascending element, and an empty set yields a single
    // entry with -1.
    EXPECT_EQ(reports, (std::vector<std::pair<int32_t, int32_t>>{{7, -1}, {7, 2}, {8, -1}, {9, -1}}));
}

} // namespace script_watching
