// Scripts written as text to disk, compiled from there and run through the run
// entries, with a recording host that keeps the wait records the runs make.
#include "ScriptTextFixture.h"

#include "engine/events/BEngineEvent.h"
#include "memory/BPoolMem.h"
#include "script/BScriptParser.h"
#include "script/MIDIScanner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace script_text_run {

using scripttest::TextHost;
using scripttest::TextScript;

constexpr int32_t kInit = BScriptParser::kInitCallback;
constexpr int32_t kNote = BScriptParser::kNoteCallback;

std::string Warning(int32_t line, const char* text)
{
    return "SCRIPT WARNING (Line: " + std::to_string(line) + ", Script: 3):   " + text;
}

// ---------------------------------------------------------------------------
// Values: each row once with constants the parser folds, once with variables
// read when the script runs.

constexpr const char* kValueDeclarations =
    "on init\ndeclare $r\ndeclare ~f\ndeclare @s\ndeclare $seven := 7\ndeclare $zero := 0\n"
    "declare $minus7 := -7\ndeclare $three := 3\ndeclare $one := 1\ndeclare $n33 := 33\n"
    "declare $min := -2147483647 - 1\ndeclare $minus1 := -1\ndeclare ~sixteen := 16.0\n";

struct ValueRow {
    const char* statements;
    char type; // i: $r, f: ~f, s: @s
    int32_t integer = 0;
    double real = 0.0;
    const char* text = "";
};

TEST(ScriptTextRun, ValuesFoldedAndAtRunTime)
{
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    const std::vector<ValueRow> rows = {
        {"$r := 7 / 0", 'i', 0},
        {"$r := $seven / $zero", 'i', 0},
        {"$r := 7 mod 0", 'i', 0},
        {"$r := $seven mod $zero", 'i', 0},
        {"$r := -7 mod 3", 'i', -1},
        {"$r := $minus7 mod $three", 'i', -1},
        {"$r := sh_left(1, 33)", 'i', 2},
        {"$r := sh_left($one, $n33)", 'i', 2},
        {"$r := sh_right(-8, 1)", 'i', -4},
        {"$r := (-2147483647 - 1) / -1", 'i', kMin},
        {"$r := $min / $minus1", 'i', kMin},
        {"$r := (-2147483647 - 1) mod -1", 'i', 0},
        {"$r := $min mod $minus1", 'i', 0},
        {"$r := abs(-2147483647 - 1)", 'i', kMin},
        {"$r := abs($min)", 'i', kMin},
        {"$r := 2147483647 + 1", 'i', kMin},
        {"$r := 99999999999", 'i', 2147483647},
        {"$r := 0FFh", 'i', 255},
        {"$r := $DURATION_QUARTER", 'i', 500000},
        {"if (in_range(5, 5, 10))\n$r := 1\nend if", 'i', 1},
        {"if (in_range(11, 5, 10))\n$r := 1\nelse\n$r := 2\nend if", 'i', 2},
        {"if (in_range($seven, 5, 10))\n$r := 1\nend if", 'i', 1},
        {"if (in_range($seven, $n33, 40))\n$r := 1\nelse\n$r := 2\nend if", 'i', 2},
        {"$r := real_to_int(3.0e9)", 'i', 2147483647},
        {"$r := real_to_int(-2.9)", 'i', -2},
        {"~f := sqrt(16.0)", 'f', 0, 4.0},
        {"~f := sqrt(~sixteen)", 'f', 0, 4.0},
        {"~f := pow(2.0, int_to_real($seven))", 'f', 0, 128.0},
        {"~f := round(-2.5)", 'f', 0, -3.0},
        {"~f := 1.0 / 3.0", 'f', 0, 1.0 / 3.0},
        {"~f := floor(-0.5) + ceil(0.25)", 'f', 0, 0.0},
        {"@s := \"a\" & 1 + 2 & \"b\"", 's', 0, 0.0, "a3b"},
        {"@s := \"v\" & $seven * 2 & \"-\" & $minus1", 's', 0, 0.0, "v14--1"},
        {"@s := \"x\" & 1.5", 's', 0, 0.0, "x1.5"},
        {"@s := \"n\" & ~sixteen", 's', 0, 0.0, "n16"},
    };
    for (const ValueRow& row : rows) {
        SCOPED_TRACE(row.statements);
        TextScript s;
        s.Load(std::string(kValueDeclarations) + row.statements + "\nend on\n");
        switch (row.type) {
        case 'i': EXPECT_EQ(s.Int("$r"), row.integer); break;
        case 'f': EXPECT_EQ(s.Real("~f"), row.real); break;
        default: EXPECT_EQ(s.Text("@s"), row.text); break;
        }
    }
}

