/*
 * Builds expression nodes with a ModExpressionList, evaluates them against a ModProgramState and
 * checks the 32-bit words that come back. A word holds either the bits of a float or a plain
 * integer 0 or 1, so each case has to say how it is to be read. Registers, tables and the polarity
 * flag reach a node through the state passed to Evaluate, not when the node is made. ModScanner's
 * piecewise Read is checked at the end on its own.
 */
#include "script/ModulationExpression.h"

#include "memory/SampleMemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace modulation_expression_tests {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One operator applied to constants. The character alone is not enough to choose it, since '-' is
// both negate and subtract, so binary decides; y is ignored for unary cases.
struct Case {
    const char* label;
    char op;       // operator character
    bool binary;
    float x;
    float y;
    bool inverted; // inverted-polarity flag
    // Picks the expectation that counts: wantBits if set, want if not.
    bool wantWord; // compare the raw word (logical results) instead of the float
    float want;
    uint32_t wantBits;
};

// Comparisons treat NaN in their own way: 1 = NaN and 1 < NaN give 1, and 1 # NaN gives 0. The
// plain C++ operators would give the opposite in all three. Of the conversions, bipolar is 2x - 1
// (0.75 to 0.5), unipolar is (x + 1) / 2 (0.5 to 0.75), and flip is 1 - x if the polarity is
// inverted.
const Case kCases[] = {
    {"exp1 of 0", '1', false, 0.0f, 0, false, false, 0.0f, 0},
    {"exp1 of 1", '1', false, 1.0f, 0, false, false, 14998.0f, 0},
    {"exp1 of 2 is limited", '1', false, 2.0f, 0, false, false, 14998.0f, 0},
    {"exp1 of NaN", '1', false, kNaN, 0, false, false, 0.0f, 0},
    {"log1 of 14998", '2', false, 14998.0f, 0, false, false, 1.0f, 0},
    {"log1 of -1", '2', false, -1.0f, 0, false, false, 0.0f, 0},
    {"exp2 of 1", '3', false, 1.0f, 0, false, false, 24998.0f, 0},
    {"log2 of 24998", '4', false, 24998.0f, 0, false, false, 1.0f, 0},
    {"negate", '-', false, 0.25f, 0, false, false, -0.25f, 0},
    {"abs", 'a', false, -3.0f, 0, false, false, 3.0f, 0},
    {"bipolar", 'b', false, 0.75f, 0, false, false, 0.5f, 0},
    {"unipolar", 'u', false, 0.5f, 0, false, false, 0.75f, 0},
    {"cube", 'c', false, -2.0f, 0, false, false, -8.0f, 0},
    {"flip plain", 'f', false, 0.25f, 0, false, false, 0.25f, 0},
    {"flip inverted", 'f', false, 0.25f, 0, true, false, 0.75f, 0},
    {"polarity negate inverted", 'n', false, 0.25f, 0, true, false, -0.25f, 0},
    {"polarity negate plain", 'n', false, 0.25f, 0, false, false, 0.25f, 0},
    {"not of 0", '!', false, 0.0f, 0, false, true, 0, 1},
    {"not of -0 (a non-zero word)", '!', false, -0.0f, 0, false, true, 0, 0},
    {"add", '+', true, 1.5f, 2.0f, false, false, 3.5f, 0},
    {"sub", '-', true, 1.5f, 2.0f, false, false, -0.5f, 0},
    {"mul", '*', true, 1.5f, 2.0f, false, false, 3.0f, 0},
    {"div", '/', true, 1.0f, 4.0f, false, false, 0.25f, 0},
    {"equal with NaN", '=', true, 1.0f, kNaN, false, true, 0, 1},
    {"equal differs", '=', true, 1.0f, 2.0f, false, true, 0, 0},
    {"not equal with NaN", '#', true, 1.0f, kNaN, false, true, 0, 0},
    {"not equal differs", '#', true, 1.0f, 2.0f, false, true, 0, 1},
    {"less with NaN", '<', true, 1.0f, kNaN, false, true, 0, 1},
    {"less equal values", '<', true, 1.0f, 1.0f, false, true, 0, 0},
    {"greater", '>', true, 2.0f, 1.0f, false, true, 0, 1},
    {"greater equal values", '>', true, 1.0f, 1.0f, false, true, 0, 0},
    {"g at equal", 'g', true, 1.0f, 1.0f, false, true, 0, 1},
    {"g below", 'g', true, 0.0f, 1.0f, false, true, 0, 0},
    {"l at equal", 'l', true, 1.0f, 1.0f, false, true, 0, 1},
    {"l above", 'l', true, 2.0f, 1.0f, false, true, 0, 0},
    {"and of two non-zero words", '&', true, 0.5f, 0.25f, false, true, 0, 1},
    {"and with zero", '&', true, 0.5f, 0.0f, false, true, 0, 0},
    {"or with zero", '|', true, 0.0f, 0.25f, false, true, 0, 1},
    {"or of zeros", '|', true, 0.0f, 0.0f, false, true, 0, 0},
};

class ModulationExpressionTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitSampleMemory(), 0); }
    void TearDown() override { ReleaseSampleMemory(); }
};

