/*
 * Compiles small script texts and checks the statement and expression nodes that the parser builds
 * from them, without running a callback. A test hands its text to TreeScript::Compile, which gives
 * 0 for success and 1 for failure, and then reads the result through Body, List and Get.
 * Statements of one list are linked by next, nested lists hang from child and elseList, and
 * continuation tells where control goes once a nested list ends. Anything the parser needs from
 * outside, such as a condition list or a memory pool, has to be set before Compile is called.
 */
#include "ScriptTextFolder.h"
#include "memory/BPoolMem.h"
#include "script/BScriptParser.h"
#include "script/BScriptVariables.h"
#include "script/MIDIScanner.h"
#include "script/ScriptTree.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {


// The parser holds a pointer to the lexer, so the lexer is declared before it: members are built
// in this order and destroyed in reverse, and the pointer stays valid for the parser's whole life.
struct TreeScript {
    scripttest::ScriptTextFolder folder;
    MIDIScanner lexer;
    BScriptParser script{nullptr, &lexer};

    // The slot is set before any text is compiled because it affects the result: slot 0 stands for
    // an instrument, and the conditional-code test passes -1 for the multi.
    explicit TreeScript(int32_t instrumentSlot = 0) { script.SetOwner(instrumentSlot, 0); }

    // The text takes a round trip through a file in the folder before the parser sees it. With
    // checkOnly the text is parsed and judged, but the callbacks of an earlier compile stay in
    // place.
    int Compile(const std::string& text, bool checkOnly = false)
    {
        return script.Compile(folder.WriteAndRead(text).c_str(), checkOnly, true);
    }
    // Null has two meanings here: no callback of this kind exists, or the first one has an empty
    // body. A test that must tell them apart asks GetCallbackCount. Later callbacks of the same
    // kind are not reached.
    const MPrsStatement* Body(int32_t kind) const
    {
        return script.GetCallbackCount(kind) == 0 ? nullptr : script.GetCallback(kind, 0).body;
    }
    // The statements of a list, in order.
    static std::vector<const MPrsStatement*> List(const MPrsStatement* first)
    {
        // Only next is followed, so nested statements under child or elseList are not in the
        // result; they need a call of their own. A null start gives an empty vector.
        std::vector<const MPrsStatement*> list;
        for (; first != nullptr; first = first->next)
            list.push_back(first);
        return list;
    }
    // Variable must be the class that the declaration created, for example VariableRealArray for a
    // name starting with "?". For another class the cast yields null and the expectation reports
    // the name.
    template <typename Variable>
    const Variable& Get(const char* name) const
    {
        const auto* variable = dynamic_cast<const Variable*>(script.GetUserVariable(script.FindVariable(name)));
        EXPECT_NE(variable, nullptr) << name;
        return *variable;
    }
};

// Shared by the integer and the condition test. The value is compared only when kind is the
// constant kind of that test; in the other rows its 0 is a filler.
struct FoldCase {
    const char* expression;
    int32_t kind;   // of the value node
    int32_t value;  // for constants
};