TEST(ScriptTextRun, EventStatusOfAConstantIdAsksTheEngineWhenItRuns)
{
    TextScript s;
    s.Load("on init\ndeclare $r\nend on\non note\n$r := event_status(5)\nend on\n");
    EXPECT_TRUE(s.host.statusQueries.empty());
    s.host.eventStatus = 1;
    s.PlayNote(60, 1);
    EXPECT_EQ(s.Int("$r"), 1);
    s.host.eventStatus = 0;
    s.PlayNote(60, 2);
    EXPECT_EQ(s.Int("$r"), 0);
    EXPECT_EQ(s.host.statusQueries, (std::vector<int32_t>{5, 5}));
}

// ---------------------------------------------------------------------------
// Warnings and control flow.

TEST(ScriptTextRun, WarningsCarryTheirLineAndAreCut)
{
    TextScript s;
    const std::string longText(400, 'w');
    s.Load("on init\ndeclare $r\ndeclare @s\n@s := \"" + longText + "\"\nend on\non note\nwait(0)\n"
           "message(@s)\n$r := real_to_int(sqrt(-1.0 * int_to_real($EVENT_NOTE)))\nend on\n");
    // A literal keeps its first 320 characters.
    EXPECT_EQ(s.Text("@s"), std::string(320, 'w'));

    s.PlayNote(60, 1);
    ASSERT_EQ(s.host.used, 1u);
    EXPECT_EQ(s.host.texts.back(), Warning(7, "wrong time parameter in wait statement!"));
    // Counted as a wait of 1 microsecond: 0.048 frames at 48 kHz.
    EXPECT_EQ(s.host.Wait(0).timeStamp, 2048 + 49);

    s.Resume(0);
    // A message is cut at 255 characters.
    ASSERT_GE(s.host.texts.size(), 2u);
    EXPECT_EQ(s.host.texts[1], std::string(255, 'w'));
    EXPECT_EQ(s.Int("$r"), 42);
    const std::string last = s.host.texts.back();
    EXPECT_EQ(last.rfind(Warning(9, "real_to_int() clipped "), 0), 0u) << last;
    EXPECT_LE(last.size(), BScriptParser::kWarningLength);
}

TEST(ScriptTextRun, DisabledLoggingLastsUntilTheNextCompile)
{
    TextScript s;
    s.Load("on init\ndisable_logging($OV_LOG_WARNING)\ndisable_logging($OV_LOG_MESSAGE)\nend on\n"
           "on note\nmessage(\"m\")\nwait(0)\nend on\n");
    s.PlayNote(60, 1);
    EXPECT_TRUE(s.host.texts.empty());

    // The same engine object with a text that disables nothing reports again.
    s.Load("on init\nend on\non note\nmessage(\"m\")\nwait(0)\nend on\n");
    s.PlayNote(60, 2);
    EXPECT_EQ(s.host.texts, (std::vector<std::string>{"m", Warning(5, "wrong time parameter in wait statement!")}));
}

