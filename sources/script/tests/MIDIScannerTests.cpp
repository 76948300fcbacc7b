/*
 * Runs short texts through one MIDIScanner per test and checks the token codes, the values and the
 * line count that come back. Lex loads a text and gathers its tokens up to the end code 0; CodeOf
 * narrows that to a text of one token, so codes can be compared with each other instead of with
 * fixed numbers. Because a scanner is reused for many texts, the checks rely on SetText starting
 * afresh, line count included. GetLine speaks of the text loaded last, so it has to be read before
 * the next Lex or CodeOf.
 */
#include "script/MIDIScanner.h"

#include <gtest/gtest.h>

#include <locale>
#include <string>
#include <vector>

namespace {

// The tests read value.text after the whole text has been scanned, so a name must still be
// readable once later tokens have come out.
struct LexedToken {
    int code;
    ScriptTokenValue value;
};

std::vector<LexedToken> Lex(MIDIScanner& lexer, const char* text)
{
    lexer.SetText(text);
    std::vector<LexedToken> tokens;
    for (;;) {
        // A new zeroed token for each round, so a kind that fills in little shows nothing of the
        // token before it.
        LexedToken token{};
        token.code = lexer.NextToken(token.value);
        // The end code is not stored, so an empty vector means that the text held no token at all.
        if (token.code == 0)
            return tokens;
        tokens.push_back(token);
    }
}

// Token codes are the grammar's business; the tests compare them with those of known texts.
int CodeOf(MIDIScanner& lexer, const char* text)
{
    // ASSERT_EQ needs a function returning void, so the size is only expected here and the empty
    // case is caught by hand with -1.
    const std::vector<LexedToken> tokens = Lex(lexer, text);
    EXPECT_EQ(tokens.size(), 1u) << text;
    return tokens.empty() ? -1 : tokens[0].code;
}

} // namespace

TEST(MIDIScanner, KeywordsNamesAndLineEnds)
{
    MIDIScanner lexer;
    const int on = CodeOf(lexer, "on");
    const int init = CodeOf(lexer, "init");
    const int identifier = CodeOf(lexer, "tick");
    const int lineEnd = CodeOf(lexer, "\n");

    const std::vector<LexedToken> tokens = Lex(lexer, "on init\n");
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].code, on);
    EXPECT_EQ(tokens[1].code, init);
    EXPECT_EQ(tokens[2].code, lineEnd);
    // Lines count from 1, so the one newline read here gives 2.
    EXPECT_EQ(lexer.GetLine(), 2);

    EXPECT_NE(on, identifier);
    // Keywords match by exact case and as whole words: "On" and "init2" both fall back to plain
    // names.
    EXPECT_EQ(CodeOf(lexer, "On"), identifier);
    EXPECT_EQ(CodeOf(lexer, "init2"), identifier);
    // Some names have a second spelling with a leading underscore, and both spellings must give
    // one code.
    EXPECT_EQ(CodeOf(lexer, "_get_engine_par"), CodeOf(lexer, "get_engine_par"));
    EXPECT_EQ(CodeOf(lexer, "_pgs_changed"), CodeOf(lexer, "pgs_changed"));
    EXPECT_NE(CodeOf(lexer, "get_engine_par"), identifier);

    const std::vector<LexedToken> assignment = Lex(lexer, "$a:=1");
    ASSERT_EQ(assignment.size(), 3u);
    EXPECT_EQ(std::string(assignment[0].value.text), "$a");
    EXPECT_EQ(assignment[1].code, CodeOf(lexer, ":="));
    EXPECT_EQ(assignment[2].value.integer, 1);

    // Every prefix gives a class of its own; a name may start with a digit.
    const char* prefixed[] = {"$1st", "~r", "@s", "%a", "?b", "!c"};
    std::vector<int> codes;
    for (const char* name : prefixed) {
        const std::vector<LexedToken> named = Lex(lexer, name);
        ASSERT_EQ(named.size(), 1u) << name;
        EXPECT_EQ(std::string(named[0].value.text), name);
        // Each code is compared with all codes gathered before it, so the six names are checked as
        // 15 pairs.
        for (int code : codes)
            EXPECT_NE(named[0].code, code) << name;
        codes.push_back(named[0].code);
    }
}

