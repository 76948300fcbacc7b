/*
 * Drives ProbeScanner over strings and streams and checks the tokens, the echoed bytes, the line
 * counts, the read sizes and the failure state. Most tests pull tokens through ScanAll, which
 * gathers them into Scanned records that compare and print as values. Token 0 stands for both the
 * end of input and a failed scan, so tests look at Fatal() to tell the two apart. A scanner keeps
 * its state between calls, so checks on counts, read requests and failure come after the calls
 * that cause them.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "ProbeScanner.h"

namespace {

using namespace std::string_literals;

struct Scanned {
  int token;
  std::string text;  // the token text, or the collected string for a string token
};

// Collects tokens up to the first 0. The bound of 1000 turns a scanner that never reports its end
// into a failed comparison instead of a hang.
std::vector<Scanned> ScanAll(ProbeScanner& scanner) {
  std::vector<Scanned> out;
  for (int guard = 0; guard < 1000; ++guard) {
    const int token = scanner.NextToken();
    if (token == 0) break;
    out.push_back({token, token == kProbeString ? scanner.String() : scanner.Text()});
  }
  return out;
}

struct TokenCase {
  const char* name;
  std::string input;
  std::vector<Scanned> expected;
  // Bytes that match no rule, in input order; they yield no token.
  std::string echoed;
};

bool operator==(const Scanned& a, const Scanned& b) { return a.token == b.token && a.text == b.text; }

// GoogleTest finds this by argument-dependent lookup and uses it to print the elements when a
// comparison fails.
void PrintTo(const Scanned& s, std::ostream* os) { *os << "{" << s.token << ", \"" << s.text << "\"}"; }

TEST(ScannerRuntime, TokensFromTable) {
  // Inputs holding a zero byte need the s suffix: built from a plain literal, the std::string
  // would stop at the first zero and "a\0b" would become just "a".
  const std::vector<TokenCase> cases = {
      {"words and punctuation", "<Loop a=b/>",
       {{kProbePunct, "<"}, {kProbeWord, "Loop"}, {kProbeWord, "a"}, {kProbePunct, "="},
        {kProbeWord, "b"}, {kProbePunct, "/"}, {kProbePunct, ">"}},
       ""},
      {"line feed inside a string is dropped", "\"ab\ncd\" x",
       {{kProbeString, "abcd"}, {kProbeWord, "x"}}, ""},
      {"zero byte as a token", "a\0b"s,
       {{kProbeWord, "a"}, {kProbeZeroByte, "\0"s}, {kProbeWord, "b"}}, ""},
      {"zero byte inside a string", "\"a\0b\""s, {{kProbeString, "a\0b"s}}, ""},
      {"zero byte as the last byte", "a\0"s, {{kProbeWord, "a"}, {kProbeZeroByte, "\0"s}}, ""},
      {"input ending inside a string", "x \"never closed", {{kProbeWord, "x"}}, ""},
      {"input ending right after the quote", "x \"", {{kProbeWord, "x"}}, ""},
      {"unmatched bytes are echoed and scanning goes on", "a#b%",
       {{kProbeWord, "a"}, {kProbeWord, "b"}}, "#%"},
      {"empty input", "", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream echo;
    ProbeScanner scanner(c.input, &echo);
    EXPECT_EQ(ScanAll(scanner), c.expected);
    EXPECT_EQ(echo.str(), c.echoed);
    // An unclosed string is dropped without a token, yet counts as a normal end and not as a
    // failure.
    EXPECT_FALSE(scanner.Fatal().Failed());
    // The end of input stays the end: the load drains the scanner after the grammar.
    EXPECT_EQ(scanner.NextToken(), 0);
    EXPECT_EQ(scanner.NextToken(), 0);
  }
}

TEST(ScannerRuntime, CountsLinesOutsideStringsOnly) {
  ProbeScanner scanner("a\nb\n\"x\ny\"\n\n");
  ScanAll(scanner);
  // Of the five line feeds, the one between x and y lies inside the string and is not counted.
  // That leaves 4, and lineno() starts at 1, so it ends at 5.
  EXPECT_EQ(scanner.NewLines(), 4);
  EXPECT_EQ(scanner.lineno(), 5);
}

TEST(ScannerRuntime, TokensLongerThanTheBufferAreReturnedWhole) {
  for (std::size_t length : {std::size_t{32768}, std::size_t{32769}, std::size_t{40000}, std::size_t{200000}}) {
    SCOPED_TRACE(length);
    const std::string word(length, 'w');
    const std::string text(length, 's');
    ProbeScanner scanner("a " + word + " \"" + text + "\" z");
    const auto tokens = ScanAll(scanner);
    // Stops here on a wrong count, since the checks below index up to tokens[3].
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[1].text, word);
    EXPECT_EQ(tokens[2].text, text);
    EXPECT_EQ(tokens[3].text, "z");
    EXPECT_FALSE(scanner.Fatal().Failed());
    // Reads stay within the buffer's normal size until the token outgrows it.
    ASSERT_FALSE(scanner.ReadRequests().empty());
    EXPECT_LE(scanner.ReadRequests().front(), tessaro::scanner::kBufferSize);
    EXPECT_GT(scanner.ReadRequests().front(), tessaro::scanner::kBufferSize - 8);
  }
}

TEST(ScannerRuntime, TokenPastTheCapFailsTheScanWithoutEndingTheProcess) {
  const std::string huge(tessaro::scanner::kMaxBufferBytes + 1000, 'w');
  ProbeScanner scanner("a " + huge + " b");
  EXPECT_EQ(scanner.NextToken(), kProbeWord);
  // The oversized word comes back as 0, not as a truncated token; the "a" before it was still
  // delivered.
  EXPECT_EQ(scanner.NextToken(), 0);
  EXPECT_TRUE(scanner.Fatal().Failed());
  EXPECT_EQ(scanner.Fatal().Message(), "fatal error - scanner input buffer overflow");
  // A failed scanner never walks its state again.
  EXPECT_EQ(scanner.NextToken(), 0);
}

TEST(ScannerRuntime, ShortTokensReadInChunksOfTheBufferSize) {
  std::string input;
  while (input.size() < 5 * std::size_t(tessaro::scanner::kBufferSize)) input += "word <Tag> \"text\"\n";
  ProbeScanner scanner(input);
  std::size_t tokens = 0;
  while (scanner.NextToken() != 0) ++tokens;
  // Each 18-byte line gives five tokens: word, <, Tag, > and the string. It also holds one line
  // feed, hence the division by 18 below.
  EXPECT_EQ(tokens, input.size() / 18 * 5);
  EXPECT_EQ(scanner.NewLines(), static_cast<int>(input.size() / 18));
  // The input fills at least five buffers and no request exceeds one buffer, so fewer than five
  // reads could not cover it.
  EXPECT_GE(scanner.ReadRequests().size(), 5u);
  for (int request : scanner.ReadRequests()) EXPECT_LE(request, tessaro::scanner::kBufferSize);
}

TEST(ScannerRuntime, ReadsStreamsAndRestartsOnNewOnes) {
  std::istringstream first("one <\"two\"");
  std::istringstream second("three");
  std::istringstream third("four #");
  std::ostringstream echo;
  std::ostringstream laterEcho;
  ProbeScanner scanner(&first, &echo);
  EXPECT_EQ(ScanAll(scanner), (std::vector<Scanned>{{kProbeWord, "one"}, {kProbePunct, "<"}, {kProbeString, "two"}}));

  // The first stream has been read to its end; restarting lets the same scanner deliver tokens
  // again.
  scanner.yyrestart(&second);
  EXPECT_EQ(ScanAll(scanner), (std::vector<Scanned>{{kProbeWord, "three"}}));

  scanner.switch_streams(&third, &laterEcho);
  EXPECT_EQ(ScanAll(scanner), (std::vector<Scanned>{{kProbeWord, "four"}}));
  EXPECT_EQ(echo.str(), "");
  // switch_streams replaces the output along with the input, so the unmatched # reaches only the
  // new echo stream.
  EXPECT_EQ(laterEcho.str(), "#");
  EXPECT_FALSE(scanner.Fatal().Failed());
}

// A device that fails while reading: the stream turns bad.
class FailingBuffer : public std::streambuf {
protected:
  // The istream catches this exception and sets badbit, rethrowing only if its exception mask asks
  // for it, which is not the default. The scanner therefore sees a bad stream, not an exception.
  int_type underflow() override { throw std::runtime_error("device gone"); }
};

TEST(ScannerRuntime, StreamTurningBadFailsTheScan) {
  FailingBuffer device;
  std::istream in(&device);
  ProbeScanner scanner(&in, nullptr);
  EXPECT_EQ(scanner.NextToken(), 0);
  EXPECT_TRUE(scanner.Fatal().Failed());
  EXPECT_EQ(scanner.Fatal().Message(), "input in flex scanner failed");
}

TEST(ScannerRuntime, BrokenInputStreamFailsTheScan) {
  ProbeScanner scanner("abc");
  scanner.FailReads();
  // Even the readable "abc" yields no token once reads fail.
  EXPECT_EQ(scanner.NextToken(), 0);
  EXPECT_TRUE(scanner.Fatal().Failed());
  EXPECT_EQ(scanner.Fatal().Message(), "input in flex scanner failed");
}

}  // namespace