// Folding has to give defined results where plain C++ arithmetic would not. Division by zero
// yields 0, and overflow wraps to 32 bits: 65536 * 65536 is 2 to the power 32, which leaves 0.
// Division truncates toward zero, so -7 / 2 is -3 with remainder -1. The smallest integer is
// written as -2147483647 - 1 because 2147483648 does not fit a signed 32-bit literal.
TEST(ScriptTree, IntegerExpressionsFoldAtCompileTime)
{
    // Shift counts use their low five bits: 33 becomes 1, so sh_left(1, 33) is 2, and -1 becomes
    // 31, which moves the bit into the sign. Right shifts keep the sign, so -8 shifted by 1 is -4.
    // lsb and msb split a number into 7-bit halves: 300 is 2 * 128 + 44.
    const std::vector<FoldCase> cases = {
        {"7 / 0", ScriptKind::kIntConstant, 0},
        {"7 mod 0", ScriptKind::kIntConstant, 0},
        {"-7 / 2", ScriptKind::kIntConstant, -3},
        {"-7 mod 2", ScriptKind::kIntConstant, -1},
        {"(-2147483647 - 1) / -1", ScriptKind::kIntConstant, INT_MIN},
        {"(-2147483647 - 1) mod -1", ScriptKind::kIntConstant, 0},
        {"2147483647 + 1", ScriptKind::kIntConstant, INT_MIN},
        {"65536 * 65536", ScriptKind::kIntConstant, 0},
        {"sh_left(1, 33)", ScriptKind::kIntConstant, 2},
        {"sh_left(1, -1)", ScriptKind::kIntConstant, INT_MIN},
        {"sh_right(-8, 33)", ScriptKind::kIntConstant, -4},
        {"-(5)", ScriptKind::kIntConstant, -5},
        {"-(-2147483647 - 1)", ScriptKind::kIntConstant, INT_MIN},
        {"abs(-3)", ScriptKind::kIntConstant, 3},
        {"abs(-2147483647 - 1)", ScriptKind::kIntConstant, INT_MIN},
        {"lsb(300)", ScriptKind::kIntConstant, 44},
        {"msb(300)", ScriptKind::kIntConstant, 2},
        {"msb(-1)", ScriptKind::kIntConstant, 127},
        {"by_marks(1)", ScriptKind::kIntConstant, INT_MIN + 1},
        {"by_track(3)", ScriptKind::kIntConstant, -5},
        {".not. 0", ScriptKind::kIntConstant, -1},
        {"3 .or. 4", ScriptKind::kIntConstant, 7},
        {"6 .and. 3", ScriptKind::kIntConstant, 2},
        {"$c * 2", ScriptKind::kIntConstant, 6},
        {"$ALL_EVENTS", ScriptKind::kIntConstant, -1},
        {"num_elements(%KEY_DOWN) + num_elements(%NOTE_DURATION)", ScriptKind::kIntConstant, 256},
        {"num_elements(%OV_USER_ZONE_IDS)", ScriptKind::kBuiltinArrayCount, 0},
        // Never folded: they depend on the moment they run.
        {"event_status(5)", ScriptKind::kEventStatus, 0},
        {"random(1, 2)", ScriptKind::kRandom, 0},
        {"change_time_with_pitch(1, 2)", ScriptKind::kChangeTimeWithPitch, 0},
        {"$x + 1", ScriptKind::kAdd, 0},
        {"-$x", ScriptKind::kNegate, 0},
    };
    for (const FoldCase& entry : cases) {
        SCOPED_TRACE(entry.expression);
        TreeScript s;
        // The constant $c and the plain variable $x separate the two outcomes: "$c * 2" folds to
        // 6, while "$x + 1" has to stay an addition because $x can change before the line runs.
        ASSERT_EQ(s.Compile(std::string("on init\ndeclare const $c := 3\ndeclare $x\n$x := ") + entry.expression +
                            "\nend on\n"),
                  0)
            << s.script.GetErrorText();
        // The two declarations leave nothing in the body, so its first statement is already the
        // assignment under test.
        const MPrsStatement* assignment = s.Body(BScriptParser::kInitCallback);
        // An ASSERT leaves the whole test, so the pointer is not followed when it is null, but the
        // remaining rows are then not tried either.
        ASSERT_NE(assignment, nullptr);
        EXPECT_EQ(assignment->kind, ScriptKind::kIntAssign);
        EXPECT_EQ(assignment->var, s.script.FindVariable("$x"));
        ASSERT_NE(assignment->e[0], nullptr);
        EXPECT_EQ(assignment->e[0]->kind, entry.kind);
        if (entry.kind == ScriptKind::kIntConstant) {
            EXPECT_EQ(assignment->e[0]->value, entry.value);
        }
        // The expression must live entirely inside the assignment; even random or event_status
        // adds no second statement to the list.
        EXPECT_EQ(assignment->next, nullptr);
    }
}

// Folding needs constants on both sides, even where one side would decide the result. In "not (1 >
// 2) or $x = 1" the left side is already true, yet the node stays an "or". Comparisons of reals
// are not folded at all: "1.5 < 2.0" remains a kRealLess node.
TEST(ScriptTree, ConditionsFoldWhenAllTheirOperandsAreConstant)
{
    // "#" means "not equal", so "3 # 3" is false and "1 < 2 and 3 # 3" folds to 0.
    const std::vector<FoldCase> cases = {
        {"in_range(5, 1, 10)", ScriptKind::kConditionConstant, 1},
        {"in_range(11, 1, 10)", ScriptKind::kConditionConstant, 0},
        {"in_range($x, 1, 10)", ScriptKind::kInRange, 0},
        {"1 < 2 and 3 # 3", ScriptKind::kConditionConstant, 0},
        {"not (1 > 2) or $x = 1", ScriptKind::kOr, 0},
        {"not (1 >= 2)", ScriptKind::kConditionConstant, 1},
        {"$c <= 3", ScriptKind::kConditionConstant, 1},
        {"1.5 < 2.0", ScriptKind::kRealLess, 0},
    };
    for (const FoldCase& entry : cases) {
        SCOPED_TRACE(entry.expression);
        TreeScript s;
        ASSERT_EQ(s.Compile(std::string("on init\ndeclare const $c := 3\ndeclare $x\nif (") + entry.expression +
                            ")\n$x := 1\nend if\nend on\n"),
                  0)
            << s.script.GetErrorText();
        const MPrsStatement* test = s.Body(BScriptParser::kInitCallback);
        ASSERT_NE(test, nullptr);
        // The statement survives a constant condition. For "in_range(11, 1, 10)" the tree still
        // holds an "if", whose test is the constant 0.
        EXPECT_EQ(test->kind, ScriptKind::kIf);
        ASSERT_NE(test->e[0], nullptr);
        EXPECT_EQ(test->e[0]->kind, entry.kind);
        if (entry.kind == ScriptKind::kConditionConstant) {
            EXPECT_EQ(test->e[0]->value, entry.value);
        }
    }
}