TEST(ScriptTextRun, RandomStaysWithinItsBounds)
{
    TextScript s;
    s.Load("on init\ndeclare $i\ndeclare $v\ndeclare $low := 100\ndeclare $high := -100\ndeclare $outside\n"
           "end on\non note\nwhile ($i < 2000)\n$v := random(10, 1)\nif ($v < $low)\n$low := $v\nend if\n"
           "if ($v > $high)\n$high := $v\nend if\n$v := random(-2147483647 - 1, 2147483647)\n"
           "$v := random(5, 5)\nif ($v # 5)\ninc($outside)\nend if\ninc($i)\nend while\nend on\n");
    s.PlayNote(60, 1);
    EXPECT_EQ(s.Int("$low"), 1);
    EXPECT_EQ(s.Int("$high"), 10);
    EXPECT_EQ(s.Int("$outside"), 0);
}

TEST(ScriptTextRun, WhileLimitWarnsOncePerLoopAndRestartsAfterAWait)
{
    TextScript s;
    s.Load("on init\ndeclare $c\ndeclare $d\ndeclare $e\nend on\non note\n"
           "while (1 = 1)\ninc($c)\nend while\n"
           "while ($d < 5)\ninc($d)\nend while\n"
           "wait(1)\n"
           "while ($e < 5)\ninc($e)\nend while\nend on\n");
    s.PlayNote(60, 1);
    const std::string first = Warning(7, "while loop terminated (too much iterations, no wait statement)");
    const std::string second = Warning(10, "while loop terminated (too much iterations, no wait statement)");
    EXPECT_EQ(s.Int("$c"), BScriptParser::kWhileLimit);
    // The later loop warns at its first test and does not run.
    EXPECT_EQ(s.Int("$d"), 0);
    EXPECT_EQ(s.host.texts, (std::vector<std::string>{first, second}));

    ASSERT_EQ(s.host.used, 1u);
    s.Resume(0);
    EXPECT_EQ(s.Int("$e"), 5);
    EXPECT_EQ(s.host.texts.size(), 2u);
}

TEST(ScriptTextRun, ACallTreeDeeperThanTheStackSkipsTheCall)
{
    // f_k calls f_(k-1): calling the top one from on note nests one call more
    // than the stack holds, so the innermost call is skipped with the warning.
    const int32_t depth = BScriptParser::kCallStackSize;
    std::string text = "on init\ndeclare $reached\ndeclare $after\nend on\nfunction f0\ninc($reached)\nend function\n";
    for (int32_t k = 1; k <= depth; ++k)
        text += "function f" + std::to_string(k) + "\ncall f" + std::to_string(k - 1) + "\ninc($after)\nend function\n";
    text += "on note\ncall f" + std::to_string(depth) + "\ninc($after)\nend on\n";
    TextScript s;
    s.Load(text);
    s.PlayNote(60, 1);
    EXPECT_EQ(s.Int("$reached"), 0);
    EXPECT_EQ(s.Int("$after"), depth + 1);
    EXPECT_EQ(s.host.texts, (std::vector<std::string>{Warning(9, "function call tree too deep!")}));
    EXPECT_EQ(s.script.GetCallStackTop(), 0);

    // With one frame fewer, every call runs.
    TextScript t;
    std::string shallow = text;
    shallow.replace(shallow.rfind("call f"), std::string("call f" + std::to_string(depth)).size(),
                    "call f" + std::to_string(depth - 1));
    t.Load(shallow);
    t.PlayNote(60, 1);
    EXPECT_EQ(t.Int("$reached"), 1);
    EXPECT_TRUE(t.host.texts.empty());
}

