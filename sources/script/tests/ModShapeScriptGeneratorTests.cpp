/*
 * Generates modulation scripts from settings and checks them in two ways: by looking for expected
 * lines in the text, and by compiling and running them against values worked out in C++. Small
 * builders fill in the settings for a case, and Start brings a program to the point where a note
 * has begun. The tests then write the signal register, run the modulate block once per tick and
 * read register 5, the output. A curve stored straight into a running program is held against the
 * table that a generated init block leaves.
 */
#include "script/BModShapeProgram.h"
#include "script/ModShapeScriptGenerator.h"

#include "memory/SampleMemory.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace mod_shape_generator_tests {

// Values for targetId. The target decides both the formula that is written and the factor put on
// the signal, as the text cases show.
constexpr int32_t kVolume = 2;
constexpr int32_t kPan = 3;
constexpr int32_t kPitch = 6;
constexpr int32_t kIntensity = 21;
constexpr int32_t kFilterCutoff = 27;
constexpr int32_t kEqGain1 = 36;
constexpr int32_t kAttack = 174;
constexpr int32_t kDbdBreak = 184;
constexpr int32_t kZq3Time1 = 196;

std::string Generate(const ModShapeScriptSettings& s)
{
    // Starts out filled, so a generator that appended instead of replacing would leave words in
    // front that the script language does not accept.
    std::string text = "left over";
    GenerateModulationShapeScript(s, text);
    return text;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // The search moves on by one character, so overlapping matches would count as well.
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// A shape editor's curve: straight segments between points (curvature 0).
struct Point {
    float x;
    float y;
};

// Expects at least one point and rising x. Past the last point the curve holds its y. Halfway
// between (0, 0) and (38 / 127, 0.8), at x = 19 / 127, it gives 0.8 * 0.5 = 0.4.
float LinearCurve(const std::vector<Point>& points, float x)
{
    for (size_t i = 1; i < points.size(); ++i)
        if (x <= points[i].x)
            return points[i - 1].y +
                   (points[i].y - points[i - 1].y) * (x - points[i - 1].x) / (points[i].x - points[i - 1].x);
    return points.back().y;
}

// Sample memory is up for the whole of each test, and the programs in the test bodies are gone
// before it is released.
class ModShapeScriptGeneratorTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitSampleMemory(), 0); }
    void TearDown() override { ReleaseSampleMemory(); }

    // The generated text compiled and started as a note would start it, at
    // full intensity; the program's registers to drive it.
    ModProgramState& Start(BModShapeProgram& program, const ModShapeScriptSettings& settings)
    {
        // EXPECT is used because a function that returns a reference cannot contain ASSERT.
        EXPECT_EQ(program.Compile(Generate(settings).c_str()), 0);
        EXPECT_EQ(program.GetLastError(), "");
        program.ResetRegisters();
        program.Run(BModShapeProgram::kInit);
        // The note block must run before the first modulate: a smoothed script sets its starting
        // value there.
        program.Run(BModShapeProgram::kNote);
        ModProgramState& state = program.GetState();
        // With intensity and $in (register 4) both at 1, the volume formula $in * (1 - (1 - shape)
        // * intensity) shrinks to the shape itself, so the output can be compared directly with a
        // curve.
        state.SetRegister(BModShapeProgram::kIntensityRegister, 1.0f);
        state.SetRegister(4, 1.0f);
        return state;
    }
};

struct TextCase {
    const char* label;
    ModShapeScriptSettings settings;
    const char* wantInText;
};

// All other settings keep their defaults, so a case differs from a plain one just by what its
// builder sets.
ModShapeScriptSettings Target(int32_t id, bool bipolar = false)
{
    ModShapeScriptSettings s;
    s.targetId = id;
    s.sourceBipolar = bipolar;
    return s;
}

ModShapeScriptSettings DbdEnvelope(int32_t id)
{
    ModShapeScriptSettings s = Target(id);
    s.sourceIsEnvelope = true;
    s.envelopeType = ModShapeScriptSettings::kDbd;
    return s;
}