TEST(ScriptTree, RealExpressionsFoldAndKeepTheirValueAfterAWarning)
{
    struct RealCase {
        const char* expression;
        double value; // NaN: not a number expected
    };
    // Results outside a function's domain are kept as NaN or infinity and the compile still
    // returns 0. The row with ~k also shows that a declared constant takes part in folding: ~k is
    // 2.0 * 2.0, so 3 * 4.0 gives 12.
    const std::vector<RealCase> cases = {
        {"1.5 + 2.25", 3.75},
        {"sqrt(-1.0)", NAN},
        {"1.0 / 0.0", INFINITY},
        {"log(0.0)", -INFINITY},
        {"acos(2.0)", NAN},
        {"pow(2.0, 10.0)", 1024.0},
        {"-floor(2.5)", -2.0},
        {"int_to_real(3) * ~k", 12.0},
        {"abs(-0.5)", 0.5},
    };
    for (const RealCase& entry : cases) {
        SCOPED_TRACE(entry.expression);
        TreeScript s;
        ASSERT_EQ(s.Compile(std::string("on init\ndeclare const ~k := 2.0 * 2.0\ndeclare ~r\n~r := ") +
                            entry.expression + "\nend on\n"),
                  0)
            << s.script.GetErrorText();
        const MPrsStatement* assignment = s.Body(BScriptParser::kInitCallback);
        ASSERT_NE(assignment, nullptr);
        EXPECT_EQ(assignment->kind, ScriptKind::kRealAssign);
        ASSERT_NE(assignment->r1, nullptr);
        EXPECT_EQ(assignment->r1->kind, ScriptKind::kRealConstant);
        // NaN is unequal to everything, itself included, so it needs its own check.
        if (std::isnan(entry.value)) {
            EXPECT_TRUE(std::isnan(assignment->r1->value));
        } else {
            // Exact comparison works because the finite results are exactly representable in
            // binary, and infinities of the same sign compare equal.
            EXPECT_EQ(assignment->r1->value, entry.value);
        }
    }

    // The counterpart to the table: ~r is no constant, so the multiplication must remain a node.
    TreeScript s;
    ASSERT_EQ(s.Compile("on init\ndeclare ~r\n~r := ~r * 2.0\nend on\n"), 0);
    EXPECT_EQ(s.Body(BScriptParser::kInitCallback)->r1->kind, ScriptKind::kRealMultiply);
}

