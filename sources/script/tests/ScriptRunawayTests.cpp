// Scripts that would hang the audio thread or run it out of stack: each ends
// within its work budget or is refused by the compile, and deep trees are
// freed and evaluated without stack in proportion to their size.
#include "ScriptRunFixture.h"
#include "ScriptTextFixture.h"

#include "platform/ThreadStack.h"
#include "script/BScriptParser.h"
#include "script/ScriptTree.h"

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
    // get_event_par nests two levels for each call: its value and the call.
    std::string nestedCalls = "$one";
    for (int32_t i = 0; i < limit / 2 - 1; ++i)
        nestedCalls = "get_event_par(" + nestedCalls + ", 0)";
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
