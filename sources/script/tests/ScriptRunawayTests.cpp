// Scripts that would hang the audio thread or run it out of stack: each ends
// within its work budget or is refused by the compile, and deep trees are
// freed and evaluated without stack in proportion to their size.
#include "ScriptRunFixture.h"
#include "ScriptTextFixture.h"

#include "platform/ThreadStack.h"
#include "script/BScriptParser.h"
#include "script/ScriptTree.h"
#include "script/ScriptWorkBudget.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace script_runaway {

using Parser = BScriptParser;
using scripttest::TextScript;

// "a <op> a <op> ... a" with n terms: a tree nested n levels deep.
std::string Chain(const std::string& term, const char* op, int32_t n)
{
    std::string text = term;
    for (int32_t i = 1; i < n; ++i)
        text += op + term;
    return text;
}

// get_event_par(get_event_par(... $one ...)): each call nests its value and
// the levels of its statement.
int32_t NestedCallsAccepted()
{
    return (Parser::kMaxExpressionDepth - 1) / (Parser::kBuiltinCallLevels + 1);
}

std::string NestedCalls(int32_t n)
{
    std::string text = "$one";
    for (int32_t i = 0; i < n; ++i)
        text = "get_event_par(" + text + ", 0)";
    return text;
}

std::string DepthError(int32_t line)
{
    return "ERROR (line " + std::to_string(line) + "): expression nested too deeply (more than " +
           std::to_string(Parser::kMaxExpressionDepth) + " levels): split it up";
}

// abs(abs(...abs($one))): n calls and the variable, n + 1 levels.
std::string NestedAbs(int32_t n)
{
    std::string text = "$one";
    for (int32_t i = 0; i < n; ++i)
        text = "abs(" + text + ")";
    return text;
}

TEST(ScriptRunaway, ExpressionsNestedPastTheLimitAreRefusedAndAllBelowEvaluateEveryTerm)
{
    const int32_t limit = Parser::kMaxExpressionDepth;
    struct Row {
        std::string expression;
        int32_t value; // 0: refused
    };
    const Row rows[] = {
        {Chain("$one", " + ", limit), limit},
        {Chain("$one", " + ", limit + 1), 0},
        {Chain("$one", " + ", 4001), 0},
        {Chain("$one", " + ", 200000), 0},
        {NestedAbs(limit - 1), 1},
        {NestedAbs(limit), 0},
        // Every term of a sum below the limit counts, also behind brackets.
        {"(" + Chain("$one", " + ", 300) + ") + (" + Chain("$one", " + ", 300) + ")", 600},
    };
    for (const Row& row : rows) {
        TextScript s;
        const std::string text =
            "on init\ndeclare $one := 1\ndeclare $sum\nend on\non note\n$sum := " + row.expression + "\nend on\n";
        if (row.value == 0) {
            EXPECT_EQ(s.Compile(text), 1) << row.expression.size();
            EXPECT_EQ(s.script.GetErrorText(), DepthError(6)) << row.expression.size();
            EXPECT_EQ(s.script.GetCallbackCount(Parser::kNoteCallback), 0u);
            // The refused tree is gone; the slot compiles the next text.
            EXPECT_EQ(s.Compile("on init\ndeclare $sum := 3\nend on\n"), 0);
            continue;
        }
        s.Load(text);
        s.PlayNote(60, 1);
        EXPECT_EQ(s.Int("$sum"), row.value) << row.expression.size();
        EXPECT_TRUE(s.host.texts.empty()) << s.host.texts.front();
    }
}

TEST(ScriptRunaway, DeepStringAndRealExpressionsAreRefusedLikeSums)
{
    const int32_t limit = Parser::kMaxExpressionDepth;
    const std::string rows[] = {
        "@text := " + Chain("\"ab\"", " & ", limit + 1),
        "@text := " + Chain("$one", " & ", 100000),
        "~real := " + Chain("~half", " * ", limit + 1),
        "if (" + Chain("$one = 1", " or ", limit) + ")\nend if",
        "$one := " + NestedCalls(NestedCallsAccepted() + 1),
    };
    for (const std::string& row : rows) {
        TextScript s;
        EXPECT_EQ(s.Compile("on init\ndeclare $one := 1\ndeclare ~half := 0.5\ndeclare @text\ndeclare ~real\n"
                            "end on\non note\n" + row + "\nend on\n"),
                  1)
            << row.substr(0, 40);
        EXPECT_EQ(s.script.GetErrorText(), DepthError(8)) << row.substr(0, 40);
    }
}