TEST(ScriptTree, ContinuationsLeadOutOfEveryBlock)
{
    TreeScript s;
    ASSERT_EQ(s.Compile("on init\ndeclare $a\nend on\n"
                        "on note\n"
                        "if ($a = 1)\n$a := 1\n$a := 2\nelse\n$a := 3\nend if\n"
                        "while ($a < 3)\ninc($a)\nend while\n"
                        "while ($a < 3)\nend while\n"
                        "select ($a)\ncase 1\n$a := 5\ncase 4 to 2\n$a := 6\nend select\n"
                        "$a := 9\n"
                        "end on\n"),
              0)
        << s.script.GetErrorText();
    // Kind 1 is the note callback. Its top-level list holds the if, the first loop, the select and
    // the final assignment.
    const auto body = TreeScript::List(s.Body(1));
    ASSERT_EQ(body.size(), 4u); // the empty loop is dropped
    const MPrsStatement* test = body[0];
    const MPrsStatement* loop = body[1];
    const MPrsStatement* select = body[2];
    const MPrsStatement* last = body[3];
    ASSERT_EQ(test->kind, ScriptKind::kIf);
    ASSERT_EQ(loop->kind, ScriptKind::kWhile);
    ASSERT_EQ(select->kind, ScriptKind::kSelect);

    // Only the last statement of a list carries a continuation.
    const auto then = TreeScript::List(test->child);
    ASSERT_EQ(then.size(), 2u);
    EXPECT_EQ(then[0]->continuation, nullptr);
    // After "$a := 2" there is no next statement in the branch, so control goes on to the loop
    // that follows the if. The else branch leads to the same place.
    EXPECT_EQ(then[1]->continuation, loop);
    ASSERT_NE(test->elseList, nullptr);
    EXPECT_EQ(test->elseList->continuation, loop);
    // The if has a next statement in its own list and therefore needs no continuation.
    EXPECT_EQ(test->continuation, nullptr);

    // A loop body goes back to its test.
    ASSERT_NE(loop->child, nullptr);
    EXPECT_EQ(loop->child->kind, ScriptKind::kInc);
    // Pointing at the loop itself, not behind it, makes the condition be tested again after each
    // pass.
    EXPECT_EQ(loop->child->continuation, loop);

    const auto cases = TreeScript::List(select->child);
    ASSERT_EQ(cases.size(), 2u);
    EXPECT_EQ(cases[0]->kind, ScriptKind::kCase);
    // A case is stored as a range, with the low end in flag and the high end in caseHigh. The
    // single value 1 becomes 1 to 1.
    EXPECT_EQ(cases[0]->flag, 1);
    EXPECT_EQ(cases[0]->caseHigh, 1);
    // A finished case body leads to the next case, not out of the select, so later cases are still
    // reached. Only the last case leads on to the statement after the select.
    EXPECT_EQ(cases[0]->child->continuation, cases[1]);
    // The text says "4 to 2"; the bounds are put in order, so the stored range is 2 to 4.
    EXPECT_EQ(cases[1]->flag, 2);
    EXPECT_EQ(cases[1]->caseHigh, 4);
    EXPECT_EQ(cases[1]->child->continuation, last);
    EXPECT_EQ(cases[1]->continuation, last);

    // With neither next nor continuation there is nowhere left to go, which marks the end of the
    // callback.
    EXPECT_EQ(last->continuation, nullptr);
    EXPECT_EQ(last->next, nullptr);
}