TEST(ScriptTextRun, SelectExitAndCalls)
{
    TextScript s;
    s.Load("on init\ndeclare $x := 3\ndeclare $r\ndeclare $a\ndeclare $b\ndeclare $c\nend on\n"
           "function f\ninc($a)\nexit\nend function\n"
           "on note\nselect ($x)\ncase 5 to 1\n$r := 1\ncase 3\n$r := 2\nend select\n"
           "call f\ninc($b)\nexit\ninc($c)\nend on\n");
    EXPECT_EQ(s.PlayNote(60, 1), BScriptParser::kRunFlagRunning);
    EXPECT_EQ(s.Int("$r"), 1);
    EXPECT_EQ(s.Int("$a"), 1);
    EXPECT_EQ(s.Int("$b"), 1);
    EXPECT_EQ(s.Int("$c"), 0);
    EXPECT_EQ(s.script.GetCallStackTop(), 0);
}

TEST(ScriptTextRun, CallbacksSuspendedInOneFunctionResumeIntoTheirOwnCallers)
{
    TextScript s;
    s.Load("on init\ndeclare $count\ndeclare $a\ndeclare $b\nend on\n"
           "function f\nwait(1000)\ninc($count)\nend function\n"
           "on note\nif ($EVENT_NOTE = 60)\ncall f\n$a := $count\nelse\ncall f\n$b := $count\nend if\nend on\n");
    s.PlayNote(60, 1);
    s.PlayNote(62, 2);
    ASSERT_EQ(s.host.used, 2u);
    EXPECT_EQ(s.script.GetCallStackTop(), 2);
    EXPECT_EQ(s.notes[0].holdCount, 1);
    EXPECT_EQ(s.notes[1].holdCount, 1);

    // The later one first: it must not return into the earlier one's caller.
    s.Resume(1);
    EXPECT_EQ(s.Int("$a"), 0);
    EXPECT_EQ(s.Int("$b"), 1);
    s.Resume(0);
    EXPECT_EQ(s.Int("$a"), 2);
    EXPECT_EQ(s.Int("$b"), 1);
    EXPECT_EQ(s.script.GetCallStackTop(), 0);
    EXPECT_EQ(s.notes[0].holdCount, 0);
    EXPECT_EQ(s.notes[1].holdCount, 0);
}

TEST(ScriptTextRun, WaitsAreCountedInTimeStampUnits)
{
    struct WaitRow {
        const char* statement;
        float sampleRate;
        double tempo;
        int64_t stamp;
        double beats;
        int64_t tolerance = 1; // units of 1/1024 frame
    };
    const std::vector<WaitRow> rows = {
        // 24000 frames of 1024 units after the event.
        {"wait(500000)", 48000.0f, 120.0, 2048 + 24000LL * 1024, -1.0},
        {"wait(1000)", 44100.0f, 120.0, 2048 + 45158, -1.0},
        // The ticks wait keeps the event's stamp and counts quarter notes.
        {"wait_ticks(960)", 48000.0f, 120.0, 2048, 1.0},
        // A wait far longer than 32 bits of units.
        {"wait(2000000000)", 96000.0f, 120.0, 2048 + 196608000000LL, -1.0, 200000},
    };
    for (const WaitRow& row : rows) {
        SCOPED_TRACE(row.statement);
        TextScript s;
        s.host.sampleRate = row.sampleRate;
        s.host.tempo = row.tempo;
        s.Load(std::string("on init\nend on\non note\n") + row.statement + "\nmessage(\"done\")\nend on\n");
        s.PlayNote(60, 1);
        ASSERT_EQ(s.host.used, 1u);
        EXPECT_NEAR(static_cast<double>(s.host.Wait(0).timeStamp), static_cast<double>(row.stamp),
                    static_cast<double>(row.tolerance));
        EXPECT_EQ(s.host.Wait(0).remainingBeats, row.beats);
        EXPECT_TRUE(s.host.texts.empty());
        s.Resume(0);
        EXPECT_EQ(s.host.texts, std::vector<std::string>{"done"});
    }
}