TEST(ScriptRunaway, ATreeAsDeepAsAHugeSumIsFreedWithoutStack)
{
    // Built by hand: the compile refuses it, but nothing may rely on that to free it.
    constexpr int32_t kDepth = 200000;
    auto* sum = scripttest::Read(Parser::kFirstUserVariableId);
    for (int32_t i = 1; i < kDepth; ++i)
        sum = scripttest::Compare(ScriptKind::kAdd, sum, scripttest::Read(Parser::kFirstUserVariableId));
    auto callback = std::make_unique<MPrsCallback>(0);
    callback->body = new MPrsStatement(1);
    callback->body->kind = ScriptKind::kIntAssign;
    callback->body->e[0] = sum;
    bool freed = false;
    ASSERT_TRUE(platform::runOnThreadWithStack(platform::kSmallestAudioThreadStack, [&] {
        callback.reset();
        freed = true;
    }));
    EXPECT_TRUE(freed);
}

TEST(ScriptRunaway, TheDeepestAcceptedExpressionsRunOnTheSmallestAudioThreadStack)
{
    const int32_t limit = Parser::kMaxExpressionDepth;
    const std::string nestedCalls = NestedCalls(NestedCallsAccepted());
    TextScript s;
    s.Load("on init\ndeclare $one := 1\ndeclare $sum\ndeclare $call\ndeclare $true\ndeclare ~half := 0.5\n"
           "declare ~real\ndeclare @text\nend on\non note\n"
           "$sum := " + Chain("$one", " + ", limit) + "\n" +
           "~real := " + Chain("~half", " + ", limit) + "\n" +
           "@text := " + Chain("\"ab\"", " & ", limit) + "\n" +
           "if (" + Chain("$one = 1", " and ", limit / 2) + ")\n$true := 1\nend if\n" +
           "$call := " + nestedCalls + "\nend on\n");
    ASSERT_TRUE(platform::runOnThreadWithStack(platform::kSmallestAudioThreadStack, [&] { s.PlayNote(60, 1); }));
    EXPECT_EQ(s.Int("$sum"), limit);
    EXPECT_DOUBLE_EQ(s.Real("~real"), limit * 0.5);
    std::string text;
    while (text.size() < MPrsStringExpr::kMaxText)
        text += "ab";
    EXPECT_EQ(s.Text("@text"), text);
    EXPECT_EQ(s.Int("$true"), 1);
    EXPECT_TRUE(s.host.texts.empty()) << s.host.texts.front();
}

TEST(ScriptRunaway, TreesAtTheEvaluatorsGuardFitTheSmallestAudioThreadStack)
{
    // Deeper than any compile makes: only the guard stands between such a tree
    // and the end of the stack.
    const int32_t depth = Parser::kMaxEvalDepth;
    std::unique_ptr<MPrsExpression> sum(scripttest::Int(1));
    for (int32_t n = 1; n < depth; ++n)
        sum.reset(scripttest::Compare(ScriptKind::kAdd, sum.release(), scripttest::Int(1)));
    auto literal = [](const char* text) {
        auto* node = new MPrsStringExpr(0);
        node->kind = ScriptKind::kLiteral;
        std::strcpy(node->text, text);
        return node;
    };
    std::unique_ptr<MPrsStringExpr> concat(literal("x"));
    for (int32_t n = 1; n < depth; ++n) {
        auto* node = new MPrsStringExpr(0);
        node->kind = ScriptKind::kConcat;
        node->left = concat.release();
        node->right = literal("y");
        concat.reset(node);
    }
    scripttest::RunScript s;
    int32_t value = 0;
    char text[MPrsStringExpr::kMaxText + 1] = {};
    ASSERT_TRUE(platform::runOnThreadWithStack(platform::kSmallestAudioThreadStack, [&] {
        value = s.script.EvalInt(sum.get());
        s.script.EvalString(concat.get(), text);
    }));
    EXPECT_EQ(value, depth);
    EXPECT_EQ(std::string(text), "x" + std::string(MPrsStringExpr::kMaxText - 1, 'y'));
    EXPECT_TRUE(s.host.texts.empty()) << s.host.texts.front();
}

} // namespace script_runaway

