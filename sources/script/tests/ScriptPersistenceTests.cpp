/*
 * Checks how marked script variables are turned into text lines and read back into a script with
 * the same declarations. WritePersistentLines gives one entry per marked variable: its name, a
 * blank and the value. RestorePersistentLine finds the variable by that name and parses the rest
 * by its kind. The two have to agree on the short form of number arrays, where a trailing run of
 * equal values is written once and filled up again on reading. The last tests cover the queue of
 * stored lines, which ApplyStoredValues works through in order and empties.
 */
#include "memory/BPoolMem.h"
#include "script/BScriptParser.h"
#include "script/BScriptVariables.h"
#include "script/MIDIScanner.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace persistence_test {

using Parser = BScriptParser;

// A parser with its own lexer and pool but no host. The script is declared last, so it is
// destroyed first, while the pool and lexer it was given still exist.
struct PersistScript {
    MIDIScanner lexer;
    BPoolMemInstance<PMThreadSync::None> pool;
    BScriptParser script{nullptr, &lexer};

    PersistScript()
    {
        script.SetOwner(0, 0);
        script.SetScriptPool(&pool);
    }

    // Variables with persistence 2 or 1 are written, those with 0 are not;
    // skipInstrumentPersistent leaves out those with 1 as well. sizeOrValue is the element count
    // of an array and the value of a constant.
    Parser::VariableBase& Declare(const char* name, int32_t kind, int32_t sizeOrValue = 0, int32_t persistence = 2)
    {
        const int32_t id = script.DeclareVariable(name, kind, sizeOrValue);
        Parser::VariableBase* variable = script.GetUserVariable(id);
        EXPECT_NE(variable, nullptr) << name;
        variable->persistence = persistence;
        return *variable;
    }
    Parser::VariableBase& Get(const char* name) { return *script.GetUserVariable(script.FindVariable(name)); }

    std::vector<std::string> Lines(bool skipInstrumentPersistent = false)
    {
        // The old entry shows that WritePersistentLines replaces what the vector holds; if it
        // appended, "left over" would turn up in the comparisons.
        std::vector<std::string> lines{"left over"};
        script.WritePersistentLines(lines, skipInstrumentPersistent);
        return lines;
    }
};

// The cast is unchecked, so Variable has to match the kind the variable was declared with, and
// there may be no more values than elements. Elements past the last value keep what they had.
template <typename Variable, typename T>
void SetElements(Parser::VariableBase& variable, std::initializer_list<T> values)
{
    auto& elements = static_cast<Variable&>(variable).elements;
    int32_t index = 0;
    for (const T& value : values)
        elements[index++] = value;
}

void SetTexts(Parser::VariableBase& variable, std::initializer_list<const char*> texts)
{
    auto& elements = static_cast<Parser::VariableStringArray&>(variable).elements;
    int32_t index = 0;
    for (const char* text : texts)
        elements[index++] = text;
}

// The value of any variable kind as one text: numbers blank-separated (reals
// in their shortest exact form), texts separated by '|'.
std::string Show(Parser::VariableBase& variable)
{
    std::string shown;
    // The separator depends on whether anything has been shown yet, which works for numbers, as
    // they never print as nothing. String arrays, whose elements can be empty, are put together
    // separately below.
    auto join = [&](const auto& elements, const char* separator) {
        for (const auto& element : elements) {
            if (!shown.empty())
                shown += separator;
            if constexpr (std::is_same_v<std::decay_t<decltype(element)>, BPoolString>)
                shown += element.c_str();
            else
                shown += fmt::format("{}", element);
        }
        return shown;
    };
    switch (variable.kind) {
    case Parser::kKindInteger:
    case Parser::kKindConstInteger:
        return fmt::format("{}", static_cast<Parser::Variable&>(variable).value);
    case Parser::kKindReal:
        return fmt::format("{}", static_cast<Parser::VariableReal&>(variable).value);
    case Parser::kKindIntArray:
        return join(static_cast<Parser::VariableArray&>(variable).elements, " ");
    case Parser::kKindRealArray:
        return join(static_cast<Parser::VariableRealArray&>(variable).elements, " ");
    case Parser::kKindString: {
        auto& string = static_cast<Parser::VariableString&>(variable);
        // The length is stored beside the text, so showing a string also checks that restoring
        // updated both.
        EXPECT_EQ(string.length, static_cast<int32_t>(std::strlen(string.text.c_str())));
        return string.text.c_str();
    }
    case Parser::kKindStringArray:
        // A bar in front and one after each element keep empty elements visible: "a", "b" and ""
        // give "|a|b||".
        shown = "|";
        for (const BPoolString& text : static_cast<Parser::VariableStringArray&>(variable).elements)
            shown += std::string(text.c_str()) + "|";
        return shown;
    default:
        return "?";
    }
}

