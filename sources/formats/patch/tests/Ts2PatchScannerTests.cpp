#include "formats/patch/Ts2PatchScanner.h"

#include "Ts2PatchGrammar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The scanner over a text in memory.
class TextTs2Scanner : public Ts2PatchScanner {
public:
    TextTs2Scanner(Ts2StringPool& pool, std::string text) : Ts2PatchScanner(pool), text_(std::move(text)) {}
    int newLines = 0;
    std::vector<std::string> strings;

protected:
    int LexerInput(char* buffer, int maxSize) override
    {
        const size_t n = std::min(text_.size() - at_, static_cast<size_t>(maxSize));
        std::memcpy(buffer, text_.data() + at_, n);
        at_ += n;
        return static_cast<int>(n);
    }
    void OnNewLine() override { ++newLines; }
    void OnText(const char* text, int length, bool isString) override
    {
        if (isString)
            strings.emplace_back(text, static_cast<size_t>(length));
    }

private:
    std::string text_;
    size_t at_ = 0;
};

struct Ts2Scanned {
    std::vector<int> tokens;
    std::vector<std::string> values;
};

Ts2Scanned Ts2ScanAll(TextTs2Scanner& scanner)
{
    Ts2Scanned out;
    for (int guard = 0; guard < 10000; ++guard) {
        const char* value = nullptr;
        const int token = scanner.NextToken(&value);
        out.tokens.push_back(token);
        if (token == 0)
            break;
        if (token == TS2_STRING)
            out.values.emplace_back(value);
    }
    return out;
}

TEST(Ts2Scanner, KeywordsPunctuationAndLongestMatch)
{
    Ts2StringPool pool;
    pool.Reset();
    TextTs2Scanner scanner(pool, "<?xml?></ <> /> = LoopOffset Loops Loop Loopx V value\tStatModulators");
    const Ts2Scanned s = Ts2ScanAll(scanner);
    const std::vector<int> want = {TS2_DECL_OPEN, TS2_K_xml, TS2_DECL_CLOSE, TS2_LT_SLASH, TS2_LT, TS2_GT,
                                   TS2_SLASH_GT, TS2_EQ, TS2_K_LoopOffset, TS2_K_Loops, TS2_K_Loop, TS2_K_Loop,
                                   TS2_TS2PATCHUNDEF, TS2_K_V, TS2_A_value, TS2_K_StatModulators, 0};
    EXPECT_EQ(s.tokens, want);
}

