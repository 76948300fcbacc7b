/*
 * Compiles small modulation scripts, runs their blocks and checks the register words, tables,
 * flags and error texts they leave. Start takes a program through compile, reset, init and a first
 * modulate run; the tests then write input registers, run a block again and read the output
 * register. Registers and table modes live in the program's state and outlast a later compile,
 * which some tests depend on. Compile returns 0 for a text with a syntax error as well, so
 * GetLastError has to be read to learn whether the text was accepted.
 */
#include "script/BModShapeProgram.h"

#include "memory/SampleMemory.h"

#include <gtest/gtest.h>

#include <string>

namespace mod_shape_program_tests {

// Register numbers of $in and $out. The checks below also use 0 to 3 for $a to $d: $b is read as
// register 1, $c as table 2 and $d as table 3.
constexpr int32_t kIn = 4;
constexpr int32_t kOut = 5;

// Brings the sample memory up before each test and releases it afterwards. Programs are locals of
// the test bodies, so they are destroyed before TearDown runs.
class ModShapeProgramTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitSampleMemory(), 0); }
    void TearDown() override { ReleaseSampleMemory(); }

    // The owner's sequence after a new text: compile, reset, init, then one modulate run.
    static void Start(BModShapeProgram& program, const std::string& text)
    {
        // A failed ASSERT leaves Start but not the test that called it.
        ASSERT_EQ(program.Compile(text.c_str()), 0);
        ASSERT_EQ(program.GetLastError(), "");
        // The reset comes before init because it also refills tables; after init it would wipe
        // what that block wrote.
        program.ResetRegisters();
        program.Run(BModShapeProgram::kInit);
        // Written after init, so the modulate run has signal 0 and intensity 1 whatever the init
        // block did to those registers.
        program.GetState().SetRegister(BModShapeProgram::kSignalRegister, 0.0f);
        program.GetState().SetRegister(BModShapeProgram::kIntensityRegister, 1.0f);
        program.Run(BModShapeProgram::kModulate);
    }
};

struct ValueCase {
    const char* label;
    const char* modulate; // body of "on modulate"
    // Compared as raw bits, so the integer 1 (word 1) and the float 1.0 (word 0x3F800000) cannot
    // pass for each other.
    uint32_t wantOutBits;
};

// Values are 32-bit words: arithmetic makes floats, comparisons and logic the integers 0 and 1.
const ValueCase kValueCases[] = {
    {"a folded comparison stores the integer 1", "$out := 1 < 2", 1u},
    {"fabs of a constant runs at run time", "$out := fabs(-2.0)", 0x40000000u},
    {"not of -0.0 sees its sign bit", "$out := not -0.0", 0u},
    {"not of 0.0", "$out := not 0.0", 1u},
    {"a never made table reads 0", "$out := ftable($a, 0.5)", 0u},
    {"precedence and unary minus", "$out := 1 + 2 * -3", 0xC0A00000u},   // -5.0
    {"a parenthesised condition combines", "$out := (1 < 2) and (3 # 3)", 0u},
    {"exponent with a minus sign", "$out := 2.5e-1 * 4", 0x3F800000u},  // 1.0
    {"vinvert without the invert flag", "$out := vinvert()", 0x3F800000u},
    {"if and else on a run-time value", "$a := 0.5\n  if ($a > 0.25)\n    $out := 3\n  else\n    $out := 4\n  end if", 0x40400000u},
};

TEST_F(ModShapeProgramTest, ValuesAreWordsAsBuiltAndRun)
{
    for (const ValueCase& c : kValueCases) {
        SCOPED_TRACE(c.label);
        BModShapeProgram program;
        // The newline after the body is needed: it ends the last statement before "end on".
        Start(program, std::string("on modulate\n  ") + c.modulate + "\nend on\n");
        // For the precedence case 2 * -3 is taken first and 1 + -6 gives -5.0; working from left
        // to right would give -9.0.
        EXPECT_EQ(program.GetState().GetRegisterWord(kOut), c.wantOutBits);
    }
}