TEST(ScriptTextRun, StopWaitWithFlagOneSkipsTheLaterWaits)
{
    TextScript s;
    s.Load("on init\ndeclare $id\ndeclare $r\nend on\n"
           "on note\nif ($EVENT_NOTE = 60)\n$id := $OV_CALLBACK_ID\nwait(1000000)\ninc($r)\nwait(1000000)\ninc($r)\n"
           "else\nstop_wait($id, 1)\nend if\nend on\n");
    s.PlayNote(60, 1);
    ASSERT_EQ(s.host.used, 1u);
    const int32_t stopped = s.host.Wait(0).instanceId;
    EXPECT_EQ(s.Int("$id"), stopped);

    s.PlayNote(62, 2);
    EXPECT_EQ(s.host.stops, (std::vector<std::pair<int32_t, int32_t>>{{stopped, 1}}));
    EXPECT_EQ(s.host.Wait(0).timeStamp, 0);

    s.Resume(0);
    EXPECT_EQ(s.Int("$r"), 2);
    EXPECT_EQ(s.host.used, 1u);
    EXPECT_EQ(s.notes[0].holdCount, 0);
}

TEST(ScriptTextRun, ADrainedWaitPoolWarnsAndEndsTheCallback)
{
    TextScript s(0);
    s.Load("on init\ndeclare $r\nend on\nfunction f\nwait(10)\ninc($r)\nend function\non note\ncall f\ninc($r)\nend on\n");
    s.PlayNote(60, 1);
    EXPECT_EQ(s.Int("$r"), 0);
    ASSERT_EQ(s.host.texts.size(), 1u);
    EXPECT_EQ(s.host.texts[0].rfind("SCRIPT WARNING (Line: 5, Script: 3):   ", 0), 0u) << s.host.texts[0];
    EXPECT_EQ(s.script.GetCallStackTop(), 0);
    EXPECT_EQ(s.notes[0].holdCount, 0);
}

// ---------------------------------------------------------------------------
// Persistence through a recompile.