TEST(ScriptPersistence, WritesOneLinePerMarkedVariableInDeclarationOrder)
{
    PersistScript s;
    static_cast<Parser::Variable&>(s.Declare("$Count", Parser::kKindInteger)).value = -5;
    s.Declare("$plain", Parser::kKindInteger, 0, 0);
    static_cast<Parser::VariableReal&>(s.Declare("~Third", Parser::kKindReal)).value = 1.0 / 3.0;
    static_cast<Parser::VariableReal&>(s.Declare("~big", Parser::kKindReal)).value = 1e6;
    // The run of 3 at the end shrinks to one value, and %same to a single 7. In %rise the equal
    // values stand at the front and stay, because on reading only the last value is repeated.
    SetElements<Parser::VariableArray>(s.Declare("%steps", Parser::kKindIntArray, 5), {1, 2, 3, 3, 3});
    SetElements<Parser::VariableArray>(s.Declare("%same", Parser::kKindIntArray, 4), {7, 7, 7, 7});
    SetElements<Parser::VariableArray>(s.Declare("%rise", Parser::kKindIntArray, 3), {3, 3, 1});
    // Zero and minus zero compare equal but are kept apart here: only the second -0 is dropped.
    // Folding by == would write "0.5 0" and lose the signs.
    SetElements<Parser::VariableRealArray>(s.Declare("?mix", Parser::kKindRealArray, 4), {0.5, 0.0, -0.0, -0.0});
    s.Declare("@empty", Parser::kKindString);
    static_cast<Parser::VariableString&>(s.Declare("@Name", Parser::kKindString)).text = "two words";
    // Each element is closed by a line feed, so an empty one in the middle still counts, and one
    // entry may span several lines.
    SetTexts(s.Declare("!list", Parser::kKindStringArray, 3), {"x", "", "y z"});
    static_cast<Parser::Variable&>(s.Declare("$instr", Parser::kKindInteger, 0, 1)).value = 9;

    const std::vector<std::string> all = {
        "$Count -5",
        "~Third 0.3333333333333333",
        "~big 1000000",
        "%steps 1 2 3",
        "%same 7",
        "%rise 3 3 1",
        "?mix 0.5 0 -0",
        "@empty ",
        "@Name two words",
        "!list x\n\ny z\n",
        "$instr 9",
    };
    EXPECT_EQ(s.Lines(), all);
    std::vector<std::string> snapshot(all.begin(), all.end() - 1);
    EXPECT_EQ(s.Lines(true), snapshot);
}

TEST(ScriptPersistence, ConstantsPolyphonicAndControlsWriteNothing)
{
    PersistScript s;
    // All three get persistence 2 from Declare's default, so it is the kind alone that keeps them
    // out.
    s.Declare("$const", Parser::kKindConstInteger, 4);
    s.Declare("$poly", Parser::kKindPolyphonic, 4);
    s.Declare("$knob", 14, 0);
    EXPECT_TRUE(s.Lines().empty());
}

// name, kind and size describe the declaration. line is what gets restored and may name another
// variable; expected is the result in the form Show gives.
struct RestoreCase {
    const char* name;
    int32_t kind;
    int32_t size;
    std::string line;
    std::string expected;
};

std::string Repeat(char c, size_t count) { return std::string(count, c); }