TEST_F(ModShapeProgramTest, TablesAndTheTailFlag)
{
    BModShapeProgram program;
    Start(program, "on init\n  make_table($c)\n  $c[200] := 0.25\n  $c[-3] := 5.0\n  $c[64] := -0.5\nend on\n"
                   "on modulate\n  has_tail($in)\n  $out := ftable($c, $signal)\nend on\n");
    // Table 2 is $c. The modulate block only reads it, so these are still the values the init
    // block stored.
    const float* table = program.GetState().GetTable(2);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[128], 0.25f); // position clamped to the last entry
    EXPECT_EQ(table[0], 1.0f);    // position clamped to 0, value to 1.0
    EXPECT_EQ(table[64], -0.5f);

    // A fresh table after the reset is the ramp j / 128, read at position x 127:
    // ftable gives its clamped position scaled by 127 / 128.
    program.ResetRegisters();
    // Init is not run again, so $c keeps its table mode through the reset. For signal 0.25 the
    // position is 31.75 and the ramp gives 31.75 / 128 = 0.248; signal 1.5 is limited to 1.0 and
    // gives 127 / 128.
    const struct {
        float signal;
        float clamped;
    } reads[] = {{0.25f, 0.25f}, {0.5f, 0.5f}, {1.5f, 1.0f}, {-1.0f, 0.0f}};
    for (const auto& r : reads) {
        program.GetState().SetRegister(BModShapeProgram::kSignalRegister, r.signal);
        program.Run(BModShapeProgram::kModulate);
        EXPECT_NEAR(ModFloatOfWord(program.GetState().GetRegisterWord(kOut)), r.clamped * 127.0f / 128.0f, 1e-6f)
            << r.signal;
        // The state keeps the input after clamping but before it is scaled to a table position.
        EXPECT_EQ(program.GetState().lastTableInput, r.clamped);
    }

    // has_tail truncates towards zero.
    const struct {
        float in;
        bool tail;
    } tails[] = {{0.9f, false}, {1.0f, true}, {-2.0f, false}, {5.5f, true}};
    // 0.9 becomes 0 and sets no flag, and neither does -2.0, so the value must be above zero. As
    // -2.0 follows 1.0, it also shows that a later run clears the flag again.
    for (const auto& t : tails) {
        program.GetState().SetRegister(kIn, t.in);
        program.Run(BModShapeProgram::kModulate);
        EXPECT_EQ((program.GetState().flags & BModShapeProgram::kFlagHasTail) != 0, t.tail) << t.in;
    }
}

TEST_F(ModShapeProgramTest, CompilesKeepOrDropEarlierBlocks)
{
    BModShapeProgram program;
    ASSERT_EQ(program.Compile("on init\n  $a := 1\nend on\non modulate\n  $out := $in * 0.5\nend on\n"), 0);
    ASSERT_TRUE(program.HasBlock(BModShapeProgram::kInit));

    // An empty text is refused and keeps what was there.
    EXPECT_EQ(program.Compile(""), -1);
    // A null text is answered like an empty one.
    EXPECT_EQ(program.Compile(nullptr), -1);
    EXPECT_TRUE(program.HasBlock(BModShapeProgram::kInit));
    EXPECT_TRUE(program.HasBlock(BModShapeProgram::kModulate));

    // A text without a block keeps the others; a second block of a kind replaces the first.
    ASSERT_EQ(program.Compile("on note\n  $b := 2\nend on\non note\n  $b := 3\nend on\n"), 0);
    EXPECT_TRUE(program.HasBlock(BModShapeProgram::kModulate));
    program.Run(BModShapeProgram::kNote);
    EXPECT_EQ(ModFloatOfWord(program.GetState().GetRegisterWord(1)), 3.0f);
    // $in * 0.5 with 0.5 gives 0.25, so the modulate block of the first compile not only remains
    // but still runs.
    program.GetState().SetRegister(kIn, 0.5f);
    program.Run(BModShapeProgram::kModulate);
    EXPECT_EQ(ModFloatOfWord(program.GetState().GetRegisterWord(kOut)), 0.25f);

    // A syntax error removes every block, the earlier compile's too.
    ASSERT_EQ(program.Compile("on release\n  $a := \nend on\n"), 0);
    // The error is reported through the text alone; the return value was 0.
    EXPECT_EQ(program.GetLastError(), "Error: syntax error");
    for (int32_t b = 0; b < BModShapeProgram::kBlockCount; ++b)
        EXPECT_FALSE(program.HasBlock(static_cast<BModShapeProgram::Block>(b))) << b;
}

// One broken text and the exact message it must give. A null text stands for the deeply nested
// one, which the test builds itself.
struct ErrorCase {
    const char* label;
    const char* text;
    const char* want;
};