TEST(ScriptTextRun, PersistentValuesSurviveARecompile)
{
    const auto text = [](const char* array, const char* text, const char* real) {
        return std::string("on init\ndeclare %a[5] := (") + array + ")\ndeclare @e\ndeclare @t\ndeclare ~x\n"
               "declare ?y[2]\n@e := \"" + text + "\"\n@t := \"two words\"\n~x := " + real +
               "\n?y[1] := 0.1 + 0.2\nmake_persistent(%a)\nmake_persistent(@e)\nmake_persistent(@t)\n"
               "make_persistent(~x)\nmake_instr_persistent(?y)\nend on\n";
    };
    TextScript first;
    first.Load(text("1, 2, 3, 3, 3", "", "1.0 / 3.0"));
    std::vector<std::string> lines;
    first.script.WritePersistentLines(lines, false);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "%a 1 2 3");

    // A new engine object with a text whose init assigns other values.
    TextScript second;
    ASSERT_EQ(second.Compile(text("9, 9, 9, 9, 9", "changed", "2.0")), 0) << second.script.GetErrorText();
    second.script.SetStoredValues(lines);
    second.script.RunCallback(kInit, &second.initEvent);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(second.Int("%a", i), (std::vector<int32_t>{1, 2, 3, 3, 3})[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(second.Text("@e"), "");
    EXPECT_EQ(second.Text("@t"), "two words");
    EXPECT_EQ(second.Real("~x"), 1.0 / 3.0);
    double y = 0.0;
    EXPECT_TRUE(second.script.ReadRealByName("?y", 1, y));
    EXPECT_EQ(y, 0.1 + 0.2);
    std::vector<std::string> again;
    second.script.WritePersistentLines(again, false);
    EXPECT_EQ(again, lines);
}

TEST(ScriptTextRun, RealsWrittenWithSixDigitsStillRead)
{
    TextScript s;
    ASSERT_EQ(s.Compile("on init\ndeclare ~x\ndeclare ?y[3]\nmake_persistent(~x)\nmake_persistent(?y)\nend on\n"), 0);
    s.script.SetStoredValues({"~x 0.333333", "?y 1e-05 -2.5 inf"});
    s.script.RunCallback(kInit, &s.initEvent);
    EXPECT_EQ(s.Real("~x"), 0.333333);
    double y = 0.0;
    ASSERT_TRUE(s.script.ReadRealByName("?y", 0, y));
    EXPECT_EQ(y, 1e-05);
    ASSERT_TRUE(s.script.ReadRealByName("?y", 1, y));
    EXPECT_EQ(y, -2.5);
    ASSERT_TRUE(s.script.ReadRealByName("?y", 2, y));
    EXPECT_EQ(y, std::numeric_limits<double>::infinity());
}

TEST(ScriptTextRun, BadPersistentLinesChangeNothing)
{
    TextScript s;
    ASSERT_EQ(s.Compile("on init\ndeclare $n := 4\ndeclare ~x := 1.5\ndeclare %a[3] := (1, 2, 3)\n"
                        "make_persistent($n)\nmake_persistent(~x)\nmake_persistent(%a)\nend on\n"),
              0);
    s.script.SetStoredValues({"", " ", "$n", "$n x", "$n 12abc", "$n 99999999999", "~x", "~x 1.5.5", "~x abc",
                              "$nothing 3", "%a 1 x 3", "%a " + std::string(100000, '7'), "\x80\xFF 1",
                              std::string(1, '\0') + " 1"});
    s.script.RunCallback(kInit, &s.initEvent);
    EXPECT_EQ(s.Int("$n"), 4);
    EXPECT_EQ(s.Real("~x"), 1.5);
    EXPECT_EQ(s.Int("%a", 0), 1);
    EXPECT_EQ(s.Int("%a", 1), 2);
    EXPECT_EQ(s.Int("%a", 2), 3);
    EXPECT_EQ(s.script.GetStoredValueCount(), 0u);
}

// ---------------------------------------------------------------------------
// Bad input compiles to a defined result.

TEST(ScriptTextRun, UnterminatedStringsFailTheCompile)
{
    const std::vector<std::string> texts = {
        "on init\ndeclare @s\n@s := \"abc\nend on\n",
        "on init\ndeclare @s\n@s := \"abc",
        "on init\nmessage(\"",
        "on init\ndeclare @s\n@s := \"" + std::string(400, 'q') + "\nend on\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 60));
        TextScript s;
        EXPECT_EQ(s.Compile(text), 1);
        EXPECT_EQ(s.script.GetErrorText().rfind("ERROR (line ", 0), 0u) << s.script.GetErrorText();
        EXPECT_EQ(s.script.GetCallbackCount(kInit), 0u);
    }
}

TEST(ScriptTextRun, LargeArraysUntilThePoolRunsDryFailTheCompile)
{
    // Room for two of the arrays: the third declaration fails, whatever comes after.
    BPoolMemInstance<PMThreadSync::None> pool;
    pool.SetDefaultChunkSize(9u * 1024u * 1024u);
    pool.AddChunk();
    pool.SetFixed(true);
    TextScript s;
    s.script.SetScriptPool(&pool);
    std::string text = "on init\n";
    for (int i = 0; i < 8; ++i)
        text += "declare %a" + std::to_string(i) + "[1000000]\n";
    text += "end on\n";
    EXPECT_EQ(s.Compile(text), 1);
    EXPECT_EQ(s.script.GetErrorText().rfind("ERROR (line ", 0), 0u);
    EXPECT_NE(s.script.GetErrorText().find("not enough script memory for variable"), std::string::npos)
        << s.script.GetErrorText();
    EXPECT_EQ(s.script.GetCallbackCount(kInit), 0u);

    // The same object compiles a small script afterwards.
    s.Load("on init\ndeclare %small[3] := (1, 2, 3)\nend on\n");
    EXPECT_EQ(s.Int("%small", 2), 3);
}

} // namespace script_text_run