// Where a result shows 42, 2.5, 9 or 9.5, the test's starting value was kept. "%a 1 2 3" fills
// five elements to 1 2 3 3 3, but "%a 1 x 3" leaves 1 9 9 9 9: the bad token ends the reading
// without the fill. A line with no values at all sets a number array to zeros. Names match without
// regard to case, as "$X 17" reaches $x. A doubled blank spoils a single number but not an integer
// array.
const std::vector<RestoreCase>& RestoreCases()
{
    using P = Parser;
    // Built once and handed out by reference. In the row with an embedded zero the literal is
    // split, since "\07" would be read as one octal character. The length 6 carries the zero and
    // the 7 into the string, so a reader stopping at the zero would wrongly accept 1.
    static const std::vector<RestoreCase> cases = {
        // Integers: the whole value must be one decimal number that fits.
        {"$x", P::kKindInteger, 0, "$x 17", "17"},
        {"$x", P::kKindInteger, 0, "$x -17", "-17"},
        {"$x", P::kKindInteger, 0, "$x +17", "17"},
        {"$x", P::kKindInteger, 0, "$X 17", "17"},
        {"$x", P::kKindInteger, 0, "$x -2147483648", "-2147483648"},
        {"$x", P::kKindInteger, 0, "$x 2147483648", "42"},
        {"$x", P::kKindInteger, 0, "$x  17", "42"},
        {"$x", P::kKindInteger, 0, "$x 17 ", "42"},
        {"$x", P::kKindInteger, 0, "$x 1.5", "42"},
        {"$x", P::kKindInteger, 0, "$x 0x10", "42"},
        {"$x", P::kKindInteger, 0, "$x +-1", "42"},
        {"$x", P::kKindInteger, 0, "$x +", "42"},
        {"$x", P::kKindInteger, 0, "$x ", "42"},
        {"$x", P::kKindInteger, 0, "$x", "42"},
        {"$x", P::kKindInteger, 0, "$x " + Repeat('9', 400), "42"},
        {"$x", P::kKindInteger, 0, "$other 17", "42"},
        {"$x", P::kKindInteger, 0, "", "42"},
        {"$x", P::kKindInteger, 0, " 17", "42"},
        {"$x", P::kKindInteger, 0, "$EVENT_NOTE 17", "42"},
        {"$x", P::kKindInteger, 0, std::string("$x 1\0" "7", 6), "42"},
        // Reals: strict, in any locale; the old six-digit form still reads.
        {"~r", P::kKindReal, 0, "~r 0.333333", "0.333333"},
        {"~r", P::kKindReal, 0, "~r 1e+06", "1000000"},
        {"~r", P::kKindReal, 0, "~r +0.25", "0.25"},
        {"~r", P::kKindReal, 0, "~r -2.2250738585072014e-308", "-2.2250738585072014e-308"},
        {"~r", P::kKindReal, 0, "~r 1,5", "2.5"},
        {"~r", P::kKindReal, 0, "~r 1.5x", "2.5"},
        {"~r", P::kKindReal, 0, "~r 1e999", "2.5"},
        {"~r", P::kKindReal, 0, "~r 0x1p3", "2.5"},
        {"~r", P::kKindReal, 0, "~r  1", "2.5"},
        {"~r", P::kKindReal, 0, "~r", "2.5"},
        // Integer arrays: short lines repeat the last value, long ones stop at
        // the array's end, a bad or over-long token stops the reading there.
        {"%a", P::kKindIntArray, 5, "%a 1 2 3", "1 2 3 3 3"},
        {"%a", P::kKindIntArray, 5, "%a 1 2 3 4 5 6 7", "1 2 3 4 5"},
        {"%a", P::kKindIntArray, 5, "%a -1 +2", "-1 2 2 2 2"},
        {"%a", P::kKindIntArray, 5, "%a", "0 0 0 0 0"},
        {"%a", P::kKindIntArray, 5, "%a ", "0 0 0 0 0"},
        {"%a", P::kKindIntArray, 5, "%a 1 x 3", "1 9 9 9 9"},
        {"%a", P::kKindIntArray, 5, "%a 1 2.5", "1 9 9 9 9"},
        {"%a", P::kKindIntArray, 5, "%a 1 0000000000000000002", "1 2 2 2 2"},
        {"%a", P::kKindIntArray, 5, "%a 1 00000000000000000002", "1 9 9 9 9"},
        {"%a", P::kKindIntArray, 5, "%a 1 " + Repeat('1', 5000), "1 9 9 9 9"},
        {"%a", P::kKindIntArray, 5, "%a 1  2", "1 2 2 2 2"},
        {"%a", P::kKindIntArray, 1, "%a 4 5", "4"},
        // Real arrays: every token a whole real, long enough for the exact form.
        {"?r", P::kKindRealArray, 4, "?r 0.5 0.25", "0.5 0.25 0.25 0.25"},
        {"?r", P::kKindRealArray, 4, "?r 0.5 -2.2250738585072014e-308", "0.5 -2.2250738585072014e-308 "
                                                                         "-2.2250738585072014e-308 "
                                                                         "-2.2250738585072014e-308"},
        {"?r", P::kKindRealArray, 4, "?r 0.5 bad 1", "0.5 9.5 9.5 9.5"},
        {"?r", P::kKindRealArray, 4, "?r 0.5 0." + Repeat('5', 40), "0.5 9.5 9.5 9.5"},
        {"?r", P::kKindRealArray, 4, "?r", "0 0 0 0"},
        // Strings: the whole rest of the line, cut to what a script text holds.
        {"@s", P::kKindString, 0, "@s hello  world ", "hello  world "},
        {"@s", P::kKindString, 0, "@s ", ""},
        {"@s", P::kKindString, 0, "@s", ""},
        {"@s", P::kKindString, 0, "@s " + Repeat('w', 400), Repeat('w', 320)},
        // String arrays: cleared, then one piece per line feed.
        {"!t", P::kKindStringArray, 3, "!t a\nb\n", "|a|b||"},
        {"!t", P::kKindStringArray, 3, "!t a\n\nc\nd\n", "|a||c|"},
        {"!t", P::kKindStringArray, 3, "!t x", "|x|||"},
        {"!t", P::kKindStringArray, 3, "!t ", "||||"},
        // Constants keep their declared value.
        {"$c", P::kKindConstInteger, 4, "$c 9", "4"},
    };
    return cases;
}

