/*
 * Builds expression trees by hand, without parsing any script text, and checks the values
 * BScriptParser's evaluator gives for them. Helper functions allocate nodes, and the
 * ExpressionScript fixture takes ownership of a finished tree, evaluates it against its parser and
 * frees it. What a built-in variable reads comes from two places: the fields of TestHost, which
 * stands for the engine, and the event and callback kind placed in the parser through
 * ScriptExpressionTestAccess. A test therefore sets host, event and run state first, then
 * evaluates, and may change host or event fields between evaluations.
 */
#include "engine/events/BEngineEvent.h"
#include "memory/BPoolMem.h"
#include "platform/RuntimeRandom.h"
#include "script/BScriptParser.h"
#include "script/BScriptVariables.h"
#include "script/MIDIScanner.h"
#include "script/ScriptHost.h"
#include "script/ScriptTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Puts run state straight into the parser's fields, so that an expression can be evaluated as if
// inside a callback although no callback is running.
struct ScriptExpressionTestAccess {
    static void SetRun(BScriptParser& script, int32_t kind, BEngineEvent* event, int32_t instance)
    {
        script.runKind_ = kind;
        // Only the pointer is stored. The event must outlive the evaluations, and changes made to
        // it later are seen by the next evaluation without another call. Null is accepted and
        // stands for a run without an event.
        script.runEvent_ = event;
        script.instanceId_ = instance;
    }
    // The list the run entries compute for a note or release callback.
    static void SetGroupsAffected(BScriptParser& script, int32_t* groups, int32_t count)
    {
        // The parser keeps a pointer to the caller's array, so the array must stay alive as long
        // as the list may be read. The count alone limits it; a count of 0 empties the list even
        // though the pointer is set.
        script.groupsAffected_ = groups;
        script.groupsAffectedCount_ = count;
    }
};

namespace scriptexpressiontests {

using namespace ScriptKind;
using Parser = BScriptParser;

class TestHost : public ScriptHost {
public:
    float rate = 48000.0f;
    double tempo = 120.0;
    bool running = false;
    ScriptTransportState transport;
    bool keysDown[128] = {};
    bool hasInstrument = true;
    int32_t groupCount = 3;
    // Only group 1 is selected, so a lookup that is off by one to either side gives a different
    // answer.
    bool selected[3] = {false, true, false};
    // Counts the calls of GetEventStatus, which lets a test prove that an operand was not
    // evaluated at all, something the result alone can't show.
    mutable int32_t statusQueries = 0;
    // A negative count means that no note-on is known, and the duration then reads 0.
    int64_t framesSinceNoteOn = -1;

    float GetScriptSampleRate() const override { return rate; }
    double GetScriptTempo() const override { return tempo; }
    bool IsScriptTransportRunning() const override { return running; }
    void GetScriptTransport(ScriptTransportState& state) const override { state = transport; }
    bool IsScriptKeyDown(int32_t, int32_t, int32_t key) const override { return key >= 0 && key < 128 && keysDown[key]; }
    int64_t GetScriptFramesSinceNoteOn(int32_t, int32_t, int32_t) const override { return framesSinceNoteOn; }
    bool HasScriptInstrument(int32_t) const override { return hasInstrument; }
    int32_t GetScriptGroupCount(int32_t) const override { return groupCount; }
    bool IsScriptGroupSelected(int32_t, int32_t group) const override { return group >= 0 && group < 3 && selected[group]; }
    int32_t GetScriptControllerValue(int32_t, int32_t channel, int32_t index) const override
    {
        // Encodes both arguments in the answer so that a mix-up is visible: channel 3 with index 7
        // gives 3007.
        return channel * 1000 + index;
    }
    int32_t GetEventStatus(int32_t, int32_t eventId) override
    {
        ++statusQueries;
        // Event 7 is the one event with status 1; other ids give 0.
        return eventId == 7 ? 1 : 0;
    }
};

// Fixture holding one parser with what it needs. Member order matters: the parser takes the
// addresses of host and lexer, so they are built before it and, being destroyed in reverse order,
// outlive it, as does the pool.
struct ExpressionScript {
    MIDIScanner lexer;
    BPoolMemInstance<PMThreadSync::None> pool;
    TestHost host;
    Parser script{&host, &lexer};
    BEngineEvent event;