namespace script_runaway_budget {

using scripttest::TextScript;
using Parser = BScriptParser;

// The most one statement of these scripts counts: the budget may be passed by
// no more than that.
constexpr int64_t kLargestStatement = 16;

std::string Stopped(int32_t line, const char* callback)
{
    return "SCRIPT WARNING (Line: " + std::to_string(line) + ", Script: 3):   " + callback +
           " stopped (too much work in one audio buffer, no wait statement)";
}

// A report of a stop inside a buffer's budget, whose line depends on where
// the share ran out: its line number left out.
std::string WithoutLine(const std::string& text)
{
    const std::string mark = "(Line: ";
    const size_t from = text.find(mark);
    if (from == std::string::npos)
        return text;
    const size_t digits = from + mark.size();
    const size_t end = text.find(',', digits);
    return text.substr(0, digits) + text.substr(end == std::string::npos ? digits : end);
}

std::string Repeat(const std::string& line, int32_t n)
{
    std::string text;
    for (int32_t i = 0; i < n; ++i)
        text += line;
    return text;
}

// f0 counts, f_k calls f_(k-1) twice: calling f_n runs 2^n counts.
std::string DoublingChain(int32_t n)
{
    std::string text = "function f0\ninc($n)\nend function\n";
    for (int32_t k = 1; k <= n; ++k) {
        const std::string inner = "call f" + std::to_string(k - 1) + "\n";
        text += "function f" + std::to_string(k) + "\n" + inner + inner + "end function\n";
    }
    return text;
}

// Scripts run without an engine: each run has a budget of its own.
TEST(ScriptRunawayBudget, RunawayCallbacksWithoutAnEngineStopWithinTheirOwnBudgetAndTheNextNotePlays)
{
    const std::string limit = "SCRIPT WARNING (Line: 7, Script: 3):   "
                              "while loop terminated (too much iterations, no wait statement)";
    struct Row {
        const char* name;
        std::string text;
        std::string message;
    };
    const std::string declarations = "on init\ndeclare $n\ndeclare $i\ndeclare $j\nend on\n";
    const Row rows[] = {
        {"doubling call chain", declarations + DoublingChain(27) + "on note\ncall f27\nend on\n",
         Stopped(7, "on note")},
        {"while with a call", declarations + "function f\n" + Repeat("inc($n)\n", 20) + "end function\n" +
                                  "on note\nwhile (1 = 1)\ncall f\nend while\nend on\n",
         Stopped(30, "on note")},
        // Inner and outer loop share the iteration limit, which ends them first.
        {"nested loops at the iteration limit",
         declarations + "on note\nwhile ($i < 100000)\n$j := 0\nwhile ($j < 100000)\ninc($j)\nend while\n"
                        "inc($i)\nend while\nend on\n",
         limit},
        {"nested loops with long bodies",
         declarations + "on note\nwhile ($i < 100000)\n$j := 0\nwhile ($j < 100000)\n" +
             Repeat("inc($n)\n", 10) + "inc($j)\nend while\ninc($i)\nend while\nend on\n",
         Stopped(10, "on note")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TextScript s;
        s.Load(row.text + "on release\ninc($i)\nend on\n");
        s.PlayNote(60, 1);
        EXPECT_LE(s.script.GetWorkDone(), Parser::kWorkBudget + kLargestStatement);
        ASSERT_FALSE(s.host.texts.empty());
        EXPECT_EQ(s.host.texts.back(), row.message);
        EXPECT_EQ(s.script.GetCallStackTop(), 0);
        // The script goes on playing: without an engine the next callback has a budget of its own.
        const int32_t before = s.Int("$i");
        BEngineEvent release = s.notes.back();
        s.script.RunCallback(Parser::kReleaseCallback, &release);
        EXPECT_EQ(s.Int("$i"), before + 1);
        EXPECT_LE(s.script.GetWorkDone(), 2);
    }
}

// A 441-frame buffer at the fixture's 48 kHz.
int64_t BufferShare()
{
    return ScriptWorkBudget::ForBuffer(441, 48000.0f);
}

TEST(ScriptRunawayBudget, WaitsThatResumeInABufferDrawOnItsBudget)
{
    const std::string text = "on init\ndeclare $n\nend on\non note\nwhile (1 = 1)\n" + Repeat("inc($n)\n", 50) +
                             "wait(1)\nend while\nend on\n";
    ScriptWorkBudget buffer(BufferShare());
    TextScript s(1);
    s.host.bufferBudget = &buffer;
    s.Load(text);
    // Every resumption in the buffer goes on counting where the last one ended.
    s.PlayNote(60, 1);
    int64_t resumptions = 0;
    while (s.host.used == 1 && resumptions < buffer.GetLimit()) {
        s.host.used = 0;
        s.Resume(0);
        ++resumptions;
    }
    ASSERT_FALSE(s.host.texts.empty());
    EXPECT_EQ(WithoutLine(s.host.texts.back()), WithoutLine(Stopped(0, "on note")));
    EXPECT_LE(buffer.GetSpent(), buffer.GetLimit() + kLargestStatement);
    EXPECT_GT(s.Int("$n"), buffer.GetLimit() / 2);

    // A resumption in the next buffer has that buffer's budget.
    TextScript next(1);
    next.host.bufferBudget = &buffer;
    next.Load(text);
    buffer.Start(BufferShare());
    next.PlayNote(60, 1);
    for (int32_t b = 0; b < 3; ++b) {
        buffer.Start(BufferShare());
        next.host.used = 0;
        next.Resume(0);
        EXPECT_EQ(next.host.used, 1u);
        EXPECT_LT(buffer.GetSpent(), 64);
    }
    EXPECT_TRUE(next.host.texts.empty());
}

TEST(ScriptRunawayBudget, TheScriptsOfOneBufferShareItsBudgetAndOneReportNamesTheScriptThatSpentIt)
{
    ScriptWorkBudget buffer(BufferShare());
    TextScript runaway;
    TextScript counting;
    runaway.host.bufferBudget = &buffer;
    counting.host.bufferBudget = &buffer;
    counting.script.SetOwner(0, 4);
    runaway.Load("on init\ndeclare $n\nend on\n" + DoublingChain(24) + "on note\ncall f24\nend on\n");
    counting.Load("on init\ndeclare $n\nend on\non note\ninc($n)\nend on\n");

    runaway.PlayNote(60, 1);
    EXPECT_LE(buffer.GetSpent(), buffer.GetLimit() + kLargestStatement);
    EXPECT_GT(runaway.Int("$n"), 0);
    ASSERT_EQ(runaway.host.texts.size(), 1u);
    EXPECT_EQ(WithoutLine(runaway.host.texts.back()), WithoutLine(Stopped(0, "on note")));
    // Spent: the other script's callback in the same buffer is stopped at its
    // first statement, and the line still names the one that spent it.
    counting.PlayNote(62, 2);
    EXPECT_EQ(counting.Int("$n"), 0);
    EXPECT_TRUE(counting.host.texts.empty());
    EXPECT_LE(buffer.GetSpent(), buffer.GetLimit() + kLargestStatement);

    // The next buffer plays both again.
    buffer.Start(BufferShare());
    counting.PlayNote(62, 3);
    EXPECT_EQ(counting.Int("$n"), 1);
    runaway.PlayNote(60, 4);
    EXPECT_EQ(runaway.host.texts.size(), 2u);
}

TEST(ScriptRunawayBudget, InitMayDoMoreThanAPlayingCallback)
{
    // Three arrays of the largest size filled in init: past a playing callback's
    // budget, within init's.
    TextScript s;
    s.Load("on init\ndeclare %a[1000000]\ndeclare %b[1000000]\ndeclare %c[1000000]\ndeclare $i\n"
           "while ($i < 999999)\n%a[$i] := $i\n%b[$i] := $i\n%c[$i] := $i\ninc($i)\nend while\nend on\n");
    EXPECT_GT(s.script.GetWorkDone(), Parser::kWorkBudget);
    EXPECT_EQ(s.Int("%c", 999998), 999998);
    EXPECT_TRUE(s.host.texts.empty()) << s.host.texts.front();
}

} // namespace script_runaway_budget