TEST(ScriptPersistence, RestoringALineWritesWhatReadsAndKeepsTheRest)
{
    for (const RestoreCase& c : RestoreCases()) {
        SCOPED_TRACE(c.line);
        PersistScript s;
        Parser::VariableBase& variable = s.Declare(c.name, c.kind, c.size);
        // These kinds start from a value that a failed restore leaves in place, so a rejected line
        // can be told from one that stored zero or an empty text.
        switch (c.kind) {
        case Parser::kKindInteger:
            static_cast<Parser::Variable&>(variable).value = 42;
            break;
        case Parser::kKindReal:
            static_cast<Parser::VariableReal&>(variable).value = 2.5;
            break;
        case Parser::kKindIntArray:
            for (int32_t& element : static_cast<Parser::VariableArray&>(variable).elements)
                element = 9;
            break;
        case Parser::kKindRealArray:
            for (double& element : static_cast<Parser::VariableRealArray&>(variable).elements)
                element = 9.5;
            break;
        case Parser::kKindString:
            static_cast<Parser::VariableString&>(variable).text = "old";
            static_cast<Parser::VariableString&>(variable).length = 3;
            break;
        case Parser::kKindStringArray:
            for (BPoolString& element : static_cast<Parser::VariableStringArray&>(variable).elements)
                element = "old";
            break;
        default:
            break;
        }
        s.script.RestorePersistentLine(c.line);
        EXPECT_EQ(Show(variable), c.expected);
    }
}

TEST(ScriptPersistence, RealsComeBackBitForBit)
{
    const std::vector<double> values = {1.0 / 3.0, 0.1, -0.0, DBL_MIN, DBL_MIN / 1024.0, -DBL_MAX, 1e300,
                                        123456789.0123456, std::numeric_limits<double>::infinity()};
    PersistScript written;
    auto& array = static_cast<Parser::VariableRealArray&>(
        written.Declare("?v", Parser::kKindRealArray, static_cast<int32_t>(values.size())));
    for (size_t index = 0; index < values.size(); ++index)
        array.elements[static_cast<int32_t>(index)] = values[index];
    // 0.1 + 0.2 is 0.30000000000000004 in doubles, so a text with only six digits would come back
    // as 0.3.
    static_cast<Parser::VariableReal&>(written.Declare("~one", Parser::kKindReal)).value = 0.1 + 0.2;

    PersistScript read;
    auto& back = static_cast<Parser::VariableRealArray&>(
        read.Declare("?v", Parser::kKindRealArray, static_cast<int32_t>(values.size())));
    auto& one = static_cast<Parser::VariableReal&>(read.Declare("~one", Parser::kKindReal));
    for (const std::string& line : written.Lines())
        read.script.RestorePersistentLine(line);

    for (size_t index = 0; index < values.size(); ++index) {
        const double got = back.elements[static_cast<int32_t>(index)];
        // Compared by bytes because == takes 0.0 and -0.0 for the same value.
        EXPECT_EQ(std::memcmp(&got, &values[index], sizeof got), 0) << values[index] << " came back as " << got;
    }
    EXPECT_EQ(one.value, 0.1 + 0.2);
}

TEST(ScriptPersistence, StoredValuesApplyInOrderAndEmptyTheQueue)
{
    PersistScript s;
    s.Declare("$x", Parser::kKindInteger);
    s.Declare("%a", Parser::kKindIntArray, 3);
    // $x comes twice and the later line wins. The entries that match no declared variable are
    // passed over but still leave the queue.
    s.script.SetStoredValues({"$x 5", "%a 1 2", "no such line", "$x 6", "@gone text"});
    s.script.ApplyStoredValues();
    EXPECT_EQ(Show(s.Get("$x")), "6");
    EXPECT_EQ(Show(s.Get("%a")), "1 2 2");
    EXPECT_EQ(s.script.GetStoredValueCount(), 0u);
}

TEST(ScriptPersistence, ReadPersistentVarOutsideInitRestoresNothing)
{
    PersistScript s;
    s.Declare("$x", Parser::kKindInteger);
    s.script.SetStoredValues({"$x 5"});
    // No init callback is running, so neither call, with a known name or with null, may touch the
    // value or the queue: the count stays at 1.
    s.script.ReadPersistentVar("$x");
    s.script.ReadPersistentVar(nullptr);
    EXPECT_EQ(Show(s.Get("$x")), "0");
    EXPECT_EQ(s.script.GetStoredValueCount(), 1u);
}

} // namespace persistence_test