TEST_F(ModulationExpressionTest, OperatorTable)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        // Each case has its own state, so the polarity flag of one cannot reach the next.
        ModProgramState state(4);
        state.flags = c.inverted ? ModProgramState::kFlagInvertedPolarity : 0;
        ModExpressionList list;
        const ModPExpression* x = list.MakeConstant(c.x);
        const ModPExpression* node = c.binary ? list.MakeBinary(c.op, x, list.MakeConstant(c.y)) : list.MakeUnary(c.op, x);
        // The factories answer an unknown operator with null, so this has to stop the test before
        // the node is used.
        ASSERT_NE(node, nullptr);
        const uint32_t word = node->Evaluate(state);
        // Read as a float, the word 1 is about 1.4e-45. The tolerance below could not tell it from
        // 0, so logical results are compared as words.
        if (c.wantWord) {
            EXPECT_EQ(word, c.wantBits);
        } else {
            // For exp1 of 1 the tolerance is 14998 * 0.0002, about 3; for an expected 0 just the
            // fixed 0.00001 remains.
            const float got = ModFloatOfWord(word);
            // The curve constants reach the top of their ranges within 0.02 percent.
            EXPECT_NEAR(got, c.want, std::fabs(c.want) * 2e-4f + 1e-5f);
        }
    }
}

TEST_F(ModulationExpressionTest, UnknownOperatorsHaveNoNode)
{
    ModExpressionList list;
    const ModPExpression* x = list.MakeConstant(1.0f);
    EXPECT_EQ(list.MakeUnary('?', x), nullptr);
    EXPECT_EQ(list.MakeBinary('%', x, x), nullptr);
    // A character is known for one number of operands and not for the other: '+' needs two, 'a'
    // takes one.
    EXPECT_EQ(list.MakeUnary('+', x), nullptr);
    EXPECT_EQ(list.MakeBinary('a', x, x), nullptr);
}

TEST_F(ModulationExpressionTest, LogicalResultCountsAsPracticallyZeroInArithmetic)
{
    ModProgramState state(1);
    ModExpressionList list;
    // Both constants are non-zero words, so the result is the integer word 1, not the float 1.0.
    const ModPExpression* both = list.MakeBinary('&', list.MakeConstant(0.5f), list.MakeConstant(0.25f));
    const ModPExpression* sum = list.MakeBinary('+', both, list.MakeConstant(1.0f));
    EXPECT_EQ(both->Evaluate(state), 1u);
    // The addition reads that word as a tiny float, which vanishes next to 1.0. Had it counted as
    // one, the sum would be 2.0.
    EXPECT_EQ(ModFloatOfWord(sum->Evaluate(state)), 1.0f);
}

TEST_F(ModulationExpressionTest, RegistersPolarityAndTables)
{
    // Ten registers, 0 to 9, so 9 is the last valid one and 99 lies outside.
    ModProgramState state(10);
    ModExpressionList list;
    state.SetRegister(3, 0.125f);
    EXPECT_EQ(ModFloatOfWord(list.MakeRegister(3)->Evaluate(state)), 0.125f);
    EXPECT_EQ(ModFloatOfWord(list.MakePolarity()->Evaluate(state)), 1.0f);
    state.flags = ModProgramState::kFlagInvertedPolarity;
    EXPECT_EQ(ModFloatOfWord(list.MakePolarity()->Evaluate(state)), -1.0f);

    // Register 9 (second bit byte) in table mode.
    ASSERT_TRUE(state.SetTableMode(9));
    EXPECT_TRUE(state.IsTableMode(9));
    // Register 8 has its bit in the same byte as 9 and must stay clear.
    EXPECT_FALSE(state.IsTableMode(8));
    state.StoreTableValue(9, 63, 0.2f);
    state.StoreTableValue(9, 64, 0.4f);
    state.StoreTableValue(9, 127, 0.9f);
    state.StoreTableValue(9, 500, 7.0f); // index and value are limited: t[128] = 1
    EXPECT_EQ(state.GetTable(9)[128], 1.0f);

    // 0.5 * 127 is position 63.5, halfway between 0.2 and 0.4, which gives 0.3.
    const ModPExpression* half = list.MakeTableLookup(9, list.MakeConstant(0.5f));
    EXPECT_NEAR(ModFloatOfWord(half->Evaluate(state)), 0.3f, 1e-6f);
    EXPECT_EQ(state.lastTableInput, 0.5f);
    // The input is limited to 1.0, which is position 127. The result is therefore 0.9 and not the
    // 1.0 kept in entry 128.
    const ModPExpression* over = list.MakeTableLookup(9, list.MakeConstant(1.5f));
    EXPECT_EQ(ModFloatOfWord(over->Evaluate(state)), 0.9f);
    EXPECT_EQ(state.lastTableInput, 1.0f);

    // A register outside table mode: word 0 and its input is not evaluated.
    state.lastTableInput = -5.0f;
    const ModPExpression* plain = list.MakeTableLookup(2, list.MakeConstant(0.5f));
    EXPECT_EQ(plain->Evaluate(state), 0u);
    // The marker set above is still there; an evaluated input would have replaced it with 0.5.
    EXPECT_EQ(state.lastTableInput, -5.0f);
    // Out-of-range registers read as 0 rather than past the table.
    EXPECT_EQ(list.MakeRegister(99)->Evaluate(state), 0u);
    EXPECT_EQ(list.MakeTableLookup(99, list.MakeConstant(0.5f))->Evaluate(state), 0u);
}

TEST_F(ModulationExpressionTest, ScannerCopiesInPiecesUntilTheEnd)
{
    ModScanner scanner("r1 = r2 + 3;");
    std::string got;
    char buffer[5];
    size_t n;
    // Read gives a length and the piece is appended by it, so no terminating zero is expected in
    // the buffer. The text has 12 characters and the buffer 5, so it takes several calls.
    while ((n = scanner.Read(buffer, sizeof buffer)) > 0)
        got.append(buffer, n);
    EXPECT_EQ(got, "r1 = r2 + 3;");
    // Asking again at the end keeps giving 0, so a caller may poll past it.
    EXPECT_EQ(scanner.Read(buffer, sizeof buffer), 0u);
}

} // namespace modulation_expression_tests