// The sign picks the kind of smoothing: positive is exponential, negative is linear. The sample
// rate matters because it goes into the factor or the number of steps.
ModShapeScriptSettings Smoothed(int16_t smoothing, double rate)
{
    ModShapeScriptSettings s = Target(kVolume);
    s.smoothing = smoothing;
    s.sampleRate = rate;
    return s;
}

ModShapeScriptSettings ExternalWithOption(int32_t id)
{
    ModShapeScriptSettings s = Target(id);
    s.sourceIndex = 20;
    s.sourceOptionFlag = true;
    return s;
}

ModShapeScriptSettings IntensityWithOption()
{
    ModShapeScriptSettings s = Target(kIntensity);
    s.targetOptionBit = true;
    return s;
}

const TextCase kTextCases[] = {
    {"volume from a plain unipolar source", Target(kVolume),
     "on init\nend on\n\non note\n  has_tail(0)\nend on\n\non modulate\n"
     "    $out := ($in * (1.0 - (1.0 - ...\n         fcinv_flip($signal)) * $intensity))\nend on\n\n"},
    {"pan from a bipolar source", Target(kPan, true), "    $out := $in + fcinv_neg($signal) * $intensity\n"},
    {"pitch from a DBD envelope", DbdEnvelope(kPitch), "fcinv_neg($signal * 9.0)"},
    {"volume from a DBD envelope", DbdEnvelope(kVolume), "fcinv_flip($signal * 3.0)"},
    {"eq gain", Target(kEqGain1, true), "fcinv_neg($signal * 0.666666666666667)"},
    {"linear smoothing of 100 at 44100 takes 34 steps", Smoothed(-100, 44100.0), "      $a := 34.0\n"},
    {"exponential smoothing of 100 at 48000", Smoothed(100, 48000.0), "$b := $b + $a * 0.0302346405\n"},
    {"smoothing starts on note", Smoothed(100, 48000.0), "on note\n  $b := -1.0e6\nend on\n\n"},
    {"attack from an external source with its option",
     ExternalWithOption(kAttack), "    $out := fconv_n2u_env_a(fconv_u2n_env_a($in) * fcubic(1.0 - (1.0 - ...\n"},
    {"intensity with its option bit", IntensityWithOption(),
     "    $out := 1.0 - (1.0 - $in) * ...\n            (1.0 -  fcinv_flip($signal) * $intensity)\n"},
    {"a time target", Target(kZq3Time1), "    $out := fcubic(1.0 - (1.0 - ...\n         fcinv_flip($signal)) * $intensity)\n"},
    {"dbd break multiplies", Target(kDbdBreak), "    $out := $in * fcinv_neg($signal) * $intensity\n"},
    {"a logarithmic target", Target(kFilterCutoff), "    $out := $in + fcinv_neg($signal) * $intensity\n"},
};

TEST_F(ModShapeScriptGeneratorTest, TextsAsWrittenAndTheyCompile)
{
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.label);
        const std::string text = Generate(c.settings);
        EXPECT_NE(text.find(c.wantInText), std::string::npos) << text;
        // A new program for each case, so the modulate block found below can only come from this
        // text.
        BModShapeProgram program;
        ASSERT_EQ(program.Compile(text.c_str()), 0);
        EXPECT_EQ(program.GetLastError(), "") << text;
        EXPECT_TRUE(program.HasBlock(BModShapeProgram::kModulate));
    }
}