TEST(ScriptTree, BuiltInCallsKeepTheirOperandsInArgumentOrder)
{
    TreeScript s;
    ASSERT_EQ(s.Compile("on init\ndeclare $a\ndeclare %t[4]\ndeclare ~r\ndeclare @s\nend on\n"
                        "on note\n"
                        "note_off_no_cb(5)\n"
                        "set_event_par_arr(1, 2, 3, 4)\n"
                        "$a := get_event_par(7, 8)\n"
                        "detect_pitch(1, ~r)\n"
                        "sort(%t, 1)\n"
                        "message(\"id \" & $a & ~r)\n"
                        "$a := num_elements(%t) + search(%t, 3)\n"
                        "end on\n"),
              0)
        << s.script.GetErrorText();
    const auto body = TreeScript::List(s.Body(1));
    // Calls used inside an expression, such as get_event_par and search, do not count as
    // statements of their own here.
    ASSERT_EQ(body.size(), 7u);

    EXPECT_EQ(body[0]->kind, ScriptKind::kNoteOff);
    // note_off_no_cb has no kind of its own; it is a kNoteOff statement told apart by flag 1.
    EXPECT_EQ(body[0]->flag, 1);
    EXPECT_EQ(body[0]->e[0]->value, 5);

    EXPECT_EQ(body[1]->kind, ScriptKind::kSetEventParArr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(body[1]->e[i]->value, i + 1);

    // A call that yields a value is wrapped: the assignment's operand is a kCallResult node, and
    // its call member points to the statement node that holds the arguments.
    ASSERT_EQ(body[2]->e[0]->kind, ScriptKind::kCallResult);
    const MPrsStatement* call = body[2]->e[0]->call;
    EXPECT_EQ(call->kind, ScriptKind::kGetEventPar);
    EXPECT_EQ(call->e[0]->value, 7);
    EXPECT_EQ(call->e[1]->value, 8);

    EXPECT_EQ(body[3]->kind, ScriptKind::kDetectPitch);
    // A variable passed to be written or worked on goes into var, outside the e operands. That
    // leaves the 1 of detect_pitch(1, ~r) in e[0].
    EXPECT_EQ(body[3]->var, s.script.FindVariable("~r"));
    EXPECT_EQ(body[3]->e[0]->value, 1);

    EXPECT_EQ(body[4]->kind, ScriptKind::kSort);
    EXPECT_EQ(body[4]->var, s.script.FindVariable("%t"));

    EXPECT_EQ(body[5]->kind, ScriptKind::kMessage);
    // "&" groups from the left, giving ("id " & $a) & ~r. The outermost node therefore has ~r on
    // its right, and numbers are wrapped in nodes that turn them into text.
    const MPrsStringExpr* text = body[5]->s1;
    ASSERT_EQ(text->kind, ScriptKind::kConcat);
    EXPECT_EQ(text->right->kind, ScriptKind::kRealAsText);
    EXPECT_EQ(text->left->right->kind, ScriptKind::kIntAsText);
    EXPECT_STREQ(text->left->left->text, "id ");

    // A user array's size is known when compiling.
    const MPrsExpression* sum = body[6]->e[0];
    // Only the left operand folds, to the 4 cells of %t. The search depends on the array's
    // contents, so the addition stays.
    ASSERT_EQ(sum->kind, ScriptKind::kAdd);
    EXPECT_EQ(sum->e1->kind, ScriptKind::kIntConstant);
    EXPECT_EQ(sum->e1->value, 4);
    EXPECT_EQ(sum->e2->kind, ScriptKind::kSearch);
}

TEST(ScriptTree, LongLiteralsKeepTheirFirst320Characters)
{
    TreeScript s;
    const std::string literal(400, 'x');
    // The overlong literal is no error: the compile succeeds and the last 80 of the 400 characters
    // are dropped.
    ASSERT_EQ(s.Compile("on init\nmessage(\"" + literal + "\")\nend on\n"), 0) << s.script.GetErrorText();
    const MPrsStatement* message = s.Body(BScriptParser::kInitCallback);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(std::string(message->s1->text), std::string(320, 'x'));
}

TEST(ScriptTree, AFailedCompileLeavesNoCallbackAndNoNode)
{
    // The sanitizers check that every node of the failed compiles is freed once.
    const std::vector<std::string> texts = {
        "on init\ndeclare $a\n$a := 1 + 2\nend on\non note\n$a := \nend on\n",
        "function f\nmessage(\"a\" & 1)\nend function\non init\nif (1 = 1)\ncall f\nend if\n",
        "on init\ndeclare $a\nwhile ($a < 1)\nselect ($a)\ncase 1\n$a := (1 + \nend on\n",
        "on init\ndeclare %a[3] := (1, 2,\nend on\n",
        "on init\ndeclare $a\n$a := $undeclared + 1\nend on\non note\nend on\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        TreeScript s;
        EXPECT_EQ(s.Compile(text), 1);
        // Kind 0, the functions, is included. In the first text the init callback is complete
        // before the note callback fails, and it must be gone as well.
        for (int32_t kind = 0; kind < BScriptParser::kCallbackTypeCount; ++kind)
            EXPECT_EQ(s.script.GetCallbackCount(kind), 0u) << kind;
    }
}

TEST(ScriptTree, LongCallbacksChainEveryStatement)
{
    TreeScript s;
    std::string text = "on init\ndeclare $a\nend on\non note\n";
    // Adding a different number in each statement lets the last node prove its place: the 4998th
    // line adds 4997.
    for (int i = 0; i < 4998; ++i)
        text += "$a := $a + " + std::to_string(i) + "\n";
    ASSERT_EQ(s.Compile(text + "end on\n"), 0) << s.script.GetErrorText();
    const auto body = TreeScript::List(s.Body(1));
    ASSERT_EQ(body.size(), 4998u);
    EXPECT_EQ(body.back()->e[0]->e2->value, 4997);
    // The first statement has a successor and the last one ends the callback, so neither carries a
    // continuation, however long the list is.
    EXPECT_EQ(body.front()->continuation, nullptr);
    EXPECT_EQ(body.back()->continuation, nullptr);
}

TEST(ScriptTree, DeclarationsTakeSizesAndInitializers)
{
    TreeScript s;
    ASSERT_EQ(s.Compile("on init\n"
                        "declare const $n := 4 * 2\n"
                        "declare %sized[$n]\n"
                        "declare %same[4] := (7)\n"
                        "declare %short[5] := (1, 2)\n"
                        "declare %long[2] := (1, 2, 3)\n"
                        "declare ?reals[3] := (1.5, -2.5)\n"
                        "declare !texts[3]\n"
                        "declare $v := -$n\n"
                        "declare ~f := 0.5 * 3.0\n"
                        "declare polyphonic $p := 4\n"
                        "end on\n"),
              0)
        << s.script.GetErrorText();

    using Ints = std::vector<int32_t>;
    // The elements are copied into a standard vector so that whole arrays can be compared, and
    // printed on failure, in one expectation.
    const auto ints = [](const BScriptParser::VariableArray& array) {
        return Ints(array.elements.begin(), array.elements.end());
    };
    // The size comes from the folded constant $n, 4 * 2 = 8, and cells without an initializer
    // start at 0.
    EXPECT_EQ(ints(s.Get<BScriptParser::VariableArray>("%sized")), Ints(8, 0));
    // The last given value fills the remaining cells: (7) becomes four sevens, and (1, 2) in five
    // cells becomes 1, 2, 2, 2, 2. Values beyond the size are dropped, so (1, 2, 3) in two cells
    // keeps 1, 2.
    EXPECT_EQ(ints(s.Get<BScriptParser::VariableArray>("%same")), (Ints{7, 7, 7, 7}));
    EXPECT_EQ(ints(s.Get<BScriptParser::VariableArray>("%short")), (Ints{1, 2, 2, 2, 2}));
    EXPECT_EQ(ints(s.Get<BScriptParser::VariableArray>("%long")), (Ints{1, 2}));
    const auto& reals = s.Get<BScriptParser::VariableRealArray>("?reals");
    EXPECT_EQ(std::vector<double>(reals.elements.begin(), reals.elements.end()),
              (std::vector<double>{1.5, -2.5, -2.5}));
    EXPECT_EQ(s.Get<BScriptParser::VariableStringArray>("!texts").elements.Size(), 3);
    EXPECT_EQ(s.Get<BScriptParser::Variable>("$v").value, -8);
    // A constant uses the same class as a plain integer variable and differs in its kind.
    EXPECT_EQ(s.Get<BScriptParser::Variable>("$n").kind, BScriptParser::kKindConstInteger);
    EXPECT_EQ(s.Get<BScriptParser::VariableReal>("~f").value, 1.5);
    EXPECT_EQ(s.Get<BScriptParser::VariablePoly>("$p").declaredValue, 4);
    // Declarations build no statements.
    EXPECT_EQ(s.Body(BScriptParser::kInitCallback), nullptr);
}

TEST(ScriptTree, DeclarationsRefuseWhatTheyCannotTake)
{
    struct RefusedCase {
        const char* text;
        const char* error;
    };
    const std::vector<RefusedCase> cases = {
        {"on init\nend on\non note\ndeclare $x\nend on\n",
            "ERROR (line 5): variables may only be declared inside an init callback!"},
        {"on init\ndeclare $m\ndeclare %a[$m]\nend on\n", "ERROR (line 4): constant value expected for array size!"},
        {"on init\ndeclare $m\ndeclare $x := $m + 1\nend on\n",
            "ERROR (line 4): constant value(s) expected for variable initializer(s)!"},
        {"on init\ndeclare $m\ndeclare %a[2] := (1, $m)\nend on\n",
            "ERROR (line 4): constant value(s) expected for variable initializer(s)!"},
        {"on init\ndeclare $ALL_EVENTS\nend on\n", "ERROR (line 3): built-in variable \"$ALL_EVENTS\" cannot be declared"},
        {"on init\ndeclare %a[0]\nend on\n", "ERROR (line 3): array must have at least 1 cell"},
        {"on init\ndeclare %a[1000001]\nend on\n", "ERROR (line 3): array variables may not have more than 1000000 cells"},
        {"on init\ndeclare $a\ndeclare $A\nend on\n", "ERROR (line 4): variable \"$A\" has been declared already"},
        {"on init\nmessage($nothing)\nend on\n", "ERROR (line 2): variable \"$nothing\" was not declared"},
        {"on init\ndeclare $a\nselect ($a)\ncase $a\nend select\nend on\n",
            "ERROR (line 5): case branch needs constant value(s)!"},
        {"on note\ncall f\nend on\nfunction f\nend function\n", "ERROR (line 3): called function was not declared!"},
        {"function f\ncall f\nend function\n", "ERROR (line 3): called function was not declared!"},
        {"on init\ndisable_logging(7)\nend on\n", "ERROR (line 3): disable_logging() invalid log type argument!"},
        {"on init\ndeclare $a\ndisable_logging($a)\nend on\n", "ERROR (line 4): disable_logging() expected log type argument!"},
        {"on init\nend on\non note\ndisable_logging(1)\nend on\n",
            "ERROR (line 5): disable_logging() is only allowed in the init callback!"},
        {"on init\nend on\non note\nread_persistent_var($a)\nend on\n",
            "ERROR (line 5): read_persistent_var() is not allowed in this callback type!"},
    };
    // Errors found when a statement's line is complete name the line after it.
    for (const RefusedCase& entry : cases) {
        SCOPED_TRACE(entry.text);
        TreeScript s;
        EXPECT_EQ(s.Compile(entry.text), 1);
        // The whole text is compared, line number included, so a change in wording or in the
        // moment of detection shows up here.
        EXPECT_EQ(s.script.GetErrorText(), entry.error);
    }
}

TEST(ScriptTree, StorageThePoolCannotGiveFailsTheCompile)
{
    // No pool block holds 4 MB: the declaration fails instead of leaving an array without cells.
    BPoolMemInstance<PMThreadSync::None> pool;
    // The pool gets a single chunk of 65,536 bytes before it is fixed, against 1,000,000 cells of
    // 4 bytes. It is declared before the script, so it is destroyed after the script that uses it.
    pool.SetDefaultChunkSize(64 * 1024);
    pool.AddChunk();
    pool.SetFixed(true);
    TreeScript s;
    s.script.SetScriptPool(&pool);
    // 1000000 is the largest size the declaration accepts, so the size check passes and the
    // failure comes from the storage itself.
    EXPECT_EQ(s.Compile("on init\ndeclare %a[1000000] := (1)\nend on\n"), 1);
    EXPECT_EQ(s.script.GetErrorText(), "ERROR (line 3): not enough script memory for variable \"%a\"");
    EXPECT_EQ(s.script.GetCallbackCount(BScriptParser::kInitCallback), 0u);
}

TEST(ScriptTree, CallsReachTheFunctionDeclaredAbove)
{
    TreeScript s;
    ASSERT_EQ(s.Compile("function first\nend function\nfunction second()\ncall first\nend function\n"
                        "on note\ncall second\ncall first()\nend on\n"),
              0)
        << s.script.GetErrorText();
    // Functions are stored as callbacks of kind 0, in the order of their declaration.
    ASSERT_EQ(s.script.GetCallbackCount(0), 2u);
    const MPrsCallback& first = s.script.GetCallback(0, 0);
    const MPrsCallback& second = s.script.GetCallback(0, 1);
    EXPECT_STREQ(first.name, "first");
    EXPECT_EQ(first.kind, 0);
    // An empty function still has its record and can be called; only its body is null.
    EXPECT_EQ(first.body, nullptr);
    ASSERT_NE(second.body, nullptr);
    // A call refers to the function's record by address, not by name, so the record must still be
    // at that address once the compile is done.
    EXPECT_EQ(second.body->function, &first);
    const auto body = TreeScript::List(s.Body(1));
    ASSERT_EQ(body.size(), 2u);
    EXPECT_EQ(body[0]->kind, ScriptKind::kCall);
    EXPECT_EQ(body[0]->function, &second);
    EXPECT_EQ(body[1]->function, &first);
}

TEST(ScriptTree, ConditionalCodeFollowsTheInstrumentsConditionList)
{
    // FOO is set twice and stays set; BAR is set and then reset. That keeps the blocks for "FOO"
    // and "not BAR", with values 1 and 4, and drops 2, 3 and 5.
    const std::string text = "on init\ndeclare $a\n"
                             "SET_CONDITION(FOO)\nSET_CONDITION(BAR)\nSET_CONDITION(FOO)\nRESET_CONDITION(BAR)\n"
                             "USE_CODE_IF(FOO)\n$a := 1\nEND_USE_CODE\n"
                             "USE_CODE_IF(BAR)\n$a := 2\n$a := 3\nEND_USE_CODE\n"
                             "USE_CODE_IF_NOT(BAR)\n$a := 4\nEND_USE_CODE\n"
                             "USE_CODE_IF_NOT(FOO)\n$a := 5\nEND_USE_CODE\n"
                             "end on\n";
    // Works only for lists made of assignments of constants, since it reads the first operand's
    // value without looking at its kind.
    const auto values = [](const MPrsStatement* body) {
        std::vector<int32_t> kept;
        for (const MPrsStatement* statement : TreeScript::List(body))
            kept.push_back(statement->e[0]->value);
        return kept;
    };

    std::vector<std::string> conditions = {"OLD"};
    TreeScript instrument;
    instrument.script.SetConditionList(&conditions);
    ASSERT_EQ(instrument.Compile(text), 0) << instrument.script.GetErrorText();
    EXPECT_EQ(values(instrument.Body(BScriptParser::kInitCallback)), (std::vector<int32_t>{1, 4}));
    // The compile writes back into the caller's list: the entry already there stays, FOO is added
    // once despite being set twice, and BAR leaves no trace.
    EXPECT_EQ(conditions, (std::vector<std::string>{"OLD", "FOO"}));

    // The multi has no list and keeps every block.
    TreeScript multi(-1);
    ASSERT_EQ(multi.Compile(text), 0) << multi.script.GetErrorText();
    EXPECT_EQ(values(multi.Body(BScriptParser::kInitCallback)), (std::vector<int32_t>{1, 2, 3, 4, 5}));

    // A check changes no list.
    TreeScript check;
    std::vector<std::string> untouched;
    check.script.SetConditionList(&untouched);
    EXPECT_EQ(check.Compile(text, true), 0);
    // The same text would have added FOO in a full compile.
    EXPECT_TRUE(untouched.empty());
}

TEST(ScriptTree, DirectivesSetTheirFlags)
{
    TreeScript s;
    ASSERT_EQ(s.Compile("on init\nmake_perfview\nhide_inst_icon\ndisable_logging($OV_LOG_WARNING)\nend on\n"), 0)
        << s.script.GetErrorText();
    EXPECT_TRUE(s.script.HasMakePerfview());
    EXPECT_TRUE(s.script.HasHideInstIcon());
    // Only the log type named in the directive is switched off; messages and watching stay on.
    EXPECT_FALSE(s.script.IsWarningLogged());
    EXPECT_TRUE(s.script.IsMessageLogged());
    EXPECT_TRUE(s.script.IsWatchingLogged());

    // A check leaves the running script's switches alone.
    EXPECT_EQ(s.Compile("on init\nend on\n", true), 0);
    EXPECT_FALSE(s.script.IsWarningLogged());

    // A new compile clears the view flag and turns logging on again, for a text
    // that no longer disables it; the icon flag lasts as long as the engine object.
    s.script.ResetUIControls();
    ASSERT_EQ(s.Compile("on init\nend on\n"), 0);
    EXPECT_FALSE(s.script.HasMakePerfview());
    EXPECT_TRUE(s.script.HasHideInstIcon());
    EXPECT_TRUE(s.script.IsWarningLogged());
}

TEST(ScriptTree, ACheckBuildsNothing)
{
    TreeScript s;
    ASSERT_EQ(s.Compile("on init\ndeclare $a\nend on\non note\n$a := 1\nend on\n"), 0);
    const MPrsStatement* before = s.Body(1);
    EXPECT_EQ(s.Compile("on release\nmessage(1 + 2)\nend on\n", true), 0);
    EXPECT_EQ(s.script.GetCallbackCount(2), 0u);
    // Comparing the address, not just the content, shows that the earlier tree was neither rebuilt
    // nor replaced, although the checked text has no note callback.
    EXPECT_EQ(s.Body(1), before);
}

} // namespace