TEST(Ts2Scanner, StringsDecodeTheirEscapesIntoThePool)
{
    struct Case {
        std::string quoted;
        std::string value;
    } cases[] = {
        {"\"x &amp; y &gt; z\"", "x & y &gt; z"},
        {"\"&#065;&#65;\"", "A&#65;"},
        {"\"&#300;\"", ","}, // truncated to 8 bits: 44
        {"\"&quot;&apos;&lt;&\"", "\"'<&"},
        {"\" a\nb \r\"", " ab \r"},
        {"\"\"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quoted);
        Ts2StringPool pool;
        pool.Reset();
        TextTs2Scanner scanner(pool, c.quoted);
        const Ts2Scanned s = Ts2ScanAll(scanner);
        ASSERT_EQ(s.tokens, (std::vector<int>{TS2_STRING, 0}));
        EXPECT_EQ(s.values[0], c.value);
        ASSERT_EQ(scanner.strings.size(), 1u);
        EXPECT_EQ(scanner.strings[0], c.value);
        // A line feed in a value is neither kept nor counted.
        EXPECT_EQ(scanner.Line(), 1);
    }
}

TEST(Ts2Scanner, LinesTokenLongerThanTheBufferZeroBytesAndUnfinishedStrings)
{
    Ts2StringPool pool;
    pool.Reset();
    const std::string big(100000, 'q');
    TextTs2Scanner scanner(pool, std::string("\n<\r\n\"") + big + "\"" + std::string("\0<\"a\0b\"", 7));
    const char* value = nullptr;
    EXPECT_EQ(scanner.NextToken(&value), TS2_LT);
    EXPECT_EQ(scanner.NextToken(&value), TS2_STRING);
    EXPECT_EQ(std::string(value), big);
    EXPECT_EQ(scanner.Line(), 3);
    EXPECT_EQ(scanner.newLines, 2);
    // A zero byte is a token of its own, not the end of input.
    EXPECT_EQ(scanner.NextToken(&value), TS2_TS2PATCHUNDEF);
    EXPECT_EQ(scanner.NextToken(&value), TS2_LT);
    EXPECT_EQ(scanner.NextToken(&value), TS2_STRING);
    EXPECT_EQ(std::memcmp(value, "a\0b", 4), 0);
    EXPECT_EQ(scanner.NextToken(&value), 0);
    EXPECT_FALSE(scanner.Fatal().Failed());

    Ts2StringPool second;
    second.Reset();
    TextTs2Scanner unfinished(second, "<V name=\"abc");
    EXPECT_EQ(Ts2ScanAll(unfinished).tokens, (std::vector<int>{TS2_LT, TS2_K_V, TS2_A_name, TS2_EQ, 0}));
    EXPECT_EQ(unfinished.NextToken(&value), 0);
    EXPECT_EQ(value, nullptr);
}

TEST(Ts2Scanner, PoolAndTokenLimitsEndTheScanWithAFatalError)
{
    // A string larger than the pool may grow to.
    Ts2StringPool pool;
    pool.SetLimit(3 * Ts2StringPool::kBlockSize);
    pool.Reset();
    TextTs2Scanner scanner(pool, "<\"" + std::string(4 * Ts2StringPool::kBlockSize, 'a') + "\" <");
    const char* value = nullptr;
    EXPECT_EQ(scanner.NextToken(&value), TS2_LT);
    EXPECT_EQ(scanner.NextToken(&value), 0);
    EXPECT_TRUE(scanner.Fatal().Failed());
    EXPECT_EQ(scanner.Fatal().Message(), "memory exhausted");
    EXPECT_LE(pool.AllocatedBytes(), 3 * Ts2StringPool::kBlockSize);
    // Once failed, the scanner stays at the end.
    EXPECT_EQ(scanner.NextToken(&value), 0);

    // A run of blanks longer than the token buffer may grow.
    Ts2StringPool other;
    other.Reset();
    TextTs2Scanner blanks(other, std::string(tessaro::scanner::kMaxBufferBytes + 10, ' ') + "<");
    EXPECT_EQ(blanks.NextToken(&value), 0);
    EXPECT_EQ(blanks.Fatal().Message(), "fatal error - scanner input buffer overflow");
}

TEST(Ts2StringPool, StringsStayPutAndBlocksGrowPastAWholeBlockString)
{
    Ts2StringPool pool;
    pool.Reset();
    ASSERT_EQ(pool.BlockCount(), 1u);
    std::vector<std::pair<const char*, std::string>> kept;
    // Fill the first block with small strings; the one that crosses its end moves whole.
    for (int i = 0; i < 50000; ++i) {
        const std::string text = "s" + std::to_string(i);
        pool.Begin();
        pool.Append(text.data(), 1);
        pool.Append(text.data() + 1, text.size() - 1);
        kept.emplace_back(pool.Finish(), text);
    }
    EXPECT_EQ(pool.BlockCount(), 2u);
    for (const auto& [address, text] : kept)
        ASSERT_EQ(std::string(address), text);
    // A string longer than a block starts a block one block larger, and so on.
    const std::string huge(Ts2StringPool::kBlockSize + 5, 'h');
    pool.Begin();
    for (char c : huge)
        ASSERT_TRUE(pool.Append(c));
    EXPECT_EQ(std::string(pool.Finish()), huge);
    EXPECT_EQ(pool.AllocatedBytes(), 3 * Ts2StringPool::kBlockSize + 2 * Ts2StringPool::kBlockSize);
    EXPECT_EQ(std::string(kept.front().first), kept.front().second);
    pool.Clear();
    EXPECT_EQ(pool.AllocatedBytes(), 0u);
}

} // namespace