TEST_F(ModShapeScriptGeneratorTest, CurveTablesHave129LinesWithNineDigits)
{
    std::vector<float> values(ModShapeScriptSettings::kCurveValues, 0.25f);
    values[1] = 0.1f;
    // 2 to the power -16 is printed with a negative exponent, which the language reads; an
    // exponent with a plus sign it would refuse.
    values[2] = std::ldexp(1.0f, -16);
    values[3] = -0.5f;
    values[4] = 0.0f;
    values[127] = 0.75f;
    ModShapeScriptSettings s = Target(kVolume);
    // The settings hold a bare pointer, so the vector has to live until the text has been
    // generated.
    s.curve = values.data();
    const std::string text = Generate(s);
    // The bracket restricts the count to assignments; the ftable call names $c without one. The
    // curve ends at index 127 and its last value is written once more as entry 128, which makes
    // 129 lines.
    EXPECT_EQ(Count(text, "  $c["), 129u);
    for (const char* line : {"  make_table($c)\n", "  $c[1] := 0.100000001\n", "  $c[2] := 1.52587891e-05\n",
                             "  $c[3] := -0.5\n", "  $c[4] := 0\n", "  $c[127] := 0.75\n", "  $c[128] := 0.75\n",
                             "fcinv_flip(ftable($c, $signal))"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

// The table keeps -1..1 of what it is written; values beyond (1e9 would
// print as "1e+09", which the language does not read) and NaN are written as
// the table would keep them, so the script still compiles.
TEST_F(ModShapeScriptGeneratorTest, ValuesTheTableCannotHoldAreWrittenAsItWouldKeepThem)
{
    std::vector<float> values(ModShapeScriptSettings::kCurveValues, 0.5f);
    values[0] = 1e10f;
    values[1] = -3e9f;
    values[2] = std::nanf("");
    values[3] = 2.0f;
    ModShapeScriptSettings s = Target(kVolume);
    s.curve = values.data();
    const std::string text = Generate(s);
    // 1e10 and 2.0 end at 1, -3e9 at -1, and NaN becomes 0.
    for (const char* line : {"  $c[0] := 1\n", "  $c[1] := -1\n", "  $c[2] := 0\n", "  $c[3] := 1\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    BModShapeProgram program;
    ASSERT_EQ(program.Compile(text.c_str()), 0);
    EXPECT_EQ(program.GetLastError(), "");
    // Reset and init are enough here, as just the table is looked at.
    program.ResetRegisters();
    program.Run(BModShapeProgram::kInit);
    const float* table = program.GetState().GetTable(2);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[0], 1.0f);
    EXPECT_EQ(table[1], -1.0f);
    EXPECT_EQ(table[2], 0.0f);
    EXPECT_EQ(table[4], 0.5f);
}

// A running script handed a new curve holds, bit for bit, what a script
// written from that curve leaves in its table after its init block.
TEST_F(ModShapeScriptGeneratorTest, ACurveStoredInARunningScriptIsWhatItsInitBlockWouldLeave)
{
    std::vector<float> edited(ModShapeScriptSettings::kCurveValues);
    // The sine reaches 1.3 on both sides, so some values get limited. The others use the full
    // precision of a float and would show any digit lost on the way through the text.
    for (int32_t i = 0; i < ModShapeScriptSettings::kCurveValues; ++i)
        edited[size_t(i)] = std::sin(float(i) * 0.37f) * 1.3f;
    edited[5] = std::nanf("");
    edited[6] = 1e10f;
    edited[7] = -0.0f;
    edited[127] = 0.1f;
    // A flat first curve, so an entry that the store left out would nearly everywhere stand out as
    // 0.25.
    const std::vector<float> first(ModShapeScriptSettings::kCurveValues, 0.25f);
    auto initTable = [](const std::vector<float>& curve, BModShapeProgram& program) {
        ModShapeScriptSettings s = Target(kVolume);
        s.curve = curve.data();
        EXPECT_EQ(program.Compile(Generate(s).c_str()), 0);
        program.ResetRegisters();
        program.Run(BModShapeProgram::kInit);
        // The pointer leads into the program's state, so both programs are declared outside the
        // lambda and outlive the comparison.
        return program.GetState().GetTable(ModShapeScriptSettings::kCurveRegister);
    };
    BModShapeProgram written;
    BModShapeProgram running;
    const float* want = initTable(edited, written);
    const float* have = initTable(first, running);
    ASSERT_NE(want, nullptr);
    ASSERT_NE(have, nullptr);
    // The table pointer was fetched before this call, so the new curve must be written into the
    // same table and not into a new one.
    StoreModShapeCurve(edited.data(), running.GetState());
    // Entry 128 is compared too. Bits are used because a float comparison would take -0.0 for 0.0.
    for (int32_t j = 0; j < ModProgramState::kTableSize; ++j)
        EXPECT_EQ(std::bit_cast<uint32_t>(have[j]), std::bit_cast<uint32_t>(want[j])) << j;

    // A state without the table is left alone.
    ModProgramState plain(BModShapeProgram::kRegisterCount);
    StoreModShapeCurve(edited.data(), plain);
    EXPECT_EQ(plain.GetTable(ModShapeScriptSettings::kCurveRegister), nullptr);
}

TEST_F(ModShapeScriptGeneratorTest, AGeneratedShapeRunPerTickFollowsTheCurvesPoints)
{
    // Points on the table's grid, so that its straight pieces are the curve's.
    const std::vector<Point> points = {{0.0f, 0.0f}, {38.0f / 127, 0.8f}, {76.0f / 127, 0.2f}, {1.0f, 1.0f}};
    std::vector<float> values(ModShapeScriptSettings::kCurveValues);
    // Value i is the curve at i / 127, so the corner points fall exactly on entries 0, 38, 76 and
    // 127.
    for (int32_t i = 0; i < ModShapeScriptSettings::kCurveValues; ++i)
        values[static_cast<size_t>(i)] = LinearCurve(points, static_cast<float>(i) / 127.0f);
    ModShapeScriptSettings s = Target(kVolume);
    s.curve = values.data();
    BModShapeProgram program;
    ModProgramState& state = Start(program, s);
    // 441 and 127 have no common factor, so apart from both ends each tick falls between two table
    // entries and the interpolation is really used.
    for (int32_t tick = 0; tick <= 441; ++tick) {
        const float x = static_cast<float>(tick) / 441.0f;
        state.SetRegister(BModShapeProgram::kSignalRegister, x);
        program.Run(BModShapeProgram::kModulate);
        EXPECT_NEAR(ModFloatOfWord(state.GetRegisterWord(5)), LinearCurve(points, x), 1e-5f) << x;
    }
}

TEST_F(ModShapeScriptGeneratorTest, SmoothingReachesAStepByItsFactorOrItsStepCount)
{
    const struct {
        const char* label;
        int16_t smoothing;
        double rate;
    } kinds[] = {{"exponential", 100, 48000.0}, {"linear", -100, 44100.0}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.label);
        ModShapeScriptSettings s = Smoothed(k.smoothing, k.rate);
        BModShapeProgram program;
        ModProgramState& state = Start(program, s);
        // The first tick takes the signal at once, then a step to 1.0 is followed.
        state.SetRegister(BModShapeProgram::kSignalRegister, 0.0f);
        // In the exponential script the note block has put -1.0e6 into $b. The first run must give
        // the signal itself, not a small step up from that value.
        program.Run(BModShapeProgram::kModulate);
        EXPECT_EQ(ModFloatOfWord(state.GetRegisterWord(5)), 0.0f);
        state.SetRegister(BModShapeProgram::kSignalRegister, 1.0f);
        // out[n - 1] is the output after n ticks at signal 1.0.
        std::vector<float> out;
        for (int32_t tick = 0; tick < 200; ++tick) {
            program.Run(BModShapeProgram::kModulate);
            out.push_back(ModFloatOfWord(state.GetRegisterWord(5)));
        }
        if (k.smoothing > 0) {
            // 4.605 is the natural logarithm of 100, so after 150 ticks one hundredth of the step
            // is left and the output is 0.99. After 10 ticks it is about 0.264.
            const double factor = 1.0 - std::exp(-4.605170185988092 / 150.0);
            for (int32_t n : {1, 10, 150})
                EXPECT_NEAR(out[static_cast<size_t>(n - 1)], 1.0 - std::pow(1.0 - factor, n), 1e-4) << n;
        } else {
            // 34 equal steps of 1/34, then it holds and the tail ends.
            EXPECT_NEAR(out[0], 1.0f / 34, 1e-5f);
            // Index 16 is the 17th tick, halfway at 17 / 34 = 0.5, and index 33 is the 34th and
            // last step. Index 100 lies well beyond and shows that the ramp does not overshoot.
            EXPECT_NEAR(out[16], 17.0f / 34, 1e-5f);
            EXPECT_NEAR(out[33], 1.0f, 1e-5f);
            EXPECT_NEAR(out[100], 1.0f, 1e-5f);
            EXPECT_EQ(state.flags & BModShapeProgram::kFlagHasTail, 0u);
        }
    }
}

} // namespace mod_shape_generator_tests