// Each text has a single mistake, so the message tells at which point the parser gave up.
// has_no_tail is a word the scanner knows, yet no statement begins with it, hence the plain syntax
// error.
const ErrorCase kErrorCases[] = {
    // 1.0 followed by the letter e.
    {"exponent takes no plus sign", "on init\n  $a := 1.0e+5\nend on\n", "Error: newline expected"},
    {"$e is no register", "on init\n  $e := 1\nend on\n", "Error: syntax error"},
    {"register without :=", "on init\n  $a 1\nend on\n", "Error: ':=' expected"},
    {"assignment runs on", "on init\n  $a := 1 2\nend on\n", "Error: newline expected"},
    {"if without (", "on init\n  if $a < 1\n  end if\nend on\n", "Error: '(' expected"},
    {"if ( without condition", "on init\n  if ()\n  end if\nend on\n", "Error: boolean expression expected"},
    {"condition without )", "on init\n  if ($a < 1\n  end if\nend on\n", "Error: ')' expected"},
    {"if without statements", "on init\n  if ($a < 1) end if\nend on\n", "Error: statement(s) expected"},
    {"if without end", "on init\n  if ($a < 1)\n  $a := 2\nend on\n", "Error: 'end if' expected"},
    {"has_no_tail is no statement", "on init\n  has_no_tail(1)\nend on\n", "Error: syntax error"},
    {"a letter outside the words", "on init\n  x\nend on\n", "Error: syntax error"},
    {"unterminated block", "on modulate\n  $out := 1\n", "Error: syntax error"},
    {"nesting too deep", nullptr, "Error: memory exhausted"},
};

TEST_F(ModShapeProgramTest, BrokenTextsReportAndLeaveNoBlock)
{
    // The parentheses balance, so depth is the one thing wrong with this text.
    std::string deep = "on init\n  $a := " + std::string(5000, '(') + "1" + std::string(5000, ')') + "\nend on\n";
    for (const ErrorCase& c : kErrorCases) {
        SCOPED_TRACE(c.label);
        BModShapeProgram program;
        // A good init block goes in first. Without it the HasBlock check below would hold even if
        // the failed compile had removed nothing.
        ASSERT_EQ(program.Compile("on init\n  $a := 1\nend on\n"), 0);
        EXPECT_EQ(program.Compile(c.text != nullptr ? c.text : deep.c_str()), 0);
        EXPECT_EQ(program.GetLastError(), c.want);
        EXPECT_FALSE(program.HasBlock(BModShapeProgram::kInit));
    }
}

TEST_F(ModShapeProgramTest, ATableRegisterCannotBeReadOrAssignedDirectly)
{
    BModShapeProgram program;
    // There is no modulate block here, so the last run in Start has nothing to execute.
    Start(program, "on init\n  make_table($d)\nend on\n");
    ASSERT_TRUE(program.GetState().IsTableMode(3));
    // Neither text mentions make_table. They are refused because $d is still in table mode from
    // the earlier run, so the outcome of a compile depends on the state as well as on the text.
    for (const char* text : {"on modulate\n  $out := $d\nend on\n", "on modulate\n  $d := 1\nend on\n"}) {
        ASSERT_EQ(program.Compile(text), 0);
        EXPECT_EQ(program.GetLastError(), std::string("Error: ") + BModShapeProgram::kTableModeText);
        EXPECT_FALSE(program.HasBlock(BModShapeProgram::kModulate));
    }
    // Tables themselves stay writable and readable.
    Start(program, "on modulate\n  $d[10] := 0.5\n  $out := ftable($d, 10 / 127)\nend on\n");
    // The input 10 / 127 is scaled by 127 and lands on entry 10, where 0.5 was stored. The
    // division may round, so the floats are compared with a small tolerance.
    EXPECT_FLOAT_EQ(ModFloatOfWord(program.GetState().GetRegisterWord(kOut)), 0.5f);
}

TEST_F(ModShapeProgramTest, ScannerReadsCommentsContinuationsAndLongestWords)
{
    BModShapeProgram program;
    // A comment may stand before "on" or at the end of a line, and the continuation joins 1 + and
    // 2 into one statement.
    Start(program, "{ a comment\n over lines }on modulate\n  $out := 1 + ...  \t\n  2 { inline }\n"
                   "  $intensity := .5\nend on\n");
    EXPECT_EQ(ModFloatOfWord(program.GetState().GetRegisterWord(kOut)), 3.0f);
    EXPECT_EQ(ModFloatOfWord(program.GetState().GetRegisterWord(BModShapeProgram::kIntensityRegister)), 0.5f);

    // The longest known word wins: $intensity is not cut to $in, but $inx is $in followed by the
    // letter x. 1.0e+5 falls into 1.0, e, + and 5, and dots with no newline after them come out
    // one by one.
    ModScanner scanner("$intensity $in $inx has_tail has_no_tail 1.0e+5 >= ...x");
    ModScanner::Value v;
    const int32_t want[] = {ModScanner::kRegister, ModScanner::kRegister, ModScanner::kRegister, 'x',
                            ModScanner::kHasTail, ModScanner::kHasNoTail, ModScanner::kNumber, 'e', '+',
                            ModScanner::kNumber, ModScanner::kGreaterEqual, '.', '.', '.', 'x', ModScanner::kEnd};
    for (int32_t token : want)
        EXPECT_EQ(scanner.NextToken(v), token);
}

} // namespace mod_shape_program_tests