TEST(MIDIScanner, NumberLiterals)
{
    MIDIScanner lexer;
    const int integer = CodeOf(lexer, "7");
    const int real = CodeOf(lexer, "7.0");
    const int identifier = CodeOf(lexer, "x");

    struct IntegerCase {
        const char* text;
        int32_t value;
    };
    // A hex number starts with a digit and ends in h or H: 0FFh is 15 * 16 + 15 = 255, while 12h
    // is 18 and not 12. Decimal and hex values too large for an int32_t stop at 2147483647 instead
    // of wrapping round.
    const IntegerCase integers[] = {
        {"0FFh", 255}, {"12h", 18}, {"1AH", 26}, {"0", 0}, {"2147483647", 2147483647},
        {"2147483648", 2147483647}, {"99999999999999999999999", 2147483647}, {"0FFFFFFFFFh", 2147483647},
    };
    for (const IntegerCase& entry : integers) {
        const std::vector<LexedToken> tokens = Lex(lexer, entry.text);
        ASSERT_EQ(tokens.size(), 1u) << entry.text;
        EXPECT_EQ(tokens[0].code, integer) << entry.text;
        EXPECT_EQ(tokens[0].value.integer, entry.value) << entry.text;
    }
    // Without the leading 0 the same letters are a name; this is what keeps hex numbers and names
    // apart.
    EXPECT_EQ(CodeOf(lexer, "FFh"), identifier);

    struct RealCase {
        const char* text;
        double value;
    };
    // Digits on one side of the point are enough, and the exponent takes e or E with either sign.
    const RealCase reals[] = {{".5", 0.5}, {"1.", 1.0}, {"1.5E+2", 150.0}, {"2.5e-3", 0.0025}, {"0.1", 0.1}};
    for (const RealCase& entry : reals) {
        const std::vector<LexedToken> tokens = Lex(lexer, entry.text);
        ASSERT_EQ(tokens.size(), 1u) << entry.text;
        EXPECT_EQ(tokens[0].code, real) << entry.text;
        // Compared exactly: 0.1 must come out as the very double the compiler makes of it, so
        // digits cannot be summed up with rounding errors.
        EXPECT_EQ(tokens[0].value.real, entry.value) << entry.text;
    }

    // An exponent counts only after a point. Here the number ends at 1 and the rest becomes the
    // name e5.
    const std::vector<LexedToken> exponentOnly = Lex(lexer, "1e5");
    ASSERT_EQ(exponentOnly.size(), 2u);
    EXPECT_EQ(exponentOnly[0].code, integer);
    EXPECT_EQ(exponentOnly[0].value.integer, 1);
    EXPECT_EQ(exponentOnly[1].code, identifier);
    EXPECT_EQ(std::string(exponentOnly[1].value.text), "e5");
}

TEST(MIDIScanner, RealsReadThePointUnderACommaLocale)
{
    struct CommaPoint : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The new locale owns the facet, so nothing here deletes it. The global locale is changed
    // before the scanner is built, so that anything in it which picks up the locale at
    // construction sees the comma too.
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    MIDIScanner lexer;
    const std::vector<LexedToken> tokens = Lex(lexer, "2.75 ,5");
    // Put back before the first ASSERT, which would return from the test and leave the comma to
    // the tests after it.
    std::locale::global(saved);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].value.real, 2.75);
    EXPECT_EQ(tokens[1].code, ',');
    EXPECT_EQ(tokens[2].value.integer, 5);
}

TEST(MIDIScanner, ContinuationsCommentsAndStrangeBytes)
{
    MIDIScanner lexer;
    const int integer = CodeOf(lexer, "7");

    // Digits before a continuation stay an integer, and the line is counted.
    const std::vector<LexedToken> continued = Lex(lexer, "1...  \n+ 2");
    // "1." alone would be a real, so the scanner must look past the first dot before it takes it
    // as a decimal point.
    ASSERT_EQ(continued.size(), 3u);
    EXPECT_EQ(continued[0].code, integer);
    EXPECT_EQ(continued[0].value.integer, 1);
    EXPECT_EQ(continued[1].code, '+');
    EXPECT_EQ(lexer.GetLine(), 2);

    // Blanks and tabs may stand between the dots and the newline. The joined line gives no
    // line-end token, which leaves $a, := and 3.
    const std::vector<LexedToken> assigned = Lex(lexer, "$a := ... \t\n 3");
    EXPECT_EQ(assigned.size(), 3u);
    EXPECT_EQ(lexer.GetLine(), 2);

    // Comments span lines and do not nest: the first } ends them.
    const std::vector<LexedToken> commented = Lex(lexer, "{ a {\n b } }");
    // The newline inside the comment raises the line count but gives no token.
    ASSERT_EQ(commented.size(), 1u);
    EXPECT_EQ(commented[0].code, '}');
    EXPECT_EQ(lexer.GetLine(), 2);

    // A byte above 127 is a token of its own, not the end of the text.
    const std::vector<LexedToken> high = Lex(lexer, "\xC3\xA9 5");
    ASSERT_EQ(high.size(), 3u);
    EXPECT_EQ(high[0].code, 0xC3);
    EXPECT_EQ(high[1].code, 0xA9);
    EXPECT_EQ(high[2].value.integer, 5);
}

TEST(MIDIScanner, StringLiterals)
{
    MIDIScanner lexer;
    // The scanner sees an escaped quote, a backslash before x and a raw newline. The first becomes
    // a plain quote, the second keeps its backslash, and the newline is dropped without being
    // counted, so the line stays 1.
    const std::vector<LexedToken> tokens = Lex(lexer, "\"a\\\"b\\xc\nd\"");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(std::string(tokens[0].value.text), "a\"b\\xcd");
    EXPECT_EQ(lexer.GetLine(), 1);

    const std::string longText(400, 'x');
    // The joined string is a temporary that lives until the end of this statement, which covers
    // the whole of Lex.
    const std::vector<LexedToken> longLiteral = Lex(lexer, ("\"" + longText + "\"").c_str());
    ASSERT_EQ(longLiteral.size(), 1u);
    EXPECT_EQ(std::string(longLiteral[0].value.text), longText);

    // An unterminated string or comment ends the text, and the next text starts clean.
    EXPECT_TRUE(Lex(lexer, "\"open").empty());
    EXPECT_TRUE(Lex(lexer, "{ open").empty());
    const std::vector<LexedToken> after = Lex(lexer, "on");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].code, CodeOf(lexer, "on"));
}