    ExpressionScript()
    {
        // The second argument is the script slot, read back later as $CURRENT_SCRIPT_SLOT. The
        // first is 0 for an instrument script; the test of slot indices uses -1 for the multi.
        script.SetOwner(0, 2);
        script.SetScriptPool(&pool);
    }
    // Points the parser at the fixture's own event, so a test can go on editing that event after
    // this call.
    void Run(int32_t kind, int32_t instance = 1) { ScriptExpressionTestAccess::SetRun(script, kind, &event, instance); }
    int32_t Eval(MPrsExpression* root)
    {
        // Takes ownership, so a tree is good for one evaluation and must not be used again by the
        // caller. The result is computed before the tree is freed. Very deep trees must not come
        // through here, because their destructors recurse.
        std::unique_ptr<MPrsExpression> owner(root);
        return script.EvalInt(root);
    }
    bool Condition(MPrsExpression* root)
    {
        std::unique_ptr<MPrsExpression> owner(root);
        return script.EvalCondition(root);
    }
    double Real(MPrsRealExpr* root)
    {
        std::unique_ptr<MPrsRealExpr> owner(root);
        return script.EvalReal(root);
    }
    std::string Text(MPrsStringExpr* root, size_t size = MPrsStringExpr::kMaxText + 1)
    {
        std::unique_ptr<MPrsStringExpr> owner(root);
        // Filling with X instead of zeros keeps a missing terminator from going unnoticed, since a
        // zeroed buffer would end the text by itself. The extra byte lies beyond the size told to
        // the evaluator.
        std::vector<char> out(size + 1, 'X');
        script.EvalString(root, out.data(), size);
        return out.data();
    }
    int32_t Builtin(const char* name, int32_t index = 0);
};

MPrsExpression* Int(int32_t value)
{
    auto* node = new MPrsExpression(1);
    node->kind = kIntConstant;
    node->value = value;
    return node;
}

// Operands stay null when left out. The parent takes over its children, so a node must not be
// placed in two trees. Some kinds need more than operands: callers then set value or secondId on
// the returned node.
MPrsExpression* Op(int32_t kind, MPrsExpression* left, MPrsExpression* right = nullptr, MPrsExpression* third = nullptr)
{
    auto* node = new MPrsExpression(2);
    node->kind = kind;
    node->e1 = left;
    node->e2 = right;
    node->e3 = third;
    return node;
}

// The variable's id travels in value, the same field that holds the number in a constant node; the
// kind decides how it is understood. The optional index is an expression of its own.
MPrsExpression* Read(int32_t id, MPrsExpression* index = nullptr)
{
    auto* node = new MPrsExpression(3);
    node->kind = kIntRead;
    node->value = id;
    node->e1 = index;
    return node;
}

MPrsRealExpr* Real(double value)
{
    auto* node = new MPrsRealExpr(4);
    node->kind = kRealConstant;
    node->value = value;
    return node;
}

MPrsRealExpr* ROp(int32_t kind, MPrsRealExpr* left, MPrsRealExpr* right = nullptr)
{
    auto* node = new MPrsRealExpr(5);
    node->kind = kind;
    node->r1 = left;
    node->r2 = right;
    return node;
}

MPrsExpression* RealToInt(MPrsRealExpr* operand)
{
    auto* node = new MPrsExpression(6);
    node->kind = kRealToInt;
    node->r1 = operand;
    return node;
}

// The node itself is an integer expression, because a comparison yields 0 or 1, while its two
// operands hang on the real-valued links r1 and r2.
MPrsExpression* RealCompare(int32_t kind, MPrsRealExpr* left, MPrsRealExpr* right)
{
    auto* node = new MPrsExpression(7);
    node->kind = kind;
    node->r1 = left;
    node->r2 = right;
    return node;
}

MPrsStringExpr* Literal(const std::string& text)
{
    auto* node = new MPrsStringExpr(8);
    node->kind = kLiteral;
    // Text longer than kMaxText is cut here. std::string::copy adds no terminator, so the end of a
    // shorter text depends on how the new node's array starts out.
    text.copy(node->text, MPrsStringExpr::kMaxText);
    return node;
}

MPrsStringExpr* Concat(MPrsStringExpr* left, MPrsStringExpr* right)
{
    auto* node = new MPrsStringExpr(9);
    node->kind = kConcat;
    node->left = left;
    node->right = right;
    return node;
}

MPrsStringExpr* IntText(MPrsExpression* value)
{
    auto* node = new MPrsStringExpr(10);
    node->kind = kIntAsText;
    node->e[0] = value;
    return node;
}

MPrsStringExpr* RealText(MPrsRealExpr* value)
{
    auto* node = new MPrsStringExpr(11);
    node->kind = kRealAsText;
    node->r1 = value;
    return node;
}

// Unlike an integer read, a text read keeps the variable's id in var and its index in the first
// slot of e.
MPrsStringExpr* TextRead(int32_t id, MPrsExpression* index = nullptr)
{
    auto* node = new MPrsStringExpr(12);
    node->kind = kStringRead;
    node->var = id;
    node->e[0] = index;
    return node;
}

int32_t ExpressionScript::Builtin(const char* name, int32_t index)
{
    // Looks the name up in the same table scripts use and demands an id below the user range, so a
    // misspelt name or a user variable fails with its name instead of quietly reading 0.
    const int32_t id = script.FindVariable(name);
    EXPECT_GE(id, 0) << name;
    EXPECT_LT(id, Parser::kFirstUserVariableId) << name;
    // An index node is supplied even for plain variables, where callers leave it at 0.
    return Eval(Read(id, Int(index)));
}

// Integer arithmetic has a defined result where C++ itself has none: division by zero, INT_MIN /
// -1, signed overflow and shift counts outside 0 to 31.
TEST(ScriptExpressions, IntegerOperatorsWrapAndNeverTrap)
{
    struct Case {
        const char* what;
        int32_t kind;
        int32_t left;
        int32_t right;
        int32_t expected;
    };
    // Division and modulo by zero give 0, and quotients are cut toward zero, so -7 mod 3 is -1.
    // Shift counts use their low five bits: 33 acts as 1 and -1 as 31, which moves 1 into the sign
    // bit. Right shifts keep the sign, so -1 stays -1 for any count.
    const Case table[] = {
        {"7 / 0", kDivide, 7, 0, 0},
        {"7 mod 0", kModulo, 7, 0, 0},
        {"-7 mod 3", kModulo, -7, 3, -1},
        {"7 mod -3", kModulo, 7, -3, 1},
        {"-7 / 2", kDivide, -7, 2, -3},
        {"INT_MIN / -1", kDivide, INT_MIN, -1, INT_MIN},
        {"INT_MIN mod -1", kModulo, INT_MIN, -1, 0},
        {"INT_MAX + 1", kAdd, INT_MAX, 1, INT_MIN},
        {"INT_MIN - 1", kSubtract, INT_MIN, 1, INT_MAX},
        {"65536 * 65536", kMultiply, 65536, 65536, 0},
        {"sh_left(1, 33)", kShiftLeft, 1, 33, 2},
        {"sh_left(1, 31)", kShiftLeft, 1, 31, INT_MIN},
        {"sh_left(1, -1)", kShiftLeft, 1, -1, INT_MIN},
        {"sh_right(-8, 1)", kShiftRight, -8, 1, -4},
        {"sh_right(-1, 40)", kShiftRight, -1, 40, -1},
        {"12 .or. 3", kBitOr, 12, 3, 15},
        {"12 .and. 6", kBitAnd, 12, 6, 4},
    };
    ExpressionScript s;
    for (const Case& c : table)
        EXPECT_EQ(s.Eval(Op(c.kind, Int(c.left), Int(c.right))), c.expected) << c.what;

    struct Unary {
        const char* what;
        int32_t kind;
        int32_t operand;
        int32_t expected;
    };
    // Negating INT_MIN wraps back to itself. by_marks sets the top bit above the given number.
    // by_track agrees with -2 - n: 3 gives -5, and INT_MAX wraps round to INT_MAX. msb takes the
    // seven bits above the lowest seven: 0x2080 shifted right by 7 is 65.
    const Unary unaries[] = {
        {"-INT_MIN", kNegate, INT_MIN, INT_MIN},
        {"abs(INT_MIN)", kAbs, INT_MIN, INT_MIN},
        {"abs(-5)", kAbs, -5, 5},
        {".not. 0", kBitNot, 0, -1},
        {"by_marks(5)", kByMarks, 5, int32_t(0x80000005u)},
        {"by_track(3)", kByTrack, 3, -5},
        {"by_track(INT_MAX)", kByTrack, INT_MAX, INT_MAX},
        {"lsb(0x3FFF)", kLsb, 0x3FFF, 127},
        {"msb(0x2080)", kMsb, 0x2080, 65},
        {"msb(-1)", kMsb, -1, 127},
    };
    for (const Unary& c : unaries)
        EXPECT_EQ(s.Eval(Op(c.kind, Int(c.operand))), c.expected) << c.what;
}

// The process generator cannot be reseeded: find its state from what one
// full-width draw revealed, then predict the following draws exactly.
TEST(ScriptExpressions, RandomCombinesThreeDrawsAndKeepsBothBounds)
{
    ExpressionScript s;
    for (int n = 0; n < 2000; ++n) {
        // The bounds are given in reverse, 10 before 1, and must still mean the range 1 to 10.
        const int32_t value = s.Eval(Op(kRandom, Int(10), Int(1)));
        ASSERT_GE(value, 1);
        ASSERT_LE(value, 10);
    }
    bool sawLow = false;
    bool sawHigh = false;
    // Stops as soon as both ends of the range were seen. With two equally likely values, missing
    // one in 400 draws is practically impossible.
    for (int n = 0; n < 400 && !(sawLow && sawHigh); ++n) {
        const int32_t value = s.Eval(Op(kRandom, Int(-1), Int(0)));
        sawLow |= value == -1;
        sawHigh |= value == 0;
    }
    EXPECT_TRUE(sawLow && sawHigh);
    EXPECT_EQ(s.Eval(Op(kRandom, Int(5), Int(5))), 5);

    // random(INT_MIN, INT_MAX) is INT_MIN plus the 31-bit combination.
    const uint32_t first = uint32_t(int64_t(s.Eval(Op(kRandom, Int(INT_MIN), Int(INT_MAX)))) - INT_MIN);
    // The result packs three 15-bit draws: the third in bits 0 to 14, the second in bits 15 to 29,
    // and the lowest bit of the first in bit 30. The second and third can therefore be read back
    // whole.
    const uint32_t second = (first >> 15) & 0x7FFF;
    const uint32_t third = first & 0x7FFF;
    // One step of the linear congruential generator, in unsigned arithmetic so that the overflow
    // wraps as required. A draw is bits 16 to 30 of the state.
    auto step = [](uint32_t state) { return state * 214013u + 2531011u; };
    auto value = [](uint32_t state) { return int32_t((state >> 16) & 0x7FFF); };
    std::vector<uint32_t> candidates;
    // The second draw fixes bits 16 to 30 of the state and leaves the low 16 bits open, so 65536
    // tries cover them. Bit 31 may stay 0: carries only move upward, so it never influences a
    // later draw.
    for (uint32_t low = 0; low < 65536; ++low) {
        const uint32_t state = (second << 16) | low;
        // Keeps the states whose next draw is the known third one. About two of 65536 are expected
        // to pass, as a draw has 32768 values. The stored state is the one after that third draw,
        // where the next prediction starts.
        if (uint32_t(value(step(state))) == third)
            candidates.push_back(step(state));
    }
    ASSERT_FALSE(candidates.empty());
    // Advances the caller's state by three steps, so successive predictions must follow the order
    // of the real draws. Unlike the evaluator it expects a to be the lower bound.
    auto predict = [&](uint32_t& state, int32_t a, int32_t b) {
        const uint32_t x = uint32_t(value(state = step(state)));
        const uint32_t y = uint32_t(value(state = step(state)));
        const uint32_t z = uint32_t(value(state = step(state)));
        const int64_t drawn = int64_t((((x << 15) | y) << 15 | z) & 0x7FFFFFFFu);
        // The 64-bit span avoids overflow: from INT_MIN to INT_MAX it is 2 to the power 32, which
        // leaves the 31-bit number unchanged by the modulo.
        return int32_t(int64_t(a) + drawn % (int64_t(b) - a + 1));
    };
    // A second full-width draw removes candidates that fitted the first one by chance. No other
    // draw may come between these evaluations, or the predictions lose step with the generator.
    const int32_t second_draw = s.Eval(Op(kRandom, Int(0), Int(INT_MAX)));
    std::vector<uint32_t> matching;
    for (uint32_t state : candidates) {
        // predict has moved the loop's copy of the state forward, so what is kept is the state
        // after this draw.
        if (predict(state, 0, INT_MAX) == second_draw)
            matching.push_back(state);
    }
    ASSERT_FALSE(matching.empty());
    const int32_t dice = s.Eval(Op(kRandom, Int(6), Int(1)));
    const int32_t wide = s.Eval(Op(kRandom, Int(-1000000), Int(1000000)));
    // More than one state may be left, and every one of them must predict both draws, first the
    // dice and then the wide range.
    for (uint32_t state : matching) {
        EXPECT_EQ(predict(state, 1, 6), dice);
        EXPECT_EQ(predict(state, -1000000, 1000000), wide);
    }
}

TEST(ScriptExpressions, RealFunctionsAndTheirConversions)
{
    struct Case {
        const char* what;
        MPrsRealExpr* tree;
        double expected;
    };
    // Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3, while ceil and floor go
    // toward plus and minus infinity. The trees are allocated here and freed one by one as the
    // loop below evaluates them.
    const Case table[] = {
        {"sqrt(16)", ROp(kRealSqrt, Real(16.0)), 4.0},
        {"pow(2, 10)", ROp(kRealPow, Real(2.0), Real(10.0)), 1024.0},
        {"round(2.5)", ROp(kRealRound, Real(2.5)), 3.0},
        {"round(-2.5)", ROp(kRealRound, Real(-2.5)), -3.0},
        {"ceil(-1.5)", ROp(kRealCeil, Real(-1.5)), -1.0},
        {"floor(-1.5)", ROp(kRealFloor, Real(-1.5)), -2.0},
        {"log(e)", ROp(kRealLog, ROp(kRealExp, Real(1.0))), 1.0},
        {"abs(-0.25)", ROp(kRealAbs, Real(-0.25)), 0.25},
        {"-(1 - 3)", ROp(kRealNegate, ROp(kRealSubtract, Real(1.0), Real(3.0))), 2.0},
        {"6 * 7 / 2", ROp(kRealDivide, ROp(kRealMultiply, Real(6.0), Real(7.0)), Real(2.0)), 21.0},
        {"acos(1)", ROp(kRealAcos, Real(1.0)), 0.0},
        {"asin(1)", ROp(kRealAsin, Real(1.0)), M_PI / 2},
        {"atan(1)", ROp(kRealAtan, Real(1.0)), M_PI / 4},
        {"sin(0) + cos(0) + tan(0)",
         ROp(kRealAdd, ROp(kRealAdd, ROp(kRealSin, Real(0.0)), ROp(kRealCos, Real(0.0))), ROp(kRealTan, Real(0.0))),
         1.0},
    };
    ExpressionScript s;
    for (const Case& c : table)
        EXPECT_DOUBLE_EQ(s.Real(c.tree), c.expected) << c.what;

    auto* toReal = new MPrsRealExpr(1);
    toReal->kind = kIntToReal;
    toReal->e1 = Int(-7);
    EXPECT_EQ(s.Real(toReal), -7.0);
    // Real division by zero is left to floating point and yields infinity, unlike the integer
    // division, which gives 0.
    EXPECT_TRUE(std::isinf(s.Real(ROp(kRealDivide, Real(1.0), Real(0.0)))));

    struct Conversion {
        const char* what;
        MPrsRealExpr* tree;
        int32_t expected;
    };
    // Conversion cuts toward zero and stops at the limits of 32 bits, infinities included. The
    // square root of -1 is not a number and so has no nearest integer; it is expected to give the
    // fixed result 42.
    const Conversion conversions[] = {
        {"3e9", Real(3e9), INT_MAX},
        {"-3e9", Real(-3e9), INT_MIN},
        {"-2.9", Real(-2.9), -2},
        {"2.9", Real(2.9), 2},
        {"sqrt(-1.0)", ROp(kRealSqrt, Real(-1.0)), 42},
        {"1/0", ROp(kRealDivide, Real(1.0), Real(0.0)), INT_MAX},
        {"-1/0", ROp(kRealDivide, Real(-1.0), Real(0.0)), INT_MIN},
    };
    for (const Conversion& c : conversions)
        EXPECT_EQ(s.Eval(RealToInt(c.tree)), c.expected) << c.what;
}

TEST(ScriptExpressions, ConditionsCompareRealsWithinATolerance)
{
    ExpressionScript s;
    struct Case {
        const char* what;
        MPrsExpression* tree;
        bool expected;
    };
    // In binary, 0.1 + 0.2 lies slightly above 0.3, so the tolerance has to make them equal and
    // also has to keep the strict comparison false. in_range includes its lower bound. A plain
    // integer counts as true only when it is positive, which is why -1 is false.
    const Case table[] = {
        {"0.1 + 0.2 = 0.3", RealCompare(kRealEqual, ROp(kRealAdd, Real(0.1), Real(0.2)), Real(0.3)), true},
        {"0.1 + 0.2 # 0.3", RealCompare(kRealNotEqual, ROp(kRealAdd, Real(0.1), Real(0.2)), Real(0.3)), false},
        {"0.1 + 0.2 > 0.3", RealCompare(kRealGreater, ROp(kRealAdd, Real(0.1), Real(0.2)), Real(0.3)), false},
        {"1.0 < 1.0", RealCompare(kRealLess, Real(1.0), Real(1.0)), false},
        {"1.0 <= 1.0", RealCompare(kRealLessEqual, Real(1.0), Real(1.0)), true},
        {"1.0 >= 1.5", RealCompare(kRealGreaterEqual, Real(1.0), Real(1.5)), false},
        {"1.0 < 1.5", RealCompare(kRealLess, Real(1.0), Real(1.5)), true},
        {"in_range(5, 5, 10)", Op(kInRange, Int(5), Int(5), Int(10)), true},
        {"in_range(11, 5, 10)", Op(kInRange, Int(11), Int(5), Int(10)), false},
        {"-1 < 0", Op(kLess, Int(-1), Int(0)), true},
        {"INT_MIN > INT_MAX", Op(kGreater, Int(INT_MIN), Int(INT_MAX)), false},
        {"3 # 3", Op(kNotEqual, Int(3), Int(3)), false},
        {"integer 0", Int(0), false},
        {"integer -1", Int(-1), false},
        {"integer 1", Int(1), true},
        {"not (2 = 2)", Op(kNot, Op(kEqual, Int(2), Int(2))), false},
    };
    for (const Case& c : table)
        EXPECT_EQ(s.Condition(c.tree), c.expected) << c.what;
    // A condition read as an integer is 0 or 1.
    EXPECT_EQ(s.Eval(Op(kLessEqual, Int(2), Int(3))), 1);

    // and / or leave their right side alone when the left decides.
    auto status = [] {
        auto* node = Op(kEventStatus, Int(7));
        return Op(kEqual, node, Int(1));
    };
    EXPECT_FALSE(s.Condition(Op(kAnd, Int(0), status())));
    EXPECT_TRUE(s.Condition(Op(kOr, Int(1), status())));
    // Both results above would be the same if the right side had run; the untouched counter is
    // what proves that it was skipped.
    EXPECT_EQ(s.host.statusQueries, 0);
    EXPECT_TRUE(s.Condition(Op(kAnd, Int(1), status())));
    EXPECT_EQ(s.host.statusQueries, 1);
}

TEST(ScriptExpressions, StringsJoinTextsAndNumbersWithinTheirBuffer)
{
    ExpressionScript s;
    // Reals are written with up to 15 significant digits and no trailing zeros, hence fifteen
    // threes for a third and a bare 2 for 2.0 further down.
    EXPECT_EQ(s.Text(Concat(Concat(Literal("n="), IntText(Int(-5))),
                            Concat(Literal(" r="), RealText(ROp(kRealDivide, Real(1.0), Real(3.0)))))),
              "n=-5 r=0.333333333333333");
    EXPECT_EQ(s.Text(RealText(Real(1e20))), "1e+20");
    EXPECT_EQ(s.Text(RealText(Real(2.0))), "2");

    const std::string a(300, 'a');
    const std::string b(300, 'b');
    // The joined text ends at 320 characters: the 300 of the left part leave room for 20 of the
    // right.
    EXPECT_EQ(s.Text(Concat(Literal(a), Literal(b))), a + std::string(20, 'b'));
    // A smaller buffer cuts the text and still ends it.
    EXPECT_EQ(s.Text(Concat(Literal("abc"), IntText(Int(12345))), 6), "abc12");
    // The size includes the terminator, so 4 leaves three characters of the number. A cut number
    // is not dropped or marked.
    EXPECT_EQ(s.Text(IntText(Int(INT_MIN)), 4), "-21");

    const int32_t text = s.script.DeclareVariable("@t", Parser::kKindString, 0);
    // The last argument is the number of elements, 0 for kinds that are not arrays. A negative
    // result means the declaration failed, hence the checks before the id is used.
    const int32_t texts = s.script.DeclareVariable("!list", Parser::kKindStringArray, 2);
    ASSERT_GE(text, 0);
    ASSERT_GE(texts, 0);
    // The cast must match the kind used in the declaration, since nothing checks it at run time.
    static_cast<Parser::VariableString*>(s.script.GetUserVariable(text))->text.Assign("hello");
    static_cast<Parser::VariableStringArray*>(s.script.GetUserVariable(texts))->elements[1].Assign("second");
    EXPECT_EQ(s.Text(Concat(TextRead(text), TextRead(texts, Int(1)))), "hellosecond");
    EXPECT_EQ(s.Text(TextRead(texts, Int(0))), "");
    // The list has two elements, so 2 is the first index past its end. It reads as empty text, the
    // same as an element that was never assigned.
    EXPECT_EQ(s.Text(TextRead(texts, Int(2))), "");
    EXPECT_EQ(s.Text(TextRead(texts, Int(-1))), "");
    // Drag-and-drop lists outside a mouse area have no text.
    EXPECT_EQ(s.Text(TextRead(s.script.FindVariable("!OV_DND_ITEMS_AUDIO"), Int(0))), "");
}

TEST(ScriptExpressions, UserVariablesReadTheirValueOrZeroOutsideTheirBounds)
{
    ExpressionScript s;
    const int32_t plain = s.script.DeclareVariable("$x", Parser::kKindInteger, 0);
    const int32_t poly = s.script.DeclareVariable("$p", Parser::kKindPolyphonic, 0);
    const int32_t array = s.script.DeclareVariable("%a", Parser::kKindIntArray, 3);
    const int32_t reals = s.script.DeclareVariable("?r", Parser::kKindRealArray, 2);
    const int32_t real = s.script.DeclareVariable("~r", Parser::kKindReal, 0);
    // The smallest of the five ids is enough to show that none of the declarations failed.
    ASSERT_GE(std::min({plain, poly, array, reals, real}), 0);
    static_cast<Parser::Variable*>(s.script.GetUserVariable(plain))->value = -9;
    static_cast<Parser::VariablePoly*>(s.script.GetUserVariable(poly))->values[17] = 44;
    auto& elements = static_cast<Parser::VariableArray*>(s.script.GetUserVariable(array))->elements;
    elements[0] = 5;
    elements[2] = 6;
    static_cast<Parser::VariableRealArray*>(s.script.GetUserVariable(reals))->elements[1] = 2.5;
    static_cast<Parser::VariableReal*>(s.script.GetUserVariable(real))->value = -0.5;

    // -9 from the plain variable and 6 from the last array element make -3.
    EXPECT_EQ(s.Eval(Op(kAdd, Read(plain), Read(array, Int(2)))), -3);
    EXPECT_EQ(s.Eval(Read(array, Int(3))), 0);
    EXPECT_EQ(s.Eval(Read(array, Int(-1))), 0);
    EXPECT_EQ(s.Eval(Read(array, Int(INT_MIN))), 0);
    EXPECT_EQ(s.Eval(Read(0x8000 + 100)), 0);

    // A polyphonic variable has a value only in note and release callbacks.
    s.event.polySlot = 17;
    s.Run(Parser::kInitCallback);
    EXPECT_EQ(s.Eval(Read(poly)), 0);
    s.Run(1);
    EXPECT_EQ(s.Eval(Read(poly)), 44);
    s.Run(2);
    EXPECT_EQ(s.Eval(Read(poly)), 44);
    // Without a slot the event selects no element, so the read gives 0 although the callback kind
    // would allow it.
    s.event.polySlot = -1;
    EXPECT_EQ(s.Eval(Read(poly)), 0);

    auto realRead = [](int32_t id, int32_t index) {
        auto* node = new MPrsRealExpr(1);
        node->kind = kRealRead;
        node->var = id;
        node->e1 = Int(index);
        return node;
    };
    // 2.5 from the array and -0.5 from the plain variable make 2.0.
    EXPECT_EQ(s.Real(ROp(kRealAdd, realRead(reals, 1), realRead(real, 0))), 2.0);
    EXPECT_EQ(s.Real(realRead(reals, 2)), 0.0);

    // Outside readers: no index checks by warning, a plain answer.
    int32_t value = 1;
    // Lookup by name ignores case: the variable was declared as $x.
    EXPECT_TRUE(s.script.ReadIntByName("$X", 0, value));
    EXPECT_EQ(value, -9);
    // Here the index picks the polyphonic slot directly, so the value is found even though the
    // current event has no slot.
    EXPECT_TRUE(s.script.ReadIntByName("$p", 17, value));
    EXPECT_EQ(value, 44);
    // A failed read also clears the output, so the 44 left by the previous call must not remain.
    EXPECT_FALSE(s.script.ReadIntByName("$p", 8192, value));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(s.script.ReadIntByName("%a", 3, value));
    EXPECT_FALSE(s.script.ReadIntByName("$missing", 0, value));
    double number = 1.0;
    EXPECT_TRUE(s.script.ReadRealByName("?R", 1, number));
    EXPECT_EQ(number, 2.5);
    EXPECT_FALSE(s.script.ReadRealByName("?r", -1, number));
    EXPECT_EQ(number, 0.0);
    std::string text = "x";
    // A text read of an integer variable is refused instead of converted, and it empties the
    // output.
    EXPECT_FALSE(s.script.ReadTextByName("$x", 0, text));
    EXPECT_EQ(text, "");
}

TEST(ScriptExpressions, BuiltinVariablesReadTheCurrentEvent)
{
    ExpressionScript s;
    s.event.kind = BEngineEvent::kNoteOn;
    s.event.data1 = 60;
    s.event.data2 = 100;
    s.event.id = 1234;
    s.event.channel = 3;
    s.event.eventPar[3] = -77;
    s.event.eventPar[15] = 15;
    s.event.scriptFlags = 2;
    s.event.asyncExitStatus = 1;
    s.Run(1, 99);

    struct Case {
        const char* name;
        int32_t index;
        int32_t expected;
    };
    // Note and velocity share their bytes with the two MIDI byte variables, while $CC_NUM and
    // $POLY_AT_NUM stay 0 because the event is a note. %CC has 130 entries on channel 3: index 129
    // gives 3129, but 130 gives 0 and not the 3130 the host would have answered.
    const Case table[] = {
        {"$EVENT_NOTE", 0, 60},
        {"$MIDI_BYTE_1", 0, 60},
        {"$EVENT_VELOCITY", 0, 100},
        {"$MIDI_BYTE_2", 0, 100},
        {"$EVENT_ID", 0, 1234},
        {"$MIDI_CHANNEL", 0, 3},
        {"$MIDI_COMMAND", 0, BEngineEvent::kNoteOn},
        {"$CC_NUM", 0, 0},
        {"$POLY_AT_NUM", 0, 0},
        {"%EVENT_PAR", 3, -77},
        {"%EVENT_PAR", 15, 15},
        {"%EVENT_PAR", 16, 0},
        {"%EVENT_PAR", -1, 0},
        {"$NOTE_HELD", 0, 1},
        {"$OV_ASYNC_EXIT_STATUS", 0, 1},
        {"$OV_CALLBACK_TYPE", 0, 1},
        {"$OV_CALLBACK_ID", 0, 99},
        {"$CURRENT_SCRIPT_SLOT", 0, 2},
        {"%CC", 7, 3007},
        {"%CC", 129, 3129},
        {"%CC", 130, 0},
        {"%GROUPS_SELECTED", 1, 1},
        {"%GROUPS_SELECTED", 2, 0},
        {"%GROUPS_SELECTED", 3, 0},
        {"$OV_MOUSE_OVER_CONTROL", 0, 0},
    };
    for (const Case& c : table)
        EXPECT_EQ(s.Builtin(c.name, c.index), c.expected) << c.name << "[" << c.index << "]";

    s.event.kind = BEngineEvent::kControlChange;
    s.event.data1 = 11;
    EXPECT_EQ(s.Builtin("$CC_NUM"), 11);
    s.event.kind = BEngineEvent::kPitchBend;
    // Pitch bend and channel pressure carry no controller number and are reported as 128 and 129,
    // the two entries of %CC that follow the 128 MIDI controllers. The 11 still in data1 must not
    // show through.
    EXPECT_EQ(s.Builtin("$CC_NUM"), 128);
    s.event.kind = BEngineEvent::kChannelPressure;
    EXPECT_EQ(s.Builtin("$CC_NUM"), 129);
    s.event.kind = BEngineEvent::kPolyPressure;
    EXPECT_EQ(s.Builtin("$POLY_AT_NUM"), 11);

    // A mouse area's own event has the flag.
    s.event.controlKind = 15;
    s.event.mouseOver = 1;
    s.Run(Parser::kUIControlCallback);
    EXPECT_EQ(s.Builtin("$OV_MOUSE_OVER_CONTROL"), 1);

    // The host still reports three groups with group 1 selected, so these answers show that a
    // missing instrument is checked before the groups are.
    s.host.hasInstrument = false;
    EXPECT_EQ(s.Builtin("%GROUPS_SELECTED", 1), 0);
    EXPECT_EQ(s.Builtin("$NUM_GROUPS"), 0);
    EXPECT_EQ(s.Builtin("$REF_GROUP_IDX"), -1);

    // No event at all reads zeros.
    ScriptExpressionTestAccess::SetRun(s.script, Parser::kInitCallback, nullptr, 1);
    EXPECT_EQ(s.Builtin("$EVENT_NOTE"), 0);
    EXPECT_EQ(s.Builtin("%EVENT_PAR", 3), 0);
}

TEST(ScriptExpressions, KeysAndNoteDurations)
{
    ExpressionScript s;
    s.Run(1);
    s.host.keysDown[13] = true;
    s.host.keysDown[127] = true;
    EXPECT_EQ(s.Builtin("%KEY_DOWN", 13), 1);
    EXPECT_EQ(s.Builtin("%KEY_DOWN", 12), 0);
    EXPECT_EQ(s.Builtin("%KEY_DOWN", 128), 0);
    EXPECT_EQ(s.Builtin("%KEY_DOWN_OCT", 1), 1);
    // The index is the key modulo 12, a note name and not an octave: 127 = 10 * 12 + 7. Key 13
    // would give 1 under either reading, so this is the line that tells them apart.
    EXPECT_EQ(s.Builtin("%KEY_DOWN_OCT", 7), 1); // 127 is a G
    EXPECT_EQ(s.Builtin("%KEY_DOWN_OCT", 0), 0);
    // There are twelve entries, so 12 is already outside and reads 0 instead of wrapping to the
    // first.
    EXPECT_EQ(s.Builtin("%KEY_DOWN_OCT", 12), 0);

    auto search = [&](const char* name, int32_t value) {
        auto* node = Op(kSearch, Int(value));
        node->value = s.script.FindVariable(name);
        return s.Eval(node);
    };
    // Search returns the lowest matching index: keys 13 and 127 are both down, and 13 is found
    // first.
    EXPECT_EQ(search("%KEY_DOWN", 1), 13);
    EXPECT_EQ(search("%KEY_DOWN_OCT", 1), 1);
    EXPECT_EQ(search("%KEY_DOWN_OCT", 0), 0);
    EXPECT_EQ(search("%GROUPS_SELECTED", 1), 1);
    EXPECT_EQ(search("%EVENT_PAR", 5), -1);

    // One second and half a frame's worth of stamps at 48 kHz.
    s.host.framesSinceNoteOn = 48000;
    s.event.time = 512;
    // 48000 frames are 1000000 microseconds, and half a frame adds 10.4, cut to 10.
    EXPECT_EQ(s.Builtin("%NOTE_DURATION", 60), 1000010);
    s.host.framesSinceNoteOn = 48000LL * 3000;
    // 3000 seconds are 3000000000 microseconds, more than 32 bits with a sign can hold. The result
    // is 0, neither wrapped nor held at INT_MAX.
    EXPECT_EQ(s.Builtin("%NOTE_DURATION", 60), 0);
    s.host.framesSinceNoteOn = -1;
    EXPECT_EQ(s.Builtin("%NOTE_DURATION", 60), 0);
}

TEST(ScriptExpressions, TimeFollowsTempoRateAndTransport)
{
    ExpressionScript s;
    s.Run(1);
    struct Case {
        const char* name;
        double tempo;
        int32_t expected;
    };
    // A quarter lasts 60000000 / tempo microseconds, rounded to the nearest: an eighth triplet at
    // 120 is 166666.67 and becomes 166667. A tempo of 0 gives 0 instead of a division by zero.
    const Case table[] = {
        {"$DURATION_QUARTER", 120.0, 500000},
        {"$DURATION_EIGHTH", 120.0, 250000},
        {"$DURATION_SIXTEENTH", 120.0, 125000},
        {"$DURATION_QUARTER_TRIPLET", 120.0, 333333},
        {"$DURATION_EIGHTH_TRIPLET", 120.0, 166667},
        {"$DURATION_SIXTEENTH_TRIPLET", 120.0, 83333},
        {"$DURATION_QUARTER", 140.0, 428571},
        {"$DURATION_QUARTER", 0.0, 0},
    };
    for (const Case& c : table) {
        s.host.tempo = c.tempo;
        EXPECT_EQ(s.Builtin(c.name), c.expected) << c.name << " at " << c.tempo;
    }

    s.host.tempo = 120.0;
    // These conversions count in microseconds and in 960 ticks per quarter, so the 500000 of one
    // quarter at 120 are 960 ticks.
    EXPECT_EQ(s.Eval(Op(kMsToTicks, Int(500000))), 960);
    EXPECT_EQ(s.Eval(Op(kTicksToMs, Int(960))), 500000);
    EXPECT_EQ(s.Eval(Op(kTicksToMs, Int(INT_MAX))), INT_MAX);
    // The expected value is what adding one half and cutting toward zero gives: -960 + 0.5 is
    // -959.5, cut to -959. Negative inputs are therefore not a mirror image of positive ones.
    EXPECT_EQ(s.Eval(Op(kMsToTicks, Int(-500000))), -959);
    EXPECT_EQ(s.script.MicrosecondsToFrames(1000000), 48000);
    EXPECT_EQ(s.script.MicrosecondsToFrames(-1), 0);
    // Held at INT_MAX, because the frame count for so long a time does not fit in 32 bits.
    EXPECT_EQ(s.script.MicrosecondsToFrames(int64_t(1) << 50), INT_MAX);

    // Stopped: the transport position, no bar durations.
    s.host.transport.positionBeats = 8.25;
    s.host.transport.lastBarStartBeats = 8.0;
    s.host.transport.signatureNumerator = 3;
    s.host.transport.signatureDenominator = 4;
    // 8.25 beats times 960 ticks.
    EXPECT_EQ(s.Builtin("$OV_SONG_POSITION"), 7920);
    EXPECT_EQ(s.Builtin("$DURATION_BAR"), 0);
    EXPECT_EQ(s.Builtin("$DISTANCE_BAR_START"), 0);
    EXPECT_EQ(s.Builtin("$SIGNATURE_NUM"), 3);
    EXPECT_EQ(s.Builtin("$OV_TRANSPORT_RUNNING"), 0);

    // Running: half a second into the block is a beat further.
    s.host.running = true;
    // Event time is counted in fractions of a frame, kTimeScale to one frame, so 24000 frames must
    // be scaled before they are stored.
    s.event.time = 24000 * BEngineEvent::kTimeScale;
    EXPECT_EQ(s.Builtin("$OV_TRANSPORT_RUNNING"), 1);
    EXPECT_EQ(s.Builtin("$DURATION_BAR"), 1500000);
    // At 120 the half second adds one beat to the host's position: 9.25 * 960 = 8880. A bar of
    // three quarters lasts 1500000 microseconds.
    EXPECT_EQ(s.Builtin("$OV_SONG_POSITION"), 8880);
    EXPECT_EQ(s.Builtin("$OV_BAR_START_POSITION"), 7680);
    EXPECT_EQ(s.Builtin("$DISTANCE_BAR_START"), 625010);
    // Two more beats reach the next bar.
    s.host.transport.positionBeats = 10.25;
    // The position is now 11.25 beats. The host still names 8 as the last bar start, so the
    // evaluator has to move on by one bar of three beats: 11 * 960 = 10560.
    EXPECT_EQ(s.Builtin("$OV_BAR_START_POSITION"), 10560);
    EXPECT_EQ(s.Builtin("$DISTANCE_BAR_START"), 125010);
    // A loop from 4 to 11 beats wraps the position back by its length.
    s.host.transport.looping = true;
    s.host.transport.loopStartBeats = 4.0;
    s.host.transport.loopEndBeats = 11.0;
    // 11.25 lies past the loop's end at 11; minus the loop's length of 7 it is 4.25, and 4.25 *
    // 960 = 4080.
    EXPECT_EQ(s.Builtin("$OV_SONG_POSITION"), 4080);
}

TEST(ScriptExpressions, ArrayCountsSearchesAndComparisons)
{
    ExpressionScript s;
    int32_t groups[] = {2, 5};
    ScriptExpressionTestAccess::SetGroupsAffected(s.script, groups, 2);
    s.Run(1, 5);
    // A count node has no operands; the array's id sits in value. The id may belong to a built-in
    // or to a user array.
    auto count = [&](int32_t id) {
        auto* node = Op(kBuiltinArrayCount, nullptr);
        node->value = id;
        return s.Eval(node);
    };
    const int32_t affected = s.script.FindVariable("%GROUPS_AFFECTED");
    EXPECT_EQ(count(affected), 2);
    EXPECT_EQ(s.Builtin("%GROUPS_AFFECTED", 1), 5);
    EXPECT_EQ(s.Builtin("%GROUPS_AFFECTED", 2), 0);
    ScriptExpressionTestAccess::SetGroupsAffected(s.script, groups, 0);
    s.Run(3, 7);
    EXPECT_EQ(count(affected), 0);

    struct Size {
        const char* name;
        int32_t expected;
    };
    // The sizes of the built-in arrays are fixed, except for %GROUPS_SELECTED, which follows the
    // host's group count. Lists with nothing in them count 0.
    const Size sizes[] = {
        {"%CC", 130}, {"%CC_TOUCHED", 130}, {"%EVENT_PAR", 16}, {"%KEY_DOWN", 128}, {"%KEY_DOWN_OCT", 12},
        {"%SLOT_TYPE", 64}, {"%GROUPS_SELECTED", 3}, {"%OV_USER_ZONE_IDS", 0}, {"!OV_DND_ITEMS_MIDI", 0},
    };
    for (const Size& c : sizes)
        EXPECT_EQ(count(s.script.FindVariable(c.name)), c.expected) << c.name;

    const int32_t a = s.script.DeclareVariable("%a", Parser::kKindIntArray, 16);
    const int32_t b = s.script.DeclareVariable("%b", Parser::kKindIntArray, 16);
    const int32_t shorter = s.script.DeclareVariable("%c", Parser::kKindIntArray, 15);
    const int32_t texts = s.script.DeclareVariable("!t", Parser::kKindStringArray, 4);
    const int32_t reals = s.script.DeclareVariable("?r", Parser::kKindRealArray, 5);
    EXPECT_EQ(count(a), 16);
    EXPECT_EQ(count(texts), 4);
    EXPECT_EQ(count(reals), 5);

    auto& left = static_cast<Parser::VariableArray*>(s.script.GetUserVariable(a))->elements;
    auto& right = static_cast<Parser::VariableArray*>(s.script.GetUserVariable(b))->elements;
    for (int32_t n = 0; n < 16; ++n) {
        left[n] = n * n;
        right[n] = n * n;
        // The event parameters get the same squares as the two user arrays, so a built-in array
        // can be compared with a user array of equal length.
        s.event.eventPar[n] = n * n;
    }
    static_cast<Parser::VariableRealArray*>(s.script.GetUserVariable(reals))->elements[3] = 9.0;
    // The number looked for is the operand, and value names the array to look in.
    auto search = [&](int32_t id, int32_t value) {
        auto* node = Op(kSearch, Int(value));
        node->value = id;
        return s.Eval(node);
    };
    EXPECT_EQ(search(a, 49), 7);
    EXPECT_EQ(search(a, 2), -1);
    // The integer 9 matches the real element 9.0. A text array never matches a number, so the
    // search below gives -1.
    EXPECT_EQ(search(reals, 9), 3);
    EXPECT_EQ(search(texts, 0), -1);
    EXPECT_EQ(search(s.script.FindVariable("%EVENT_PAR"), 225), 15);

    // Both arrays are named by id, one in value and the other in secondId; the node has no
    // operands.
    auto equal = [&](int32_t first, int32_t second) {
        auto* node = Op(kArrayEqual, nullptr);
        node->value = first;
        node->secondId = second;
        return s.Condition(node);
    };
    EXPECT_TRUE(equal(a, b));
    EXPECT_TRUE(equal(a, s.script.FindVariable("%EVENT_PAR")));
    EXPECT_FALSE(equal(a, shorter));
    // Changes the very last element, so a comparison that stopped early would still call the
    // arrays equal.
    right[15] = 0;
    EXPECT_FALSE(equal(a, b));
}

TEST(ScriptExpressions, EngineClocks)
{
    ExpressionScript s;
    s.script.ResetVztTimer();
    const int32_t timer = s.Builtin("$VZT_TIMER");
    EXPECT_GE(timer, 0);
    // The bound is one minute in microseconds, wide enough for a slow machine while still proving
    // that the reset took effect.
    EXPECT_LT(timer, 60000000);

    struct Clock : TestHost {
        // The LL suffix keeps the product in 64 bits; twenty days at 48 kHz are about 83 billion
        // frames.
        int64_t GetScriptFrameCounter() const override { return 48000LL * 3600 * 24 * 20; }
        int32_t GetScriptOutputChannelCount() const override { return 6; }
    };
    MIDIScanner lexer;
    Clock host;
    Parser script(&host, &lexer);
    BEngineEvent event;
    // 480 frames are 10 ms at 48 kHz, the part of the uptime that comes from the event's place in
    // the block.
    event.time = 480 * BEngineEvent::kTimeScale;
    ScriptExpressionTestAccess::SetRun(script, 1, &event, 1);
    auto read = [&](const char* name) {
        std::unique_ptr<MPrsExpression> node(Read(script.FindVariable(name)));
        return script.EvalInt(node.get());
    };
    // Twenty days and 10 ms: milliseconds from more microseconds than 32 bits hold.
    EXPECT_EQ(read("$ENGINE_UPTIME"), 20 * 24 * 3600 * 1000 + 10);
    EXPECT_EQ(read("$NUM_OUTPUT_CHANNELS"), 2);
}

TEST(ScriptExpressions, EngineQueriesWithTheirFallbacks)
{
    // Knows a voice for event 5 alone and halves its time. For other ids it returns false and
    // leaves scaled untouched, so the evaluator has to fall back on the time it was given.
    struct Pitch : TestHost {
        bool ScaleTimeWithPitch(int32_t eventId, int32_t, int32_t time, int32_t& scaled) override
        {
            if (eventId != 5)
                return false;
            scaled = time / 2;
            return true;
        }
        // Reverses the order of the slots, so a result that passed through here differs from its
        // input: 3 becomes 60.
        int32_t GetScriptSlotGuiIndex(int32_t slot) const override { return 63 - slot; }
    };
    MIDIScanner lexer;
    Pitch host;
    Parser script(&host, &lexer);
    script.SetOwner(0, 0);
    auto eval = [&](MPrsExpression* root) {
        std::unique_ptr<MPrsExpression> owner(root);
        return script.EvalInt(root);
    };
    // A mark selector or an event without a voice keeps the time as given.
    EXPECT_EQ(eval(Op(kChangeTimeWithPitch, Int(5), Int(1000))), 500);
    EXPECT_EQ(eval(Op(kChangeTimeWithPitch, Int(6), Int(1000))), 1000);
    EXPECT_EQ(eval(Op(kChangeTimeWithPitch, Op(kByMarks, Int(1)), Int(1000))), 1000);

    // Slot order is the multi's: instrument scripts read 0.
    EXPECT_EQ(eval(Op(kSlotIdxToGuiIdx, Int(3))), 0);
    script.SetOwner(-1, 0);
    EXPECT_EQ(eval(Op(kSlotIdxToGuiIdx, Int(3))), 60);
    // The result 3 shows that this direction does not invert the override above, which would have
    // given 60.
    EXPECT_EQ(eval(Op(kGuiIdxToSlotIdx, Int(3))), 3);
    EXPECT_EQ(eval(Op(kSlotIdxToGuiIdx, Int(64))), -1);
    EXPECT_EQ(eval(Op(kGuiIdxToSlotIdx, Int(-1))), -1);

    // Kinds without an evaluator yet, and operands a failed build left out, read 0.
    EXPECT_EQ(eval(Op(kInvalid, Int(1))), 0);
    EXPECT_EQ(eval(Op(kFindGroup, nullptr)), 0);
    // A missing operand counts as 0, so the sum is 0 + 4.
    EXPECT_EQ(eval(Op(kAdd, nullptr, Int(4))), 4);
    EXPECT_FALSE(script.EvalCondition(nullptr));
    EXPECT_EQ(script.EvalReal(nullptr), 0.0);
}

// Long chains as a generated script may hold: evaluated exactly while they
// fit the evaluator's nesting, and without running out of stack beyond it.
TEST(ScriptExpressions, DeepTreesHaveADefinedValue)
{
    ExpressionScript s;
    // Builds a tree leaning to the left, with one more level for each addition. As every leaf is
    // 1, the exact value equals the depth, and a part left out by the evaluator shows as a smaller
    // sum.
    auto chain = [](int32_t depth) {
        MPrsExpression* root = Int(1);
        for (int32_t n = 1; n < depth; ++n)
            root = Op(kAdd, root, Int(1));
        return root;
    };
    // Taken apart by hand: the nodes' own destructors recurse as deep as the tree.
    auto release = [](MPrsExpression* root) {
        while (root != nullptr) {
            MPrsExpression* left = root->e1;
            // The left link has to be cleared before the delete, or the destructor would go down
            // the whole remaining chain. The right child is a single leaf and goes with its
            // parent.
            root->e1 = nullptr;
            delete root;
            root = left;
        }
    };
    // As deep as the guard lets a tree be.
    const int32_t shallowDepth = BScriptParser::kMaxEvalDepth;
    // These trees go to the parser directly, since the fixture's Eval would free them through
    // their recursive destructors.
    MPrsExpression* shallow = chain(shallowDepth);
    EXPECT_EQ(s.script.EvalInt(shallow), shallowDepth);
    release(shallow);

    MPrsExpression* deep = chain(200000);
    // Only the upper limit is checked: the evaluator gives up part of the tree, and how much is
    // missing is left open.
    EXPECT_LT(s.script.EvalInt(deep), 200000);
    // The nesting count is back where it started: the next evaluation is whole.
    MPrsExpression* again = chain(shallowDepth);
    // Uses the full permitted depth, so even one level still counted from the tree before would
    // make this sum too small.
    EXPECT_EQ(s.script.EvalInt(again), shallowDepth);
    release(again);
    release(deep);

    MPrsStringExpr* text = Literal("x");
    for (int n = 0; n < 5000; ++n)
        text = Concat(text, Literal("y"));
    char out[MPrsStringExpr::kMaxText + 1];
    // With 5001 pieces this chain tests nesting and buffer limit together, so only the length is
    // checked and not the text.
    s.script.EvalString(text, out);
    EXPECT_LE(std::strlen(out), size_t(MPrsStringExpr::kMaxText));
    // The same step-by-step release as above, written for the text nodes, whose chain runs through
    // left.
    while (text != nullptr) {
        MPrsStringExpr* left = text->left;
        text->left = nullptr;
        delete text;
        text = left;
    }
}

} // namespace scriptexpressiontests