namespace {

TEST(ScriptTree, UIControlCallbacksNameTheirControl)
{
    // Controls are declared here directly, by kind: 10 a button, 25 a label.
    TreeScript s;
    // The returned id is what the callback later stores as controlId. The controls are declared
    // before Compile, and the compile must keep them for the header to find its name.
    const int32_t button = s.script.DeclareVariable("$button", 10, 0);
    s.script.DeclareVariable("$label", 25, 0);
    ASSERT_EQ(s.Compile("on ui_control ($button)\nend on\n"), 0) << s.script.GetErrorText();
    ASSERT_EQ(s.script.GetCallbackCount(BScriptParser::kUIControlCallback), 1u);
    EXPECT_EQ(s.script.GetCallback(BScriptParser::kUIControlCallback, 0).controlId, button);

    TreeScript refused;
    refused.script.DeclareVariable("$label", 25, 0);
    EXPECT_EQ(refused.Compile("on ui_control ($label)\nend on\n"), 1);
    EXPECT_EQ(refused.script.GetErrorText(), "ERROR (line 1): variable \"$label\" is no UI control");
    // A second compile on the same object replaces the earlier error text.
    EXPECT_EQ(refused.Compile("on ui_control ($none)\nend on\n"), 1);
    EXPECT_EQ(refused.script.GetErrorText(), "ERROR (line 1): variable \"$none\" was not declared");
}

} // namespace
